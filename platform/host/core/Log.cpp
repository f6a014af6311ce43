// The sysop's log. With --log=PATH the lines are appended to that file, each with the
// date, the time and the node. Without it they go to standard error (a BBS keeps a
// door's stderr as its log) unless standard error is the caller's own terminal or
// socket, or the null device: then to syslog (facility user). Never to the caller.
// Lines bound for standard error wait while the sysop's terminal is active and are
// printed after it is restored, so they neither disturb the screen nor vanish with it.
// A terminal that is both standard error and a caller link's possible line (standard
// input with a stdio link) is in doubt until the sysop's screen runs on it, or the port
// the call uses is known (HostLogCallerPort), or the program talks to no caller
// (HostLogToStandardError). Lines written meanwhile are kept (as many as fit, the rest
// go to syslog); once it is known they go where the log goes, and if the door ends still
// in doubt, to syslog: the terminal may be the caller's. Unless the sysop typed the
// command there: a door that runs as a job of an interactive shell on its terminal (its
// own process group, in the foreground, not the session leader's) was started by a
// person at that terminal, not by a BBS (a BBS's pty is the door's own session, or a
// start script's without job control), so the lines go to that person's screen.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/Host.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/link/HostLink.h"
#include "platform/host/core/HostState.h"
#include "platform/host/link/Links.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/WriteAll.h"

