#pragma once
// The sysop's terminal: ncursesw draws text video memory on it, and its keys become
// PC keystrokes in the BIOS keyboard buffer (KeyboardPush). Only glyphs are ever
// drawn, so nothing a caller sends can reach the host terminal as a control sequence.

// Takes over the terminal: device nullptr = standard input/output, else a tty path.
// Returns false when it is not a terminal (the screen stays headless).
bool TerminalStart(const char* device);
bool TerminalActive();
// Draws what changed in video memory (the active mode's segment), the cursor position
// and its visibility (bit 5 of the BIOS cursor start line hides it). force: redraw all.
void TerminalDraw(bool force);
// Restores the terminal to how it was found; what rows 1-23 showed stays readable.
// Idempotent.
void TerminalStop();
// Hands the terminal over in its normal mode (a shell runs on it), and takes it back.
void TerminalSuspend();
void TerminalResume();
