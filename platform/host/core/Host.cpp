// The host side's start and end, the sysop's screen choice, and the safe point every
// platform call passes through.
#include "platform/Host.h"
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/Pc.h"
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/console/TerminalLock.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/Inherited.h"
#include "platform/host/link/Links.h"
#include "platform/pc/SafePoint.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Pic.h"

namespace {
bool StdioClaimed = false;
bool ScreenTried = false;
bool TerminalOnStdio = false;
bool ShutDown = false;
bool LinksUp = false;
bool LeadsStdioSession = false;   // standard input/output: a terminal made for this program
bool TalksToNoCaller = false;
bool Drawing = false;
uint64_t LastDraw = 0;
constexpr uint64_t DrawIntervalMs = 40;   // at most 25 redraws a second while output streams
constexpr std::sig_atomic_t DrawLookCalls = 64;   // platform calls between two looks at the redraw clock

// Descriptors 0, 1 and 2 that the program was started without are opened on the null
// device, so that no link, file or terminal opened later can take one of them (a
// socket on descriptor 2 would carry the log to the caller).
void FillStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", O_RDWR);   // the lowest free descriptor: this one
        if (null >= 0 && null != fd) close(null);
    }
}

// Standard input and output are one terminal, the controlling terminal of the session
// this process leads: whoever started the program made that session and that terminal
// for it (a BBS's pty for one call). A shell's terminal belongs to the shell's session.
bool LeadsSessionOfStdio() {
    struct stat in {}, out {};
    if (!isatty(0) || !isatty(1) || fstat(0, &in) != 0 || fstat(1, &out) != 0 || in.st_rdev != out.st_rdev)
        return false;
    pid_t self = getpid();
    return getsid(0) == self && tcgetsid(0) == self;
}

uint64_t CoarseMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}
}  // namespace

int HostStart(int argc, char** argv, const char* const* flags, char* error, unsigned errorSize) {
    FillStandardDescriptors();   // before anything else is opened
    InheritedNote();
    LeadsStdioSession = LeadsSessionOfStdio();
    TalksToNoCaller = false;
    StdioClaimed = false;
    ScreenTried = false;
    TerminalOnStdio = false;
    ShutDown = false;
    HostInstallSignals();
    int first = HostParseOptions(argc, argv, flags, BenchActive() && !flags, error, errorSize);
    if (first < 0) return -1;
    if (!BenchActive()) VideoReset(Options.Mode7 ? 7 : 3);
    else if (Options.Mode7 && BiosVideoMode() != 7) VideoReset(7);

    // The bench binds its own link to every port, unless a test asked for the host's.
    if (!BenchLinkActive()) {
        if (!LinksStart(Options.Com, error, errorSize)) return -1;
        LinksUp = true;
    }
    HostLogStart(Options.LogPath);
    if (!BenchActive() && Options.Console == ConsoleChoice::Device) {
        ScreenTried = true;
        if (!TerminalStart(Options.ConsoleDevice, LinksGiveBackTerminal)) {
            if (error && errorSize)
                std::snprintf(error, errorSize, "cannot use %s as the sysop's screen", Options.ConsoleDevice);
            return -1;
        }
        TerminalClaim(TerminalFd(), nullptr);   // the sysop asked for it: a door on auto leaves it alone
    }
    if (!BenchActive()) LinksPrepareTerminals(TerminalFd());
    return first;
}

// A terminal made for this program is the caller's when the program serves a caller
// (not a local logon, the check or the setup) and COM1 is on standard input/output (a
// sysop who plugged COM1 into something else runs the door on a terminal of their own:
// a tmux pane leads its session as well).
bool HostCallerTerminal() {
    if (!LeadsStdioSession || TalksToNoCaller) return false;
    const char* com1 = HostComOption(1);
    return !com1 || com1[0] == 0 || com1[0] == ',' ||
           (std::strncmp(com1, "stdio", 5) == 0 && (com1[5] == 0 || com1[5] == ','));
}

void HostNoteTalksToNoCaller() { TalksToNoCaller = true; }

// The terminal went away: another door handed a terminal of that number may draw there.
void HostSysopTerminalLost() {
    TerminalOnStdio = false;
    TerminalRelease();
}

void HostNoteCallerEncoding(const ShortString& ianaName, bool utf8) {
    char name[ShortString::MaxLength + 1];
    std::memcpy(name, ianaName.Chars, ianaName.Length);
    name[ianaName.Length] = 0;
    LinksNoteCallerEncoding(name, utf8);
}

namespace {
char StartFailure[96];
}  // namespace

void HostNoteStartFailure(const char* what) {
    if (!StartFailure[0] && what) std::snprintf(StartFailure, sizeof StartFailure, "%s", what);
}

const char* HostStartFailure() { return StartFailure[0] ? StartFailure : nullptr; }

bool HostPlugComHandle(int port, int32_t handle) {
    if (port < 1 || port > 4 || handle < 0 || handle > 65535) return false;
    struct stat st;
    int fd = static_cast<int>(handle);
    if (!InheritedHas(fd)) return false;   // the door's own log, terminal or socket
    if (fstat(fd, &st) != 0) return false;
    if (S_ISSOCK(st.st_mode)) {
        // A caller's line is a connected stream: not a listening socket, one never
        // connected, nor a datagram socket.
        int type = 0;
        socklen_t size = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            return false;
    } else if (!isatty(fd)) {
        return false;
    }
    if (BenchActive()) return true;   // the bench's own line stays plugged in
    return LinksPlugFd(port, fd);
}

