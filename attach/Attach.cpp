// KALMO --doors and KALMO --attach: the sysop's side of a door's console socket.
// The attached terminal is drawn by the same renderer as a local console (Terminal.cpp,
// here fed with the door's cells instead of the virtual PC's) and its keys go through
// the same decoder; Ctrl-] detaches.
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "attach/Attach.h"
#include "platform/Host.h"
#include "platform/host/console/ConsoleProtocol.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/link/Links.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/Wait.h"
#include "platform/host/core/WriteAll.h"

using namespace console;

namespace {

constexpr int CellCount = 80 * 25;
constexpr int AnswerMs = 3000;      // how long a door may take to answer
constexpr uint8_t DetachKey = 0x1D;   // Ctrl-]

struct DoorInfo {
    char Path[sizeof(sockaddr_un::sun_path)];
    char Node[32];
    char Caller[128];
    char Program[33];   // the door program's name ("" from a door that does not say)
    int Minutes;
    long Pid;
};
constexpr int MaxDoors = 64;
DoorInfo Doors[MaxDoors];

bool SendAll(int fd, const uint8_t* data, size_t length) { return WriteAll(fd, data, length, true) == length; }

bool SendMessage(int fd, uint8_t type, const void* payload, unsigned length) {
    uint8_t message[HeaderSize + MaxPayload];
    if (length > MaxPayload) return false;
    Header(message, type, length);
    if (length) std::memcpy(message + HeaderSize, payload, length);
    return SendAll(fd, message, HeaderSize + length);
}

bool SendGreeting(int fd, uint8_t type, bool withFlags, uint8_t flags) {
    uint8_t payload[sizeof Magic + 2];
    std::memcpy(payload, Magic, sizeof Magic);
    payload[sizeof Magic] = Version;
    payload[sizeof Magic + 1] = flags;
    return SendMessage(fd, type, payload, sizeof Magic + 1 + (withFlags ? 1 : 0));
}

// Connects to a door's socket: the descriptor, or -1 (errno says why).
int Connect(const char* path) {
    sockaddr_un address{};
    if (std::strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int why = errno;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

// Reads the door's first message within the bound: its type, payload in out.
struct FirstMessage {
    uint8_t Type = 0;
    char Text[MaxPayload + 1] = {};
    bool Got = false;
};
bool TakeFirst(void* context, uint8_t type, const uint8_t* payload, unsigned length) {
    FirstMessage& first = *static_cast<FirstMessage*>(context);
    first.Type = type;
    std::memcpy(first.Text, payload, length);
    first.Text[length] = 0;
    first.Got = true;
    return false;   // stop at the first message; the rest stays in the socket for later
}

// Reads one byte at a time until the first whole message, so nothing after it is taken.
bool ReadFirst(int fd, FirstMessage& first) {
    static Reader reader;
    reader.Length = 0;
    uint64_t until = HostRealMs() + AnswerMs;
    while (!first.Got) {
        uint64_t now = HostRealMs();
        if (now >= until) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(until - now)) <= 0) continue;
        uint8_t byte;
        ssize_t n = recv(fd, &byte, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!Feed(reader, &byte, 1, true, TakeFirst, &first) && !first.Got) return false;
    }
    return true;
}

// Asks the door on path who is on. 1: answered; 0: nobody there (a stale file); -1: refused.
int QueryDoor(const char* path, DoorInfo& info) {
    int fd = Connect(path);
    if (fd < 0) return 0;
    FirstMessage first;
    SendGreeting(fd, Query, false, 0);
    bool answered = ReadFirst(fd, first);
    close(fd);
    if (!answered || first.Type != Info) return -1;
    std::snprintf(info.Path, sizeof info.Path, "%.*s", int(sizeof info.Path - 1), path);
    char* fields[5] = {first.Text, nullptr, nullptr, nullptr, nullptr};
    for (int i = 1; i < 5; ++i) {
        fields[i] = fields[i - 1] ? std::strchr(fields[i - 1], '\t') : nullptr;
        if (fields[i]) *fields[i]++ = 0;
    }
    std::snprintf(info.Node, sizeof info.Node, "%s", fields[0]);
    std::snprintf(info.Caller, sizeof info.Caller, "%s", fields[1] ? fields[1] : "");
    info.Minutes = fields[2] ? std::atoi(fields[2]) : 0;
    info.Pid = fields[3] ? std::atol(fields[3]) : 0;
    // The program's name is shown as plain text: anything but a printable ASCII byte as "?".
    std::snprintf(info.Program, sizeof info.Program, "%s", fields[4] ? fields[4] : "");
    for (char* c = info.Program; *c; ++c)
        if (*c < 0x20 || *c > 0x7E) *c = '?';
    return 1;
}

// Adds the doors of the socket folder that answer.
int ScanFolder(const char* folder, int count) {
    DIR* dir = opendir(folder);
    if (!dir) return count;
    while (dirent* entry = readdir(dir)) {
        size_t length = std::strlen(entry->d_name);
        if (std::strncmp(entry->d_name, "node", 4) != 0 || length < 9 ||
            std::strcmp(entry->d_name + length - 5, ".sock") != 0 || count == MaxDoors)
            continue;
        char path[sizeof(sockaddr_un::sun_path) + 256];
        std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        if (QueryDoor(path, Doors[count]) == 1) ++count;
    }
    closedir(dir);
    return count;
}

// The doors running for this uid, from the socket folder.
int FindDoors() {
    char folder[sizeof(sockaddr_un::sun_path)], why[256];
    if (!ConsoleFolder(folder, sizeof folder, false, why, sizeof why)) return 0;
    int count = ScanFolder(folder, 0);
    // By node, then process.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0; --j) {
            DoorInfo& a = Doors[j - 1];
            DoorInfo& b = Doors[j];
            int byNode = std::strcmp(a.Node, b.Node);
            if (byNode < 0 || (byNode == 0 && a.Pid <= b.Pid)) break;
            DoorInfo t = a;
            a = b;
            b = t;
        }
    return count;
}

