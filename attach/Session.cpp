// KALMO --attach: this terminal becomes a door's sysop console. The screen is drawn by
// the same renderer as a local console (here fed with the door's cells instead of the
// virtual PC's) and its keys go through the same decoder; Ctrl-] detaches. Every way
// it ends is an Ending (Ending.h).
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "attach/Attach.h"
#include "attach/DoorList.h"
#include "attach/DoorSocket.h"
#include "attach/Ending.h"
#include "platform/Host.h"
#include "platform/host/console/ConsoleProtocol.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/core/Wait.h"
#include "platform/host/core/WriteAll.h"
#include "platform/host/link/Links.h"
#include "platform/host/terminal/Terminal.h"

using namespace console;

namespace {

constexpr uint8_t DetachKey = 0x1D;   // Ctrl-]

// The buffers come last: a door (the same program) starts with this set up, and only
// the first pages of it are written unless it attaches.
struct Attachment {
    int Fd = -1;
    int WaitId = -1;
    char Node[MaxNode * 3 + 1] = {};   // as glyphs
    bool HaveFrame = false;
    bool Done = false;
    Ending End = Ending::Detached;
    bool InShell = false;
    termios Cooked{};
    bool CookedValid = false;
    int ShellWaitId = -1;
    unsigned KeyLength = 0;            // of KeyOut
    unsigned OutLength = 0;            // of Out
    Reader In;
    ScreenState Screen;
    uint8_t KeyOut[256];
    // What is still to go to the door. The socket is never written blocking: a door
    // that takes nothing in (stopped, or busy for long) must not hold this terminal, so
    // a message that does not fit is dropped and Ctrl-] is still seen.
    uint8_t Out[4 * (HeaderSize + MaxPayload)];
};
constinit Attachment A{};

void Finish(Ending ending) {
    if (A.Done) return;
    A.Done = true;
    A.End = ending;
}

bool Frame(void*, TerminalFrame& frame) {
    if (!A.HaveFrame) return false;
    frame.Cells = A.Screen.Cells;
    frame.Mono = A.Screen.Mono;
    frame.CursorOn = A.Screen.CursorOn;
    frame.Column = A.Screen.Column;
    frame.Row = A.Screen.Row;
    return true;
}

// Sends what the socket takes now; the rest waits for POLLOUT.
void SendQueued() {
    int error = 0;
    unsigned sent = static_cast<unsigned>(WriteAll(A.Fd, A.Out, A.OutLength, true, &error));
    if (error && error != EAGAIN) {
        A.OutLength = 0;
        Finish(Ending::DoorEnded);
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
        Finish(Ending::Detached);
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

// In the relayed shell the terminal is raw: the door's pty does the line editing.
void OnShellKeys(void*, short revents) {
    if (!(revents & (POLLIN | POLLHUP | POLLERR)) || A.Done) return;
    uint8_t buffer[1024];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || errno != EINTR) Finish(Ending::Detached);
        return;
    }
    void* detach = std::memchr(buffer, DetachKey, static_cast<size_t>(n));
    size_t length = detach ? static_cast<size_t>(static_cast<uint8_t*>(detach) - buffer) : static_cast<size_t>(n);
    if (length) Queue(ShellInput, buffer, static_cast<unsigned>(length));
    if (detach) Finish(Ending::Detached);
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

bool OnDoorMessage(void*, uint8_t type, const uint8_t* payload, unsigned length) {
    switch (type) {
    case Screen:
        A.HaveFrame = DecodeScreen(payload, length, A.Screen);
        return A.HaveFrame;
    case Bell:
        if (!A.InShell) TerminalBeep();
        return true;
    case ShellStart:
        ShellBegins();
        return true;
    case ShellOutput:
        if (A.InShell) WriteAll(1, payload, length);
        return true;
    case ShellEnd:
        ShellEnds();
        return true;
    case TakenOver:
        Finish(Ending::TakenOver);
        return false;
    case Ended:
        Finish(Ending::DoorEnded);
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
            Finish(Ending::DoorEnded);
            return;
        }
        if (!Feed(A.In, buffer, static_cast<unsigned>(n), true, OnDoorMessage, nullptr) && !A.Done)
            Finish(Ending::Malformed);
        HostNoteActivity();
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        Finish(Ending::DoorEnded);
    }
}

// A stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT): the program ends, the door goes on.
// The terminal is given back in its own modes first, whatever it was showing.
void Stopped() {
    if (A.InShell && A.CookedValid) tcsetattr(0, TCSANOW, &A.Cooked);
    TerminalStop();
    std::printf("\r\n");
    SayEnding(Ending::Detached, A.Node);
}

// The socket of the door the sysop named, or of the one door running. Empty: said why.
bool PickDoor(const char* target, std::string& path, bool& named) {
    named = true;
    if (target && std::strchr(target, '/')) {
        path = target;
        return true;
    }
    if (!target && Options.SysopSocket) {
        path = Options.SysopSocket;
        return true;
    }
    named = false;
    DoorScan scan = ScanDoors();
    const DoorInfo* found = nullptr;
    int matches = 0;
    for (const DoorInfo& door : scan.Doors)
        if (!target || door.Node == target) {
            if (!found) found = &door;
            ++matches;
        }
    if (matches == 1) {
        path = found->Path;
        return true;
    }
    if (matches == 0) {
        if (scan.FolderUsable) {
            if (target) std::printf("No door is running on node %s.\n", Glyphs(target).c_str());
            else std::printf("No door is running.\n");
            HintOtherFolder();
        }
        if (target)
            for (const DoorInfo& door : scan.Doors) PrintDoor(door);
        PrintNotes(scan);
        return false;
    }
    if (target) std::printf("%d doors are running on node %s:\n", matches, Glyphs(target).c_str());
    else std::printf("%d doors are running:\n", matches);
    for (const DoorInfo& door : scan.Doors)
        if (!target || door.Node == target) {
            PrintDoor(door);
            std::printf("    KALMO --attach %s\n", Glyphs(door.Path.c_str()).c_str());
        }
    if (!target) std::printf("Pick one: KALMO --attach NODE, or the socket's path.\n");
    return false;
}

// Connects, checks who serves the socket and greets: the descriptor, or -1 said why.
int Reach(const std::string& path, bool named, bool take) {
    uint64_t until = HostRealMs() + AnswerMs;
    int fd = ConnectDoor(path.c_str(), until);
    std::string shown = Glyphs(path.c_str());
    if (fd < 0) {
        if (errno == EAGAIN) {
            long pid = ServerPid(-1, path.c_str());
            std::string who = pid ? "process " + std::to_string(pid) + " takes no connection"
                                  : "it takes no connection";
            SayEnding(Ending::Unanswered, shown.c_str(), who.c_str());
        } else {
            SayEnding(Ending::Unreachable, shown.c_str(), std::strerror(errno));
        }
        return -1;
    }
    char why[512];
    if (!TrustServer(fd, path.c_str(), named, why, sizeof why)) {
        close(fd);
        SayEnding(Ending::Untrusted, shown.c_str(), Glyphs(why).c_str());
        return -1;
    }
    FirstMessage first;
    // A door that refuses this user answers at once and closes, maybe before the
    // greeting is written: its answer is read all the same.
    bool greeted = SendGreeting(fd, console::Attach, true, take ? TakeOver : 0);
    if (!ReadFirst(fd, first, until) || (!greeted && first.Type != Refused)) {
        long pid = ServerPid(fd, path.c_str());
        close(fd);
        std::string who = pid ? "process " + std::to_string(pid) + " is silent" : "it is silent";
        SayEnding(Ending::Unanswered, shown.c_str(), who.c_str());
        return -1;
    }
    if (first.Type == Refused) {
        close(fd);
        char text[MaxText * 3 + 1];
        DoorText(first.Text, first.Length, text, sizeof text);
        SayEnding(Ending::Refused, shown.c_str(), text);
        return -1;
    }
    if (first.Type != Welcome) {
        close(fd);
        SayEnding(Ending::BadGreeting, shown.c_str());
        return -1;
    }
    A = Attachment{};
    DoorText(first.Text, first.Length, A.Node, sizeof A.Node);
    return fd;
}

}  // namespace

