// The clock as DOS and the BIOS see it: the time of day from the host's local time,
// ticks and waits from the monotonic clock, or the bench's virtual clock.
#include "platform/host/core/Clock.h"
#include "platform/Host.h"
#include <time.h>
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/pc/SafePoint.h"

namespace {
constexpr uint32_t MsPerDay = 86400000;
bool Based = false;
uint64_t BaseMonotonic = 0;
uint32_t BaseMsOfDay = 0;
uint32_t LastReading = 0xFFFFFFFFu;
}  // namespace

uint64_t HostRealMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

namespace {

// The real time: the system's, or the bench's wall clock running on its virtual one.
void RealTime(timespec& ts) {
    if (BenchWallClock()) {
        uint64_t clock = BenchClockMs();
        uint64_t ms = uint64_t(Harness->WallClockMs) + clock;
        if (clock >= Harness->ClockSetAtMs) ms += static_cast<uint64_t>(Harness->ClockSetByMs);
        ts.tv_sec = static_cast<time_t>(ms / 1000);
        ts.tv_nsec = static_cast<long>(ms % 1000 * 1000000);
        return;
    }
    clock_gettime(CLOCK_REALTIME, &ts);
}

// Local time now: milliseconds since midnight, and the milliseconds left in this second.
uint32_t LocalMsOfDay(uint32_t* toNextSecond) {
    // The local time changes its offset only at a whole second: one conversion a second.
    static time_t convertedSecond = -1;
    static uint32_t secondOfDay = 0;
    timespec ts;
    RealTime(ts);
    if (ts.tv_sec != convertedSecond) {
        tm local;
        time_t seconds = ts.tv_sec;
        localtime_r(&seconds, &local);
        convertedSecond = ts.tv_sec;
        secondOfDay = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    }
    uint32_t ms = static_cast<uint32_t>(ts.tv_nsec / 1000000);
    if (toNextSecond) *toNextSecond = 1000 - ms;
    return secondOfDay * 1000u + ms;
}
}  // namespace

int64_t HostUtcSeconds() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

uint64_t HostNowMs() { return BenchActive() ? BenchClockMs() : HostRealMs(); }

uint32_t HostMsOfDay() {
    if (BenchActive()) return static_cast<uint32_t>((BenchStartMsOfDay() + BenchClockMs()) % MsPerDay);
    if (!Based) {
        BaseMsOfDay = LocalMsOfDay(nullptr);
        BaseMonotonic = HostRealMs();
        Based = true;
    }
    return static_cast<uint32_t>((BaseMsOfDay + (HostRealMs() - BaseMonotonic)) % MsPerDay);
}

// Milliseconds until the DOS clock's next whole second.
uint32_t HostMsToNextSecond() {
    if (BenchActive()) return 1000 - HostMsOfDay() % 1000;
    uint32_t left = 1000;
    LocalMsOfDay(&left);
    return left + 1;    // a millisecond past, so the new second is surely there
}

void HostClockTimeOfDay(DosTime& time) {
    HostSafePoint();
    uint32_t ms = BenchActive() && !BenchWallClock() ? HostMsOfDay() : LocalMsOfDay(nullptr);
    uint32_t reading = ms / 10;
    HostNoteTimeRead(reading == LastReading);
    LastReading = reading;
    time.Hour = static_cast<uint16_t>(ms / 3600000);
    time.Minute = static_cast<uint16_t>(ms / 60000 % 60);
    time.Second = static_cast<uint16_t>(ms / 1000 % 60);
    time.Hundredths = static_cast<uint16_t>(ms / 10 % 100);
}

void HostDelayMs(uint32_t ms) {
    HostSafePoint();
    HostWaitFor(ms);
}
