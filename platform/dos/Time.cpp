// DOS time of day and the runtime's delay, from the host clock (the test bench's
// virtual clock stands in there).
#include "platform/Dos.h"
#include "platform/host/core/Clock.h"

DosTime DosGetTime() {
    DosTime time{0, 0, 0, 0};
    HostClockTimeOfDay(time);
    return time;
}

void DosDelay(uint16_t milliseconds) { HostDelayMs(milliseconds); }