void PrintDoor(const DoorInfo& d) {
    // The caller's name is CP437 from the drop file: shown as glyphs, never as controls.
    char name[sizeof d.Caller * 3 + 1];
    size_t length = Cp437ToUtf8(reinterpret_cast<const uint8_t*>(d.Caller), unsigned(std::strlen(d.Caller)), name,
                                sizeof name - 1);
    name[length] = 0;
    std::printf("Node %s: %s, %d minute%s left (%s%sprocess %ld)\n", d.Node, name[0] ? name : "(nobody)",
                d.Minutes, d.Minutes == 1 || d.Minutes == -1 ? "" : "s", d.Program, d.Program[0] ? ", " : "",
                d.Pid);
}

void PrintChoice(int count) {
    for (int i = 0; i < count; ++i) PrintDoor(Doors[i]);
}

// ---- attached ----

struct Attachment {
    int Fd = -1;
    int WaitId = -1;
    Reader In;
    char Node[32] = {};
    uint8_t Cells[CellCount * 2] = {};
    bool HaveFrame = false;
    bool Mono = false, CursorOn = true;
    uint8_t Column = 0, Row = 0;
    bool Done = false;
    int Code = 0;
    char Last[256] = {};
    bool InShell = false;
    termios Cooked{};
    bool CookedValid = false;
    int ShellWaitId = -1;
    uint8_t KeyOut[256];
    unsigned KeyLength = 0;
    // What is still to go to the door. The socket is never written blocking: a door
    // that takes nothing in (stopped, or busy for long) must not hold this terminal, so
    // a message that does not fit is dropped and Ctrl-] is still seen.
    uint8_t Out[4 * (HeaderSize + MaxPayload)];
    unsigned OutLength = 0;
};
Attachment A;

void Finish(int code, const char* format, const char* node) {
    if (A.Done) return;
    A.Done = true;
    A.Code = code;
    std::snprintf(A.Last, sizeof A.Last, format, node);
}

