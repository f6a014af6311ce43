#pragma once
// Key and line input with the inactivity, time and carrier rules.
#include <cstdint>
#include "runtime/ShortString.h"

bool KeyAvailable();
uint8_t GetKey();
void InputLine(ShortString& text, int16_t maxLength);
int16_t MinutesUsed();
int16_t MinutesLeft();
// True when the call's time has run out (fewer than one minute left).
bool CallTimeUp();
// Seconds of the day now (hour*3600 + minute*60 + second), and elapsed with midnight wrap.
int32_t SecondsOfDay();
int32_t ElapsedSeconds(int32_t reference, int32_t now);
// The shared end of a call: message at row 23 in yellow to both sides, pause, halt 0.
[[noreturn]] void EndCall(const ShortString& message, bool pause);
