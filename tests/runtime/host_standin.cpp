// Stand-ins for the host's end and log, for the runtime's tests: weak, so the real
// ones win wherever they are linked. They report to RuntimeTestFd when it is set.
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include "platform/Host.h"
#include "runtime_test_support.h"

int RuntimeTestFd = -1;

void RuntimeTestNote(const char* text, size_t length) {
    if (RuntimeTestFd < 0) return;
    ssize_t ignored = write(RuntimeTestFd, text, length);
    (void)ignored;
}

__attribute__((weak)) void HostLog(const ShortString& line) {
    RuntimeTestNote("[log:", 5);
    RuntimeTestNote(reinterpret_cast<const char*>(line.Chars), line.Length);
    RuntimeTestNote("]", 1);
}
__attribute__((weak)) void HostShutdown() { RuntimeTestNote("[shutdown]", 10); }
__attribute__((weak)) void HostExit(int code) { _exit(code); }
