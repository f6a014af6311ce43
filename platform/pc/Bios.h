#pragma once
// The BIOS's own corners of the virtual PC that other platform parts reach.
#include <cstdint>

// What the bell of BiosBeep does (the terminal installs one; headless it is silent).
using BeepHook = void (*)();
void SetBiosBeepHook(BeepHook hook);
// Rings the bell without being a safe point (for the devices themselves).
void BiosRingBell();
// The BIOS cursor (page 0), 0-based.
uint8_t BiosCursorColumn();
uint8_t BiosCursorRow();
// The BIOS data area's video and cursor bytes for the mode (at reset).
void BiosResetVideoData(uint8_t videoMode);
