// One node's configuration file, written through DOS.
#include "platform/Dos.h"
#include "runtime/Halt.h"
#include "setup/Setup.h"

ShortString NodeConfigName(int node) {
    char digits[12];
    unsigned n = 0;
    unsigned value = node < 0 ? 0u : static_cast<unsigned>(node);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    ShortString name("KALMO");
    while (n) name.Append(static_cast<uint8_t>(digits[--n]));
    name.Append(".CFG");
    return name;
}

namespace {
// A DOS write of the whole text; a short write is a full disk.
int WriteAll(int16_t handle, const void* bytes, uint16_t count) {
    uint16_t done = 0;
    uint16_t error = DosWrite(handle, bytes, count, done);
    if (error) return error;
    return done == count ? 0 : ErrorDiskWrite;
}
}  // namespace

int WriteNodeConfig(int node, const NodeConfig& config) {
    int16_t handle = -1;
    uint16_t error = DosCreate(NodeConfigName(node), handle);
    if (error) return error;
    int failure = 0;
    for (const ShortString& line : config.Lines) {
        failure = WriteAll(handle, line.Chars, line.Length);
        if (!failure) failure = WriteAll(handle, "\r\n", 2);
        if (failure) break;
    }
    uint16_t closeError = DosClose(handle);
    return failure ? failure : closeError;
}
