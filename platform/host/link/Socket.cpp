// Callers on sockets: connect back to a BBS's door port (TCP) or socket path (a Unix
// stream socket), or accept one caller on a port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "platform/Host.h"
#include "platform/host/link/HostLink.h"
#include "platform/host/core/HostState.h"

namespace {

void Log(const char* text) { HostLog(ShortString(text)); }

void UseSocket(HostLink& link, int fd) {
    SocketTune(fd);
    link.InFd = link.OutFd = fd;
    link.InSocket = link.OutSocket = true;
    link.OwnIn = true;
}

// The addresses a link's host stands for. Hosts are addresses (127.0.0.1, ::1, 0.0.0.0)
// or "localhost": a door talks to its own BBS on this machine, and a name service would
// be one more thing that can hang or fail at a caller's start.
struct Address {
    sockaddr_storage Storage;
    socklen_t Length;
    int Family;
};

unsigned Resolve(const HostLink& link, Address (&out)[2]) {
    unsigned long port = std::strtoul(link.Service, nullptr, 10);
    if (port > 65535) return 0;
    auto v4 = [&](Address& a, const char* text) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, text, &in.sin_addr) != 1) return false;
        std::memcpy(&a.Storage, &in, sizeof in);
        a.Length = sizeof in;
        a.Family = AF_INET;
        return true;
    };
    auto v6 = [&](Address& a, const char* text) {
        sockaddr_in6 in{};
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET6, text, &in.sin6_addr) != 1) return false;
        std::memcpy(&a.Storage, &in, sizeof in);
        a.Length = sizeof in;
        a.Family = AF_INET6;
        return true;
    };
    if (strcasecmp(link.Host, "localhost") == 0) {
        unsigned n = v4(out[0], "127.0.0.1") ? 1 : 0;
        return n + (v6(out[n], "::1") ? 1 : 0);
    }
    if (v4(out[0], link.Host) || v6(out[0], link.Host)) return 1;
    return 0;
}

}  // namespace

void SocketTune(int fd) {
    // A key's echo goes at once instead of waiting for the caller's delayed ACK. On a
    // Unix socket or a terminal the call fails, and nothing needs doing there.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// "HOST:PORT" (connect) or "[HOST:]PORT" (listen, 127.0.0.1 by default); a host may be
// written in brackets ([::1]:23).
bool SocketParse(HostLink& link, const char* address, bool listen, char* error, unsigned errorSize) {
    const char* colon = std::strrchr(address, ':');
    const char* port = colon ? colon + 1 : address;
    size_t hostLength = colon ? static_cast<size_t>(colon - address) : 0;
    const char* host = address;
    if (hostLength >= 2 && host[0] == '[' && host[hostLength - 1] == ']') {
        ++host;
        hostLength -= 2;
    }
    bool digits = *port != 0 && std::strlen(port) < sizeof link.Service;
    for (const char* p = port; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
    if (!digits || (!listen && hostLength == 0) || hostLength >= sizeof link.Host) {
        std::snprintf(error, errorSize, "--com%u: expected %s", link.Index + 1,
                      listen ? "listen:[HOST:]PORT" : "connect:HOST:PORT");
        return false;
    }
    std::snprintf(link.Service, sizeof link.Service, "%s", port);
    if (hostLength)
        std::snprintf(link.Host, sizeof link.Host, "%.*s", static_cast<int>(hostLength), host);
    else
        std::snprintf(link.Host, sizeof link.Host, "127.0.0.1");
    // Said now, not when the caller is due: a port beyond TCP's, port 0 (for listen: a
    // random port nobody could be told of), a host that is no address.
    unsigned long number = std::strtoul(link.Service, nullptr, 10);
    if (number > 65535 || number == 0) {
        std::snprintf(error, errorSize, "--com%u: %s is not a TCP port (1-65535)", link.Index + 1, link.Service);
        return false;
    }
    Address found[2];
    if (Resolve(link, found) == 0) {
        std::snprintf(error, errorSize, "--com%u: %s is not an address (use 127.0.0.1, ::1, 0.0.0.0 or localhost)",
                      link.Index + 1, link.Host);
        return false;
    }
    return true;
}

bool SocketListen(HostLink& link, char* error, unsigned errorSize) {
    Address found[2];
    unsigned count = Resolve(link, found);
    for (unsigned i = 0; i < count; ++i) {
        const Address& a = found[i];
        int fd = socket(a.Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a.Storage), a.Length) == 0 && listen(fd, 1) == 0) {
            link.ListenFd = fd;
            break;
        }
        close(fd);
    }
    if (count == 0) {
        std::snprintf(error, errorSize, "--com%u: %s is not an address (use 127.0.0.1, ::1, 0.0.0.0 or localhost)",
                      link.Index + 1, link.Host);
        return false;
    }
    // A port that is taken or not ours to take is no malformed option: it is a start-up
    // error, told in the log when the door uses the port.
    if (link.ListenFd < 0) link.ListenError = errno ? errno : EADDRNOTAVAIL;
    return true;
}

