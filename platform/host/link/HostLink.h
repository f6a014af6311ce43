#pragma once
// One host link: the wire behind a virtual COM port (inside platform/host only).
#include <termios.h>
#include <cstddef>
#include <cstdint>

struct telnet_t;

enum class LinkKind { Stdio, Fd, Connect, Unix, Listen, Device };
struct HostLink;

// What a kind of link is: one row a kind (LinkKinds.cpp). Code asks a link these by
// name (HasModemLines(link), ...) and never compares kinds for them, so a new kind is
// one row.
struct LinkKindTraits {
    LinkKind Kind;
    const char* Prefix;        // how its --comN= text starts ("listen:"; "/" a device path)
    bool HasModemLines;        // CTS, DSR and DCD are read off the wire (else a byte the link keeps)
    bool CollapsesLineEnds;    // a terminal's Enter from the caller (CR LF, CR NUL) is one CR
    bool TelnetByDefault;      // speaks telnet unless the option says notelnet
    bool StallEndsCall;        // a caller who takes nothing for a byte's whole send budget is gone
    // What follows the prefix into the link (nullptr: nothing may follow); false with
    // a message in error.
    bool (*Parse)(HostLink& link, const char* rest, char* error, unsigned errorSize);
    // At the door's start, before any caller (listening; checking a named descriptor);
    // nullptr: nothing. False with a message in error.
    bool (*Start)(HostLink& link, char* error, unsigned errorSize);
    // Connects when the door first uses the port (a caller on a listening socket).
    bool (*Open)(HostLink& link);
    // Its own end beyond closing its descriptors; nullptr: none.
    void (*Close)(HostLink& link);
};
const LinkKindTraits& KindTraits(LinkKind kind);
// The kind a --comN= text names, with rest after its prefix; nullptr when none does.
const LinkKindTraits* KindNamed(const char* text, const char** rest);

// Where a link stands. Down: not connected (yet, or again at the end). Up: connected,
// its bytes encoded on their way (telnet, UTF-8, pacing). Plain: connected, its bytes
// going to Out as they are, so the UART stores them there itself. Losing: the
// connection ended and a last flush is under way. Gone: the connection ended (EOF,
// hang-up, reset). Set through SetLinkState only.
enum class LinkState { Down, Up, Plain, Losing, Gone };

// A link's buffers, kept apart from its state: the four ports' states share a page, and
// a port nobody uses never has a page of its buffers written.
constexpr size_t LinkInRoom = 4096, LinkOutRoom = 65536;
struct LinkBuffers {
    uint8_t In[LinkInRoom];
    uint8_t Out[LinkOutRoom];
};

