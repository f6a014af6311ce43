// The local console: window, cursor, teletype writing with wrap and scroll, clears,
// numbers, keys and line reading.
#include "screen_fixture.h"

#include <array>

#include "platform/Bench.h"
#include "runtime/Halt.h"

namespace {

using Console = ScreenTest;

void Write(const char* text) { ConsoleWrite(ShortString(text)); }
void Push(const char* keys) {
    for (const char* k = keys; *k; ++k) KeyboardPush(static_cast<uint8_t>(*k), 0);
}

TEST_F(Console, CursorMovesStayInsideTheWindow) {
    struct Case { uint8_t column, row; uint8_t wantX, wantY; };
    const Case cases[] = {
        {10, 5, 10, 5},
        {80, 23, 80, 23},
        {1, 24, 7, 3},    // row 24 is outside rows 1-23
        {81, 1, 7, 3},
        {0, 5, 7, 3},
        {5, 0, 7, 3},
    };
    for (const Case& c : cases) {
        GotoCursor(7, 3);
        GotoCursor(c.column, c.row);
        EXPECT_EQ(WhereX(), c.wantX) << int(c.column) << "," << int(c.row);
        EXPECT_EQ(WhereY(), c.wantY) << int(c.column) << "," << int(c.row);
    }
}

TEST_F(Console, WindowPositionsAreRelative) {
    SetWindow(11, 5, 30, 8);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    GotoCursor(3, 2);
    Write("ab");
    EXPECT_EQ(CharAt(13, 6), 'a');
    EXPECT_EQ(CharAt(14, 6), 'b');
    GotoCursor(21, 1);   // the window is 20 wide
    EXPECT_EQ(WhereX(), 5);

    SetWindow(1, 24, 80, 25);   // the status bar's rows
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    Write("x");
    EXPECT_EQ(CharAt(1, 24), 'x');

    uint8_t x1, y1, x2, y2;
    SetWindow(5, 5, 4, 5);   // not a rectangle: ignored
    GetWindow(x1, y1, x2, y2);
    EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array<int, 4>{1, 24, 80, 25}));
}

TEST_F(Console, TeletypeControlsAndGlyphs) {
    CurrentAttribute = 0x1E;
    GotoCursor(5, 2);
    const uint8_t bytes[] = {'a', 'b', '\r', 'c', '\n', 'd', '\b', 'E', 7, 27, 0, 1, 12, 9};
    ConsoleWrite(ShortString(bytes, sizeof bytes));
    EXPECT_EQ(RowText(2, 1, 6), "c   ab");
    EXPECT_EQ(AttrAt(5, 2), 0x1E);
    // LF kept the column; BS stepped back without erasing and E overwrote d; BEL wrote
    // nothing; ESC, NUL, 0x01, FF and TAB are glyphs.
    EXPECT_EQ(RowText(3, 1, 7), std::string(" E\x1B\0\x01\x0C\x09", 7));
    EXPECT_EQ(WhereX(), 8);
    EXPECT_EQ(WhereY(), 3);
    GotoCursor(1, 3);
    ConsoleWriteChar(8);   // BS in column 1 stays
    EXPECT_EQ(WhereX(), 1);
}

// A run of printable characters stops at the first control character (below 32, or
// DEL) wherever it falls among the words the run is taken in, and at the window's edge.
TEST_F(Console, PrintableRunStopsAtTheFirstControlCharacter) {
    for (uint8_t stop : {uint8_t{0}, uint8_t{7}, uint8_t{10}, uint8_t{27}, uint8_t{31}, uint8_t{127}}) {
        for (unsigned at = 0; at < 30; ++at) {
            SCOPED_TRACE(std::to_string(stop) + " at " + std::to_string(at));
            uint8_t bytes[30];
            for (unsigned i = 0; i < 30; ++i) bytes[i] = static_cast<uint8_t>(i % 2 ? 0xDB : 32 + i * 7 % 224);
            bytes[at] = stop;
            ClearWindow();
            GotoCursor(61, 2);   // the run crosses the right edge after 20
            CurrentAttribute = 0x1E;
            ASSERT_EQ(ConsolePutPrintable(bytes, 30), at);
            for (unsigned i = 0; i < 40; ++i) {
                unsigned column = 61 + i, row = 2;
                if (column > 80) column -= 80, row = 3;
                if (i < at) {
                    ASSERT_EQ(CharAt(column, row), bytes[i]) << i;
                    ASSERT_EQ(AttrAt(column, row), 0x1E) << i;
                } else {
                    ASSERT_EQ(CharAt(column, row), ' ') << i << ": nothing written past the stop";
                }
            }
            unsigned x = 61 + at;
            ASSERT_EQ(WhereX(), x > 80 ? x - 80 : x);
        }
    }
}

