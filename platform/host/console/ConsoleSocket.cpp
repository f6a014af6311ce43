// The sysop's console socket of a headless door. One console at a time is attached;
// a few more connections may be saying who they are (an attach, or a --doors query).
//
// Costs: with nobody attached the socket is one idle source in the door's poll and
// nothing else. An attached console gets the cells that changed, coalesced like the
// local terminal's redraws (before every wait, and at a bounded rate while output
// streams); a console that does not read has its updates dropped once its buffer is
// full, and gets the whole screen again when it reads. Nothing it sends can block the
// door: every socket is non-blocking, and a malformed message closes that console.
#include "platform/host/console/ConsoleSocket.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/Host.h"
#include "platform/host/console/ConsoleProtocol.h"
#include "platform/host/console/ConsoleSocketState.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/terminal/KeyQueue.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/Wait.h"
#include "platform/host/core/WriteAll.h"
#include "platform/pc/Bios.h"
#include "platform/pc/SafePoint.h"

using namespace console;

namespace console {

Peer Peers[MaxPeers];
constinit PeerBuffers PeerBuffer[MaxPeers];
State C;
uint16_t Shadow[Cells];
KeyQueue Keystrokes;

void Log(const char* text) {
    char line[640];
    std::snprintf(line, sizeof line, "Sysop's console of node %s: %s", C.Node, text);
    HostLog(ShortString(line));
}

// A line that a stranger can cause as often as it likes (a malformed greeting, a
// refused uid): one of each kind at most every ten seconds, saying how many were left
// out meanwhile, so a flood of connections cannot fill the log.
struct Limited {
    uint64_t LoggedAt = 0;
    unsigned Unlogged = 0;
};
constexpr uint64_t LimitedGapMs = 10000;

void LogLimited(Limited& kind, const char* text) {
    uint64_t now = HostRealMs();
    if (kind.LoggedAt && now - kind.LoggedAt < LimitedGapMs) {
        ++kind.Unlogged;
        return;
    }
    char line[256];
    if (kind.Unlogged) std::snprintf(line, sizeof line, "%s (and %u more)", text, kind.Unlogged);
    else std::snprintf(line, sizeof line, "%s", text);
    Log(line);
    kind.LoggedAt = now;
    kind.Unlogged = 0;
}
Limited MalformedGreetings, RefusedUids;

Peer* AttachedPeer() {
    for (Peer& p : Peers)
        if (p.Used && p.Attached) return &p;
    return nullptr;
}

void Close(Peer& p) {
    if (p.WaitId >= 0) HostRemoveWaitSource(p.WaitId);
    if (p.Fd >= 0) close(p.Fd);
    p.Used = false;
    p.Attached = false;
    p.Fd = -1;
    p.WaitId = -1;
    p.HeldLength = p.HeldAt = 0;
    p.HungUp = false;
}

bool Flush(Peer& p) {
    if (p.OutLen > 0) {
        int error = 0;
        uint8_t* out = OutOf(p);
        size_t n = WriteAll(p.Fd, out, p.OutLen, true, &error);
        std::memmove(out, out + n, p.OutLen - n);
        p.OutLen -= static_cast<unsigned>(n);
        if (error && error != EAGAIN) {
            if (p.Attached) Log("the console went away");
            Close(p);
            return false;
        }
    }
    if (p.OutLen == 0 && p.Closing) {
        Close(p);
        return false;
    }
    SetEvents(p);
    return true;
}

bool Queue(Peer& p, uint8_t type, const void* payload, unsigned length) {
    if (!Room(p, length)) return false;
    uint8_t* out = OutOf(p) + p.OutLen;
    Header(out, type, length);
    if (length) std::memcpy(out + HeaderSize, payload, length);
    p.OutLen += HeaderSize + length;
    return true;
}

// One line, then the connection closes.
void Refuse(Peer& p, const char* text) {
    Queue(p, Refused, text, static_cast<unsigned>(std::strlen(text)));
    p.Closing = true;
    Flush(p);
}

void SetShellSize() {
    if (C.ShellMaster < 0) return;
    winsize size{};
    size.ws_row = C.ConsoleRows;
    size.ws_col = C.ConsoleColumns;
    ioctl(C.ShellMaster, TIOCSWINSZ, &size);
}

void TakeConsole(Peer& p, bool take) {
    Peer* other = AttachedPeer();
    if (other && !take) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Node %s already has a sysop's console attached (KALMO --attach --take takes it over).",
                      C.Node);
        Refuse(p, text);
        return;
    }
    if (other) {
        Queue(*other, TakenOver, nullptr, 0);
        other->Attached = false;
        other->Closing = true;
        Flush(*other);
        Log("taken over by another console");
    } else {
        Log("attached");
    }
    p.Attached = true;
    C.ShadowValid = false;
    C.LoggedDrop = false;
    KeyQueueClear(Keystrokes);
    Queue(p, Welcome, C.Node, static_cast<unsigned>(std::strlen(C.Node)));
    if (C.InShell) Queue(p, ShellStart, nullptr, 0);
    Flush(p);
    HostNoteActivity();   // the screen goes out before the next wait blocks
    HostSafePointSoon();  // and the redraw's pace holds from the next call on
}