struct HostLink {
    unsigned Index = 0;                 // 0 = COM1
    LinkKind Kind = LinkKind::Stdio;
    // Options.
    bool Telnet = false, Utf8 = false, Pace = false;
    // The caller's character set: charset=auto asks the caller's terminal when no drop
    // file names its encoding; a link no --comN= named (or a drop file's handle) takes a
    // drop file's encoding but never asks.
    bool CharsetAuto = false, CharsetFromDrop = false;
    bool NoModem = false;               // a device's modem lines are not read: CTS, DSR and DCD up
    unsigned Irq = 0;                   // 0 = the port's standard IRQ
    char Host[128] = {};
    char Service[16] = {};
    char Path[256] = {};
    int NamedFd = -1;                   // the descriptor of fd:N
    // The connection.
    int InFd = -1, OutFd = -1, ListenFd = -1;
    int ListenError = 0;                // why listening failed at the start (errno), told when the port is used
    bool InSocket = false, OutSocket = false;
    bool OwnIn = false, OwnOut = false;  // descriptors this link opened itself
    LinkState State = LinkState::Down;
    bool PlainPath = false;             // State is Plain: the UART's sink (Out) is open; the UART reads this
    bool InNonBlocking = false;         // InFd is this link's own non-blocking description: no poll before a read
    bool OutNonBlocking = false;        // the same for OutFd before a write
    bool Looked = false;                // the idle poll just looked at InFd: the next pump need not read again
    uint8_t Lines = 0xB0;               // the modem lines of a network or stdio link: CTS, DSR, DCD
    bool Stalled = false;               // the host took nothing of the last byte offered
    uint64_t StalledSinceMs = 0;        // since when (HostNowMs)
    int WaitId = -1, OutWaitId = -1;
    // Received bytes ready for the UART (after telnet, CR collapsing and UTF-8): In.
    size_t InStart = 0, InEnd = 0;
    // The decoding's state (LinkInput.cpp): a CR just went in; a UTF-8 sequence so far.
    bool AfterCr = false;
    uint32_t Utf8Code = 0;
    unsigned Utf8Need = 0;
    // Cursor position reports the character set probe awaits (CharsetProbe.cpp): taken
    // out of the input, in the order asked, whenever they come; a report begun is held.
    unsigned CprAwaited = 0, CprAnswers = 0;
    unsigned CprRow = 0, CprColumn = 0;   // the last report taken
    bool Probing = false;                 // a report split between reads is still held
    uint8_t CprHeld[16] = {};
    unsigned CprHeldLength = 0;
    // Bytes waiting to be written to the host: Out from OutStart to OutLen. A write that
    // takes only some of them moves OutStart on; what is left moves to the front of Out
    // only when its end has no room (so a slow reader costs no move at every write).
    size_t OutStart = 0, OutLen = 0;
    // The stdio terminal put in raw mode.
    bool Raw = false;
    int RawFd = -1;
    struct termios Saved = {};
    // Bytes the caller typed ahead while the terminal was still cooked, to be taken back
    // to what was sent (its ICRNL turned the Enter's CR into LF).
    size_t TypeAhead = 0;
    // How many bytes were waiting for the door when the link opened (typed ahead, or
    // forwarded by the BBS); checked once, at the first read (LinkInput.cpp).
    size_t StartWaiting = 0;
    bool UndoIcrnl = false, UndoInlcr = false;
    bool UndidCr = false;               // the last byte was a LF made CR again
    // Telnet state (libtelnet), and the subnegotiations kept from it (Telnet.cpp).
    telnet_t* Tn = nullptr;
    uint8_t TnState = 0;
    size_t SbLength = 0;
    bool SbLongLogged = false, SbOpenLogged = false;
    // Pacing (monotonic ns): the earliest time the next byte may go, when the bytes in
    // Out began to wait, and the last look at the caller's input (the idle poll's too).
    uint64_t PaceNextNs = 0, PaceQueuedNs = 0, PaceLookedNs = 0;
    // The tick's bytes have gone: no byte goes before this time (HostNowMs), the wake
    // the door sleeps until, even one that falls due meanwhile. 0: none held.
    bool OutSpread = false;             // Out held more than a page since it last gave its pages back
    uint64_t PaceHeldUntilMs = 0;
    // Bytes after the last one taken that were due at its look at the clock too.
    unsigned PaceDue = 0;
    // The line as the driver last set it.
    uint32_t Rate = 0;                  // bits per second from the divisor latch
    uint8_t Mcr = 0;                    // the UART's modem control register
    // Its buffers (LinkInRoom and LinkOutRoom bytes), last: they are no state, so a link
    // is reset, or takes another's state, without them. Nothing reads them beyond their
    // counts.
    uint8_t* In = nullptr;
    uint8_t* Out = nullptr;
};
inline void LinkUseBuffers(HostLink& link, LinkBuffers& buffers) {
    link.In = buffers.In;
    link.Out = buffers.Out;
}
// A link's state as at start, its buffers left as they are.
void ResetLink(HostLink& link);
// Another link's state (not its buffers) taken over.
void TakeLinkState(HostLink& link, const HostLink& from);

inline bool HasModemLines(const HostLink& link) { return KindTraits(link.Kind).HasModemLines; }
inline bool CollapsesLineEnds(const HostLink& link) { return KindTraits(link.Kind).CollapsesLineEnds; }
inline bool StallEndsCall(const HostLink& link) { return KindTraits(link.Kind).StallEndsCall; }

