// The local console, written straight into text video memory. The window and the
// cursor are kept as 0-based absolute screen positions; the BIOS cursor follows the
// console's once per write call, not per byte.
//
// Jump scroll: a line feed on the window's last row does not move the window's rows
// up in video memory. The window's rows are a ring: the scrolls owed turn it, and the
// row that scrolled off becomes the new last row, blanked. Whoever looks at video
// memory (it is handed out only after ConsoleSettle) or changes the window settles
// first: one copy of the window puts its rows back in order, however many lines have
// scrolled since, so only the last window's worth is ever drawn in place.
//
// Blanks are owed too: a row that scrolls in, a clear to the end of a row and a clear
// of the window do not write their blank cells at once. Each kept row notes the column
// from which its cells are owed blank, and in which attribute; glyphs written there
// move that column on, glyphs written past it first blank the cells they skip, and a
// settle blanks what is still owed. A row that streams full of text is never blanked.
#include "kit/link/LocalConsole.h"

#include <cstring>

#include "platform/Dos.h"
#include "platform/Pc.h"
#include "runtime/ByteWords.h"
#include "runtime/Halt.h"

uint8_t CurrentAttribute = 7;
bool SnowCheck = false;

namespace {
constexpr unsigned Columns = 80;
constexpr unsigned Rows = 25;
constexpr uint8_t Blank = ' ';

uint8_t* Video = nullptr;
uint8_t VideoMode = 3;
unsigned Left = 0, Top = 0, Right = Columns - 1, Bottom = Rows - 1;   // the window
unsigned CursorX = 0, CursorY = 0;                                    // absolute
unsigned Owed = 0;         // scrolls owed, less whole turns: the window's first row is kept at row Top + Owed
// Blanks owed, by kept row: its cells from BlankFrom to Right are blank in BlankAttribute.
constexpr uint8_t NoneOwed = 0xFF;
uint8_t BlankFrom[Rows] = {NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed,
                           NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed,
                           NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed, NoneOwed};
uint8_t BlankAttribute[Rows];
bool BlanksOwed = false;
uint8_t PendingScan = 0;   // second half of an extended key
bool ScanPending = false;

void TakeVideo(uint8_t mode) {
    SetVideoSettle(ConsoleSettle);
    Video = VideoMemory(mode == 7 ? 0xB000 : 0xB800);
}

uint8_t* Screen() {
    if (!Video) TakeVideo(BiosVideoMode());
    return Video;
}

// Where the window's row y (absolute) is kept while scrolls are owed.
unsigned Kept(unsigned y) {
    unsigned row = y + Owed;
    return row > Bottom ? row - (Bottom - Top + 1) : row;
}

uint8_t* Cell(unsigned x, unsigned y) { return Screen() + (Kept(y) * Columns + x) * 2; }

// Blank cells of the kept row in the attribute, sixteen at a time (a row is 80 of them).
void BlankCells(unsigned kept, unsigned fromX, unsigned toX, uint8_t attribute) {
    uint8_t* cell = Screen() + (kept * Columns + fromX) * 2;
    uint8_t blank[32];
    SpreadBlock(ByteBlock{} + Blank, attribute, blank);
    unsigned count = toX - fromX + 1;
    for (; count >= 16; count -= 16, cell += 32) std::memcpy(cell, blank, sizeof blank);
    for (; count > 0; --count, cell += 2) std::memcpy(cell, blank, 2);
}

// The kept row's cells from x on become blank in the current attribute, owed. (Video
// memory is taken first, so that a settle never has to take it.)
void OweBlank(unsigned kept, unsigned x) {
    Screen();
    unsigned from = BlankFrom[kept];
    if (from < x) BlankCells(kept, from, x - 1, BlankAttribute[kept]);
    BlankFrom[kept] = static_cast<uint8_t>(x);
    BlankAttribute[kept] = CurrentAttribute;
    BlanksOwed = true;
}

// Cells x to x + count - 1 of the kept row are about to be written: the owed blanks
// before them are made, and those they cover are owed no more.
inline void Writing(unsigned kept, unsigned x, unsigned count) {
    unsigned from = BlankFrom[kept];
    if (from > x + count - 1) return;   // none owed, or only past the write
    if (from < x) BlankCells(kept, from, x - 1, BlankAttribute[kept]);
    BlankFrom[kept] = x + count > Right ? NoneOwed : static_cast<uint8_t>(x + count);
}

void SettleBlanks() {
    for (unsigned kept = Top; kept <= Bottom; ++kept)
        if (BlankFrom[kept] != NoneOwed) {
            BlankCells(kept, BlankFrom[kept], Right, BlankAttribute[kept]);
            BlankFrom[kept] = NoneOwed;
        }
    BlanksOwed = false;
}

// The row that scrolls off is kept as the new last row.
void ScrollUp() {
    Owed = Owed == Bottom - Top ? 0 : Owed + 1;
    OweBlank(Kept(Bottom), Left);   // what the row held is gone: nothing before Left is owed
}

void LineFeed() {
    if (CursorY < Bottom) ++CursorY;
    else ScrollUp();
}

void PutGlyph(uint8_t c) {
    Writing(Kept(CursorY), CursorX, 1);
    uint8_t* cell = Cell(CursorX, CursorY);
    cell[0] = c;
    cell[1] = CurrentAttribute;
    if (CursorX < Right) {
        ++CursorX;
    } else {
        CursorX = Left;
        LineFeed();
    }
}

void WriteRuntimeLine(const ShortString& line) { ConsoleWriteLine(line); }
}  // namespace