void Answer(Peer& p) {
    char caller[128] = "";
    int minutes = 0;
    if (C.Describe) C.Describe(caller, sizeof caller, &minutes);
    for (char* c = caller; *c; ++c)
        if (*c == '\t' || *c == '\n') *c = ' ';
    char text[256];
    int n = std::snprintf(text, sizeof text, "%s\t%s\t%d\t%ld\t%.32s", C.Node, caller, minutes, long(getpid()),
                          HostLogIdent());
    Queue(p, Info, text, static_cast<unsigned>(n < 0 ? 0 : n < int(sizeof text) ? n : int(sizeof text) - 1));
    p.Closing = true;
}

bool OnMessage(void* context, uint8_t type, const uint8_t* payload, unsigned length) {
    Peer& p = *static_cast<Peer*>(context);
    if (p.Closing) return true;   // said its last; the rest is not read
    if (!p.Attached) {
        if (type == Query && GreetingValid(payload, length, 0)) {
            Answer(p);
            return true;
        }
        if (type == console::Attach && GreetingValid(payload, length, 1)) {
            TakeConsole(p, payload[length - 1] & TakeOver);
            return true;
        }
        if (unsigned other = OtherVersion(payload, length)) {   // a KALMO of another release
            char text[200];
            std::snprintf(text, sizeof text,
                          "Node %s speaks version %u of the console protocol, this KALMO version %u: "
                          "use the KALMO that started the door.",
                          C.Node, unsigned(Version), other);
            Refuse(p, text);
            return true;
        }
        return false;   // a first message that is no greeting
    }
    switch (type) {
    case Keys:
        if (length % 2) return false;
        TakeInput(p, Keys, payload, length);
        return true;
    case ShellInput:
        TakeInput(p, ShellInput, payload, length);
        return true;
    case Size:
        if (length != 4) return false;
        C.ConsoleRows = static_cast<uint16_t>(payload[0] | payload[1] << 8);
        C.ConsoleColumns = static_cast<uint16_t>(payload[2] | payload[3] << 8);
        SetShellSize();
        return true;
    default:
        return false;   // a second greeting
    }
}

