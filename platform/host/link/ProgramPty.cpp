// A program of the door's own on a pty of its own: started in a new session with the
// pty as its controlling terminal and only descriptors 0-2, its output read without
// waiting, keys written to it, and its end (a hang-up, then SIGKILL).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/Host.h"
#include "platform/host/core/Child.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/ProgramUtf8.h"

extern char** environ;

namespace {

struct ProgramState {
    pid_t Child = -1;
    int Master = -1;
    int WaitId = -1;
    bool Armed = true;       // the idle wait wakes when it writes
    bool Seen = false;       // a poll saw its output since the door last read
    bool WantOut = false;    // the idle wait wakes when its input has room again
    bool Eof = false;        // its side of the pty is closed and all of it has been read
    bool Reaped = false;
    int Status = 0;
    bool Utf8 = false;
    Utf8Decoder Decoder;
    uint8_t Pending[4] = {};     // the rest of a key's UTF-8 form its input had no room for
    unsigned PendingLength = 0;
};
ProgramState P;

// What only this process needs, never the program: the sysop's terminal and multiplexer,
// descriptors handed to this process by a service manager.
const char* const Withheld[] = {"TERM", "LINES", "COLUMNS", "TERMCAP", "TERMINFO", "COLORTERM",
                                "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "TMUX", "TMUX_PANE", "STY",
                                "WINDOW", "WINDOWID", "VTE_VERSION", "LISTEN_PID", "LISTEN_FDS",
                                "LISTEN_FDNAMES", "NOTIFY_SOCKET", nullptr};

bool NameIs(const char* entry, const char* name) {
    size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

bool SetByEntries(const char* entry, const char* const* entries) {
    for (const char* const* e = entries; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && std::strncmp(entry, *e, static_cast<size_t>(eq - *e + 1)) == 0) return true;
    }
    return false;
}

constexpr unsigned MaxEnvironment = 1024;
const char* Environment[MaxEnvironment + 1];
char TermEntry[128], LinesEntry[32], ColumnsEntry[32];

void BuildEnvironment(const HostProgramSpec& spec) {
    unsigned count = 0;
    std::snprintf(TermEntry, sizeof TermEntry, "TERM=%s", spec.Term && spec.Term[0] ? spec.Term : "pcansi");
    std::snprintf(LinesEntry, sizeof LinesEntry, "LINES=%u", spec.Rows);
    std::snprintf(ColumnsEntry, sizeof ColumnsEntry, "COLUMNS=%u", spec.Columns);
    for (const char* own : {TermEntry, LinesEntry, ColumnsEntry}) Environment[count++] = own;
    for (const char* const* e = spec.Environment; e && *e && count < MaxEnvironment; ++e) Environment[count++] = *e;
    for (char** e = environ; e && *e && count < MaxEnvironment; ++e) {
        bool keep = std::strchr(*e, '=') != nullptr && !SetByEntries(*e, spec.Environment);
        for (const char* const* w = Withheld; keep && *w; ++w) keep = !NameIs(*e, *w);
        if (keep) Environment[count++] = *e;
    }
    Environment[count] = nullptr;
}

[[noreturn]] void RunChild(const HostProgramSpec& spec, int slave, int report) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int why = 0;
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) why = errno;
    for (int target = 0; target <= 2 && !why; ++target)
        if (dup2(slave, target) < 0) why = errno;
    if (!why) {
        ChildCloseOthers(report);
        if (spec.Directory && spec.Directory[0] && chdir(spec.Directory) != 0) why = errno;
    }
    if (!why) {
        execvpe(spec.Argv[0], const_cast<char* const*>(spec.Argv), const_cast<char* const*>(Environment));
        why = errno;
    }
    ssize_t ignored = write(report, &why, sizeof why);
    (void)ignored;
    _exit(127);
}

void UpdateEvents() {
    if (P.WaitId >= 0)
        HostSetWaitEvents(P.WaitId, static_cast<short>((P.Armed ? POLLIN : 0) | (P.WantOut ? POLLOUT : 0)));
}

// The first sight of new output keeps the next wait from blocking (the door reads it);
// a second one with no read between means the door is not reading (its chat): the wait
// stops watching until it reads again.
void OnReady(void*, short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (P.Seen) P.Armed = false;
        P.Seen = true;
        HostNoteActivity();
    }
    if (revents & POLLOUT) P.WantOut = false;
    if (revents) UpdateEvents();
}

void Fail(char* error, unsigned size, const char* what, int why) {
    if (error && size) std::snprintf(error, size, "%s: %s", what, std::strerror(why));
}

bool Reap() {
    if (P.Reaped || P.Child <= 0) return P.Reaped;
    pid_t got;
    do got = waitpid(P.Child, &P.Status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == P.Child || (got < 0 && errno == ECHILD)) P.Reaped = true;
    return P.Reaped;
}

void CloseMaster() {
    if (P.WaitId >= 0) HostRemoveWaitSource(P.WaitId);
    P.WaitId = -1;
    if (P.Master >= 0) close(P.Master);
    P.Master = -1;
}

// Writes what is pending of a key; true when nothing is left.
bool FlushPending() {
    while (P.PendingLength) {
        ssize_t n = write(P.Master, P.Pending, P.PendingLength);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        std::memmove(P.Pending, P.Pending + n, P.PendingLength - static_cast<size_t>(n));
        P.PendingLength -= static_cast<unsigned>(n);
    }
    return true;
}
}  // namespace

