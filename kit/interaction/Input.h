#pragma once
// Key and line input with the inactivity, time and carrier rules.
#include <cstdint>
#include "runtime/ShortString.h"

bool KeyAvailable();      // a key is waiting from the caller or the local keyboard (no wait)
// Waits for a key from either side and returns it; the call ends here on lost carrier,
// exhausted time or inactivity, and sysop keys are acted on (they never return).
uint8_t GetKey();
// Reads a line of at most maxLength characters with echo and Backspace, ended by Enter.
void InputLine(ShortString& text, int16_t maxLength);
int16_t MinutesUsed();    // minutes since the call started
int16_t MinutesLeft();
// Seconds until the call's time is up (MinutesLeft below 1), 0 when it is.
int32_t SecondsLeft();    // minutes the caller has left (F6 and F7 change it)
// True when the call's time has run out (fewer than one minute left).
bool CallTimeUp();
// A call's time is measured on the BIOS tick counter, never on the time of day: a
// daylight-saving switch or a clock set by hand moves the DOS clock, not the ticks.
// Ticks in whole seconds (0..86399; the counter wraps once a day), the counter now in
// seconds, and seconds elapsed with that one wrap.
int32_t TickSeconds(uint32_t ticks);
int32_t ClockSeconds();
int32_t ElapsedSeconds(int32_t reference, int32_t now);
// The shared end of a call: message at row 23 in yellow to both sides, pause, halt 0.
// The three ends, with their messages.
enum class CallEnding { CarrierLost, TimeExpired, Inactivity };
[[noreturn]] void EndCall(CallEnding ending);
// One wait's quiet periods: at the third period of more than 60 seconds without a
// key the call ends with "Keyboard input time has expired!". Each period refreshes
// the status bar.
struct QuietWatch {
    int32_t Reference;
    int16_t Strikes;
};
void QuietStart(QuietWatch& watch);
void QuietCheck(QuietWatch& watch);
