// The one write loop for the host's descriptors.
#include "platform/host/core/WriteAll.h"
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

size_t WriteAll(int fd, const void* bytes, size_t count, bool socket, int* error) {
    const char* at = static_cast<const char*>(bytes);
    size_t written = 0;
    int why = 0;
    while (written < count) {
        ssize_t n = socket ? send(fd, at + written, count - written, MSG_DONTWAIT | MSG_NOSIGNAL)
                           : write(fd, at + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so a stale value, even EINTR, must not be read here.
        why = n < 0 ? errno : EIO;
        // POSIX lets the two codes differ; callers need to test only EAGAIN.
        if (why == EWOULDBLOCK) why = EAGAIN;
        break;
    }
    // A partial write reports both: 4 of 10 bytes taken, then full, gives 4 and EAGAIN.
    if (error) *error = why;
    return written;
}
