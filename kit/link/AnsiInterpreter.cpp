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
    GotoCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void ApplySgr(uint16_t n) {
    if (n == 0) CurrentAttribute = 7;
    else if (n == 1) CurrentAttribute |= 0x08;
    else if (n == 5) CurrentAttribute |= 0x80;
    else if (n >= 30 && n <= 37) CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0xF8) | PcColour[n - 30]);
    else if (n >= 40 && n <= 47) CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0x8F) | (PcColour[n - 40] << 4));
}

// The parameters and the final character, with ESC "[" taken off.
void RunSequence(uint8_t final) {
    ShortString p = AnsiState;
    p.Delete(1, 2);
    p.Append(final);
    int column = WhereX(), row = WhereY();
    switch (final) {
    case 'H':
    case 'F': {
        uint16_t r = ParseNumber(p);
        if (p.At(1) == ';') {
            p.Delete(1, 1);
            if (IsDigit(p.At(1))) MoveTo(ParseNumber(p), r);
        } else {
            MoveTo(1, r);
        }
        break;
    }
    case 'A': MoveTo(column, row - ParseNumber(p)); break;
    case 'B': MoveTo(column, row + ParseNumber(p)); break;
    case 'C': MoveTo(column + ParseNumber(p), row); break;
    case 'D': MoveTo(column - ParseNumber(p), row); break;
    case 'J':
        if (ParseNumber(p) == 2) ClearWindow();
        break;
    case 'm':
        for (;;) {
            ApplySgr(ParseNumber(p));
            if (p.At(1) != ';') break;
            p.Delete(1, 1);
        }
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
        AnsiState.Clear();
        switch (c) {
        case 's':
            SavedRow = WhereY();
            SavedColumn = WhereX();
            break;
        case 'u': MoveTo(SavedColumn, SavedRow); break;
        case 'K': ClearToEndOfLine(); break;
        case 'H':
        case 'F': MoveTo(1, 1); break;
        case 'A': MoveTo(WhereX(), WhereY() - 1); break;
        case 'B': MoveTo(WhereX(), WhereY() + 1); break;
        case 'C': MoveTo(WhereX() + 1, WhereY()); break;
        case 'D': MoveTo(WhereX() - 1, WhereY()); break;
        default:
            if (IsDigit(c)) {
                AnsiState = ShortString("\x1B[");
                AnsiState.Append(c);
            }
            break;
        }
        break;
    default:   // collecting parameters
        if (IsDigit(c) || c == ';') {
            AnsiState.Append(c);   // lost once the state holds 255 characters
        } else {
            RunSequence(c);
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
    unsigned i = 0;
    while (i < count) {
        if (AnsiState.Length == 0 && Plain(bytes[i])) {
            // A run of plain glyphs goes to the screen in one piece.
            unsigned end = i + 1;
            while (end < count && Plain(bytes[end])) ++end;
            ConsolePutGlyphs(bytes + i, end - i);
            i = end;
        } else {
            Step(bytes[i++]);
        }
    }
    ConsoleSyncCursor();
}
