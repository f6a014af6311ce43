#pragma once
// The host's clock as DOS sees it. On the test bench the virtual clock stands in.
#include <cstdint>
#include "platform/Dos.h"

// The time of day (local time) in DOS's form, hundredths included.
void HostClockTimeOfDay(DosTime& time);
// Waits ms milliseconds (on the test bench: advances the virtual clock).
void HostDelayMs(uint32_t ms);
