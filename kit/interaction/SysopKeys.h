#pragma once
#include <cstdint>
#include "kit/link/ScreenMemory.h"
uint8_t HandleSysopKey();
void DosShell();
void RepaintSavedScreen(const uint8_t* image);
