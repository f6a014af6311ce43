// What each kind of link is, one row a kind. The rest of the links ask a kind these
// questions by name (HasModemLines, CollapsesLineEnds, ...), never by comparing kinds,
// so a new kind is one row here and its own Parse and Open.
#include <fcntl.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host/link/HostLink.h"

namespace {

bool ParseFd(HostLink& link, const char* rest, char* error, unsigned errorSize) {
    char* end = nullptr;
    long fd = std::strtol(rest, &end, 10);
    if (end == rest || *end || fd < 0 || fd > 65535) {
        std::snprintf(error, errorSize, "--com%u: fd:N needs a descriptor number", link.Index + 1);
        return false;
    }
    link.NamedFd = static_cast<int>(fd);
    return true;
}

bool ParseConnect(HostLink& link, const char* rest, char* error, unsigned errorSize) {
    return SocketParse(link, rest, false, error, errorSize);
}

bool ParseListen(HostLink& link, const char* rest, char* error, unsigned errorSize) {
    return SocketParse(link, rest, true, error, errorSize);
}

bool ParseDevice(HostLink& link, const char* rest, char*, unsigned) {
    std::snprintf(link.Path, sizeof link.Path, "/%s", rest);
    return true;
}

bool StartListening(HostLink& link, char* error, unsigned errorSize) { return SocketListen(link, error, errorSize); }

// The caller's line never reaches a program the door starts (the sysop's shell); 0, 1
// and 2 are the started program's own, set up by the start.
bool StartFd(HostLink& link, char* error, unsigned errorSize) {
    int fdFlags = fcntl(link.NamedFd, F_GETFD);
    if (fdFlags == -1) {
        std::snprintf(error, errorSize, "--com%u=fd:%d: no such open descriptor", link.Index + 1, link.NamedFd);
        return false;
    }
    if (link.NamedFd > 2) fcntl(link.NamedFd, F_SETFD, fdFlags | FD_CLOEXEC);
    return true;
}

//  kind              prefix      modem  CR LF  telnet stall  parse         start           open           close
const LinkKindTraits Kinds[] = {
    {LinkKind::Stdio, "stdio", false, true, false, true, nullptr, nullptr, StdioOpen, nullptr},
    {LinkKind::Fd, "fd:", false, true, false, true, ParseFd, StartFd, StdioOpen, nullptr},
    {LinkKind::Connect, "connect:", false, true, false, true, ParseConnect, nullptr, SocketConnect, nullptr},
    {LinkKind::Unix, "unix:", false, true, false, true, SocketParseUnix, nullptr, SocketConnectUnix, nullptr},
    {LinkKind::Listen, "listen:", false, true, true, true, ParseListen, StartListening, SocketAccept, nullptr},
    {LinkKind::Device, "/", true, false, false, false, ParseDevice, nullptr, DeviceOpen, DeviceClose},
};

}  // namespace

const LinkKindTraits& KindTraits(LinkKind kind) {
    for (const LinkKindTraits& row : Kinds)
        if (row.Kind == kind) return row;
    return Kinds[0];
}

const LinkKindTraits* KindNamed(const char* text, const char** rest) {
    if (text[0] == 0) {   // nothing: the default
        *rest = text;
        return &Kinds[0];
    }
    for (const LinkKindTraits& row : Kinds) {
        // A prefix that ends in a letter is a whole word ("stdio").
        size_t length = std::strlen(row.Prefix);
        bool word = length && std::isalpha(static_cast<unsigned char>(row.Prefix[length - 1]));
        if (std::strncmp(text, row.Prefix, length) == 0 && (!word || text[length] == 0)) {
            *rest = text + length;
            return &row;
        }
    }
    return nullptr;
}
