#pragma once
// Output and colour: every text the caller sees goes through here, to the local
// screen first and then, in a remote session, to the caller.
#include <cstdint>
#include "runtime/ShortString.h"

void SendString(const ShortString& text);     // the text (with any ANSI sequences in it) to both sides
void SendLine(const ShortString& text);       // the text, then CR LF
// The same for a run of bytes (any length), as they lie: nothing is copied into a text first.
void SendBytes(const uint8_t* bytes, unsigned count);
void SendLineBytes(const uint8_t* bytes, unsigned count);
// The same for a text the local screen has already taken (LocalAnsiPutLine, which
// leaves the BIOS cursor): the cursor, the line end and the caller are what is left.
void SendShownBytes(const uint8_t* bytes, unsigned count);
void SendShownLine(const uint8_t* bytes, unsigned count);
// Colour numbers 0-15 (PC palette) and background 0-7 as an ANSI sequence to both
// sides; nothing when the caller has no ANSI (Session.AnsiGraphics false).
void SetColor(uint16_t foreground, uint16_t background);
uint8_t GetForeground();                      // the local screen's current colours
uint8_t GetBackground();
void ClearScreen();                           // clears both screens (FF without ANSI), redraws the bar
void GotoXY(uint16_t column, uint16_t row);   // the cursor to (column, row), from 1; only with ANSI
ShortString AttrToAnsi(uint8_t attribute);    // the ANSI sequence of a text attribute
void LocalSetColor(uint16_t foreground, uint16_t background);   // the colour on the local screen only
// True when bytes go to (and come from) the caller: a remote session (BaudRate not 0)
// whose port is open. A rate without an open port reaches nobody; the sysop's log
// says so once.
bool CallerLinked();