// Links.cpp: what the kinds share.
void SetLinkState(HostLink& link, LinkState state);   // keeps PlainPath right
// Connected: Up, Plain, or Losing its connection (a last flush).
inline bool LinkConnected(const HostLink& link) {
    return link.State == LinkState::Up || link.State == LinkState::Plain || link.State == LinkState::Losing;
}
void LinkQueueOutput(HostLink& link, const uint8_t* bytes, size_t count);   // raw bytes for the host
bool LinkFlush(HostLink& link);        // writes what it can; false when bytes are left
void LinkMakeRoom(HostLink& link);     // moves the bytes left to the front of Out
void LinkLost(HostLink& link);         // the connection is gone
// The link could not be opened at the door's start: one log line names the port, the
// link (what), the system's reason and a hint (nullptr: none), and the end-of-call
// line says it was a start-up error.
void LinkOpenFailed(const HostLink& link, const char* what, int error, const char* hint);
void LinkWatch(HostLink& link);        // registers the input descriptor with the idle wait

// LinkInput.cpp
// What the link read from its descriptor: typed-ahead bytes taken back, then telnet
// (which hands the data to LinkDeliverInput) or straight on (in place).
void LinkReceived(HostLink& link, uint8_t* bytes, size_t count);
// Data bytes after telnet decoding: CR LF and CR NUL to CR, UTF-8 to code page 437.
void LinkDeliverInput(HostLink& link, const uint8_t* bytes, size_t count);
// Bytes a report held back turned out not to be: decoded as input after all.
void LinkReleaseHeld(HostLink& link);
// How many bytes a read may take so that all they decode to fits in In.
size_t LinkInputRoom(const HostLink& link);
// Up to room decoded bytes for the UART; returns how many.
size_t LinkTakeInput(HostLink& link, uint8_t* out, size_t room);

// Links.cpp: reads what has arrived on the link's input, without blocking.
void LinkReadInput(HostLink& link);

// CharsetProbe.cpp
// Decides the character set of a link just connected: a drop file's encoding, or for
// charset=auto the terminal's answer (a cursor position report before and after one
// two-byte UTF-8 character, then the character erased), at most half a second; CP437
// when nothing answers. Logged once.
void LinkChooseCharset(HostLink& link);
// Takes b when it belongs to an awaited cursor position report (held until the report
// is whole); false when b is input.
bool LinkTakeReport(HostLink& link, uint8_t b);

// Options.cpp
// A --comN= text ("fd:N" for a handed descriptor) into the link's kind and options;
// false with a message in error when it cannot be understood.
bool ParseLinkOption(HostLink& link, const char* option, char* error, unsigned errorSize);

// Stdio.cpp
// Puts a caller's terminal (fd 0 for stdio, an fd:N) in raw mode at once, at the
// program's start, counting what the caller had typed ahead; StdioOpen adopts it.
void StdioPrepare(int fd);
// Gives a prepared terminal that no link adopted back in its own modes (the sysop's
// screen starts on it), or every one of them (the end).
void StdioGiveBack(int sameAsFd);
void StdioGiveBackAll();
bool StdioOpen(HostLink& link);
void StdioRestore(HostLink& link);
// Takes typed-ahead bytes back through the terminal's input modes (in place).
void StdioUndoTypeAhead(HostLink& link, uint8_t* bytes, size_t count);
// Socket.cpp
bool SocketParse(HostLink& link, const char* address, bool listen, char* error, unsigned errorSize);
bool SocketListen(HostLink& link, char* error, unsigned errorSize);
bool SocketAccept(HostLink& link);
bool SocketConnect(HostLink& link);
// unix:PATH: the path of a Unix stream socket to connect to (it must fit a socket address).
bool SocketParseUnix(HostLink& link, const char* path, char* error, unsigned errorSize);
bool SocketConnectUnix(HostLink& link);
// TCP_NODELAY on a TCP socket (every socket link, inherited ones included); harmless elsewhere.
void SocketTune(int fd);
// Reopens a descriptor that is not a socket as a new, non-blocking open file description.
int ReopenNonBlocking(int fd, int accessMode);
// Telnet.cpp
void TelnetStart(HostLink& link);
void TelnetReceive(HostLink& link, const uint8_t* bytes, size_t count);
void TelnetSend(HostLink& link, const uint8_t* bytes, size_t count);
void TelnetStop(HostLink& link);
// SerialDevice.cpp
bool DeviceOpen(HostLink& link);
void DeviceLineChanged(HostLink& link, uint16_t divisor, uint8_t lcr, uint8_t mcr);
uint8_t DeviceModemLines(HostLink& link);
void DeviceClose(HostLink& link);
