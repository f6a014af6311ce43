#pragma once
// The local console: the text screen and keyboard both programs use, on the virtual
// PC's video memory and BIOS keyboard. Positions are (column, row) from 1; the cursor
// is relative to the window.
#include <cstdint>
#include "runtime/ShortString.h"

extern uint8_t CurrentAttribute;   // text attribute of every write and clear

// Brings the console up: records the video mode and the snow-check flag, the whole
// screen as window, installs itself as the runtime's message writer.
void ConsoleStart();
uint8_t ConsoleVideoMode();        // the video mode recorded at start (7 = monochrome)
extern bool SnowCheck;             // the runtime's snow-check flag (true only on a CGA in modes 0-3)

void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);     // confines output, clearing and scrolling
void GetWindow(uint8_t& x1, uint8_t& y1, uint8_t& x2, uint8_t& y2);  // the window now
void GotoCursor(uint8_t column, uint8_t row);  // inside the window; outside is ignored
uint8_t WhereX();                          // the cursor's column in the window
uint8_t WhereY();                          // and row
void ClearWindow();                        // the window in the current attribute, cursor home
void ClearToEndOfLine();                   // from the cursor to the window's right edge
void ConsoleWriteChar(uint8_t c);          // teletype (CR, LF with scroll, BS, BEL, glyphs)
void ConsoleWrite(const ShortString& text);
void ConsoleWriteLine(const ShortString& text);     // text, then CR LF
void ConsoleWriteNumber(int32_t value, unsigned width);   // right-aligned in width
void ConsoleReadLine(ShortString& line);   // echo, Backspace editing, up to 255 characters, ended by Enter
bool ConsoleKeyPressed();                  // also true while the second half of an extended key is pending
uint8_t ConsoleReadKey();                  // an extended key gives 0, then its scan code
void ConsoleDelay(uint16_t milliseconds);  // waits (the runtime's Delay)

// The renderer's fast path. These write without moving the BIOS cursor; the caller
// calls ConsoleSyncCursor once when its write is done.
void ConsolePutChar(uint8_t c);                            // teletype, as ConsoleWriteChar
void ConsolePutGlyphs(const uint8_t* bytes, unsigned count);  // every byte as its glyph, wrapping
// Writes the leading bytes that are printable (32 and above, except 127) as glyphs and
// returns how many it wrote.
unsigned ConsolePutPrintable(const uint8_t* bytes, unsigned count);
void ConsoleMoveCursor(uint8_t column, uint8_t row);      // as GotoCursor
void ConsoleSyncCursor();                                  // the BIOS cursor to the console's
// Puts the window's rows in video memory in order after scrolls that were owed (the
// platform calls it before it hands video memory out; a window change calls it too).
void ConsoleSettle();
