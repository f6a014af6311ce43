// A caller on standard input/output, or on an inherited descriptor (fd:N): a terminal
// there is put in raw mode for the call and given back as it was found.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>

#include "platform/Host.h"
#include "platform/host/link/HostLink.h"

namespace {

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The two descriptors lead to one terminal, socket or file.
bool SameFile(int a, int b) {
    struct stat sa, sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// No echo, no line editing, no CR/LF translation, no signals from ^C, no XON/XOFF by
// the terminal (the driver honours them itself), no output processing.
void MakeRaw(struct termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// A terminal put in raw mode at the start, before any link used it.
struct Prepared {
    int Fd = -1;
    struct termios Saved = {};
    size_t Queued = 0;    // bytes that went through the cooked modes
    bool Adopted = false;
};
Prepared PreparedTerminals[4];
unsigned PreparedCount = 0;

bool SameTerminal(int a, int b) {
    struct stat x {}, y {};
    return a >= 0 && b >= 0 && fstat(a, &x) == 0 && fstat(b, &y) == 0 && S_ISCHR(x.st_mode) && S_ISCHR(y.st_mode) &&
           x.st_rdev == y.st_rdev;
}

void GiveBack(Prepared& p) {
    if (p.Fd < 0 || p.Adopted) return;
    tcsetattr(p.Fd, TCSANOW, &p.Saved);
    p.Fd = -1;
}

// One side of the link: sockets are used as they are (with MSG_DONTWAIT); anything else
// gets an open file description of its own, so that non-blocking I/O does not change the
// descriptor the BBS shares with the door.
int Side(int fd, int accessMode, bool& socket, bool& own) {
    socket = IsSocket(fd);
    own = false;
    if (socket) {
        SocketTune(fd);
        return fd;
    }
    int reopened = ReopenNonBlocking(fd, accessMode);
    if (reopened >= 0) {
        own = true;
        return reopened;
    }
    return fd;
}

}  // namespace

int ReopenNonBlocking(int fd, int accessMode) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int reopened = open(path, accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return reopened;
}

void StdioPrepare(int fd) {
    if (fd < 0 || PreparedCount == sizeof PreparedTerminals / sizeof PreparedTerminals[0] || !isatty(fd)) return;
    for (unsigned i = 0; i < PreparedCount; ++i)
        if (PreparedTerminals[i].Fd >= 0 && SameTerminal(PreparedTerminals[i].Fd, fd)) return;
    Prepared p;
    p.Fd = fd;
    if (tcgetattr(fd, &p.Saved) != 0) return;
    // What sits in the queue now went through the cooked modes (a canonical terminal
    // counts its complete lines: an Enter ends one).
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) p.Queued = static_cast<size_t>(queued);
    // The input modes only: until a link takes the terminal, what is written there (the
    // help, a check, a log line for the sysop) keeps the terminal's own output modes.
    struct termios raw = p.Saved;
    MakeRaw(raw);
    raw.c_oflag = p.Saved.c_oflag;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
    PreparedTerminals[PreparedCount++] = p;
}

void StdioGiveBack(int sameAsFd) {
    for (unsigned i = 0; i < PreparedCount; ++i)
        if (SameTerminal(PreparedTerminals[i].Fd, sameAsFd)) GiveBack(PreparedTerminals[i]);
}

void StdioGiveBackAll() {
    if (PreparedCount == 0) return;   // nothing to give back: its page stays unwritten
    for (unsigned i = 0; i < PreparedCount; ++i) GiveBack(PreparedTerminals[i]);
    PreparedCount = 0;
}

void StdioUndoTypeAhead(HostLink& link, uint8_t* bytes, size_t count) {
    if (count > link.TypeAhead) count = link.TypeAhead;
    link.TypeAhead -= count;
    for (size_t i = 0; i < count; ++i) {
        uint8_t& b = bytes[i];
        if (link.UndoIcrnl && b == '\n') {
            // ICRNL leaves CR LF as LF LF: the second is the Enter's own LF.
            if (link.UndidCr) {
                link.UndidCr = false;
            } else {
                b = '\r';
                link.UndidCr = true;
            }
        } else if (link.UndoInlcr && b == '\r') {
            b = '\n';
            link.UndidCr = false;
        } else {
            link.UndidCr = false;
        }
    }
}

bool StdioOpen(HostLink& link) {
    int in = link.Kind == LinkKind::Stdio ? 0 : link.NamedFd;
    int out = link.Kind == LinkKind::Stdio ? 1 : link.NamedFd;
    // A descriptor that leads where standard input or output does makes them the caller's:
    // the sysop's screen must not start there.
    // Noted first: log lines kept while the sysop's screen was there must not reach the caller.
    HostNoteCallerFd(in);
    HostNoteCallerFd(out);
    if (link.Kind == LinkKind::Stdio || SameFile(in, 0) || SameFile(in, 1)) HostClaimStdio();
    Prepared* prepared = nullptr;
    for (unsigned i = 0; i < PreparedCount && !prepared; ++i)
        if (PreparedTerminals[i].Fd >= 0 && !PreparedTerminals[i].Adopted && SameTerminal(PreparedTerminals[i].Fd, in))
            prepared = &PreparedTerminals[i];
    if (prepared) {
        // Raw since the start: the saved modes are the ones the BBS handed over.
        prepared->Adopted = true;
        link.Saved = prepared->Saved;
        link.Raw = true;
        link.RawFd = prepared->Fd;
        struct termios raw = prepared->Saved;
        MakeRaw(raw);
        tcsetattr(prepared->Fd, TCSANOW, &raw);   // now the output modes as well
        link.TypeAhead = prepared->Queued;
        link.UndoIcrnl = (link.Saved.c_iflag & ICRNL) && !(link.Saved.c_iflag & IGNCR);
        link.UndoInlcr = (link.Saved.c_iflag & INLCR) != 0;
    } else if (isatty(in) && tcgetattr(in, &link.Saved) == 0) {
        // A terminal first seen now (a drop file's handle): what is queued went through
        // its cooked modes as well.
        int queued = 0;
        if (ioctl(in, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
        struct termios raw = link.Saved;
        MakeRaw(raw);
        if (tcsetattr(in, TCSANOW, &raw) == 0) {
            link.Raw = true;
            link.TypeAhead = static_cast<size_t>(queued);
            link.UndoIcrnl = (link.Saved.c_iflag & ICRNL) && !(link.Saved.c_iflag & IGNCR);
            link.UndoInlcr = (link.Saved.c_iflag & INLCR) != 0;
        }
        link.RawFd = in;
    }
    if (in == out) {
        link.InFd = Side(in, O_RDWR, link.InSocket, link.OwnIn);
        if (!link.InSocket && !link.OwnIn) link.InFd = in;
        link.OutFd = link.InFd;
        link.OutSocket = link.InSocket;
        link.OwnOut = link.OwnIn;
    } else {
        link.InFd = Side(in, O_RDONLY, link.InSocket, link.OwnIn);
        link.OutFd = Side(out, O_WRONLY, link.OutSocket, link.OwnOut);
    }
    return true;
}

void StdioRestore(HostLink& link) {
    if (!link.Raw) return;
    link.Raw = false;
    tcsetattr(link.RawFd, TCSANOW, &link.Saved);
}
