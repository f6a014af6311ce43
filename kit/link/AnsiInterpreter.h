#pragma once
// The local ANSI interpreter: renders the bytes the caller receives on the local console.
#include <cstdint>
#include "runtime/ShortString.h"

extern ShortString AnsiState;             // an escape sequence taken in so far
extern uint16_t SavedRow, SavedColumn;    // the position ESC [ s saved

bool IsDigit(uint8_t c);                  // '0'-'9'
// Takes the leading decimal digits off text (16-bit, wrapping).
uint16_t ParseNumber(ShortString& text);
void LocalAnsiChar(uint8_t c);                  // one byte on the local screen, ANSI understood
void LocalAnsiWrite(const ShortString& text);   // a text on the local screen only
// The same for a run of bytes (any length): what LocalAnsiWrite does, without the 255 cut.
void LocalAnsiWriteBytes(const uint8_t* bytes, unsigned count);
// The same without moving the BIOS cursor: the caller calls ConsoleSyncCursor when its write is done.
void LocalAnsiPutBytes(const uint8_t* bytes, unsigned count);
// The same for the bytes up to the first CR, LF or Ctrl-Z (at most count): a line of a
// text file, taken and shown in one pass. Returns how many it took.
unsigned LocalAnsiPutLine(const uint8_t* bytes, unsigned count);
