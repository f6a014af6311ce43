#pragma once
// The BIOS keystroke buffer (15 keystrokes, as the BIOS kept them).
#include <cstdint>
// Puts a keystroke in the buffer: character (0 for an extended key) and scan code.
// A full buffer drops the keystroke (the BIOS beeped).
void KeyboardPush(uint8_t character, uint8_t scan);
bool KeyboardEmpty();
// True when the buffer can take another keystroke.
bool KeyboardRoom();
