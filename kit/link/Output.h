#pragma once
// Output and colour: every text the caller sees goes through here, to the local
// screen first and then, in a remote session, to the caller.
#include <cstdint>
#include "runtime/ShortString.h"

void SendString(const ShortString& text);
void SendLine(const ShortString& text);
void SetColor(uint16_t foreground, uint16_t background);
uint8_t GetForeground();
uint8_t GetBackground();
void ClearScreen();
void GotoXY(uint16_t column, uint16_t row);
ShortString AttrToAnsi(uint8_t attribute);
void LocalSetColor(uint16_t foreground, uint16_t background);
// True when bytes go to (and come from) the caller: a remote session (BaudRate not 0)
// whose port is open. A rate without an open port reaches nobody; the sysop's log
// says so once.
bool CallerLinked();
