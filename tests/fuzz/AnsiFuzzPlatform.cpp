// Stand-ins for the platform under the local console in the ANSI fuzz target: text
// video memory is a buffer, the cursor is kept where the BIOS would keep it, and
// there is no keyboard, bell or clock.
#include <cstdint>
#include "platform/Dos.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"

namespace {
uint8_t Video[16384];
VideoSettle Settle = nullptr;
}

void SetVideoSettle(VideoSettle settle) { Settle = settle; }
uint8_t* VideoMemory(uint16_t segment) {
    if (Settle) Settle();
    return segment == 0xB800 ? Video : nullptr;
}
uint8_t BiosVideoMode() { return 3; }
void BiosSetCursorPosition(uint8_t column, uint8_t row) {
    // The console keeps its cursor on the screen: a position past it is a fault.
    if (column >= 80 || row >= 25) __builtin_trap();
}
void BiosBeep() {}
bool BiosKeyWaiting() { return false; }
uint16_t BiosReadKey() { return 0x1C0D; }   // never waited for by the interpreter
void DosDelay(uint16_t) {}
void SetRuntimeConsole(ConsoleWriter) {}
