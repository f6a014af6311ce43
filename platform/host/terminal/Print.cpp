// HostPrint: the check's lines on standard output, CP437 decoded as UTF-8; and lines
// of the host's own text as they are.
#include <unistd.h>
#include "platform/Host.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/core/WriteAll.h"

namespace {
// Standard output closed: nothing to tell.
void WriteLine(const char* text, size_t length) { WriteAll(STDOUT_FILENO, text, length); }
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
