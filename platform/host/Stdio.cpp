// A caller on standard input/output, or on an inherited descriptor (fd:N): a terminal
// there is put in raw mode for the call and given back as it was found.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>

#include "platform/Host.h"
#include "platform/host/HostLink.h"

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

bool StdioOpen(HostLink& link) {
    int in = link.Kind == LinkKind::Stdio ? 0 : link.SpecFd;
    int out = link.Kind == LinkKind::Stdio ? 1 : link.SpecFd;
    // A descriptor that leads where standard input or output does makes them the caller's:
    // the sysop's screen must not start there.
    if (link.Kind == LinkKind::Stdio || SameFile(in, 0) || SameFile(in, 1)) HostClaimStdio();
    HostNoteCallerFd(in);
    HostNoteCallerFd(out);
    if (isatty(in) && tcgetattr(in, &link.Saved) == 0) {
        struct termios raw = link.Saved;
        MakeRaw(raw);
        if (tcsetattr(in, TCSANOW, &raw) == 0) link.Raw = true;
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
