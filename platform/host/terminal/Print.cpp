// HostPrint: the check's lines on standard output, CP437 decoded as UTF-8; and lines
// of the host's own text as they are.
#include <unistd.h>
#include <cerrno>
#include "platform/Host.h"
#include "platform/host/core/Cp437.h"

namespace {
void WriteLine(const char* text, size_t length) {
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(STDOUT_FILENO, text + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // standard output closed: nothing to tell
        written += static_cast<size_t>(n);
    }
}
}  // namespace

void HostPrint(const uint8_t* cp437, unsigned count) {
    char text[4 * 512 + 2];
    size_t length = 0;
    for (unsigned i = 0; i < count && length + 4 < sizeof text - 1; ++i)
        length += EncodeUtf8(Cp437ToUnicode(cp437[i]), text + length);
    text[length++] = '\n';
    WriteLine(text, length);
}

void HostPrintHostText(const uint8_t* bytes, unsigned count) {
    char text[512 + 2];
    size_t length = 0;
    for (unsigned i = 0; i < count && length < sizeof text - 1; ++i)
        text[length++] = bytes[i] < 0x20 || bytes[i] == 0x7F ? '?' : static_cast<char>(bytes[i]);
    text[length++] = '\n';
    WriteLine(text, length);
}
