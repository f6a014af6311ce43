// Text video memory (16 KiB at 0xB800 for the colour adapter, 16 KiB at 0xB000 for
// the monochrome one) and the CGA's mode control (0x3D8) and status (0x3DA) ports.
// The status port's vertical-retrace bit (3) and display-enable bit (0) toggle at
// every read, so a program that waits for retrace before touching video memory
// (the snow check) sees it begin and end at once.
#include <cstring>
#include "platform/Pc.h"
#include "platform/pc/Bios.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Video.h"

namespace {
constexpr unsigned VideoSize = 16384;
constexpr uint8_t BlankGlyph = ' ', BlankAttribute = 0x07;

// Video memory as a blanked adapter holds it.
struct Memory {
    uint8_t Bytes[VideoSize];
};
constexpr Memory Blanked() {
    Memory memory{};
    for (unsigned i = 0; i < VideoSize; i += 2) {
        memory.Bytes[i] = BlankGlyph;
        memory.Bytes[i + 1] = BlankAttribute;
    }
    return memory;
}
// Both adapters' memory starts blanked in the program's data, so its pages stay the
// program file's (shared by every door running) until a cell is drawn on; each starts
// a page of its own, so the 4000 bytes of a screen are one page.
alignas(4096) constinit Memory ColourMemory = Blanked();
alignas(4096) constinit Memory MonoMemory = Blanked();
uint8_t* const Colour = ColourMemory.Bytes;
uint8_t* const Mono = MonoMemory.Bytes;
uint8_t Mode = 3;
uint8_t ModeControl = 0x29;
bool Retrace = false;
bool Started = false;
// The adapter the mode does not use is blanked when it is first asked for: a door
// that never looks at it never has its pages written.
bool ColourOwed = false, MonoOwed = false;
VideoSettle Settle = nullptr;

void Settled() {
    if (Settle) Settle();
}

// Only the bytes not blank already are written: a page nobody drew on is only read.
void Blank(uint8_t* memory) {
    for (unsigned i = 0; i < VideoSize; i += 2) {
        if (memory[i] != BlankGlyph) memory[i] = BlankGlyph;
        if (memory[i + 1] != BlankAttribute) memory[i + 1] = BlankAttribute;
    }
}

void EnsureStarted() {
    if (!Started) VideoReset(Mode);
}

uint8_t CgaRead(void*, uint16_t offset) {
    if (offset != 2) return 0xFF;           // 0x3DA; the mode register is write-only
    Retrace = !Retrace;
    return Retrace ? 0x09 : 0x00;
}

void CgaWrite(void*, uint16_t offset, uint8_t value) {
    if (offset == 0) ModeControl = value;   // 0x3D8
}
}  // namespace

void VideoReset(uint8_t videoMode) {
    Started = true;
    Mode = videoMode == 7 ? 7 : 3;
    Blank(Mode == 7 ? Mono : Colour);
    ColourOwed = Mode == 7;
    MonoOwed = Mode != 7;
    ModeControl = 0x29;
    Retrace = false;
    BiosResetVideoData(Mode);
}

void VideoMapPorts() { BusMap(0x3D8, 3, Colour, CgaRead, CgaWrite); }

uint8_t VideoModeControl() { return ModeControl; }

uint8_t BiosVideoMode() {
    EnsureStarted();
    return Mode;
}

void SetVideoSettle(VideoSettle settle) { Settle = settle; }

uint8_t* VideoMemory(uint16_t segment) {
    EnsureStarted();
    Settled();
    if (segment == 0xB800) {
        if (ColourOwed) Blank(Colour);
        ColourOwed = false;
        return Colour;
    }
    if (segment == 0xB000) {
        if (MonoOwed) Blank(Mono);
        MonoOwed = false;
        return Mono;
    }
    return nullptr;
}

const uint8_t* VideoActiveScreen() {
    EnsureStarted();
    Settled();
    return Mode == 7 ? Mono : Colour;
}
