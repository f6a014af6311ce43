#pragma once
// The platform's own view of idling: the virtual or real clock a wait runs on, the
// rules that tell a waiting program from a working one.
#include <cstdint>
#include "platform/host/core/Wait.h"

// The rules the devices see (HostNoteActivity, HostNoteClockRead, HostIdleKeyPoll,
// HostKeyPollFound, HostEnsureScreen, HostMsOfDay): platform/pc/HostSide.h.

// Milliseconds on the monotonic clock the platform runs on (virtual on the bench).
uint64_t HostNowMs();
// Milliseconds on the real monotonic clock, on the bench too (timeouts of the host's
// own: a console's greeting, a shell's linger, an answer awaited).
uint64_t HostRealMs();
// Milliseconds until the DOS clock's next whole second.
uint32_t HostMsToNextSecond();
// The time of day was read (same: the same hundredths as the read before). On the
// bench a long run of equal readings with nothing done lets the virtual clock move.
void HostNoteTimeRead(bool same);
// A link wrote bytes to its caller or read bytes from it (an idle wait that did so
// before blocking does not block).
void HostNoteWireMoved();
// Waits ms milliseconds, serving every source meanwhile (virtual on the bench).
void HostWaitFor(uint32_t ms);
