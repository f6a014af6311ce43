// The local ANSI interpreter: a character-at-a-time state machine whose state is the
// escape sequence collected so far, so a sequence split across writes still works.
// The state is AnsiState's length: 0 idle, 1 ESC seen, 2 ESC "[" seen, 3 or more
// collecting parameters.
#include "kit/link/AnsiInterpreter.h"

#include "kit/link/LocalConsole.h"

ShortString AnsiState;
uint16_t SavedRow = 1, SavedColumn = 1;

namespace {
constexpr uint8_t Esc = 27;

// ANSI colour order to PC colour number.
constexpr uint8_t PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cursor move computed in full: a target outside the window (negative, or past
// 255) is ignored like any other position outside it.
void MoveTo(int column, int row) {
    if (column < 1 || row < 1 || column > 255 || row > 255) return;
    ConsoleMoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

// What an SGR number below 48 does to the attribute: the bits it keeps and the bits it
// sets. 0 is grey on black, 1 bright, 5 blink, 30-37 a foreground, 40-47 a background;
// every other number changes nothing.
struct SgrEffect {
    uint8_t Keep = 0xFF, Set = 0;
};
struct SgrTable {
    SgrEffect Of[48];
    constexpr SgrTable() {
        Of[0] = {0x00, 0x07};
        Of[1] = {0xFF, 0x08};
        Of[5] = {0xFF, 0x80};
        for (unsigned c = 0; c < 8; ++c) {
            Of[30 + c] = {0xF8, PcColour[c]};
            Of[40 + c] = {0x8F, static_cast<uint8_t>(PcColour[c] << 4)};
        }
    }
};
constexpr SgrTable Sgr;

uint8_t SgrApplied(uint8_t attribute, uint16_t n) {
    if (n >= 48) return attribute;
    return static_cast<uint8_t>((attribute & Sgr.Of[n].Keep) | Sgr.Of[n].Set);
}

void ApplySgr(uint16_t n) { CurrentAttribute = SgrApplied(CurrentAttribute, n); }

// The parameters collected after ESC "[", read in place from the front: the same
// steps as ParseNumber and removing a ";" on a copy of the text, without the copy.
struct Parameters {
    const uint8_t* Text;
    unsigned Length, Next = 0;
    uint8_t First() const { return Next < Length ? Text[Next] : 0; }
    // The leading digits as a 16-bit number: past 65535 it wraps (taken modulo 65536),
    // as the 16-bit reading it stands for does; that is the intended reading.
    uint16_t Number() {
        uint16_t number = 0;
        while (Next < Length && IsDigit(Text[Next])) number = static_cast<uint16_t>(number * 10u + (Text[Next++] - '0'));
        return number;
    }
    bool Semicolon() {
        if (First() != ';') return false;
        ++Next;
        return true;
    }
};

// A complete sequence: its parameters (what followed ESC "["; none for a cursor move
// written without) and its final character.
void RunSequence(const uint8_t* parameters, unsigned length, uint8_t final) {
    Parameters p{parameters, length};
    // A cursor move without a parameter goes one step; with one, that many (0 too).
    auto steps = [&p] { return p.Length == 0 ? 1 : p.Number(); };
    switch (final) {
    case 'm':   // SGR: each attribute in turn
        do ApplySgr(p.Number());
        while (p.Semicolon());
        break;
    case 'H':   // CUP: row;column ("F" is read the same)
    case 'F': {
        if (p.Length == 0) {
            MoveTo(1, 1);
            break;
        }
        uint16_t r = p.Number();
        if (p.Semicolon()) {
            if (IsDigit(p.First())) MoveTo(p.Number(), r);
        } else {
            MoveTo(1, r);
        }
        break;
    }
    case 'A': MoveTo(WhereX(), WhereY() - steps()); break;   // CUU
    case 'B': MoveTo(WhereX(), WhereY() + steps()); break;   // CUD
    case 'C': MoveTo(WhereX() + steps(), WhereY()); break;   // CUF
    case 'D': MoveTo(WhereX() - steps(), WhereY()); break;   // CUB
    case 'J':   // ED: only 2, the whole window
        if (p.Number() == 2) ClearWindow();
        break;
    default: break;
    }
}

// One character, without moving the BIOS cursor.
void Step(uint8_t c) {
    switch (AnsiState.Length) {
    case 0:   // idle
        switch (c) {
        case 0: break;
        case Esc: AnsiState.Append(c); break;
        case 8:
        case 127:
            if (WhereX() > 1) {
                ConsolePutChar(8);
                ConsolePutChar(' ');
                ConsolePutChar(8);
            }
            break;
        case 9:
            do ConsolePutChar(' ');
            while (WhereX() % 8 != 1);
            break;
        case 12: ClearWindow(); break;
        default: ConsolePutChar(c); break;
        }
        break;
    case 1:   // ESC seen
        if (c == '[') {
            AnsiState.Append(c);
        } else if (c == Esc) {
            ConsolePutGlyphs(&c, 1);
        } else {
            const uint8_t esc = Esc;
            ConsolePutGlyphs(&esc, 1);
            ConsolePutChar(c);
            AnsiState.Clear();
        }
        break;
    case 2:   // ESC "[" seen: the commands without parameters
        if (IsDigit(c)) {
            AnsiState.Append(c);   // collecting
            break;
        }
        AnsiState.Clear();
        switch (c) {
        case 's':   // SCP
            SavedRow = WhereY();
            SavedColumn = WhereX();
            break;
        case 'u': MoveTo(SavedColumn, SavedRow); break;   // RCP
        case 'K': ClearToEndOfLine(); break;               // EL
        case 'H':   // the cursor moves, with their parameter's default
        case 'F':
        case 'A':
        case 'B':
        case 'C':
        case 'D': RunSequence(nullptr, 0, c); break;
        default: break;   // dropped, nothing written
        }
        break;
    default:   // collecting parameters
        if (IsDigit(c) || c == ';') {
            AnsiState.Append(c);   // lost once the state holds 255 characters
        } else {
            RunSequence(AnsiState.Chars + 2, AnsiState.Length - 2u, c);
            AnsiState.Clear();
        }
        break;
    }
}

bool Plain(uint8_t c) { return c >= 32 && c != 127; }
}  // namespace

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

uint16_t ParseNumber(ShortString& text) {
    uint16_t number = 0;
    unsigned digits = 0;
    while (digits < text.Length && IsDigit(text.Chars[digits])) {
        number = static_cast<uint16_t>(number * 10u + (text.Chars[digits] - '0'));
        ++digits;
    }
    text.Delete(1, digits);
    return number;
}

void LocalAnsiChar(uint8_t c) {
    Step(c);
    ConsoleSyncCursor();
}

void LocalAnsiWrite(const ShortString& text) { LocalAnsiWriteBytes(text.Chars, text.Length); }

void LocalAnsiWriteBytes(const uint8_t* bytes, unsigned count) {
    LocalAnsiPutBytes(bytes, count);
    ConsoleSyncCursor();
}

namespace {
bool EndsLine(uint8_t c) { return c == '\r' || c == '\n' || c == 26; }

// The bytes as LocalAnsiPutBytes takes them; with ToLineEnd, only those before the first
// CR, LF or Ctrl-Z (which is left). Returns how many it took.
template <bool ToLineEnd>
unsigned PutBytes(const uint8_t* bytes, unsigned count) {
    unsigned i = 0;
    while (i < count) {
        uint8_t c = bytes[i];
        if (ToLineEnd && EndsLine(c)) break;   // a glyph run stops before it too: it is a control character
        if (AnsiState.Length == 0) {
            if (Plain(c)) {   // a run of glyphs goes to the screen in one piece
                i += ConsolePutPrintable(bytes + i, count - i);
                continue;
            }
            // ESC "[", a digit, parameters and the final character all here, short
            // enough not to be cut: what the state machine would collect is these
            // very bytes, so the sequence runs from them directly. The parameters are
            // read once, as the colour they would make: a colour (SGR, most of a
            // screen's sequences) is then taken at once, anything else runs.
            if (c == Esc && i + 2 < count && bytes[i + 1] == '[' && IsDigit(bytes[i + 2])) {
                unsigned end = i + 2;
                uint8_t attribute = CurrentAttribute;
                uint16_t number = 0;
                for (; end < count; ++end) {
                    uint8_t d = bytes[end];
                    if (IsDigit(d)) {
                        number = static_cast<uint16_t>(number * 10u + (d - '0'));
                    } else if (d == ';') {
                        attribute = SgrApplied(attribute, number);
                        number = 0;
                    } else {
                        break;
                    }
                }
                bool whole = end < count && !(ToLineEnd && EndsLine(bytes[end]));
                if (whole && end - (i + 2) <= ShortString::MaxLength - 2) {
                    if (bytes[end] == 'm') CurrentAttribute = SgrApplied(attribute, number);
                    else RunSequence(bytes + i + 2, end - (i + 2), bytes[end]);
                    i = end + 1;
                    continue;
                }
            }
        } else if (AnsiState.Length >= 3 && (IsDigit(c) || c == ';')) {
            unsigned end = i + 1;
            while (end < count && (IsDigit(bytes[end]) || bytes[end] == ';')) ++end;
            AnsiState.Append(bytes + i, end - i);
            i = end;
            continue;
        }
        Step(bytes[i++]);
    }
    return i;
}
}  // namespace

void LocalAnsiPutBytes(const uint8_t* bytes, unsigned count) { PutBytes<false>(bytes, count); }

unsigned LocalAnsiPutLine(const uint8_t* bytes, unsigned count) { return PutBytes<true>(bytes, count); }
