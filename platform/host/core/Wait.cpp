// Idling: the one poll(2) the program blocks in, over every input source, with a
// timeout that ends when the next thing a waiting program can observe changes (the
// next second of the DOS clock, or the next BIOS tick), or earlier when a source
// asked for it. On the bench the virtual clock jumps instead.
#include "platform/host/core/Wait.h"
#include <poll.h>
#include <cerrno>
#include <cstdint>
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/Links.h"
#include "platform/pc/SafePoint.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/pc/Bus.h"

namespace {
struct Source {
    bool Used;
    int Fd;
    short Events;
    WaitReady Ready;
    void* Context;
    unsigned HangUps;   // polls in a row that reported a hang-up or an error
};
// A source whose other end is gone keeps reporting it at once, every poll. Its owner
// has been told that many times; after that it is no longer polled, so a wait still
// waits (the source stays registered until its owner removes it).
constexpr unsigned MaxHangUps = 16;
constexpr int MaxSources = 16;
Source Sources[MaxSources];

constexpr uint64_t Never = UINT64_MAX;
uint64_t WakeAt = Never;
// The earliest wake a link asked for because its THR byte waits for its time.
uint64_t LineWakeAt = Never;

// The idle rule of keyboard polls.
bool LastPollEmpty = false;
constexpr unsigned TickSpinLimit = 128;
constexpr unsigned TimeSpinLimit = 1000;

constexpr uint32_t MsPerDay = 86400000;
constexpr uint32_t TicksPerDay = 1573040;

// Milliseconds until the BIOS tick `ahead` ticks on begins (1: the next one).
uint32_t MsToTick(unsigned ahead) {
    uint64_t ms = HostMsOfDay();
    uint64_t tick = ms * TicksPerDay / MsPerDay;
    uint64_t next = ((tick + ahead) * MsPerDay + TicksPerDay - 1) / TicksPerDay;
    return next > ms ? static_cast<uint32_t>(next - ms) : 1;
}

// A wait for the next BIOS tick. While a link holds the program's THR byte until its
// time (a paced line between two of its ticks), the program waits for that byte: the
// wait runs on to the link's wake instead of ending at the tick and starting again,
// as long as that wake comes before the tick after next, so the program still sees
// every tick, a few milliseconds late at most.
uint32_t MsToNextTickOrLine() {
    uint32_t ms = MsToTick(1);
    if (LineWakeAt == Never) return ms;
    uint64_t now = HostNowMs();
    uint64_t line = LineWakeAt > now ? LineWakeAt - now : 0;
    return line > ms && line < MsToTick(2) ? static_cast<uint32_t>(line) : ms;
}

// One poll over every source with the timeout (0 = just look), then every source's
// callback (with what the poll saw, 0 when nothing) and every device pump.
void PollSources(int timeoutMs) {
    pollfd fds[MaxSources];
    int index[MaxSources];
    int count = 0;
    for (int i = 0; i < MaxSources; ++i)
        if (Sources[i].Used && Sources[i].HangUps < MaxHangUps) {
            fds[count] = {Sources[i].Fd, Sources[i].Events, 0};
            index[count++] = i;
        }
    int ready = poll(fds, static_cast<nfds_t>(count), timeoutMs);
    if (ready < 0 && errno == EINTR) HostCheckStop();
    for (int k = 0; k < count; ++k) {
        Source& s = Sources[index[k]];
        if (!s.Used || s.Fd != fds[k].fd) continue;     // removed by an earlier callback
        short revents = ready > 0 ? fds[k].revents : 0;
        s.HangUps = (revents & (POLLHUP | POLLERR | POLLNVAL)) ? s.HangUps + 1 : 0;
        s.Ready(s.Context, revents);
    }
    BusRunPumps();
    LinksAfterPoll();
    ConsoleSocketAfterPoll();
}

// Blocks at most ms milliseconds (virtual on the bench), ending early on input.
void Block(uint32_t ms) {
    uint64_t now = HostNowMs();
    if (WakeAt != Never) {
        uint64_t left = WakeAt > now ? WakeAt - now : 0;
        if (left < ms) ms = static_cast<uint32_t>(left);
        WakeAt = Never;
    }
    LineWakeAt = Never;
    if (BenchActive()) {
        PollSources(0);
        BenchAdvance(ms);
        PollSources(0);
    } else {
        PollSources(static_cast<int>(ms));
    }
}

// Bytes a link moved (output it wrote, input it read): counted so that a wait can tell
// whether what it did before blocking already changed what the program waits for.
unsigned WireMoves = 0;

void BeforeBlocking() {
    // The caller's bytes go first: drawing the sysop's screen must not delay an echo.
    BusRunPumps();       // flushes what the devices hold for their links
    LinksFlush();        // and what a paced link held for the rest of its tick
    HostEnsureScreen();
    if (TerminalActive()) TerminalDraw(false);
    ConsoleSocketDraw();
}
}  // namespace

// Work since the last empty key poll, and runs of clock reads that saw nothing change.
bool IdleActivitySince = false;
unsigned IdleTickSpins = 0, IdleTimeSpins = 0;
// Work noted by an inline port write (one store): taken before any of the above is read.
bool IdleWorkNoted = false;

