// Jump scroll: lines that scroll the window while text streams leave the scrolls owed
// in video memory, and whoever looks sees the screen exactly as if every scroll had
// been made at once.
#include "screen_fixture.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "kit/link/ScreenMemory.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/pc/Video.h"

namespace {

using JumpScroll = ScreenTest;

// ANSI colour 31 + n % 7 as the PC's attribute (on black).
uint8_t LineColour(unsigned n) {
    constexpr uint8_t PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return PcColour[1 + n % 7];
}

// Lines from..from+count-1, each "line N" in its own colour, as one fast write.
void Stream(unsigned count, unsigned from = 1) {
    std::string text;
    char line[40];
    for (unsigned n = from; n < from + count; ++n) {
        std::snprintf(line, sizeof line, "\x1B[%um" "line %u\r\n", 31 + n % 7, n);
        text += line;
    }
    Ansi(text);
}

// The cells an observer was given hold the last 22 lines of the stream on rows 1-22
// (row 23 is the empty line after the last line end) and the status rows as they were.
void ExpectStreamed(const uint8_t* cells, unsigned last, const char* observer) {
    for (unsigned row = 1; row <= 22; ++row) {
        unsigned n = last - 22 + row;
        char want[40];
        int length = std::snprintf(want, sizeof want, "line %u", n);
        std::string got;
        for (int column = 0; column < length; ++column) got += static_cast<char>(cells[((row - 1) * 80 + column) * 2]);
        ASSERT_EQ(got, want) << observer << ", row " << row;
        ASSERT_EQ(cells[(row - 1) * 160 + 1], LineColour(n)) << observer << ", row " << row;
    }
    for (unsigned column = 1; column <= 80; ++column) ASSERT_EQ(cells[(22 * 80 + column - 1) * 2], ' ') << observer;
    for (unsigned cell = 23 * 80; cell < 25 * 80; ++cell) ASSERT_EQ(cells[cell * 2 + 1], 0x4F) << observer;
}

TEST_F(JumpScroll, EveryObserverSeesTheScreenAsIfEachScrollWereMade) {
    uint8_t* raw = VideoMemory(0xB800);   // the memory itself, looked at without settling
    static ScreenImage saved;
    struct Observer {
        const char* name;
        std::function<const uint8_t*()> look;
    };
    const Observer observers[] = {
        {"a screen save", [] { ReadScreenRegion(1, 1, 80, 25, saved); return saved; }},
        {"the sysop's terminal frame", [] {
             TerminalFrame frame;
             return TerminalPcFrame(frame) ? frame.Cells : nullptr;
         }},
        {"the bench's screen image", [] { return VideoActiveScreen(); }},
        // Chat, the status bar and a shell change the window first.
        {"a window change", [raw] {
             SetWindow(1, 24, 80, 25);
             SetWindow(1, 1, 80, 23);
             return raw;
         }},
    };
    for (const Observer& o : observers) {
        // More lines than the window holds, less, and whole turns of the window's rows.
        for (unsigned count : {5u, 30u, 23u, 46u, 1000u}) {
            SetUp();
            Stream(count + 22, 1);
            const uint8_t* cells = o.look();
            ASSERT_NE(cells, nullptr) << o.name;
            ExpectStreamed(cells, count + 22, o.name);
            ASSERT_TRUE(std::equal(cells, cells + 4000, raw)) << o.name << ": video memory itself is settled";
        }
    }
}

// Writing on after a look goes on from the screen the look saw, and a write into a
// row that is kept elsewhere while scrolls are owed lands on the row it names.
TEST_F(JumpScroll, WritesWhileScrollsAreOwedLandWhereTheyWould) {
    Stream(40);
    Ansi("\x1B[5;3Hfifth\x1B[K\x1B[s\x1B[1;1Htop\x1B[u!\x1B[23;1H");
    Stream(3, 41);
    // Three more lines: row 5's text is now on row 2, row 1's is gone.
    EXPECT_EQ(RowText(1, 1, 7), "line 22");
    EXPECT_EQ(RowText(2, 1, 9), "lififth! ");
    EXPECT_EQ(RowText(19, 1, 7), "line 40");
    EXPECT_EQ(RowText(22, 1, 7), "line 43");
    ExpectStatusRowsUntouched();
}

}  // namespace

namespace {

// The row a scroll brings in is blank, in the colour of the moment, wherever the next
// glyphs on it go (after a move right, a tab, a jump along the row, a write over what
// was written) and whatever their colour: the same screen as when someone looks after
// every byte, so that nothing is ever owed for long.
TEST_F(JumpScroll, TheNewLastRowIsBlankWhereverItsGlyphsGo) {
    std::string full;   // rows of old text in another colour, to show through a missed blank
    for (int n = 0; n < 30; ++n) full += "\x1B[1;3" + std::to_string(n % 8) + "m" + std::string(80, char('A' + n % 26));
    const char* const tails[] = {
        "\x1B[0;44m\r\n\x1B[5Cab",          // a move right first
        "\x1B[0;44m\r\n\tab\x1B[31mcd",     // a tab, then a colour change
        "\r\nab\x1B[23;70Hcd",              // a jump along the row
        "\r\nabc\b\bZ\x1B[1;1Hq",           // over what was written, then away
        "\r\nab\x1B[K\x1B[10Cz",            // cleared to the end, then a gap
        "\r\n\x1B[79Cyz\x1B[3Dw",           // the row's last cells first, wrapping
        "\r\n\r\n\r\nlast",                 // rows that scroll off still owing
        "\r\nab\x1B[s\r\n\x1B[uq",          // the owing row scrolled up, then written
    };
    for (const char* tail : tails) {
        std::string text = full + tail;
        SetUp();
        Ansi(text);
        std::vector<uint8_t> whole(Video(), Video() + 4000);
        SetUp();
        for (char c : text) {
            Ansi(std::string(1, c));
            Video();   // a look after every byte settles all that is owed
        }
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), Video())) << tail;
    }
}

}  // namespace
