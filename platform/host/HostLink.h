#pragma once
// One host link: the wire behind a virtual COM port (inside platform/host only).
#include <termios.h>
#include <cstddef>
#include <cstdint>

struct telnet_t;

enum class LinkKind { Stdio, Fd, Connect, Listen, Device };

struct HostLink {
    unsigned Index = 0;                 // 0 = COM1
    LinkKind Kind = LinkKind::Stdio;
    // Options.
    bool Telnet = false, Utf8 = false, Pace = false;
    bool NoModem = false;               // a device's modem lines are not read: CTS, DSR and DCD up
    unsigned Irq = 0;                   // 0 = the port's standard IRQ
    char Host[128] = {};
    char Service[16] = {};
    char Path[256] = {};
    int SpecFd = -1;
    // The connection.
    int InFd = -1, OutFd = -1, ListenFd = -1;
    bool InSocket = false, OutSocket = false;
    bool OwnIn = false, OwnOut = false;  // descriptors this link opened itself
    bool Up = false;                    // connected
    bool Gone = false;                  // the connection ended (EOF, hang-up, reset)
    bool Losing = false;                // ending: a last flush is under way
    bool Plain = false;                 // up, no telnet, UTF-8 or pacing: bytes go to Out as they are
    bool InNonBlocking = false;         // InFd is this link's own non-blocking description: no poll before a read
    bool OutNonBlocking = false;        // the same for OutFd before a write
    bool Looked = false;                // the idle poll just looked at InFd: the next pump need not read again
    uint8_t Lines = 0xB0;               // the modem lines of a network or stdio link: CTS, DSR, DCD
    bool Stalled = false;               // the host took nothing of the last byte offered
    uint64_t StalledSinceMs = 0;        // since when (HostNowMs)
    int WaitId = -1, OutWaitId = -1;
    // Received bytes ready for the UART (after telnet, CR collapsing and UTF-8).
    uint8_t In[4096];
    size_t InStart = 0, InEnd = 0;
    bool AfterCr = false;
    uint32_t Utf8Code = 0;
    unsigned Utf8Need = 0;
    // Bytes waiting to be written to the host.
    uint8_t Out[16384];
    size_t OutLen = 0;
    // The stdio terminal put in raw mode.
    bool Raw = false;
    int RawFd = -1;
    struct termios Saved = {};
    // Bytes the caller typed ahead while the terminal was still cooked, to be taken back
    // to what was sent (its ICRNL turned the Enter's CR into LF).
    size_t TypeAhead = 0;
    bool UndoIcrnl = false, UndoInlcr = false;
    bool UndidCr = false;               // the last byte was a LF made CR again
    // Telnet state (libtelnet), and the subnegotiations kept from it (Telnet.cpp).
    telnet_t* Tn = nullptr;
    uint8_t TnState = 0;
    size_t SbLength = 0;
    bool SbLongLogged = false, SbOpenLogged = false;
    // Pacing: the earliest time (monotonic ns) the next byte may go.
    uint64_t PaceNextNs = 0;
    uint32_t Rate = 0;                  // bits per second from the divisor latch
    uint8_t Mcr = 0;
};

// Links.cpp: what the kinds share.
void LinkDeliverInput(HostLink& link, const uint8_t* bytes, size_t count);   // after telnet decoding
void LinkQueueOutput(HostLink& link, const uint8_t* bytes, size_t count);   // raw bytes for the host
bool LinkFlush(HostLink& link);        // writes what it can; false when bytes are left
void LinkLost(HostLink& link);         // the connection is gone
void LinkWatch(HostLink& link);        // registers the input descriptor with the idle wait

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