bool Frame(void*, TerminalFrame& frame) {
    if (!A.HaveFrame) return false;
    frame.Cells = A.Cells;
    frame.Mono = A.Mono;
    frame.CursorOn = A.CursorOn;
    frame.Column = A.Column;
    frame.Row = A.Row;
    return true;
}

// Sends what the socket takes now; the rest waits for POLLOUT.
void SendQueued() {
    int error = 0;
    unsigned sent = static_cast<unsigned>(WriteAll(A.Fd, A.Out, A.OutLength, true, &error));
    if (error && error != EAGAIN) {
        A.OutLength = 0;
        Finish(0, "The door on node %s ended.", A.Node);
        return;
    }
    std::memmove(A.Out, A.Out + sent, A.OutLength - sent);
    A.OutLength -= sent;
    HostSetWaitEvents(A.WaitId, static_cast<short>(POLLIN | (A.OutLength ? POLLOUT : 0)));
}

// Queues one whole message for the door, or drops it when the door is not taking them.
void Queue(uint8_t type, const void* payload, unsigned length) {
    if (A.Done || length > MaxPayload || A.OutLength + HeaderSize + length > sizeof A.Out) return;
    Header(A.Out + A.OutLength, type, length);
    if (length) std::memcpy(A.Out + A.OutLength + HeaderSize, payload, length);
    A.OutLength += HeaderSize + length;
    SendQueued();
}

void FlushKeys() {
    if (A.KeyLength == 0 || A.Done) return;
    Queue(Keys, A.KeyOut, A.KeyLength);
    A.KeyLength = 0;
}

void OnKey(void*, KeyStroke key) {
    if (A.Done) return;
    if (key.Char == DetachKey) {
        FlushKeys();   // the keys typed before it still go
        Finish(0, "Detached from node %s; the door goes on.", A.Node);
        return;
    }
    if (A.KeyLength + 2 > sizeof A.KeyOut) FlushKeys();
    A.KeyOut[A.KeyLength++] = key.Char;
    A.KeyOut[A.KeyLength++] = key.Scan;
}

const TerminalViewer Viewer{Frame, OnKey, nullptr};

void SendSize() {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
    uint8_t payload[4] = {uint8_t(size.ws_row & 0xFF), uint8_t(size.ws_row >> 8), uint8_t(size.ws_col & 0xFF),
                          uint8_t(size.ws_col >> 8)};
    Queue(console::Size, payload, sizeof payload);
}

void WriteOut(const uint8_t* data, size_t length) { WriteAll(1, data, length); }

// In the relayed shell the terminal is raw: the door's pty does the line editing.
void OnShellKeys(void*, short revents) {
    if (!(revents & (POLLIN | POLLHUP | POLLERR)) || A.Done) return;
    uint8_t buffer[1024];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || errno != EINTR) Finish(0, "Detached from node %s; the door goes on.", A.Node);
        return;
    }
    void* detach = std::memchr(buffer, DetachKey, static_cast<size_t>(n));
    size_t length = detach ? static_cast<size_t>(static_cast<uint8_t*>(detach) - buffer) : static_cast<size_t>(n);
    if (length) Queue(ShellInput, buffer, static_cast<unsigned>(length));
    if (detach) Finish(0, "Detached from node %s; the door goes on.", A.Node);
    HostNoteActivity();
}

