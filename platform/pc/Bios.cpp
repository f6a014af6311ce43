// The BIOS data area (segment 0x40), the tick counter, the video service's cursor
// functions and the bell.
#include "platform/Pc.h"
#include "platform/pc/HostSide.h"
#include "platform/pc/SafePoint.h"
#include "platform/pc/Bios.h"
#include "platform/pc/PcTest.h"

namespace {
uint8_t Data[256];
BeepHook Beep = nullptr;
uint32_t LastTick = 0xFFFFFFFFu;

// Ticks since midnight: the PIT's 1193180 Hz / 65536, 0x1800B0 counts a day.
constexpr uint32_t TicksPerDay = 1573040;
constexpr uint32_t MsPerDay = 86400000;

uint32_t TicksNow() { return static_cast<uint32_t>(uint64_t(HostMsOfDay()) * TicksPerDay / MsPerDay); }

bool Initialised = false;

// The BIOS fills its data area at start; a program's first call finds it filled.
void EnsureStarted() {
    if (!Initialised) VideoReset(3);
}

uint16_t CursorShape() { return static_cast<uint16_t>(Data[0x61] << 8 | Data[0x60]); }
}  // namespace

void BiosResetVideoData(uint8_t videoMode) {
    Initialised = true;
    Data[0x49] = videoMode;
    Data[0x4A] = 80;                         // columns
    Data[0x4B] = 0;
    Data[0x4C] = 0x00;                       // page size 4096
    Data[0x4D] = 0x10;
    Data[0x50] = 0;                          // cursor of page 0: column, row
    Data[0x51] = 0;
    uint16_t shape = videoMode == 7 ? 0x0B0C : 0x0607;
    HostNoteActivity();      // the status bar is being drawn: the program is working
    Data[0x60] = static_cast<uint8_t>(shape);
    Data[0x61] = static_cast<uint8_t>(shape >> 8);
    Data[0x62] = 0;                          // active page
    Data[0x63] = videoMode == 7 ? 0xB4 : 0xD4;   // CRTC base port 0x3B4 / 0x3D4
    Data[0x64] = 0x03;
    Data[0x65] = 0x29;                       // mode control copy: 80 columns, video on, blink
    Data[0x66] = 0x30;                       // CGA palette
    Data[0x84] = 24;                         // rows - 1
    Data[0x85] = videoMode == 7 ? 14 : 8;    // character height
}

uint8_t BiosDataByte(uint16_t offset) {
    HostSafePoint();
    EnsureStarted();
    if (offset >= 0x6C && offset <= 0x6F) return static_cast<uint8_t>(TicksNow() >> (8 * (offset - 0x6C)));
    return offset < sizeof Data ? Data[offset] : 0;
}

uint32_t BiosTickCount() {
    HostSafePoint();
    uint32_t now = TicksNow();
    if (HostNoteClockRead(now == LastTick)) now = TicksNow();   // the wait reached the next tick
    LastTick = now;
    return now;
}

uint16_t BiosGetCursorShape() {
    HostSafePoint();
    EnsureStarted();
    return CursorShape();
}

void BiosSetCursorShape(uint16_t shape) {
    HostSafePoint();
    EnsureStarted();
    HostNoteActivity();      // the status bar is being drawn: the program is working
    Data[0x60] = static_cast<uint8_t>(shape);
    Data[0x61] = static_cast<uint8_t>(shape >> 8);
}

void BiosSetCursorPosition(uint8_t column, uint8_t row) {
    HostSafePoint();
    EnsureStarted();
    Data[0x50] = column;
    Data[0x51] = row;
}

uint8_t BiosCursorColumn() {
    EnsureStarted();
    return Data[0x50];
}
uint8_t BiosCursorRow() {
    EnsureStarted();
    return Data[0x51];
}

void SetBiosBeepHook(BeepHook hook) { Beep = hook; }

void BiosRingBell() {
    if (Beep) Beep();
}

void BiosBeep() {
    HostSafePoint();
    BiosRingBell();
}
