#pragma once
// What the PC gives a DOS program: I/O ports, interrupt vectors and the interrupt
// flag, the BIOS data area and services, and text video memory. Kit code reaches
// the hardware only through these calls.
//
// Interrupts are delivered at these calls: a pending IRQ whose path is open (UART
// IER and OUT2, PIC mask, interrupt flag) runs its vector's handler before the call
// returns. So the program stays one thread and tests are deterministic.
#include <cstdint>

// ---- I/O ports ----
// uint8_t PortIn(uint16_t port); void PortOut(uint16_t port, uint8_t value);
// DisableInterrupts() (CLI) and EnableInterrupts() (STI, delivers what is pending):
// inline, in the header below.
#include "platform/pc/PortAccess.h"

// ---- interrupts ----
using InterruptHandler = void (*)();
InterruptHandler GetIntVec(uint8_t vector);                  // DOS 35h
void SetIntVec(uint8_t vector, InterruptHandler handler);    // DOS 25h

// ---- BIOS data area (segment 0x40) ----
uint32_t BiosTickCount();                 // 0040:006C, about 18.2 counts a second
uint8_t BiosDataByte(uint16_t offset);    // 0040:offset, e.g. 0x65 the CGA mode control copy, 0x49 the video mode

// ---- BIOS video (INT 10h) ----
uint8_t BiosVideoMode();                  // mode at start: 3 colour text, 7 monochrome
uint16_t BiosGetCursorShape();            // function 03h: high byte start line, low byte end line
void BiosSetCursorShape(uint16_t shape);  // function 01h: bit 5 of the start line hides the cursor
void BiosSetCursorPosition(uint8_t column, uint8_t row);   // function 02h, 0-based screen position

// ---- text video memory ----
// The 80x25 text screen (character, attribute) at segment 0xB800, or 0xB000 in
// mode 7; returns the memory of that segment (at least 4000 bytes, 16 KiB in all),
// nullptr for any other segment.
uint8_t* VideoMemory(uint16_t segment);
// A program that owes writes to video memory (the local console's deferred scroll)
// names the call that makes them: video memory is handed out only after it has run,
// so every reader (a screen save, the sysop's redraw, an attached console's update,
// a test's look) sees the screen as if nothing had been owed. The call must not
// make platform calls itself.
using VideoSettle = void (*)();
void SetVideoSettle(VideoSettle settle);

// ---- BIOS keyboard (INT 16h) ----
bool BiosKeyWaiting();                    // function 01h (an idle program blocks here; see Host.h)
uint16_t BiosReadKey();                   // function 00h: high byte scan code, low byte character (0 for extended keys)
void BiosBeep();                          // the bell of a teletype BEL
