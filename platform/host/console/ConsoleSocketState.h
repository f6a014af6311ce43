#pragma once
// The console socket's own state, shared by its files: the connections (ConsoleSocket.cpp),
// the screen updates (ConsoleScreen.cpp) and the relayed shell (ConsoleShell.cpp).
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <cstdint>
#include "platform/Host.h"
#include "platform/host/console/ConsoleProtocol.h"
#include "platform/host/terminal/KeyQueue.h"

namespace console {

constexpr int Columns = 80, Rows = 25, Cells = Columns * Rows;
constexpr int MaxPeers = 4;
constexpr unsigned OutSize = 65536;
constexpr uint64_t GreetingMs = 10000;     // a connection that says nothing is closed after this
constexpr int GoodbyeMs = 1000;            // how long the door's end waits to tell its console
constexpr uint64_t UpdateGapMs = 40;       // at most 25 screen updates a second

struct Peer {
    bool Used = false;
    int Fd = -1;
    int WaitId = -1;
    bool Attached = false;
    bool Closing = false;    // has said its last: closed once its output is written
    uint64_t Since = 0;
    unsigned OutLen = 0;
    // The rest of a Keys or ShellInput message that had no room yet (ConsoleInput.cpp).
    uint8_t HeldType = 0;
    unsigned HeldLength = 0, HeldAt = 0;
    bool HungUp = false;     // went away while holding: closed once that is taken
};
extern Peer Peers[MaxPeers];
// A slot's buffers, apart from the slots (all zero at start, so a door nobody attaches
// to never writes their pages): what came in, what is still to go out, and what came
// in and is held.
struct PeerBuffers {
    Reader In;
    uint8_t Out[OutSize];
    uint8_t Held[MaxPayload];
};
extern PeerBuffers PeerBuffer[MaxPeers];
inline Reader& InOf(const Peer& p) { return PeerBuffer[&p - Peers].In; }
inline uint8_t* OutOf(const Peer& p) { return PeerBuffer[&p - Peers].Out; }
inline uint8_t* HeldOf(const Peer& p) { return PeerBuffer[&p - Peers].Held; }
inline bool Holding(const Peer& p) { return p.HeldAt < p.HeldLength; }

struct State {
    bool Listening = false;
    int ListenFd = -1;
    int ListenWaitId = -1;
    char Path[sizeof(sockaddr_un::sun_path)] = {};
    ino_t PathInode = 0;
    char Node[32] = {};
    HostDescribe Describe = nullptr;
    bool InShell = false;
    int ShellMaster = -1;
    uint16_t ConsoleRows = 25, ConsoleColumns = 80;
    bool ShadowValid = false;   // Shadow holds the screen the console last had
    uint8_t Flags = 0, Column = 0, Row = 0;
    bool LoggedDrop = false;
    uint64_t LastUpdateMs = 0;
};
extern State C;
// The screen as the console last had it (character | attribute << 8), read only while
// C.ShadowValid: apart from the state, so that resetting the state at the start writes
// none of its pages.
extern uint16_t Shadow[Cells];

// Keystrokes from the console not yet in the BIOS buffer.
extern KeyQueue Keystrokes;


// A line for the log, about this node's console.
void Log(const char* text);
Peer* AttachedPeer();
void Close(Peer& p);
// Writes what is waiting; false when the connection is gone (then it is closed).
bool Flush(Peer& p);
inline bool Room(const Peer& p, unsigned length) { return OutSize - p.OutLen >= HeaderSize + length; }
// Adds a message to the peer's output; false (nothing added) when it does not fit.
bool Queue(Peer& p, uint8_t type, const void* payload, unsigned length);
// The relayed shell's pty gets the console terminal's size.
void SetShellSize();
// What the console typed (ConsoleInput.cpp): taken now as far as there is room, the
// rest held; nothing more is read from that console while something is held.
void TakeInput(Peer& p, uint8_t type, const uint8_t* bytes, unsigned length);
// Gives what is held as room comes; true when nothing is held (any more).
bool DeliverHeld(Peer& p);
// The wait events the connection's state asks for (nothing to read while holding).
void SetEvents(Peer& p);
// The bytes to read for the rest of the message in hand: a console's input is read a
// message at a time, so what the door cannot take stays in the socket.
unsigned MessageRest(const Reader& reader);
// Some console holds input for the relayed shell (the pty was full).
bool ShellInputHeld();
// The wait sources' callbacks: a connection, the listening socket.
void OnPeer(void* context, short revents);
void OnListen(void* context, short revents);

}  // namespace console