void ConsoleSettle() {
    if (BlanksOwed) SettleBlanks();
    if (Owed == 0) return;
    uint8_t rows[Rows * Columns * 2];
    unsigned width = (Right - Left + 1) * 2, height = Bottom - Top + 1;
    uint8_t* to = rows;
    for (unsigned y = Top; y <= Bottom; ++y, to += width) std::memcpy(to, Cell(Left, y), width);
    Owed = 0;
    to = rows;
    for (unsigned y = Top; y < Top + height; ++y, to += width) std::memcpy(Cell(Left, y), to, width);
}

void ConsoleStart() {
    ConsoleSettle();
    VideoMode = BiosVideoMode();
    TakeVideo(VideoMode);
    SnowCheck = false;   // no CGA on the host: the display is never switched off
    SetWindow(1, 1, Columns, Rows);
    ConsoleSyncCursor();
    SetRuntimeConsole(WriteRuntimeLine);
}

uint8_t ConsoleVideoMode() { return VideoMode; }

void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > Columns || y2 > Rows) return;
    ConsoleSettle();
    Left = x1 - 1u;
    Top = y1 - 1u;
    Right = x2 - 1u;
    Bottom = y2 - 1u;
    CursorX = Left;
    CursorY = Top;
    ConsoleSyncCursor();
}

void GetWindow(uint8_t& x1, uint8_t& y1, uint8_t& x2, uint8_t& y2) {
    x1 = static_cast<uint8_t>(Left + 1);
    y1 = static_cast<uint8_t>(Top + 1);
    x2 = static_cast<uint8_t>(Right + 1);
    y2 = static_cast<uint8_t>(Bottom + 1);
}

void ConsoleMoveCursor(uint8_t column, uint8_t row) {
    if (column < 1 || row < 1 || column > Right - Left + 1 || row > Bottom - Top + 1) return;
    CursorX = Left + column - 1u;
    CursorY = Top + row - 1u;
}

void GotoCursor(uint8_t column, uint8_t row) {
    ConsoleMoveCursor(column, row);
    ConsoleSyncCursor();
}

uint8_t WhereX() { return static_cast<uint8_t>(CursorX - Left + 1); }
uint8_t WhereY() { return static_cast<uint8_t>(CursorY - Top + 1); }

void ClearWindow() {
    Owed = 0;   // every row blank: none is out of place
    for (unsigned kept = Top; kept <= Bottom; ++kept) OweBlank(kept, Left);
    CursorX = Left;
    CursorY = Top;
    ConsoleSyncCursor();
}

void ClearToEndOfLine() { OweBlank(Kept(CursorY), CursorX); }

void ConsolePutChar(uint8_t c) {
    switch (c) {
    case 13: CursorX = Left; break;
    case 10: LineFeed(); break;
    case 8:
        if (CursorX > Left) --CursorX;
        break;
    case 7: BiosBeep(); break;
    default: PutGlyph(c); break;
    }
}

void ConsolePutGlyphs(const uint8_t* bytes, unsigned count) {
    uint8_t* screen = Screen();
    const uint8_t attribute = CurrentAttribute;
    while (count) {
        unsigned room = Right - CursorX + 1;
        unsigned n = count < room ? count : room;
        unsigned kept = Kept(CursorY);
        Writing(kept, CursorX, n);
        uint8_t* cell = screen + (kept * Columns + CursorX) * 2;
        for (unsigned i = 0; i < n; ++i) {
            cell[2 * i] = bytes[i];
            cell[2 * i + 1] = attribute;
        }
        bytes += n;
        count -= n;
        if (n == room) {
            CursorX = Left;
            LineFeed();
        } else {
            CursorX += n;
        }
    }
}