void OnPeer(void* context, short revents) {
    Peer& p = *static_cast<Peer*>(context);
    if (!p.Used) return;
    if (revents & POLLOUT) {
        if (!Flush(p)) return;
    }
    if (!DeliverHeld(p)) {
        // Nothing more is read meanwhile; one that went away is closed once it is taken.
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) p.HungUp = true;
        revents = 0;
    }
    // Gone: what it sent before it went is read first, then its end.
    if ((revents & (POLLHUP | POLLERR)) || p.HungUp) revents |= POLLIN;
    if (revents & POLLIN) {
        // A bounded amount per look: a console that floods cannot keep the door here.
        // A message at a time, and none while the last one's input is still held.
        static uint8_t buffer[HeaderSize + MaxPayload];
        for (int reads = 0; reads < 8 && !Holding(p); ++reads) {
            ssize_t n = recv(p.Fd, buffer, MessageRest(InOf(p)), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                if (p.Attached) Log("detached");
                KeyQueueDrain(Keystrokes);   // the keys typed just before it still go in
                Close(p);
                return;
            }
            if (!Feed(InOf(p), buffer, static_cast<unsigned>(n), false, OnMessage, &p)) {
                if (p.Attached) Log("a malformed message: the console is closed");
                else LogLimited(MalformedGreetings, "a malformed greeting: the connection is closed");
                Close(p);
                return;
            }
            if (!p.Used) return;
        }
        if (!Flush(p)) return;
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        if (p.Attached) Log("the console went away");
        Close(p);
        return;
    }
    if (!p.Attached && HostRealMs() - p.Since > GreetingMs) {   // also one that never takes its answer
        Close(p);
        return;
    }
    KeyQueueDrain(Keystrokes);
}

// Only the door's own uid and root may attach.
bool PeerAllowed(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    uid = cred.uid;
    return cred.uid == geteuid() || cred.uid == 0;
}

