// The descriptors open when the program started. A drop file's handle can only name
// one of them: a descriptor the door opened itself (its log, the sysop's terminal, a
// socket of its own) is never the caller's line.
#include "platform/host/link/Inherited.h"
#include <fcntl.h>
#include <sys/resource.h>
#include <bitset>
#include <cstdlib>
#include "platform/host/core/FolderNames.h"

namespace {
constexpr int Highest = 65535;   // the drop files' handles go no higher
constinit std::bitset<Highest + 1> Open;
bool Noted = false;
}  // namespace

void InheritedNote() {
    if (Noted) Open.reset();   // the first time it is still all clear: its 8 KB stay unwritten
    Noted = true;
    FolderNames names;
    if (FolderOpen(names, "/proc/self/fd")) {
        int own = names.Fd;
        while (const char* entry = FolderNext(names)) {
            char* end = nullptr;
            long fd = std::strtol(entry, &end, 10);
            if (end == entry || *end || fd < 0 || fd > Highest || fd == own) continue;
            Open.set(static_cast<size_t>(fd));
        }
        FolderClose(names);
        return;
    }
    // No /proc: ask every descriptor the process may have.
    rlimit limit{};
    long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < rlim_t(Highest) ? long(limit.rlim_cur) - 1 : Highest;
    for (long fd = 0; fd <= last; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) != -1) Open.set(static_cast<size_t>(fd));
}

bool InheritedHas(int fd) {
    if (!Noted) return true;
    return fd >= 0 && fd <= Highest && Open.test(static_cast<size_t>(fd));
}
