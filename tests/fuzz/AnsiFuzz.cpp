// libFuzzer target: any bytes rendered by the local ANSI interpreter on the door's
// console (window rows 1-23, status bar on rows 24-25). The status rows are never
// written, the cursor ends inside the window, and the bytes render the same whether
// written whole, byte by byte, or in slices of 1-255 bytes (some through the short
// string entry, some through the byte-run one): the interpreter's state carries a
// sequence across writes. Taken a line at a time (as a screen file's lines are, each
// line end then on its own) they render the same too, each line ending exactly at its
// CR, LF or Ctrl-Z.
//
// Input: byte 0 seeds the slicing; the rest are the caller's bytes.
#include <cstdlib>
#include <cstring>
#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "platform/Pc.h"

namespace {
constexpr unsigned ScreenBytes = 4000;
constexpr uint8_t StatusAttribute = 0x4F;   // what rows 24-25 hold throughout

struct Outcome {
    uint8_t Screen[ScreenBytes];
    uint8_t Column, Row, Attribute;
    uint16_t SavedRow, SavedColumn;
    ShortString State;
};

void Reset() {
    AnsiState.Clear();
    SavedRow = SavedColumn = 1;
    SetWindow(1, 1, 80, 25);
    CurrentAttribute = StatusAttribute;
    ClearWindow();
    SetWindow(1, 1, 80, 23);
    CurrentAttribute = 7;
    ClearWindow();
}

void Take(Outcome& out) {
    std::memcpy(out.Screen, VideoMemory(0xB800), ScreenBytes);
    out.Column = WhereX();
    out.Row = WhereY();
    out.Attribute = CurrentAttribute;
    out.SavedRow = SavedRow;
    out.SavedColumn = SavedColumn;
    out.State = AnsiState;
}

void Check(const Outcome& o) {
    for (unsigned cell = 23 * 80; cell < 25 * 80; ++cell)
        if (o.Screen[cell * 2] != ' ' || o.Screen[cell * 2 + 1] != StatusAttribute) std::abort();
    if (o.Column < 1 || o.Column > 80 || o.Row < 1 || o.Row > 23) std::abort();
    uint8_t x1, y1, x2, y2;
    GetWindow(x1, y1, x2, y2);
    if (x1 != 1 || y1 != 1 || x2 != 80 || y2 != 23) std::abort();
}

bool Same(const Outcome& a, const Outcome& b) {
    return std::memcmp(a.Screen, b.Screen, ScreenBytes) == 0 && a.Column == b.Column && a.Row == b.Row &&
           a.Attribute == b.Attribute && a.SavedRow == b.SavedRow && a.SavedColumn == b.SavedColumn &&
           a.State == b.State;
}

Outcome Whole, Bytewise, Sliced;
bool Started = false;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!Started) {
        ConsoleStart();
        Started = true;
    }
    uint32_t seed = data[0] * 2654435761u + 1;
    ++data;
    --size;
    unsigned count = static_cast<unsigned>(size);

    Reset();
    LocalAnsiWriteBytes(data, count);
    Take(Whole);
    Check(Whole);

    Reset();
    for (unsigned i = 0; i < count; ++i) LocalAnsiChar(data[i]);
    Take(Bytewise);
    if (!Same(Whole, Bytewise)) std::abort();

    Reset();
    for (unsigned at = 0; at < count;) {
        seed = seed * 1103515245u + 12345u;
        unsigned length = 1 + (seed >> 16) % 255;
        if (length > count - at) length = count - at;
        if (seed & 0x100) {
            ShortString text;
            for (unsigned i = 0; i < length; ++i) text.Append(data[at + i]);
            LocalAnsiWrite(text);
        } else {
            LocalAnsiWriteBytes(data + at, length);
        }
        at += length;
    }
    Take(Sliced);
    if (!Same(Whole, Sliced)) std::abort();

    Reset();
    for (unsigned at = 0; at < count;) {
        unsigned line = 0;
        while (at + line < count && data[at + line] != '\r' && data[at + line] != '\n' && data[at + line] != 26) ++line;
        if (LocalAnsiPutLine(data + at, count - at) != line) std::abort();
        at += line;
        if (at < count) LocalAnsiWriteBytes(data + at++, 1);
    }
    Take(Sliced);
    if (!Same(Whole, Sliced)) std::abort();
    return 0;
}
