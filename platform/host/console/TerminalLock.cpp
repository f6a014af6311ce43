// The lock that keeps a terminal one door's sysop screen: tty-<major>-<minor>.lock in the
// console folder, held with flock(2) and holding the holder's process id. The file is
// never removed (a removal races with a second door opening it); it is a few bytes.
#include "platform/host/console/TerminalLock.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include "platform/host/console/ConsoleSocket.h"

namespace {
int LockFd = -1;
}  // namespace

bool TerminalClaim(int fd, long* holder) {
    if (holder) *holder = 0;
    if (LockFd >= 0) return true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return true;
    char folder[256], why[256], path[320];
    if (!ConsoleFolder(folder, sizeof folder, true, why, sizeof why)) return true;
    std::snprintf(path, sizeof path, "%s/tty-%u-%u.lock", folder, major(st.st_rdev), minor(st.st_rdev));
    int lock = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (lock < 0) return true;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;   // any other failure leaves nothing to share with
        char text[32] = {};
        ssize_t n = pread(lock, text, sizeof text - 1, 0);
        if (holder && n > 0) *holder = std::strtol(text, nullptr, 10);
        close(lock);
        return !held;
    }
    char text[32];
    int length = std::snprintf(text, sizeof text, "%ld\n", long(getpid()));
    // The process id is only for another door's log line: a failed write changes nothing.
    if (ftruncate(lock, 0) == 0) (void)!pwrite(lock, text, size_t(length), 0);
    LockFd = lock;
    return true;
}

void TerminalRelease() {
    if (LockFd < 0) return;
    close(LockFd);   // the lock goes with the last descriptor
    LockFd = -1;
}
