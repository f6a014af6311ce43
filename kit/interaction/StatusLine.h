#pragma once
#include <cstdint>
extern bool StatusHelp;
extern uint16_t SavedCursorShape;   // 0xFFFF until first read
void DrawStatusLine(bool clearFirst);
void HideCursor();
void RestoreCursor();
