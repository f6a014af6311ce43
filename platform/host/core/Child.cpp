// Waiting for a program the door started, and ending it when the door must stop.
#include "platform/host/core/Child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

#include "platform/host/core/ExecWatch.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"

namespace {
constexpr int LingerMs = 2000;
// Without a process descriptor (an old kernel) the wait looks this often.
constexpr int LookMs = 100;

// A descriptor that becomes readable when the child ends (-1 when the kernel has none).
int ProcessFd(pid_t child) { return static_cast<int>(syscall(SYS_pidfd_open, child, 0)); }

// Reaps the child when it has ended; true then.
bool Reaped(pid_t child, int& status) {
    for (;;) {
        pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {   // not ours to wait for any more
            status = 0;
            return true;
        }
        return false;
    }
}

bool GroupAlive(pid_t group) { return kill(-group, 0) == 0 || errno == EPERM; }
}  // namespace

void ChildCloseOthers(int keep) {
    if ((keep <= 3 || syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) == 0) &&
        syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0)
        return;
    long top = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (top > 0 && top < 65536 ? top : 65536); ++fd)
        if (fd != keep) close(static_cast<int>(fd));
}

bool ChildWait(pid_t child, int& status, void (*tell)(const char* line)) {
    int fd = ProcessFd(child);
    bool ended = false;
    if (tell) ExecWatchStart();
    while (!(ended = Reaped(child, status))) {
        pollfd p[1 + 8];
        unsigned count = 0;
        if (fd >= 0) p[count++] = {fd, POLLIN, 0};
        unsigned watched = tell ? ExecWatchFds(p + count, 8) : 0;
        int timeout = fd >= 0 ? -1 : LookMs;
        if (int until = tell ? ExecWatchTimeoutMs() : -1; until >= 0 && (timeout < 0 || until < timeout)) timeout = until;
        int ready = HostPollOrStop(p, count + watched, timeout);
        if (ready < 0 && errno == EINTR && HostStopPending()) break;
        if (tell)
            if (const char* line = ExecWatchLook(p + count, ready > 0 ? watched : 0)) tell(line);
    }
    if (fd >= 0) close(fd);
    if (ended) return true;
    ChildEnd(child, status);
    return false;
}

void ChildEnd(pid_t child, int& status) {
    kill(-child, SIGHUP);
    kill(-child, SIGCONT);
    int fd = ProcessFd(child);
    bool reaped = false;
    uint64_t deadline = HostRealMs() + LingerMs;
    for (;;) {
        if (!reaped) reaped = Reaped(child, status);
        if (reaped && !GroupAlive(child)) break;
        uint64_t now = HostRealMs();
        if (now >= deadline) break;
        int left = static_cast<int>(deadline - now);
        // The child's end wakes the poll; what else of its group lingers is looked at often.
        pollfd p{fd, POLLIN, 0};
        poll(&p, fd >= 0 && !reaped ? 1 : 0, left < LookMs ? left : LookMs);
    }
    if (fd >= 0) close(fd);
    if (GroupAlive(child)) kill(-child, SIGKILL);
    while (!reaped) {
        pid_t got = waitpid(child, &status, 0);
        reaped = got == child || (got < 0 && errno != EINTR);
    }
}