// Why --console=auto leaves the terminal on standard input/output alone, if it does:
// it is the caller's (made for the call), another job's (the door runs in the
// background), or another door's sysop screen. Said once in the log.
bool TerminalOnStdioUsable() {
    if (!isatty(0) || !isatty(1)) return false;
    // A terminal that is not the controlling terminal (a session without one) has no
    // foreground job to ask about.
    const char* why = nullptr;
    char line[200];
    long holder = 0;
    if (HostCallerTerminal()) {
        why = "\xFE Standard input/output is the terminal the BBS made for this call: it is the caller's, and "
              "the sysop's screen is headless (KALMO --attach joins the call)";
    } else if (pid_t foreground = tcgetpgrp(0); foreground > 0 && foreground != getpgrp()) {
        why = "\xFE The terminal on standard input/output belongs to another job (this door runs in the "
              "background): the sysop's screen is headless (KALMO --attach joins the call)";
    } else if (!TerminalClaim(0, &holder)) {
        if (holder > 0)
            std::snprintf(line, sizeof line,
                          "\xFE The terminal on standard input/output is the sysop's screen of another door "
                          "(process %ld): this door's is headless (KALMO --attach joins the call)", holder);
        else
            std::snprintf(line, sizeof line,
                          "\xFE The terminal on standard input/output is the sysop's screen of another door: "
                          "this door's is headless (KALMO --attach joins the call)");
        why = line;
    }
    if (why) HostLog(ShortString(why));
    return !why;
}

void HostEnsureScreen() {
    if (ScreenTried || ShutDown) return;
    ScreenTried = true;
    if (BenchActive() || Options.Console != ConsoleChoice::Auto || StdioClaimed) return;
    if (!TerminalOnStdioUsable()) return;
    if (TerminalStart(nullptr, LinksGiveBackTerminal)) {
        TerminalOnStdio = true;
        HostSafePointSoon();   // the redraw's pace from the next call on
    } else {
        TerminalRelease();
    }
}

void HostClaimStdio() {
    StdioClaimed = true;
    // The caller's bytes own standard output from now on.
    if (TerminalOnStdio) {
        TerminalStop();
        TerminalRelease();
        TerminalOnStdio = false;
        HostFlushQueuedLog();
    }
}

bool HostHasTerminal() {
    HostEnsureScreen();
    return TerminalActive();
}

void HostSuspendScreen() {
    if (TerminalActive()) TerminalSuspend();
}

void HostResumeScreen() {
    if (TerminalActive()) TerminalResume();
    HostSafePointSoon();   // the screen is due for a redraw at the next call
}

void HostServeConsole(const char* node, HostDescribe describe) {
    if (!ShutDown) ConsoleSocketStart(node, describe);
}

void HostShutdown() {
    if (ShutDown) return;
    ShutDown = true;
    ConsoleSocketStop();
    if (LinksUp) LinksStop();
    LinksUp = false;
    if (TerminalActive()) TerminalStop();
    TerminalRelease();
    HostFlushQueuedLog(true);
}

void HostExit(int code) {
    HostShutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    if (BenchActive()) BenchChildExit(code);
    _exit(code);
}

std::sig_atomic_t SafePointCountdown = 0;
volatile std::sig_atomic_t SafePointRequested = 1;

void HostSafePointSlow() {
    // Calls between two looks at the redraw clock when nothing else is pending. Without
    // a sysop's terminal the countdown is long: at full speed it is a fraction of a
    // millisecond of sending, far under an attached console's gap between updates, and a
    // door that sends slowly waits, which draws. A terminal that starts or a console that
    // attaches asks for the full safe point at once.
    constexpr std::sig_atomic_t QuietCalls = 1024;
    constexpr std::sig_atomic_t LongCalls = 65536;
    if (InInterruptHandler()) {
        SafePointCountdown = 1;   // look again once the handler is done
        return;
    }
    // Taken before the looks below: a request made while they run is seen next time.
    SafePointRequested = 0;
    SafePointCountdown = TerminalActive() ? QuietCalls : LongCalls;
    HostCheckStop();
    bool keysWaiting = BenchActive() && BenchDeliverDue();
    DeliverInterrupts();
    if (keysWaiting || PicAnyLine() || HostStopPending()) SafePointCountdown = 1;
    bool terminal = TerminalActive();
    if (!Drawing && (terminal || ConsoleAttached())) {
        // A sysop's screen is redrawn on the clock as output streams: a look at the
        // clock every few calls (well under a millisecond of sending) keeps the pace.
        // An attached console's look comes at the long pace, so that it costs the
        // sending nothing.
        if (terminal && SafePointCountdown > DrawLookCalls) SafePointCountdown = DrawLookCalls;
        uint64_t now = CoarseMs();
        if (now - LastDraw >= DrawIntervalMs) {
            Drawing = true;
            LastDraw = now;
            LinksFlush();   // the caller never sees less than the sysop's screen shows
            TerminalDraw(false);
            ConsoleSocketDraw();
            Drawing = false;
        }
    }
}