TEST_F(Console, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
    SetWindow(1, 1, 80, 25);
    GotoCursor(1, 24);
    Write("status");
    SetWindow(1, 1, 80, 23);
    GotoCursor(1, 1);
    Write("top");
    GotoCursor(1, 2);
    Write("second");
    GotoCursor(78, 23);
    CurrentAttribute = 0x21;
    Write("xyzw");   // z fills the last column: the cursor wraps and the window scrolls
    EXPECT_EQ(RowText(1, 1, 6), "second");
    EXPECT_EQ(RowText(22, 78, 80), "xyz");
    EXPECT_EQ(CharAt(1, 23), 'w');
    EXPECT_EQ(AttrAt(40, 23), 0x21) << "the new row is blank in the current attribute";
    EXPECT_EQ(RowText(24, 1, 6), "status") << "rows outside the window stay";
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(WhereY(), 23);

    GotoCursor(80, 5);   // writing in the last column moves to the next row at once
    Write("!");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 6);

    GotoCursor(5, 23);   // LF on the last row scrolls, the cursor stays on it
    ConsoleWriteChar('\n');
    EXPECT_EQ(WhereY(), 23);
    EXPECT_EQ(WhereX(), 5);
    EXPECT_EQ(CharAt(1, 22), 'w');
}

TEST_F(Console, ScrollInANarrowWindowKeepsTheColumnsBeside) {
    SetWindow(1, 1, 80, 25);
    for (int row = 1; row <= 5; ++row) {
        GotoCursor(1, static_cast<uint8_t>(row));
        Write("0123456789");
    }
    SetWindow(3, 2, 6, 4);
    GotoCursor(1, 3);
    ConsoleWriteChar('\n');
    EXPECT_EQ(RowText(1, 1, 10), "0123456789");
    EXPECT_EQ(RowText(2, 1, 10), "0123456789");   // row 3's cells moved up: the same digits
    EXPECT_EQ(RowText(4, 1, 10), "01    6789");
    EXPECT_EQ(RowText(5, 1, 10), "0123456789");
}

TEST_F(Console, ClearWindowAndClearToEndOfLine) {
    SetWindow(1, 1, 80, 25);
    GotoCursor(1, 24);
    Write("status");
    SetWindow(1, 1, 80, 23);
    GotoCursor(1, 4);
    Write("abcdefgh");
    GotoCursor(4, 4);
    CurrentAttribute = 0x30;
    ClearToEndOfLine();
    EXPECT_EQ(RowText(4, 1, 5), "abc  ");
    EXPECT_EQ(AttrAt(80, 4), 0x30);
    EXPECT_EQ(AttrAt(3, 4), 7);
    EXPECT_EQ(WhereX(), 4);

    GotoCursor(9, 9);
    ClearWindow();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(RowText(4, 1, 3), "   ");
    EXPECT_EQ(AttrAt(1, 1), 0x30);
    EXPECT_EQ(AttrAt(80, 23), 0x30);
    EXPECT_EQ(RowText(24, 1, 6), "status");
}

TEST_F(Console, NumbersAreRightAligned) {
    struct Case { int32_t value; unsigned width; const char* want; };
    const Case cases[] = {
        {42, 5, "   42"}, {-7, 3, " -7"}, {12345, 2, "12345"}, {0, 0, "0"},
        {-2147483647 - 1, 0, "-2147483648"},
    };
    for (const Case& c : cases) {
        GotoCursor(1, 1);
        ClearToEndOfLine();
        ConsoleWriteNumber(c.value, c.width);
        EXPECT_EQ(RowText(1, 1, static_cast<int>(std::strlen(c.want))), c.want);
        EXPECT_EQ(WhereX(), std::strlen(c.want) + 1);
    }
}

