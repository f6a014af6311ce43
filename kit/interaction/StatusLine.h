#pragma once
// The sysop's status bar on rows 24-25 of the local screen (never sent to the caller).
#include <cstdint>
extern bool StatusHelp;             // the bar shows the sysop keys' help instead of the call (Home)
extern uint16_t SavedCursorShape;   // 0xFFFF until first read
// Draws the bar: the caller's name, time on, time left, security level (or the help).
void DrawStatusLine(bool clearFirst);
void HideCursor();      // the local cursor hidden while the bar is drawn
void RestoreCursor();   // and shown again as it was