int HostAttach(const char* target, bool take) {
    LinksGiveBackAll();   // no caller here: the terminal made raw for one is the sysop's again
    HostInstallAttachSignals();
    if (target && !target[0]) target = nullptr;
    std::string path;
    bool named = false;
    if (!PickDoor(target, path, named)) {
        std::fflush(stdout);
        return 1;
    }
    // Without a terminal to show the screen on, nothing is asked of the door: no
    // connection (the door would log an attach and a detach), no take-over.
    if (!isatty(0) || !isatty(1)) return SayEnding(Ending::NotATerminal, nullptr);
    int fd = Reach(path, named, take);
    if (fd < 0) return 1;
    A.Fd = fd;
    TerminalUseViewer(&Viewer);
    if (!TerminalStart(nullptr)) {
        close(fd);
        return SayEnding(Ending::NoTerminal, nullptr);
    }
    A.WaitId = HostAddWaitSource(fd, POLLIN, OnDoor, nullptr);
    SetHostStopHandler(Stopped);
    SendSize();
    while (!A.Done) {
        HostWaitIdle(IdleUntil::NextSecond);
        FlushKeys();
        if (A.InShell && HostTakeResize()) SendSize();
        // This terminal hung up (its window closed): the console is free for another.
        if (!A.InShell && !TerminalActive()) Finish(Ending::Detached);
    }
    if (A.InShell && A.CookedValid) tcsetattr(0, TCSANOW, &A.Cooked);
    if (A.ShellWaitId >= 0) HostRemoveWaitSource(A.ShellWaitId);
    HostRemoveWaitSource(A.WaitId);
    close(fd);
    // The screen stays as it was; the line goes below it.
    A.Screen.Column = 0;
    A.Screen.Row = 24;
    A.Screen.CursorOn = true;
    TerminalStop();
    TerminalUseViewer(nullptr);
    std::printf("\r\n");
    return SayEnding(A.End, A.Node);
}
