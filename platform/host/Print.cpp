// HostPrint: the check's lines on standard output, CP437 decoded as UTF-8.
#include <unistd.h>
#include <cerrno>
#include "platform/Host.h"
#include "platform/host/Cp437.h"

void HostPrint(const uint8_t* cp437, unsigned count) {
    char text[4 * 512 + 2];
    size_t length = 0;
    for (unsigned i = 0; i < count && length + 4 < sizeof text - 1; ++i)
        length += EncodeUtf8(Cp437ToUnicode(cp437[i]), text + length);
    text[length++] = '\n';
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(STDOUT_FILENO, text + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // standard output closed: nothing to tell
        written += static_cast<size_t>(n);
    }
}