TEST_F(Console, ExtendedKeysComeInTwoHalves) {
    KeyboardPush(0, 0x3B);   // F1
    KeyboardPush('a', 0x1E);
    EXPECT_TRUE(ConsoleKeyPressed());
    EXPECT_EQ(ConsoleReadKey(), 0);
    EXPECT_TRUE(ConsoleKeyPressed()) << "the scan code is still pending";
    EXPECT_EQ(ConsoleReadKey(), 0x3B);
    EXPECT_EQ(ConsoleReadKey(), 'a');
    EXPECT_FALSE(ConsoleKeyPressed());
}

TEST_F(Console, ReadLineEditsAndEchoes) {
    GotoCursor(5, 10);
    Push("helo");
    KeyboardPush(8, 0x0E);          // Backspace
    KeyboardPush(0, 0x48);          // Up: ignored, its scan code is no text
    Push("lo\x01");                 // a control byte is not taken
    KeyboardPush(13, 0x1C);
    ShortString line;
    ConsoleReadLine(line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line.Chars), line.Length), "hello");
    EXPECT_EQ(RowText(10, 5, 10), "hello ");
    EXPECT_EQ(WhereX(), 1) << "Enter ends the line";
    EXPECT_EQ(WhereY(), 11);

    Push("\b\bx\r");                // Backspace on an empty line does nothing
    ConsoleReadLine(line);
    EXPECT_TRUE(line == "x");
    EXPECT_EQ(CharAt(1, 11), 'x');

    GotoCursor(78, 5);              // an echo that wrapped is erased across the row end
    Push("abcd\b\b\bZ\r");
    ConsoleReadLine(line);
    EXPECT_TRUE(line == "aZ");
    EXPECT_EQ(RowText(5, 78, 80), "aZ ");
    EXPECT_EQ(CharAt(1, 6), ' ');
}

TEST_F(Console, ReadLineStopsAt255Characters) {
    // More keys than the 15-key BIOS buffer holds: scripted on the bench.
    BenchSetup setup;
    std::string keys(299, 'k');
    keys += "z\r";
    for (unsigned i = 0; i < keys.size(); ++i) setup.Keys.push_back(Key(i, keys[i]));
    BenchResult result = RunOnBench(setup, [] {
        ConsoleStart();
        ShortString got;
        ConsoleReadLine(got);
        bool ok = got.Length == 255;
        for (unsigned i = 0; i < got.Length; ++i) ok = ok && got.Chars[i] == 'k';
        Halt(ok ? 0 : 1);
    });
    EXPECT_EQ(result.ExitCode, 0);
}

TEST_F(Console, BiosCursorFollowsTheConsole) {
    BenchResult result = RunOnBench(BenchSetup{}, [] {
        ConsoleStart();
        SetWindow(1, 1, 80, 23);
        GotoCursor(10, 5);
        ConsoleWrite(ShortString("abc"));
        Halt(0);
    });
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.CursorColumn, 12);   // 0-based column 13
    EXPECT_EQ(result.CursorRow, 4);
    EXPECT_EQ(result.Char(10, 5), 'a');
}

TEST_F(Console, RunTimeErrorsAppearOnTheConsole) {
    BenchResult result = RunOnBench(BenchSetup{}, [] {
        ConsoleStart();
        GotoCursor(1, 3);
        RunError(106);
    });
    EXPECT_EQ(result.ExitCode, 106);
    EXPECT_NE(result.Row(3).find("Runtime error 106"), std::string::npos) << result.Row(3);
}

}  // namespace

namespace {

TEST(ConsoleMonochrome, Mode7WritesToTheMonochromeSegment) {
    BenchSetup setup;
    setup.VideoMode = 7;
    BenchResult result = RunOnBench(setup, [] {
        ConsoleStart();
        ConsoleWrite(ShortString("mono"));
        bool colourUntouched = VideoMemory(0xB800)[0] != 'm';
        Halt(ConsoleVideoMode() == 7 && colourUntouched && !SnowCheck ? 0 : 1);
    });
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Row(1).substr(0, 4), "mono");
}

}  // namespace
