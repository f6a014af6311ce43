#pragma once
// What the virtual PC's devices ask of the host they run on: idling by its rules, the
// platform's clock, and whether anybody can type on the sysop's keyboard. The host
// backends (platform/host/) provide it; a device reaches no further into the host.
#include <cstdint>

// What a waiting program can observe next.
enum class IdleUntil { NextSecond, NextTick };
// Blocks until an input source is ready or the deadline (the next DOS-clock second or
// BIOS tick) passes; on the test bench's virtual clock, time jumps to the deadline or
// the next scripted event instead.
void HostWaitIdle(IdleUntil until);
// Looks at every input source once without blocking (also runs the device pumps).
void HostPump();

// The program did something (output, a port write, input taken, a status-bar redraw):
// a loop on the clock is not spinning idle, and the next empty key poll does not block.
void HostNoteActivity();
// Bytes came in from a line: work, and the program may take them from its own ring
// buffer and drop them without a visible step (an escape sequence it ignores), so a
// few empty key polls per byte do not block either.
void HostNoteInput(unsigned bytes);
// The clock was read; after many reads of the same tick with nothing done between,
// the program is waiting on the clock and the platform idles until the next tick
// (true when it did).
bool HostNoteClockRead(bool sameTick);
// A keyboard poll found nothing: the first one returns at once, the next one (with
// no activity between) blocks until the next second.
void HostIdleKeyPoll();
// A keyboard poll found a key, or the program took one.
void HostKeyPollFound();
// The sysop's terminal with --console=auto starts here, the first time it is due.
void HostEnsureScreen();
// Milliseconds since local midnight on the platform's clock (virtual on the bench).
uint32_t HostMsOfDay();

// The keyboard found empty: true when nobody can type a key (no sysop's terminal, or
// it went away, and no sysop's console attached). read: a key is waited for, which
// would hold the node for good, so the program is stopped (see HostNeedKeyboard).
bool HostNoSysopKeyboard(bool read);