unsigned ConsolePutPrintable(const uint8_t* bytes, unsigned count) {
    uint8_t* screen = Screen();
    const uint8_t attribute = CurrentAttribute;
    const ByteBlock fills = ByteBlock{} + attribute;
    unsigned written = 0;
    while (written < count) {
        unsigned room = Right - CursorX + 1;
        unsigned limit = count - written < room ? count - written : room;
        unsigned kept = Kept(CursorY);
        uint8_t* cell = screen + (kept * Columns + CursorX) * 2;
        const uint8_t* from = bytes + written;
        unsigned n = 0;
        // Sixteen characters at a time while none of them is a control character; in
        // the block with one, the characters before it.
        bool ended = false;
        for (; limit - n >= 16; n += 16) {
            ByteBlock block = LoadByteBlock(from + n);
            unsigned before = FirstControlByte(block);
            if (before < 16) {   // the glyphs before it, the cells after them as they were
                SpreadBlockFirst(block, fills, before, cell + 2 * n);
                n += before;
                ended = true;
                break;
            }
            SpreadBlock(block, fills, cell + 2 * n);
        }
        if (!ended && n < limit) {   // fewer than sixteen left: the same, zeros after them
            ByteBlock block = LoadByteBlockOf(from + n, limit - n);   // zeros are control characters
            unsigned before = FirstControlByte(block);
            SpreadBlockFirst(block, fills, before, cell + 2 * n);
            n += before;
        }
        if (n) Writing(kept, CursorX, n);
        written += n;
        if (n == room) {
            CursorX = Left;
            LineFeed();
        } else {
            CursorX += n;
            break;
        }
    }
    return written;
}

void ConsoleSyncCursor() { BiosSetCursorPosition(static_cast<uint8_t>(CursorX), static_cast<uint8_t>(CursorY)); }

void ConsoleWriteChar(uint8_t c) {
    ConsolePutChar(c);
    ConsoleSyncCursor();
}

void ConsoleWrite(const ShortString& text) {
    for (unsigned i = 0; i < text.Length; ++i) ConsolePutChar(text.Chars[i]);
    ConsoleSyncCursor();
}

void ConsoleWriteLine(const ShortString& text) {
    for (unsigned i = 0; i < text.Length; ++i) ConsolePutChar(text.Chars[i]);
    ConsolePutChar(13);
    ConsolePutChar(10);
    ConsoleSyncCursor();
}

void ConsoleWriteNumber(int32_t value, unsigned width) {
    uint8_t digits[12];
    unsigned n = 0;
    // Work in 64 bits so that the most negative value has a magnitude.
    int64_t v = value;
    uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (v < 0) digits[n++] = '-';
    for (unsigned pad = n; pad < width && pad < 255; ++pad) ConsolePutChar(' ');
    while (n) ConsolePutChar(digits[--n]);
    ConsoleSyncCursor();
}

bool ConsoleKeyPressed() {
    ConsoleSyncCursor();
    return ScanPending || BiosKeyWaiting();
}

uint8_t ConsoleReadKey() {
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    ConsoleSyncCursor();
    uint16_t key = BiosReadKey();   // waits (idle) for a keystroke
    uint8_t character = static_cast<uint8_t>(key & 0xFF);
    if (character == 0) {
        PendingScan = static_cast<uint8_t>(key >> 8);
        ScanPending = true;
    }
    return character;
}

void ConsoleReadLine(ShortString& line) {
    line.Clear();
    for (;;) {
        uint8_t c = ConsoleReadKey();
        if (c == 0) {          // an extended key: its scan code is not text
            ConsoleReadKey();
            continue;
        }
        if (c == 13) break;
        if (c == 8 || c == 127) {
            if (line.Length) {
                --line.Length;
                if (CursorX == Left && CursorY > Top) {   // the echo had wrapped: back up a row
                    CursorX = Right;
                    --CursorY;
                } else if (CursorX > Left) {
                    --CursorX;
                }
                Writing(Kept(CursorY), CursorX, 1);
                uint8_t* cell = Cell(CursorX, CursorY);
                cell[0] = Blank;
                cell[1] = CurrentAttribute;
                ConsoleSyncCursor();
            }
            continue;
        }
        if (c < 32 || line.Length == ShortString::MaxLength) continue;
        line.Append(c);
        ConsolePutChar(c);
        ConsoleSyncCursor();
    }
    ConsolePutChar(13);
    ConsolePutChar(10);
    ConsoleSyncCursor();
}

void ConsoleDelay(uint16_t milliseconds) {
    ConsoleSyncCursor();
    DosDelay(milliseconds);
}
