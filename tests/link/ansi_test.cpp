// The local ANSI interpreter on the door's window (rows 1-23).
#include "screen_fixture.h"

namespace {

using AnsiInterpreter = ScreenTest;

struct Case {
    const char* name;
    uint8_t column, row, attribute;   // before
    std::string bytes;
    uint8_t wantColumn, wantRow, wantAttribute;
    const char* written;              // what appears at the starting position (nullptr: nothing)
};

const Case Cases[] = {
    // cursor position
    {"cup", 7, 3, 7, "\x1B[5;10H", 10, 5, 7, nullptr},
    {"cup row only", 7, 3, 7, "\x1B[5H", 1, 5, 7, nullptr},
    {"cup F", 7, 3, 7, "\x1B[5;10F", 10, 5, 7, nullptr},
    {"cup no column", 7, 3, 7, "\x1B[5;H", 7, 3, 7, nullptr},
    {"cup extra parameters", 7, 3, 7, "\x1B[5;10;3H", 10, 5, 7, nullptr},
    {"cup row 0", 7, 3, 7, "\x1B[0;0H", 7, 3, 7, nullptr},
    {"cup below the window", 7, 3, 7, "\x1B[24;1H", 7, 3, 7, nullptr},
    {"cup 257 is not row 1", 7, 3, 7, "\x1B[257;1H", 7, 3, 7, nullptr},
    {"cup empty row dropped", 7, 3, 7, "\x1B[;5H", 9, 3, 7, "5H"},
    {"home", 7, 3, 7, "\x1B[H", 1, 1, 7, nullptr},
    {"home F", 7, 3, 7, "\x1B[F", 1, 1, 7, nullptr},
    {"lower-case f unknown", 7, 3, 7, "\x1B[5;10f", 7, 3, 7, nullptr},
    // relative moves
    {"up out of the window", 7, 3, 7, "\x1B[5A", 7, 3, 7, nullptr},
    {"up one", 7, 3, 7, "\x1B[A", 7, 2, 7, nullptr},
    {"up 0", 7, 3, 7, "\x1B[0A", 7, 3, 7, nullptr},
    {"up 2", 7, 3, 7, "\x1B[2A", 7, 1, 7, nullptr},
    {"down", 7, 3, 7, "\x1B[B\x1B[4B", 7, 8, 7, nullptr},
    {"down past row 23", 7, 20, 7, "\x1B[4B", 7, 20, 7, nullptr},
    {"right", 7, 3, 7, "\x1B[C\x1B[72C", 80, 3, 7, nullptr},
    {"right past column 80", 7, 3, 7, "\x1B[74C", 7, 3, 7, nullptr},
    {"left", 7, 3, 7, "\x1B[D\x1B[5D", 1, 3, 7, nullptr},
    {"left 255 does not move", 10, 3, 7, "\x1B[255D", 10, 3, 7, nullptr},
    {"left at column 1", 1, 3, 7, "\x1B[D", 1, 3, 7, nullptr},
    {"only the first parameter", 7, 3, 7, "\x1B[2;9C", 9, 3, 7, nullptr},
    // colours
    {"reset", 1, 1, 0x9E, "\x1B[0m", 1, 1, 7, nullptr},
    {"no parameter", 1, 1, 0x9E, "\x1B[m", 1, 1, 0x9E, nullptr},
    {"empty last parameter", 1, 1, 0x9E, "\x1B[1;m", 1, 1, 7, nullptr},
    {"empty middle parameter", 1, 1, 0x01, "\x1B[5;;31m", 1, 1, 0x04, nullptr},
    {"bright yellow on blue", 1, 1, 7, "\x1B[1;33;44m", 1, 1, 0x1E, nullptr},
    {"bright black", 1, 1, 0x0F, "\x1B[30m", 1, 1, 0x08, nullptr},
    {"every foreground", 1, 1, 0x70, "\x1B[31m", 1, 1, 0x74, nullptr},
    {"cyan", 1, 1, 0x70, "\x1B[36m", 1, 1, 0x73, nullptr},
    {"background keeps blink", 1, 1, 0x8F, "\x1B[42m", 1, 1, 0xAF, nullptr},
    {"blink", 1, 1, 0x07, "\x1B[5m", 1, 1, 0x87, nullptr},
    {"unsupported values ignored", 1, 1, 0x9E, "\x1B[7;22;25;39;49m", 1, 1, 0x9E, nullptr},
    {"256-colour form read value by value", 1, 1, 0x07, "\x1B[38;5;28m", 1, 1, 0x87, nullptr},
    {"semicolon first is dropped", 1, 1, 0x07, "\x1B[;1m", 3, 1, 0x07, "1m"},
    // save and restore
    {"restore before save", 7, 3, 7, "\x1B[u", 1, 1, 7, nullptr},
    {"save, move, restore", 7, 3, 7, "\x1B[s\x1B[10;40Hxyz\x1B[u", 7, 3, 7, nullptr},
    // what is not a sequence
    {"ESC M", 7, 3, 7, "\x1BM", 9, 3, 7, "\x1BM"},
    {"ESC ESC [", 7, 3, 7, "\x1B\x1B[1m", 8, 3, 0x0F, "\x1B"},
    {"ESC then CR", 7, 3, 7, "\x1B\r", 1, 3, 7, "\x1B"},
    {"other final", 7, 3, 7, "\x1B[?7h", 9, 3, 7, "7h"},
    {"unknown final with digits", 7, 3, 7, "\x1B[12r", 7, 3, 7, nullptr},
    {"J without 2", 7, 3, 7, "\x1B[J\x1B[0J\x1B[1J", 7, 3, 7, nullptr},
    {"NUL ignored", 7, 3, 7, std::string("a\0b", 3), 9, 3, 7, "ab"},
    {"BEL writes nothing", 7, 3, 7, "\a", 7, 3, 7, nullptr},
    {"DEL erases like BS", 7, 3, 7, "ab\x7F", 8, 3, 7, "a "},
};

TEST_F(AnsiInterpreter, SequencesByTable) {
    for (const Case& c : Cases) {
        SetUp();
        GotoCursor(c.column, c.row);
        CurrentAttribute = c.attribute;
        Ansi(c.bytes);
        EXPECT_EQ(WhereX(), c.wantColumn) << c.name;
        EXPECT_EQ(WhereY(), c.wantRow) << c.name;
        EXPECT_EQ(CurrentAttribute, c.wantAttribute) << c.name;
        EXPECT_EQ(AnsiState.Length, 0) << c.name;
        std::string written = c.written ? c.written : "";
        EXPECT_EQ(RowText(c.row, c.column, c.column + static_cast<int>(written.size())), written + " ") << c.name;
    }
}

TEST_F(AnsiInterpreter, EraseScreenClearsTheWindowOnly) {
    GotoCursor(1, 10);
    Ansi("text");
    CurrentAttribute = 0x1F;
    GotoCursor(30, 12);
    Ansi("\x1B[2J");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(RowText(10, 1, 4), "    ");
    EXPECT_EQ(AttrAt(1, 1), 0x1F);
    EXPECT_EQ(AttrAt(80, 23), 0x1F);
    ExpectStatusRowsUntouched();

    GotoCursor(5, 5);
    Ansi("x\f");   // FF too
    EXPECT_EQ(CharAt(5, 5), ' ');
    EXPECT_EQ(WhereY(), 1);
}

TEST_F(AnsiInterpreter, EraseLineFromTheCursor) {
    GotoCursor(1, 4);
    Ansi("abcdef");
    GotoCursor(3, 4);
    Ansi("\x1B[44m\x1B[K");
    EXPECT_EQ(RowText(4, 1, 4), "ab  ");
    EXPECT_EQ(AttrAt(3, 4), 0x17);
    EXPECT_EQ(AttrAt(80, 4), 0x17);
    EXPECT_EQ(AttrAt(2, 4), 0x07);
    EXPECT_EQ(WhereX(), 3);
}

TEST_F(AnsiInterpreter, BackspaceBlanksTheCellToTheLeft) {
    GotoCursor(1, 2);
    Ansi("123456789X\b");
    EXPECT_EQ(WhereX(), 10);
    EXPECT_EQ(CharAt(10, 2), ' ');
    GotoCursor(1, 2);
    Ansi("\b");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(CharAt(1, 2), '1');
}

TEST_F(AnsiInterpreter, TabStopsEveryEightColumns) {
    struct { uint8_t from; uint8_t to; uint8_t row; } cases[] = {{1, 9, 2}, {8, 9, 2}, {9, 17, 2}, {72, 73, 2}, {73, 1, 3}, {80, 1, 3}};
    for (auto c : cases) {
        GotoCursor(c.from, 2);
        Ansi("\t");
        EXPECT_EQ(WhereX(), c.to) << int(c.from);
        EXPECT_EQ(WhereY(), c.row) << int(c.from);
    }
    GotoCursor(1, 5);
    Ansi("abcdefghij");
    GotoCursor(2, 5);
    Ansi("\t");
    EXPECT_EQ(RowText(5, 1, 10), "a       ij") << "a tab writes blanks";
}

TEST_F(AnsiInterpreter, StateSurvivesSplitWrites) {
    CurrentAttribute = 7;
    Ansi("\x1B[1;3");
    EXPECT_EQ(AnsiState.Length, 5);
    Ansi("1mA");
    EXPECT_EQ(CurrentAttribute, 0x0C);
    EXPECT_EQ(CharAt(1, 1), 'A');
    EXPECT_EQ(AttrAt(1, 1), 0x0C);

    // Byte by byte through LocalAnsiChar, and through the short-string form.
    for (char c : std::string("\x1B[10;20H")) LocalAnsiChar(static_cast<uint8_t>(c));
    EXPECT_EQ(WhereX(), 20);
    LocalAnsiWrite(ShortString("\x1B["));
    LocalAnsiWrite(ShortString("3B"));
    EXPECT_EQ(WhereY(), 13);
}

TEST_F(AnsiInterpreter, ParametersAreCutAt255Characters) {
    // ESC "[" and 253 parameter characters fill the state; a 254th is lost.
    const std::string fits = "\x1B[" + std::string(251, '0') + ";5m";
    const std::string cut = "\x1B[" + std::string(252, '0') + ";5m";
    for (bool byByte : {false, true}) {
        auto write = [&](const std::string& s) {
            if (byByte) for (char c : s) LocalAnsiChar(static_cast<uint8_t>(c));
            else Ansi(s);
        };
        CurrentAttribute = 0x01;
        write(fits);
        EXPECT_EQ(CurrentAttribute, 0x87) << byByte;
        CurrentAttribute = 0x01;
        write(cut);   // "0...0;" then "m": 0, then the empty parameter, 0
        EXPECT_EQ(CurrentAttribute, 0x07) << byByte;
        EXPECT_EQ(AnsiState.Length, 0);
    }
}

TEST_F(AnsiInterpreter, OverlongParametersAreCutNotOverrun) {
    std::string seq = "\x1B[" + std::string(400, '1') + "m";
    Ansi(seq + "ok");
    EXPECT_EQ(AnsiState.Length, 0);
    EXPECT_EQ(RowText(1, 1, 2), "ok");
    Ansi("\x1B[1" + std::string(300, ';') + "5m");
    EXPECT_EQ(AnsiState.Length, 0);
}

TEST_F(AnsiInterpreter, TextWrapsAndScrollsInsideTheWindow) {
    GotoCursor(75, 23);
    Ansi("\x1B[32m" "0123456789");
    EXPECT_EQ(RowText(22, 75, 80), "012345");
    EXPECT_EQ(RowText(23, 1, 4), "6789");
    EXPECT_EQ(AttrAt(1, 23), 0x02);
    EXPECT_EQ(WhereX(), 5);
    ExpectStatusRowsUntouched();
}

TEST(AnsiParseNumber, TakesLeadingDigits) {
    struct { const char* text; uint16_t number; const char* rest; } cases[] = {
        {"12;5H", 12, ";5H"}, {"H", 0, "H"}, {"", 0, ""}, {"007m", 7, "m"}, {"65537", 1, ""},
    };
    for (auto c : cases) {
        ShortString text(c.text);
        EXPECT_EQ(ParseNumber(text), c.number) << c.text;
        EXPECT_TRUE(text == c.rest) << c.text;
    }
    EXPECT_TRUE(IsDigit('0') && IsDigit('9'));
    EXPECT_FALSE(IsDigit('/') || IsDigit(':') || IsDigit(0xB0));
}

}  // namespace
