#pragma once
// The attach program's connection to a door's console socket: made without blocking
// within the answer's bound, trusted only when the door's user (or root) serves it,
// greeted, and its first message read. Text from the door is shown as glyphs only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "platform/host/console/ConsoleProtocol.h"

constexpr int AnswerMs = 3000;   // how long a door may take to take a connection and answer

// Connects to the socket at path, retrying while its queue is full, until the real
// clock passes until (HostRealMs). The descriptor (non-blocking), or -1 with errno
// (ECONNREFUSED or ENOENT: nobody serves it; EAGAIN: it never took the connection).
int ConnectDoor(const char* path, uint64_t until);

// Whether the server on fd may be trusted with the sysop's keys: its user is this
// program's or root; or this program is root and the socket is in a folder of the
// server's user that no one else can write. A path the sysop named must also be in a
// folder of this user or root that no one else can write, or be a socket of this user.
// False with the reason (one line) in why.
bool TrustServer(int fd, const char* path, bool named, char* why, unsigned whySize);

// The process that serves the socket: from the connection when there is one (fd >= 0),
// else from the socket's name (nodeN-PID.sock) or the system's table of sockets; 0
// when it cannot be told.
long ServerPid(int fd, const char* path);

bool SendGreeting(int fd, uint8_t type, bool withFlags, uint8_t flags);

// The door's first message, read so that nothing after it is taken.
struct FirstMessage {
    uint8_t Type = 0;
    char Text[console::MaxPayload + 1] = {};
    unsigned Length = 0;
    bool Got = false;
};
// False when the door closes, errs or says nothing whole before until (HostRealMs).
bool ReadFirst(int fd, FirstMessage& first, uint64_t until);

// Text the door sent (CP437 bytes) as UTF-8 glyphs in out, NUL-terminated: a control
// byte shows as its glyph, never as a control sequence.
void DoorText(const char* text, size_t length, char* out, size_t size);
std::string Glyphs(const char* text, size_t length);
inline std::string Glyphs(const char* text) { return Glyphs(text, std::strlen(text)); }