namespace {
void TakeWork() {
    if (!IdleWorkNoted) return;
    IdleWorkNoted = false;
    IdleActivitySince = true;
    IdleTickSpins = IdleTimeSpins = 0;
}
}  // namespace

int HostAddWaitSource(int fd, short events, WaitReady ready, void* context) {
    if (fd < 0 || !ready) return -1;
    for (int i = 0; i < MaxSources; ++i)
        if (!Sources[i].Used) {
            Sources[i] = {true, fd, events, ready, context, 0};
            return i + 1;
        }
    return -1;
}

void HostSetWaitEvents(int id, short events) {
    if (id >= 1 && id <= MaxSources && Sources[id - 1].Used) {
        Sources[id - 1].Events = events;
        Sources[id - 1].HangUps = 0;    // the owner looks again
    }
}

void HostRemoveWaitSource(int id) {
    if (id >= 1 && id <= MaxSources) Sources[id - 1].Used = false;
}

void HostWakeWithin(uint32_t milliseconds) {
    uint64_t at = HostNowMs() + milliseconds;
    if (at < WakeAt) WakeAt = at;
}

void HostWakeForLine(uint32_t milliseconds) {
    uint64_t at = HostNowMs() + milliseconds;
    if (at < WakeAt) WakeAt = at;
    if (at < LineWakeAt) LineWakeAt = at;
}

void HostPump() {
    // What the program has said goes out before the look for what came in: an echo
    // does not wait for the poll.
    LinksFlush();
    PollSources(0);
}

// Work between two empty key polls (a port write, a status-bar redraw) means the
// program is busy with what it took from elsewhere, e.g. bytes already in its
// receive ring: the next empty poll must not block either.
void HostNoteActivity() {
    IdleActivitySince = true;
    IdleTickSpins = IdleTimeSpins = 0;
}

// Idle waits that may pass without blocking (empty key polls, spins on the clock or a
// status register): a program working through bytes already in its receive ring that
// it drops (no port write between two polls) looks a couple of times per byte.
// Bounded by what came in, so an idle door cannot spin.
namespace {
constexpr unsigned PollsPerInputByte = 4, MaxInputPolls = 1u << 16;
unsigned InputPolls = 0;
}  // namespace

void HostNoteInput(unsigned bytes) {
    HostNoteActivity();
    unsigned more = bytes < MaxInputPolls / PollsPerInputByte ? bytes * PollsPerInputByte : MaxInputPolls;
    InputPolls = MaxInputPolls - InputPolls < more ? MaxInputPolls : InputPolls + more;
}

void HostWaitIdle(IdleUntil until) {
    if (InInterruptHandler()) return;
    // A spin on a status register or the clock while received bytes are still being
    // worked through (and dropped): not idle yet.
    if (until == IdleUntil::NextTick && InputPolls > 0) {
        --InputPolls;
        return;
    }
    HostSafePoint();
    unsigned moves = WireMoves;
    BeforeBlocking();
    // The pumps just wrote what a full link held or read a key: the program may go on
    // (its THR is empty again, a byte waits), so only look; else block (a wait for the
    // next second is a door with nothing to do: its links give back what they used).
    if (WireMoves == moves && until == IdleUntil::NextSecond) LinksGiveBackIdlePages();
    Block(WireMoves != moves ? 0 : until == IdleUntil::NextTick ? MsToNextTickOrLine() : HostMsToNextSecond());
    HostSafePoint();
}

void HostWaitFor(uint32_t ms) {
    if (InInterruptHandler()) return;
    uint64_t end = HostNowMs() + ms;
    for (;;) {
        uint64_t now = HostNowMs();
        if (now >= end) break;
        BeforeBlocking();
        Block(static_cast<uint32_t>(end - now));
        HostSafePoint();
    }
    HostNoteActivity();
}

void HostIdleKeyPoll() {
    TakeWork();
    IdleTickSpins = IdleTimeSpins = 0;
    // A program looking for a key has said what it had to say: the caller gets it now,
    // not only when the next poll blocks.
    if (!LastPollEmpty || IdleActivitySince) LinksFlush();
    if (LastPollEmpty && !IdleActivitySince) {
        if (InputPolls > 0) --InputPolls;
        else HostWaitIdle(IdleUntil::NextSecond);
    }
    LastPollEmpty = true;
    IdleActivitySince = false;
}

void HostKeyPollFound() {
    LastPollEmpty = false;
    IdleTickSpins = IdleTimeSpins = 0;
}

void HostNoteWireMoved() { ++WireMoves; }

bool HostNoteClockRead(bool sameTick) {
    TakeWork();
    if (!sameTick) {
        IdleTickSpins = 0;
        return false;
    }
    if (++IdleTickSpins < TickSpinLimit) return false;
    IdleTickSpins = 0;
    HostWaitIdle(IdleUntil::NextTick);
    return true;
}

void HostNoteTimeRead(bool same) {
    TakeWork();
    if (!BenchActive()) return;        // on the host's clock time passes by itself
    if (!same) {
        IdleTimeSpins = 0;
        return;
    }
    if (++IdleTimeSpins >= TimeSpinLimit) {
        IdleTimeSpins = 0;
        HostWaitIdle(IdleUntil::NextTick);
    }
}