// One line for a connection that gets no slot, without waiting; then it is closed.
void RefuseAtOnce(int fd, const char* format) {
    char text[160];
    int n = std::snprintf(text, sizeof text, format, C.Node);
    if (n < 0) n = 0;
    if (n >= int(sizeof text)) n = int(sizeof text) - 1;
    uint8_t message[HeaderSize + sizeof text];
    Header(message, Refused, unsigned(n));
    std::memcpy(message + HeaderSize, text, unsigned(n));
    ssize_t ignored = send(fd, message, HeaderSize + unsigned(n), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    close(fd);
}

void OnListen(void*, short revents) {
    if (!(revents & POLLIN)) return;
    for (int accepted = 0; accepted < MaxPeers; ++accepted) {
        int fd = accept4(C.ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        uid_t uid = 0;
        if (!PeerAllowed(fd, uid)) {
            RefuseAtOnce(fd, "Only the door's own user or root may attach to node %s.");
            char note[64];
            std::snprintf(note, sizeof note, "refused a connection of uid %u", unsigned(uid));
            LogLimited(RefusedUids, note);
            continue;
        }
        Peer* slot = nullptr;
        for (Peer& p : Peers)
            if (!p.Used) {
                slot = &p;
                break;
            }
        if (!slot) {   // busy: more connections at once than anyone needs
            RefuseAtOnce(fd, "Node %s is busy with other connections to its console; try again.");
            continue;
        }
        slot->Used = true;
        slot->Fd = fd;
        slot->Attached = false;
        slot->Closing = false;
        slot->Since = HostRealMs();
        InOf(*slot).Length = 0;
        slot->OutLen = 0;
        slot->HeldLength = slot->HeldAt = 0;
        slot->HungUp = false;
        slot->WaitId = HostAddWaitSource(fd, POLLIN, OnPeer, slot);
        if (slot->WaitId < 0) Close(*slot);
    }
}

bool Bind(int fd, const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Binds the path, replacing a stale socket file (nobody answers). 1 bound, 0 in use by
// a live door, -1 cannot (why says why).
int BindReplacing(int fd, const char* path, char* why, unsigned whySize) {
    if (Bind(fd, path)) return 1;
    if (errno != EADDRINUSE) {
        std::snprintf(why, whySize, "cannot listen on %s: %s", path, std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISSOCK(st.st_mode)) {
        std::snprintf(why, whySize, "%s exists and is not a socket", path);
        return -1;
    }
    if (lstat(path, &st) == 0 && st.st_uid != geteuid()) {   // root could remove it: never another's
        std::snprintf(why, whySize, "%s is a socket of another user", path);
        return -1;
    }
    if (ConsoleServed(path)) return 0;
    unlink(path);
    if (Bind(fd, path)) return 1;
    std::snprintf(why, whySize, "cannot listen on %s: %s", path, std::strerror(errno));
    return -1;
}

}  // namespace console

void ConsoleSocketStart(const char* node, HostDescribe describe) {
    if (C.Listening || BenchActive() || Options.SysopSocketOff) return;
    HostEnsureScreen();
    if (TerminalActive()) return;   // the sysop is at this terminal
    C = State{};
    std::snprintf(C.Node, sizeof C.Node, "%s", node);
    C.Describe = describe;
    char why[256] = "";
    char folder[sizeof C.Path];
    bool explicitPath = Options.SysopSocket != nullptr;
    int n;
    if (explicitPath) {
        n = std::snprintf(C.Path, sizeof C.Path, "%s", Options.SysopSocket);
    } else {
        if (!ConsoleFolder(folder, sizeof folder, true, why, sizeof why)) {
            char line[300];
            std::snprintf(line, sizeof line, "no console socket (%s)", why);
            Log(line);
            return;
        }
        n = std::snprintf(C.Path, sizeof C.Path, "%s/node%s.sock", folder, C.Node);
    }
    if (n < 0 || unsigned(n) >= sizeof C.Path) {
        Log("no console socket (its path is too long for a Unix socket)");
        return;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    mode_t mask = umask(077);   // the socket is the owner's alone from the start
    int bound = BindReplacing(fd, C.Path, why, sizeof why);
    if (bound == 0 && !explicitPath) {   // node N is served by a live door: a name of our own
        n = std::snprintf(C.Path, sizeof C.Path, "%s/node%s-%ld.sock", folder, C.Node, long(getpid()));
        bound = n > 0 && unsigned(n) < sizeof C.Path ? BindReplacing(fd, C.Path, why, sizeof why) : -1;
    } else if (bound == 0) {
        std::snprintf(why, sizeof why, "%s is served by another door", C.Path);
        bound = -1;
    }
    umask(mask);
    if (bound != 1 || listen(fd, MaxPeers) != 0) {
        char line[300];
        std::snprintf(line, sizeof line, "no console socket (%s)", why[0] ? why : std::strerror(errno));
        Log(line);
        close(fd);
        return;
    }
    // Never through a symlink put in its place meanwhile. Should it fail, the 0700 the
    // umask gave stands: the socket is still the owner's alone.
    int changed = fchmodat(AT_FDCWD, C.Path, 0600, AT_SYMLINK_NOFOLLOW);
    (void)changed;
    // Sockets that killed doors left (nobody answers, not just made by a door still
    // starting), of every node: a door whose node was taken made a name of its own,
    // which no later door would replace.
    if (!explicitPath) ConsoleRemoveStaleIn(folder, C.Path);
    struct stat st;
    C.PathInode = stat(C.Path, &st) == 0 ? st.st_ino : 0;
    C.ListenFd = fd;
    C.ListenWaitId = HostAddWaitSource(fd, POLLIN, OnListen, nullptr);
    C.Listening = true;
    SetBiosBeepHook(ConsoleSocketBell);
    std::atexit(ConsoleSocketStop);
}

bool ConsoleAttached() { return C.Listening && AttachedPeer() != nullptr; }

void ConsoleSocketStop() {
    if (!C.Listening) return;
    C.Listening = false;
    SetBiosBeepHook(nullptr);
    if (Peer* p = AttachedPeer()) {
        // The console hears that the door ended (its last screen first), within a bound.
        ConsoleSocketDraw(true);
        p = AttachedPeer();
        if (p && Queue(*p, Ended, C.Node, static_cast<unsigned>(std::strlen(C.Node)))) {
            p->Closing = true;
            uint64_t until = HostRealMs() + GoodbyeMs;
            while (p->Used && p->OutLen > 0 && HostRealMs() < until) {
                pollfd fd{p->Fd, POLLOUT, 0};
                poll(&fd, 1, 50);
                if (!Flush(*p)) break;
            }
        }
    }
    for (Peer& p : Peers)
        if (p.Used) Close(p);
    if (C.ListenWaitId >= 0) HostRemoveWaitSource(C.ListenWaitId);
    if (C.ListenFd >= 0) close(C.ListenFd);
    C.ListenWaitId = C.ListenFd = -1;
    // Only our own socket file: a later door may have replaced it.
    struct stat st;
    if (C.Path[0] && stat(C.Path, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == C.PathInode) unlink(C.Path);
}
