#pragma once
// Split-screen chat between the sysop (upper half) and the caller (lower half).
#include <cstdint>
#include "runtime/ShortString.h"
extern bool InChat;   // true while chat runs (F10 does not start a second one)
// Runs chat until the sysop presses ESC, then rebuilds both screens as they were (F10).
void ChatMode();
// Scrolls one half, named by its colour (the sysop's or the caller's), keeping its last four rows.
void ScrollChatHalf(uint8_t side);
// Word wrap at column 80: moves the line's last word to carry when key would overflow it.
void WrapWord(ShortString& line, ShortString& carry, uint8_t key);