void ShellBegins() {
    if (A.InShell) return;
    A.InShell = true;
    TerminalSuspend();
    A.CookedValid = tcgetattr(0, &A.Cooked) == 0;
    if (A.CookedValid) {
        termios raw = A.Cooked;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    A.ShellWaitId = HostAddWaitSource(0, POLLIN, OnShellKeys, nullptr);
    SendSize();
}

void ShellEnds() {
    if (!A.InShell) return;
    A.InShell = false;
    if (A.ShellWaitId >= 0) HostRemoveWaitSource(A.ShellWaitId);
    A.ShellWaitId = -1;
    if (A.CookedValid) tcsetattr(0, TCSANOW, &A.Cooked);
    TerminalResume();
}

bool ApplyScreen(const uint8_t* payload, unsigned length) {
    if (length < 4) return false;
    A.Mono = payload[0] & ScreenMono;
    A.CursorOn = payload[0] & ScreenCursorOn;
    A.Column = payload[1];
    A.Row = payload[2];
    for (unsigned at = 4; at < length;) {
        if (length - at < 4) return false;
        unsigned start = payload[at] | payload[at + 1] << 8;
        unsigned count = payload[at + 2] | payload[at + 3] << 8;
        at += 4;
        if (start + count > unsigned(CellCount) || length - at < count * 2) return false;
        std::memcpy(A.Cells + start * 2, payload + at, count * 2);
        at += count * 2;
    }
    A.HaveFrame = true;
    return true;
}

bool OnDoorMessage(void*, uint8_t type, const uint8_t* payload, unsigned length) {
    switch (type) {
    case Screen:
        return ApplyScreen(payload, length);
    case Bell:
        if (!A.InShell) TerminalBeep();
        return true;
    case ShellStart:
        ShellBegins();
        return true;
    case ShellOutput:
        if (A.InShell) WriteOut(payload, length);
        return true;
    case ShellEnd:
        ShellEnds();
        return true;
    case TakenOver:
        Finish(0, "Another console took over node %s.", A.Node);
        return false;
    case Ended:
        Finish(0, "The door on node %s ended.", A.Node);
        return false;
    default:
        return false;
    }
}

void OnDoor(void*, short revents) {
    if (A.Done) return;
    if ((revents & POLLOUT) && A.OutLength) SendQueued();
    if (A.Done) return;
    if (revents & POLLIN) {
        uint8_t buffer[16384];
        ssize_t n = recv(A.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            Finish(0, "The door on node %s ended.", A.Node);
            return;
        }
        if (!Feed(A.In, buffer, static_cast<unsigned>(n), true, OnDoorMessage, nullptr) && !A.Done)
            Finish(1, "The door on node %s sent a malformed message; detached.", A.Node);
        HostNoteActivity();
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        Finish(0, "The door on node %s ended.", A.Node);
    }
}

// Doors started without XDG_RUNTIME_DIR (a BBS's service may be) are in the /tmp folder.
void HintOtherFolder() {
    char folder[sizeof(sockaddr_un::sun_path)], other[sizeof folder], why[256];
    folder[0] = 0;
    ConsoleFolder(folder, sizeof folder, false, why, sizeof why);   // its name, usable or not
    if (!std::getenv("XDG_RUNTIME_DIR") || !ConsoleFolder(other, sizeof other, false, why, sizeof why, true) ||
        std::strcmp(folder, other) == 0)
        return;
    std::printf("(Doors started without XDG_RUNTIME_DIR are in %s: XDG_RUNTIME_DIR= KALMO --doors)\n", other);
}

// Ctrl-C, SIGTERM or a hang-up of this terminal: the program ends, the door goes on.
void Stopped() {
    if (A.InShell && A.CookedValid) tcsetattr(0, TCSANOW, &A.Cooked);
    TerminalStop();
    std::printf("\r\nDetached from node %s; the door goes on.\n", A.Node);
    std::fflush(stdout);
}

// The socket of the door the sysop named, or of the one door running. Empty: said why.
bool PickDoor(const char* target, char* path, unsigned size) {
    if (target && std::strchr(target, '/')) {
        std::snprintf(path, size, "%s", target);
        return true;
    }
    if (!target && Options.SysopSocket) {
        std::snprintf(path, size, "%s", Options.SysopSocket);
        return true;
    }
    int count = FindDoors();
    int found = -1, matches = 0;
    for (int i = 0; i < count; ++i)
        if (!target || std::strcmp(Doors[i].Node, target) == 0) {
            if (found < 0) found = i;
            ++matches;
        }
    if (matches == 1) {
        std::snprintf(path, size, "%s", Doors[found].Path);
        return true;
    }
    if (matches == 0) {
        if (target) std::printf("No door is running on node %s.\n", target);
        else std::printf("No door is running.\n");
        HintOtherFolder();
        if (target && count > 0) PrintChoice(count);
        return false;
    }
    std::printf(target ? "%d doors are running on node %s:\n" : "%d doors are running:\n", matches, target);
    for (int i = 0; i < count; ++i)
        if (!target || std::strcmp(Doors[i].Node, target) == 0) {
            PrintDoor(Doors[i]);
            std::printf("    KALMO --attach %s\n", Doors[i].Path);
        }
    if (!target) std::printf("Pick one: KALMO --attach NODE, or the socket's path.\n");
    return false;
}

}  // namespace

