// Stand-ins for the host's end and log while the runtime's tests run without the
// host side: weak, so the real ones win wherever they are linked, and alike in what
// a test can see (log lines on standard error, the exit code).
#include <unistd.h>
#include "platform/Host.h"
#include "runtime_test_support.h"

int RuntimeTestFd = -1;

void RuntimeTestNote(const char* text, size_t length) {
    if (RuntimeTestFd < 0) return;
    ssize_t ignored = write(RuntimeTestFd, text, length);
    (void)ignored;
}

__attribute__((weak)) void HostLog(const ShortString& line) {
    ssize_t ignored = write(2, line.Chars, line.Length);
    ignored = write(2, "\n", 1);
    (void)ignored;
}
__attribute__((weak)) void HostShutdown() {}
__attribute__((weak)) void HostExit(int code) { _exit(code); }
