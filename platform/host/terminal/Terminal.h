#pragma once
// The sysop's terminal: ncursesw draws text video memory on it, and its keys become
// PC keystrokes in the BIOS keyboard buffer (KeyboardPush). Only glyphs are ever
// drawn, so nothing a caller sends can reach the host terminal as a control sequence.

#include <cstdint>
#include "platform/host/terminal/KeyDecoder.h"

// One picture of the PC's text screen: 80x25 cells (character, attribute), the mode
// (monochrome or colour) and the cursor (0-based column and row).
struct TerminalFrame {
    const uint8_t* Cells;
    bool Mono;
    bool CursorOn;
    uint8_t Column, Row;
};

// The frame of the virtual PC: its video memory in the active mode, the BIOS cursor.
// (Reads the BIOS, so it passes the platform's safe point.)
bool TerminalPcFrame(TerminalFrame& frame);

// A terminal that shows another program's screen (an attached console): the frame comes
// from Frame, the decoded keys go to Keys. Set before TerminalStart; nullptr: the
// virtual PC's own video memory and BIOS keyboard.
struct TerminalViewer {
    bool (*Frame)(void* context, TerminalFrame& frame);
    KeySink Keys;
    void* Context;
};
void TerminalUseViewer(const TerminalViewer* viewer);
// Sounds the terminal's bell (a viewer's BIOS beep).
void TerminalBeep();

// Takes over the terminal: device nullptr = standard input/output, else a tty path.
// Returns false when it is not a terminal (the screen stays headless). giveBack, when
// set, runs on the terminal's descriptor before its modes are saved (a caller link that
// made it raw gives it back in its own modes).
bool TerminalStart(const char* device, void (*giveBack)(int fd) = nullptr);
bool TerminalActive();
// The descriptor the terminal reads its keys from, -1 when it is not active.
int TerminalFd();
// Draws what changed in video memory (the active mode's segment), the cursor position
// and its visibility (bit 5 of the BIOS cursor start line hides it). force: redraw all.
void TerminalDraw(bool force);
// Restores the terminal to how it was found; what rows 1-23 showed stays readable.
// Idempotent.
void TerminalStop();
// Hands the terminal over in its normal mode (a shell runs on it), and takes it back.
void TerminalSuspend();
void TerminalResume();