namespace {
int LogFd = -1;                 // the --log file
bool StderrIsCaller = false;    // or nobody: the lines go to syslog instead
bool StderrMaybeCaller = false; // a caller link may be on it
bool StderrIsSysops = false;    // the sysop's screen has run on it
bool SyslogOpen = false;
bool StderrTyped = false;       // standard error is the terminal the command was typed at
const char* Ident = "KALMO";
int Node = -1;                  // -1 until the program names it
char Queue[16384];
unsigned Queued = 0;
bool QueueOverflowed = false;
char LogPath[400];              // the --log file's name, for the word about a failed write
unsigned LinesLost = 0;         // lines the --log file did not take

// Standard error is a terminal that does not turn LF into CR LF itself (one the door
// made raw, or the sysop's own raw terminal): each line ends with CR LF, so it starts
// at the left margin instead of where the last one ended.
void WriteStderr(const char* text, size_t length) {
    struct termios modes {};
    if (!isatty(2) || tcgetattr(2, &modes) != 0 || ((modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR))) {
        WriteAll(2, text, length);
        return;
    }
    char out[1024];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        if (used + 2 > sizeof out) {
            WriteAll(2, out, used);
            used = 0;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out[used++] = '\r';
        out[used++] = text[i];
    }
    WriteAll(2, out, used);
}

// Two descriptors on one terminal (the same device) or one socket (the same inode).
bool SameFile(int a, int b) {
    struct stat x {}, y {};
    if (a < 0 || b < 0 || fstat(a, &x) != 0 || fstat(b, &y) != 0) return false;
    if (S_ISCHR(x.st_mode) && S_ISCHR(y.st_mode)) return x.st_rdev == y.st_rdev;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Standard error is the controlling terminal, and this process runs in its foreground
// as a job of its own: a shell with job control started it for a person typing there.
bool TypedAtTerminal() {
    if (!isatty(2)) return false;
    pid_t group = getpgrp();
    pid_t session = getsid(0);
    return tcgetsid(2) == session && tcgetpgrp(2) == group && group != session;
}

// Standard error is closed or the null device: nobody reads it.
bool StderrNobody() {
    struct stat err {};
    if (fstat(2, &err) != 0) return true;
    struct stat null {};
    return S_ISCHR(err.st_mode) && stat("/dev/null", &null) == 0 && err.st_rdev == null.st_rdev;
}

// Standard error is the terminal or socket a caller link may use (standard input/output,
// an fd:N).
bool StderrSharedWithLinks() {
    struct stat err {};
    if (fstat(2, &err) != 0) return false;
    if (!S_ISSOCK(err.st_mode) && !(S_ISCHR(err.st_mode) && isatty(2))) return false;
    int fds[8];
    unsigned count = LinksCallerFds(fds, 8);
    for (unsigned i = 0; i < count; ++i)
        if (fds[i] == 2 || SameFile(2, fds[i])) return true;
    return false;
}

void ToSyslog(const char* text, size_t length) {
    if (!SyslogOpen) {
        openlog(Ident, LOG_PID, LOG_USER);
        SyslogOpen = true;
    }
    while (length > 0 && text[length - 1] == '\n') --length;
    if (Node >= 0)
        syslog(LOG_NOTICE, "node %d %.*s", Node, static_cast<int>(length), text);
    else
        syslog(LOG_NOTICE, "%.*s", static_cast<int>(length), text);
}

// False when the file did not take the whole line (a full disk, a full pipe).
bool ToFile(const char* text, size_t length) {
    char line[ShortString::MaxLength * 3 + 64];
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    size_t head = strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S ", &local);
    int node = Node >= 0 ? std::snprintf(line + head, sizeof line - head, "node %d ", Node)
                         : std::snprintf(line + head, sizeof line - head, "node - ");
    head += static_cast<size_t>(node);
    if (length > sizeof line - head) length = sizeof line - head;
    std::memcpy(line + head, text, length);
    int error = 0;
    size_t written = WriteAll(LogFd, line, head + length, false, &error);   // one write: lines of several nodes never mix
    if (written == head + length) return true;
    if (!error) error = ENOSPC;
    errno = error;
    return false;
}

// Standard error may carry the log now.
bool StderrFit() {
    if (StderrIsCaller) return false;
    if (!StderrMaybeCaller || StderrIsSysops) return true;
    if (TerminalActive() && SameFile(TerminalFd(), 2)) StderrIsSysops = true;
    return StderrIsSysops;
}

// Not known yet whether standard error is the caller's or the sysop's.
bool StderrInDoubt() { return !StderrFit() && !StderrIsCaller; }

bool Keep(const char* text, size_t length) {
    if (Queued + length > sizeof Queue) return false;
    std::memcpy(Queue + Queued, text, length);
    Queued += static_cast<unsigned>(length);
    return true;
}

void DeliverElsewhere(const char* text, size_t length);

// Where a line goes.
void Deliver(const char* text, size_t length) {
    if (LogFd < 0) {
        DeliverElsewhere(text, length);
    } else if (!ToFile(text, length) && LinesLost++ == 0) {
        // Said once, where the log would go without the file; the end-of-call line counts the rest.
        char note[600];
        int n = std::snprintf(note, sizeof note, "%s: cannot write the log file %s: %s; its lines are lost\n",
                              Ident, LogPath, std::strerror(errno));
        if (n > 0) DeliverElsewhere(note, static_cast<size_t>(n) < sizeof note ? static_cast<size_t>(n) : sizeof note - 1);
    }
}

// Where a line goes without a --log file.
void DeliverElsewhere(const char* text, size_t length) {
    if (StderrFit()) {
        if (!TerminalActive()) WriteStderr(text, length);
        else if (!Keep(text, length)) QueueOverflowed = true;
    } else if (!StderrInDoubt() || !Keep(text, length)) {
        ToSyslog(text, length);
    }
}
}  // namespace

void HostSetLogIdent(const char* name) { Ident = name && *name ? name : "KALMO"; }
const char* HostLogIdent() { return Ident; }

void HostLogNode(int node) { Node = node; }

unsigned HostLogLinesLost() { return LinesLost; }

void HostLogStart(const char* path) {
    if (LogFd >= 0) close(LogFd);
    LogFd = -1;
    Queued = 0;
    StderrIsCaller = StderrNobody();
    StderrMaybeCaller = StderrSharedWithLinks();
    StderrIsSysops = false;
    StderrTyped = StderrMaybeCaller && TypedAtTerminal();
    LinesLost = 0;
    if (!path) return;
    std::snprintf(LogPath, sizeof LogPath, "%s", path);
    // Not blocking: a named pipe with no reader is refused at once (ENXIO) instead of
    // holding the door until one comes, and a pipe that is full drops a line instead of
    // holding the call; a file does not block either way.
    do {
        LogFd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
    } while (LogFd < 0 && errno == EINTR);
    if (LogFd >= 0) return;
    // Said once where the log then goes; the program goes on.
    char text[600];
    int length = std::snprintf(text, sizeof text, "%s: cannot open the log file %.400s: %s\n", Ident, path,
                               std::strerror(errno));
    if (length > 0) Deliver(text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1);
}

void HostLogToStandardError(bool insteadOfFile) {
    StderrMaybeCaller = false;
    HostNoteTalksToNoCaller();
    if (insteadOfFile && LogFd >= 0) {
        close(LogFd);
        LogFd = -1;
    }
    // The check and --init: a terminal made raw for a caller is the sysop's again.
    if (insteadOfFile) StdioGiveBackAll();
}

bool HostLogShownOn(int fd) { return LogFd < 0 && StderrFit() && !TerminalActive() && SameFile(2, fd); }

void HostNoteCallerFd(int fd) {
    if (fd >= 0 && SameFile(fd, 2)) StderrIsCaller = true;
}

void HostLog(const ShortString& line) {
    char text[ShortString::MaxLength * 3 + 2];
    size_t length = Cp437ToUtf8(line.Chars, line.Length, text, sizeof text - 1);
    // Control bytes show as their glyphs (Cp437ToUtf8), so a log line never carries
    // a control sequence to whoever reads it.
    text[length++] = '\n';
    if (BenchActive()) BenchLogLine(text, static_cast<unsigned>(length));
    Deliver(text, length);
}

void HostLogCallerPort(int port) {
    if (!StderrInDoubt() || port < 1 || port > 4) return;
    int fds[2];
    unsigned count = LinksPortCallerFds(port, fds, 2);
    for (unsigned i = 0; i < count; ++i)
        if (fds[i] == 2 || SameFile(2, fds[i])) StderrIsCaller = true;
    // The other ports' links are never opened: the terminal is the sysop's.
    if (!StderrIsCaller) StderrMaybeCaller = false;
    if (!TerminalActive()) HostFlushQueuedLog();
}

void HostFlushQueuedLog(bool ending) {
    if (Queued && !ending && StderrInDoubt()) return;   // kept until it is known
    // Still in doubt at the end, on the terminal the sysop typed the command at: the
    // start-up error is the sysop's to see.
    bool typed = ending && StderrInDoubt() && StderrTyped;
    if (Queued) {
        if (!StderrFit() && !typed) {
            // The caller took standard error meanwhile: the lines go to syslog one by one.
            for (unsigned start = 0, end = 0; end < Queued; ++end)
                if (Queue[end] == '\n') {
                    ToSyslog(Queue + start, end - start);
                    start = end + 1;
                }
        } else
            WriteStderr(Queue, Queued);
    }
    Queued = 0;
    if (QueueOverflowed) {
        static const char note[] = "(more log lines were lost)\n";
        if (StderrFit() || typed) WriteStderr(note, sizeof note - 1);
        QueueOverflowed = false;
    }
}
