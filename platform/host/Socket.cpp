// Callers on TCP: connect back to a BBS's door port, or accept one caller on a port.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Host.h"
#include "platform/host/HostLink.h"

namespace {

void Log(const char* text) { HostLog(ShortString(text)); }

void Tune(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // a key's echo goes at once
}

void UseSocket(HostLink& link, int fd) {
    Tune(fd);
    link.InFd = link.OutFd = fd;
    link.InSocket = link.OutSocket = true;
    link.OwnIn = true;
}

addrinfo* Resolve(const HostLink& link, bool passive) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (passive) hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(link.Host, link.Service, &hints, &found) != 0) return nullptr;
    return found;
}

}  // namespace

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
    return true;
}

bool SocketListen(HostLink& link, char* error, unsigned errorSize) {
    addrinfo* found = Resolve(link, true);
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) {
            link.ListenFd = fd;
            break;
        }
        close(fd);
    }
    if (found) freeaddrinfo(found);
    if (link.ListenFd < 0) {
        std::snprintf(error, errorSize, "--com%u: cannot listen on %s:%s: %s", link.Index + 1, link.Host,
                      link.Service, std::strerror(errno));
        return false;
    }
    return true;
}

// Waits for one caller; the listening socket is closed once the caller is in.
bool SocketAccept(HostLink& link) {
    if (link.ListenFd < 0) return false;
    char line[200];
    std::snprintf(line, sizeof line, "Waiting for a caller on %s:%s", link.Host, link.Service);
    Log(line);
    int fd;
    do {
        fd = accept4(link.ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    close(link.ListenFd);
    link.ListenFd = -1;
    if (fd < 0) return false;
    UseSocket(link, fd);
    return true;
}

bool SocketConnect(HostLink& link) {
    addrinfo* found = Resolve(link, false);
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc;
        do {
            rc = connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            close(fd);
            fd = -1;
        }
    }
    if (found) freeaddrinfo(found);
    if (fd < 0) {
        char line[200];
        std::snprintf(line, sizeof line, "Cannot connect to %s:%s", link.Host, link.Service);
        Log(line);
        return false;
    }
    UseSocket(link, fd);
    return true;
}