// Waits for one caller; the listening socket is closed once the caller is in.
bool SocketAccept(HostLink& link) {
    if (link.ListenFd < 0) {
        char what[160];
        std::snprintf(what, sizeof what, "listen:%s:%s", link.Host, link.Service);
        const char* hint = link.ListenError == EADDRINUSE ? "another program listens there"
                           : link.ListenError == EACCES  ? "a port below 1024 needs root or CAP_NET_BIND_SERVICE"
                                                         : nullptr;
        LinkOpenFailed(link, what, link.ListenError, hint);
        return false;
    }
    char line[200];
    std::snprintf(line, sizeof line, "Waiting for a caller on %s:%s", link.Host, link.Service);
    // The port is chosen, and it is not standard input/output: a terminal prepared for a
    // stdio caller is the sysop's again while the door waits there.
    StdioGiveBackAll();
    Log(line);
    int keys = SysopWaitStart(line, HostLogShownOn(0));
    // Non-blocking: a connection that is gone again between the poll and the accept
    // leaves the accept with EAGAIN, not blocked past a stop.
    fcntl(link.ListenFd, F_SETFL, fcntl(link.ListenFd, F_GETFL) | O_NONBLOCK);
    int fd = -1;
    for (;;) {
        // A stop (SIGTERM, SIGHUP, SIGINT, the sysop's Ctrl-C) ends the wait at once: the
        // poll returns with EINTR, the terminal gets its modes back and the stop runs.
        pollfd p[2] = {{link.ListenFd, POLLIN, 0}, {keys, POLLIN, 0}};
        int ready = HostPollOrStop(p, keys >= 0 ? 2 : 1, -1);
        if (HostStopPending()) {
            SysopWaitStop();
            HostCheckStop();
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (keys >= 0 && p[1].revents) {
            if (SysopWaitKeys()) {   // F9 or Ctrl-C: ended as SIGINT ends it
                SysopWaitStop();
                std::snprintf(line, sizeof line, "\xFE The sysop ended the wait for a caller on %s:%s", link.Host,
                              link.Service);
                Log(line);
                raise(SIGINT);
                HostCheckStop();
            }
            keys = SysopWaitFd();
        }
        if (!(p[0].revents & POLLIN)) continue;
        fd = accept4(link.ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    SysopWaitStop();
    close(link.ListenFd);
    link.ListenFd = -1;
    if (fd < 0) return false;
    UseSocket(link, fd);
    return true;
}

bool SocketConnect(HostLink& link) {
    Address found[2];
    unsigned count = Resolve(link, found);
    int fd = -1;
    int why = 0;
    for (unsigned i = 0; i < count && fd < 0; ++i) {
        const Address& a = found[i];
        fd = socket(a.Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            why = errno;
            continue;
        }
        int rc;
        do {
            rc = connect(fd, reinterpret_cast<const sockaddr*>(&a.Storage), a.Length);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            why = errno;
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        char what[160];
        std::snprintf(what, sizeof what, "connect:%s:%s", link.Host, link.Service);
        LinkOpenFailed(link, what, why, why == ECONNREFUSED ? "nothing listens there: is the BBS's port right?" : nullptr);
        return false;
    }
    UseSocket(link, fd);
    return true;
}

bool SocketParseUnix(HostLink& link, const char* path, char* error, unsigned errorSize) {
    if (!path[0] || std::strlen(path) >= sizeof(sockaddr_un{}.sun_path)) {
        std::snprintf(error, errorSize, "--com%u: expected unix:PATH, a socket path of 1-%zu characters", link.Index + 1,
                      sizeof(sockaddr_un{}.sun_path) - 1);
        return false;
    }
    std::snprintf(link.Path, sizeof link.Path, "%s", path);
    return true;
}

// Connects without blocking: a listener whose queue is full (one that does not accept)
// is tried again every 50 ms for at most UnixConnectSeconds, and a stop (SIGTERM, a
// hang-up) ends the wait at once.
bool SocketConnectUnix(HostLink& link) {
    constexpr int UnixConnectSeconds = 20;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The parse made sure the path fits.
    std::memcpy(address.sun_path, link.Path, std::min(sizeof address.sun_path - 1, std::strlen(link.Path)));
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int why = fd < 0 ? errno : 0;
    bool connected = false, inProgress = false;
    for (int tries = 0; fd >= 0 && tries < UnixConnectSeconds * 20; ++tries) {
        if (!inProgress) {
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                connected = true;
                break;
            }
            why = errno;
            inProgress = why == EINPROGRESS;
            if (!inProgress && why != EAGAIN && why != EINTR) break;
        }
        if (!inProgress) {
            HostPollStoppable(nullptr, 0, 50);   // its queue is full: again in a moment
            continue;
        }
        pollfd p{fd, POLLOUT, 0};   // the far end takes it in its own time
        if (HostPollStoppable(&p, 1, 50) > 0) {
            socklen_t length = sizeof why;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &why, &length) != 0) why = errno;
            connected = why == 0;
            break;
        }
    }
    if (!connected) {
        if (fd >= 0) close(fd);
        char line[400];
        std::snprintf(line, sizeof line, "Cannot connect to %s: %s", link.Path,
                      why == EAGAIN ? "nobody takes the connection" : std::strerror(why));
        Log(line);
        return false;
    }
    UseSocket(link, fd);
    return true;
}
