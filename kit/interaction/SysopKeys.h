#pragma once
// The sysop's keys on the local keyboard; GetKey hands every local key here first.
#include <cstdint>
#include "kit/link/ScreenMemory.h"
// Reads one local key: F6 takes 5 minutes, F7 gives 5, Home toggles the bar's help,
// F9 ends the call, F10 chat, Alt-D the shell; returns the key's character, or 0 for a
// key it acted on (or an extended key it ignored).
uint8_t HandleSysopKey();
// Alt-D: the command interpreter (COMSPEC) on the sysop's terminal; both screens come back.
void DosShell();
// Shows a saved 4000-byte screen image on the local screen and sends it to the caller.
void RepaintSavedScreen(const uint8_t* image);
