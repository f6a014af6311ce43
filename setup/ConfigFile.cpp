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

// The new file is written beside the old one under a name of its own and flushed to
// the disk; only then does it take the old one's place, in one step. A full disk or any
// other failure leaves the old file as it was and removes the new one.
int WriteNodeConfig(int node, const NodeConfig& config) {
    ShortString name = NodeConfigName(node);
    // A file that may not be replaced (read-only, a directory) fails as its creation did.
    int16_t handle = -1;
    uint16_t error = DosOpen(name, DosOpenWrite, handle);
    if (!error) DosClose(handle);
    else if (error != DosFileNotFound) return error;

    ShortString temporary;
    error = DosCreateTemp(ShortString(), temporary, handle);
    if (error) return error;
    int failure = 0;
    for (const ShortString& line : config.Lines) {
        failure = WriteAll(handle, line.Chars, line.Length);
        if (!failure) failure = WriteAll(handle, "\r\n", 2);
        if (failure) break;
    }
    if (!failure && DosCommit(handle)) failure = ErrorDiskWrite;   // the disk could not take it
    uint16_t closeError = DosClose(handle);
    if (!failure) failure = closeError;
    if (!failure) failure = DosRename(temporary, name);
    if (failure) DosDelete(temporary);
    return failure;
}
