// Direct copies between text video memory and cell buffers, one block move a row.
#include "kit/link/ScreenMemory.h"

#include "kit/link/LocalConsole.h"
#include "platform/Pc.h"

uint16_t VideoSegment = 0xB800;

namespace {
constexpr uint16_t CgaStatus = 0x3DA;
constexpr uint16_t CgaModeControl = 0x3D8;
constexpr uint8_t VerticalRetrace = 0x08;
constexpr uint8_t DisplayOff = 0x25;   // 80-column text, colour burst off, blink, video off
constexpr uint16_t BiosModeControl = 0x65;
constexpr unsigned RowBytes = 160;
// A real CGA is in retrace 60 times a second; a card that never is must not hang us.
constexpr unsigned RetracePolls = 1000000;

bool InContract(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    return x1 >= 1 && x1 <= x2 && x2 <= 80 && y1 >= 1 && y1 <= y2 && y2 <= 25;
}

void Copy(uint8_t* to, const uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) to[i] = from[i];
}
}  // namespace

uint16_t ScreenOffset(uint16_t column, uint16_t row) {
    return static_cast<uint16_t>((row - 1u) * RowBytes + (column - 1u) * 2u);
}

void ReadScreenRegion(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* buffer) {
    uint8_t* video = VideoMemory(VideoSegment);
    if (!buffer || !video || !InContract(x1, y1, x2, y2)) return;
    unsigned bytes = (x2 - x1 + 1u) * 2u;
    unsigned offset = ScreenOffset(x1, y1);
    BlankVideo();
    for (unsigned row = y1; row <= y2; ++row, offset += RowBytes, buffer += bytes) Copy(buffer, video + offset, bytes);
    UnblankVideo();
}

void WriteScreenRegion(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, const uint8_t* buffer) {
    uint8_t* video = VideoMemory(VideoSegment);
    if (!buffer || !video || !InContract(x1, y1, x2, y2)) return;
    unsigned bytes = (x2 - x1 + 1u) * 2u;
    unsigned offset = ScreenOffset(x1, y1);
    BlankVideo();
    for (unsigned row = y1; row <= y2; ++row, offset += RowBytes, buffer += bytes) Copy(video + offset, buffer, bytes);
    UnblankVideo();
}

void BlankVideo() {
    if (!SnowCheck) return;
    for (unsigned i = 0; i < RetracePolls && !(PortIn(CgaStatus) & VerticalRetrace); ++i) {
    }
    PortOut(CgaModeControl, DisplayOff);
}

void UnblankVideo() {
    if (!SnowCheck) return;
    PortOut(CgaModeControl, BiosDataByte(BiosModeControl));
}
