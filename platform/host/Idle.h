#pragma once
// The platform's own view of idling: the virtual or real clock a wait runs on, the
// rules that tell a waiting program from a working one.
#include <cstdint>
#include "platform/host/Wait.h"

// The program did work (a port write, a cursor-shape change): a loop on the clock is
// not spinning idle, and the next empty key poll does not block.
void HostNoteWork();
// The clock was read; after many reads of the same tick with nothing done between,
// the program is waiting on the clock and the platform idles until the next tick.
void HostNoteClockRead(bool sameTick);
// A keyboard poll found nothing: the first one returns at once, the next one (with
// no activity between) blocks until the next second.
void HostIdleKeyPoll();
// A keyboard poll found a key, or the program took one.
void HostKeyPollFound();
// The sysop's terminal with --console=auto starts here, the first time it is due.
void HostEnsureScreen();
// Milliseconds on the monotonic clock the platform runs on (virtual on the bench).
uint64_t HostNowMs();
// Milliseconds since local midnight on the platform's clock.
uint32_t HostMsOfDay();
// Milliseconds until the DOS clock's next whole second.
uint32_t HostMsToNextSecond();
// The time of day was read (same: the same hundredths as the read before). On the
// bench a long run of equal readings with nothing done lets the virtual clock move.
void HostNoteTimeRead(bool same);
// Waits ms milliseconds, serving every source meanwhile (virtual on the bench).
void HostWaitFor(uint32_t ms);
