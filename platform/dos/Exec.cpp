// EXEC (4Bh): runs a program on the sysop's terminal and waits for it. The name is
// the program itself (no shell, no search of PATH, as DOS did it); the command tail
// is split into arguments at blanks.
#include <errno.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cstring>
#include <initializer_list>
#include "platform/Dos.h"
#include "platform/pc/Bus.h"
#include "platform/Host.h"
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/core/Child.h"
#include "platform/host/core/ExecWatch.h"
#include "platform/host/core/WriteAll.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/HostState.h"
#include "platform/dos/Paths.h"

namespace {
constexpr int MaxArguments = 64;

// Where the program meets the sysop: the sysop's terminal, which is standard input and
// output unless --console named a device. Without one (headless, under a BBS) standard
// input and output may be the caller's line, which must never reach a program of the
// sysop's: the null device. nullptr: keep standard input and output.
const char* SysopDevice() {
    if (!HostHasTerminal()) return "/dev/null";
    if (Options.Console == ConsoleChoice::Device && Options.ConsoleDevice) return Options.ConsoleDevice;
    return nullptr;
}

// In the child: standard input, output and error on the device.
void ConnectStdio(const char* device) {
    if (!device) return;
    int fd = open(device, O_RDWR | O_NOCTTY);
    if (fd < 0) fd = open("/dev/null", O_RDWR);
    if (fd < 0) _exit(127);
    for (int target = 0; target <= 2; ++target) dup2(fd, target);
    if (fd > 2) close(fd);
}

// The sysop's terminal the program gets as its controlling terminal's foreground: the
// descriptor of it, when the door's own process group holds it now (-1 otherwise: a
// terminal named with --console, a door in the background, no terminal).
int ForegroundTerminal(const char* device) {
    if (device || !isatty(0)) return -1;
    return tcgetpgrp(0) == getpgrp() ? 0 : -1;
}

// tcsetpgrp from a process that may be in the background: SIGTTOU held off meanwhile.
void GiveTerminal(int fd, pid_t group) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The sysop's terminal while the program runs on it: a line the watch has to tell,
// written past the program (which holds the terminal), SIGTTOU held off.
int TellFd = -1;
void TellTerminal(const char* line) {
    char text[320];
    unsigned length = ExecWatchText(line, text, sizeof text);
    if (TellFd < 0 || length == 0) return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    WriteAll(TellFd, text, length);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void DefaultSignals() {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
}  // namespace

uint16_t DosExec(const ShortString& program, const ShortString& commandTail) {
    char path[HostPathMax];
    uint16_t error = DosResolve(program, Need::Whole, path, sizeof path);
    if (error) return error;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return DosFileNotFound;
    if (access(path, X_OK) != 0) return DosAccessDenied;

    // The arguments: the program, then the words of the tail.
    char tail[ShortString::MaxLength + 1];
    std::memcpy(tail, commandTail.Chars, commandTail.Length);
    tail[commandTail.Length] = 0;
    char* argv[MaxArguments + 2];
    int argc = 0;
    argv[argc++] = path;
    for (char* p = tail; *p && argc <= MaxArguments;) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        argv[argc++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    argv[argc] = nullptr;

    // A pipe that closes on exec tells a start that failed from a program that ran.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 8;   // not enough memory

    // While the program runs the sysop's Ctrl-C and Ctrl-\ belong to it, not the door.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    // With the sysop on an attached console the program runs on a pty of its own, which
    // the console socket relays to the sysop's terminal.
    int ptyMaster = -1, ptySlave = -1;
    bool relayed = !HostHasTerminal() && ConsoleAttached() &&
                   openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr) == 0;
    if (relayed) {
        fcntl(ptyMaster, F_SETFD, FD_CLOEXEC);
        fcntl(ptySlave, F_SETFD, FD_CLOEXEC);
    }
    const char* device = relayed ? nullptr : SysopDevice();
    int terminal = relayed ? -1 : ForegroundTerminal(device);
    // What the door sent before the program starts (the caller's "dropped to DOS"
    // line) goes out now, not when the program ends.
    BusRunPumps();
    HostSuspendScreen();
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // A process group of its own, which holds the terminal while it runs: the door
        // can end it as a whole (and its Ctrl-C is its own). On a relayed pty the new
        // session below makes one.
        if (!relayed) setpgid(0, 0);
        if (terminal >= 0) GiveTerminal(terminal, getpid());
        DefaultSignals();
        if (relayed) {
            setsid();   // the pty is the program's controlling terminal
            ioctl(ptySlave, TIOCSCTTY, 0);
            for (int target = 0; target <= 2; ++target) dup2(ptySlave, target);
        } else {
            ConnectStdio(device);
        }
        ChildCloseOthers(report[1]);
        execv(path, argv);
        int why = errno;
        ssize_t ignored = write(report[1], &why, sizeof why);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (relayed) close(ptySlave);
    uint16_t result = 0;
    if (child < 0) {
        result = 8;
    } else {
        if (!relayed) setpgid(child, child);   // also here: whichever of the two runs first
        if (terminal >= 0) GiveTerminal(terminal, child);
        // The report pipe closes at the exec (or carries why it failed), at once.
        int why = 0;
        ssize_t got;
        do got = read(report[0], &why, sizeof why);
        while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof why)) result = why == EACCES ? DosAccessDenied : DosFileNotFound;
        // A stop while it runs (SIGTERM, SIGHUP: the caller hung up) ends it and then
        // the door, through its exit handler, once the terminal is the door's again.
        int status = 0;
        if (relayed && result == 0) {
            ConsoleShellRelay(ptyMaster, child);
        } else {
            TellFd = TerminalFd();
            ChildWait(child, status, TellTerminal);
            if (terminal >= 0) GiveTerminal(terminal, getpgrp());
        }
    }
    close(report[0]);
    if (relayed) close(ptyMaster);
    HostResumeScreen();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    HostCheckStop();
    return result;
}

// The runtime's interrupt vectors are the virtual PC's own and never reach the
// program started by EXEC, so there is nothing to swap.
void SwapVectors() {}