bool HostProgramStart(const HostProgramSpec& spec, char* error, unsigned errorSize) {
    if (!spec.Argv || !spec.Argv[0] || !spec.Argv[0][0]) {
        if (error && errorSize) std::snprintf(error, errorSize, "no program named");
        return false;
    }
    P = ProgramState{};
    P.Utf8 = spec.Utf8;
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(spec.Columns);
    size.ws_row = static_cast<unsigned short>(spec.Rows);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        Fail(error, errorSize, "no pty for it", errno);
        return false;
    }
    struct termios modes {};
    if (tcgetattr(slave, &modes) == 0) {
        if (spec.Utf8) modes.c_iflag |= IUTF8;
        else modes.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
        tcsetattr(slave, TCSANOW, &modes);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        Fail(error, errorSize, "cannot start it", errno);
        close(master);
        close(slave);
        return false;
    }
    BuildEnvironment(spec);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        RunChild(spec, slave, report[1]);
    }
    int forkError = errno;
    close(slave);
    close(report[1]);
    int why = child < 0 ? forkError : 0;
    if (child > 0) {
        ssize_t got;
        do got = read(report[0], &why, sizeof why);
        while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof why)) why = 0;
    }
    close(report[0]);
    if (why) {
        if (child > 0) {
            int status;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        }
        close(master);
        Fail(error, errorSize, spec.Argv[0], why);
        return false;
    }
    P.Child = child;
    P.Master = master;
    P.WaitId = HostAddWaitSource(master, POLLIN, OnReady, nullptr);
    return true;
}

unsigned HostProgramRead(uint8_t* out, unsigned room) {
    if (P.Master < 0 || P.Eof || room == 0) return 0;
    P.Seen = false;
    if (!P.Armed) {
        P.Armed = true;
        UpdateEvents();
    }
    // A broken UTF-8 sequence gives one "?" more than the bytes it held: room for it.
    static uint8_t raw[4096];
    unsigned take = P.Utf8 ? (room > Utf8Decoder::MaxExtra ? room - Utf8Decoder::MaxExtra : 0) : room;
    if (P.Utf8 && take > sizeof raw) take = sizeof raw;
    if (take == 0) return 0;
    uint8_t* into = P.Utf8 ? raw : out;
    ssize_t n;
    do n = read(P.Master, into, take);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        HostNoteActivity();
        return P.Utf8 ? Utf8ToCp437(P.Decoder, raw, static_cast<unsigned>(n), out) : static_cast<unsigned>(n);
    }
    if (n == 0 || errno == EIO) {
        // Its side is closed: what a sequence left unfinished is shown, and it is over.
        P.Eof = true;
        unsigned tail = P.Utf8 ? Utf8Finish(P.Decoder, out) : 0;
        CloseMaster();
        return tail;
    }
    return 0;
}

unsigned HostProgramWrite(const uint8_t* bytes, unsigned count) {
    if (P.Master < 0 || !FlushPending()) return 0;
    unsigned taken = 0;
    if (!P.Utf8) {
        ssize_t n;
        do n = write(P.Master, bytes, count);
        while (n < 0 && errno == EINTR);
        taken = n > 0 ? static_cast<unsigned>(n) : 0;
    } else {
        for (; taken < count; ++taken) {
            char form[4];
            unsigned length = bytes[taken] < 0x80 ? (form[0] = static_cast<char>(bytes[taken]), 1u)
                                                  : EncodeUtf8(Cp437ToUnicode(bytes[taken]), form);
            ssize_t n;
            do n = write(P.Master, form, length);
            while (n < 0 && errno == EINTR);
            if (n <= 0) break;
            if (static_cast<unsigned>(n) < length) {
                P.PendingLength = length - static_cast<unsigned>(n);
                std::memcpy(P.Pending, form + n, P.PendingLength);
                ++taken;
                break;
            }
        }
    }
    if (taken < count && !P.WantOut) {
        P.WantOut = true;
        UpdateEvents();
    }
    if (taken) HostNoteActivity();
    return taken;
}

bool HostProgramEnded() {
    if (P.Child <= 0) return true;
    if (P.Eof) return true;
    // It ended while something of its own still holds the pty: over once nothing waits.
    if (!Reap()) return false;
    pollfd p{P.Master, POLLIN, 0};
    return !(poll(&p, 1, 0) == 1 && (p.revents & POLLIN));
}

void HostProgramStop() {
    CloseMaster();   // the hang-up of its terminal
    if (P.Child > 0 && !Reap()) {
        ChildEnd(P.Child, P.Status);
        P.Reaped = true;
    }
}

void HostProgramEndText(char* out, unsigned size) {
    if (!out || !size) return;
    out[0] = 0;
    if (P.Child <= 0 || !Reap()) return;
    if (WIFEXITED(P.Status)) {
        std::snprintf(out, size, "exit status %d", WEXITSTATUS(P.Status));
    } else if (WIFSIGNALED(P.Status)) {
        const char* name = sigabbrev_np(WTERMSIG(P.Status));
        std::snprintf(out, size, "signal %d (SIG%s)", WTERMSIG(P.Status), name ? name : "?");
    }
}
