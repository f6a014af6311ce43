#pragma once
// The one write loop for the host's descriptors (the log, links, console sockets, the
// attach program's terminal and socket).
#include <cstddef>

// Writes count bytes to fd: EINTR is retried and a short write goes on with the rest,
// until all are written, the descriptor is full (EAGAIN on a non-blocking one) or the
// write fails. socket: send(2) without waiting and without SIGPIPE, else write(2).
// Returns how many bytes were written; error (when given) gets 0 when all were, else
// the errno that stopped it (EAGAIN: full for now; a write that took nothing: EIO).
size_t WriteAll(int fd, const void* bytes, size_t count, bool socket = false, int* error = nullptr);