int HostListDoors() {
    LinksGiveBackAll();   // no caller here: the terminal made raw for one is the sysop's again
    int count = FindDoors();
    if (count == 0) {
        std::printf("No door is running.\n");
        HintOtherFolder();
    }
    PrintChoice(count);
    std::fflush(stdout);
    return 0;
}

int HostAttach(const char* target, bool take) {
    LinksGiveBackAll();   // no caller here: the terminal made raw for one is the sysop's again
    if (target && !target[0]) target = nullptr;
    char path[sizeof(sockaddr_un::sun_path) + 256];
    if (!PickDoor(target, path, sizeof path)) {
        std::fflush(stdout);
        return 1;
    }
    // Taking over detaches the console there now: not unless this one can show the screen.
    if (take && (!isatty(0) || !isatty(1))) {
        std::fprintf(stderr, "KALMO --attach needs a terminal on standard input and output.\n");
        return 1;
    }
    int fd = Connect(path);
    if (fd < 0) {
        std::fprintf(stderr, "No door answers on %s (%s).\n", path, std::strerror(errno));
        return 1;
    }
    FirstMessage first;
    // A door that refuses this user answers at once and closes, maybe before the
    // greeting is written: its answer is read all the same.
    bool greeted = SendGreeting(fd, console::Attach, true, take ? TakeOver : 0);
    if (!ReadFirst(fd, first) || (!greeted && first.Type != Refused)) {
        close(fd);
        std::fprintf(stderr, "The door on %s did not answer.\n", path);
        return 1;
    }
    if (first.Type == Refused) {
        close(fd);
        std::printf("%s\n", first.Text);
        std::fflush(stdout);
        return 1;
    }
    if (first.Type != Welcome) {
        close(fd);
        std::fprintf(stderr, "The door on %s sent a malformed message.\n", path);
        return 1;
    }
    if (!isatty(0) || !isatty(1)) {
        close(fd);
        std::fprintf(stderr, "KALMO --attach needs a terminal on standard input and output.\n");
        return 1;
    }
    A = Attachment{};
    A.Fd = fd;
    std::snprintf(A.Node, sizeof A.Node, "%.31s", first.Text);
    TerminalUseViewer(&Viewer);
    if (!TerminalStart(nullptr)) {
        close(fd);
        std::fprintf(stderr, "KALMO --attach cannot use this terminal.\n");
        return 1;
    }
    A.WaitId = HostAddWaitSource(fd, POLLIN, OnDoor, nullptr);
    SetHostStopHandler(Stopped);
    SendSize();
    while (!A.Done) {
        HostWaitIdle(IdleUntil::NextSecond);
        FlushKeys();
        if (A.InShell && HostTakeResize()) SendSize();
        // This terminal hung up (its window closed): the console is free for another.
        if (!A.InShell && !TerminalActive()) Finish(0, "Detached from node %s; the door goes on.", A.Node);
    }
    if (A.InShell && A.CookedValid) tcsetattr(0, TCSANOW, &A.Cooked);
    if (A.ShellWaitId >= 0) HostRemoveWaitSource(A.ShellWaitId);
    HostRemoveWaitSource(A.WaitId);
    close(fd);
    // The screen stays as it was; the line goes below it.
    A.Column = 0;
    A.Row = 24;
    A.CursorOn = true;
    TerminalStop();
    TerminalUseViewer(nullptr);
    std::printf("\r\n%s\n", A.Last);
    std::fflush(stdout);
    return A.Code;
}
