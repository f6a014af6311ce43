#pragma once
// Direct access to text video memory.
#include <cstdint>

extern uint16_t VideoSegment;   // 0xB800, or 0xB000 in mode 7
using ScreenImage = uint8_t[4000];

uint16_t ScreenOffset(uint16_t column, uint16_t row);   // the cell's byte offset in video memory
// Copies the rectangle (absolute positions) to/from a buffer of (x2-x1+1)*(y2-y1+1)*2 bytes.
// Coordinates outside 1 <= x1 <= x2 <= 80, 1 <= y1 <= y2 <= 25 copy nothing.
void ReadScreenRegion(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* buffer);
void WriteScreenRegion(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, const uint8_t* buffer);
void BlankVideo();     // stops the display while the screen is rewritten (a CGA's snow)
void UnblankVideo();   // and starts it again
