// The call while the sysop's shell runs: the caller's line and the call's time.
#include "platform/host/core/ExecWatch.h"
#include <cstring>
#include "platform/Host.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/Links.h"

namespace {
constexpr uint64_t NoDeadline = UINT64_MAX;
uint64_t DeadlineMs = NoDeadline;   // the call's time ends then (the real monotonic clock)
// Negative means no limit. ExecWatchStart turns this into a deadline, so a value noted during a
// watch counts only from the next start.
int32_t SecondsLeft = -1;
bool Told = false;
}  // namespace

void HostNoteCallTimeLeft(int32_t seconds) { SecondsLeft = seconds; }

void ExecWatchStart() {
    Told = false;
    DeadlineMs = SecondsLeft < 0 ? NoDeadline : HostRealMs() + uint64_t(SecondsLeft) * 1000;
}

unsigned ExecWatchFds(pollfd* fds, unsigned room) {
    // A hung-up descriptor stays ready: offered again after the line was told, it would make
    // ChildWait's poll return at once, over and over.
    if (Told) return 0;
    int callers[8];
    unsigned count = LinksOpenCallerFds(callers, room < 8 ? room : 8);
    for (unsigned i = 0; i < count; ++i) fds[i] = {callers[i], POLLRDHUP, 0};
    return count;
}

int ExecWatchTimeoutMs() {
    if (Told || DeadlineMs == NoDeadline) return -1;
    uint64_t now = HostRealMs();
    // 1500 ms left gives 1501, so the poll wakes past the deadline; 90000 gives 60000, and
    // ChildWait's loop asks again.
    return DeadlineMs <= now ? 0 : DeadlineMs - now > 60000 ? 60000 : static_cast<int>(DeadlineMs - now + 1);
}

const char* ExecWatchLook(const pollfd* fds, unsigned count) {
    if (Told) return nullptr;
    const char* line = nullptr;
    for (unsigned i = 0; i < count && !line; ++i)
        if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
            line = "\xFE The caller hung up: the door ends when this shell ends";
    // The clock is looked at even with a count of 0, as after a timeout; a hang-up seen in the
    // same look wins.
    if (!line && DeadlineMs != NoDeadline && HostRealMs() >= DeadlineMs)
        line = "\xFE The caller's time is up: the door ends when this shell ends";
    if (!line) return nullptr;
    Told = true;
    HostLog(ShortString(line));
    return line;
}

unsigned ExecWatchText(const char* line, char* out, unsigned size) {
    if (size < 8) return 0;
    unsigned length = 0;
    out[length++] = '\r';
    out[length++] = '\n';
    // With size 80 the text gets 76 bytes, leaving two for the closing CR LF. The result is not
    // NUL-terminated: use the returned length.
    length += static_cast<unsigned>(Cp437ToUtf8(reinterpret_cast<const uint8_t*>(line), std::strlen(line), out + length,
                                                size - length - 2));
    out[length++] = '\r';
    out[length++] = '\n';
    return length;
}
