// The sysop's terminal drawn on a pty: what reaches the terminal for given video memory.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/Pc.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/Wait.h"
#include "platform/pc/Keyboard.h"
#include "platform/pc/PcTest.h"

namespace {

struct PtyTerminal {
    int master = -1, slave = -1;
    char name[128] = {};

    bool Start(int rows = 25, int columns = 80) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        if (openpty(&master, &slave, name, nullptr, &size) != 0) return false;
        return TerminalStart(name);
    }
    // Everything the terminal was sent so far.
    std::string Output() const {
        std::string out;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    ~PtyTerminal() {
        TerminalStop();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

void Put(int column, int row, const char* text, uint8_t attribute) {   // 1-based
    uint8_t* video = VideoMemory(0xB800);
    for (int i = 0; text[i]; ++i) {
        video[((row - 1) * 80 + column - 1 + i) * 2] = static_cast<uint8_t>(text[i]);
        video[((row - 1) * 80 + column - 1 + i) * 2 + 1] = attribute;
    }
}

bool Has(const std::string& output, const std::string& part) { return output.find(part) != std::string::npos; }

TEST(TerminalScreen, CallerControlBytesAreDrawnAsGlyphsNeverSent) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start()) << "no pty terminal";
    term.Output();
    // What a caller might send to reset, ring or retitle a terminal, sitting in video memory.
    Put(1, 1, "\x1B" "c\x07" "Z\x1B]0;owned\x07\x0D\x0A\x08\x7F", 0x07);
    TerminalDraw(false);
    std::string out = term.Output();
    EXPECT_TRUE(Has(out, "\xE2\x86\x90" "c"));     // ESC as a left arrow
    EXPECT_TRUE(Has(out, "\xE2\x80\xA2" "Z"));     // BEL as a bullet
    EXPECT_TRUE(Has(out, "\xE2\x99\xAA\xE2\x97\x99\xE2\x97\x98\xE2\x8C\x82"));   // CR LF BS DEL glyphs
    EXPECT_FALSE(Has(out, "\x1B" "c"));
    EXPECT_FALSE(Has(out, "\x1B]"));
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_EQ(out.find('\x08'), std::string::npos);
    EXPECT_EQ(out.find('\x7F'), std::string::npos);
}

TEST(TerminalScreen, OnlyChangedCellsAreRedrawn) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start());
    Put(1, 1, "first line", 0x07);
    TerminalDraw(false);
    term.Output();
    TerminalDraw(false);
    EXPECT_EQ(term.Output(), "") << "nothing changed, nothing sent";
    Put(40, 10, "Q", 0x1E);   // yellow on blue
    TerminalDraw(false);
    std::string out = term.Output();
    EXPECT_TRUE(Has(out, "Q"));
    EXPECT_FALSE(Has(out, "first")) << "an unchanged cell was sent again";
    TerminalDraw(true);
    EXPECT_TRUE(Has(term.Output(), "first")) << "a forced draw sends everything";
}

TEST(TerminalScreen, CursorFollowsTheBiosAndHidesWhileBit5IsSet) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start());
    BiosSetCursorPosition(9, 4);
    TerminalDraw(false);
    EXPECT_TRUE(Has(term.Output(), "\x1B[5;10H"));
    BiosSetCursorShape(0x2000);
    TerminalDraw(false);
    EXPECT_TRUE(Has(term.Output(), "\x1B[?25l"));
    BiosSetCursorShape(0x0607);
    TerminalDraw(false);
    EXPECT_TRUE(Has(term.Output(), "\x1B[?25h"));
}

TEST(TerminalScreen, ASmallTerminalShowsWhatFitsAndSaysSo) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start(20, 60));
    Put(1, 1, "top row", 0x07);
    Put(1, 20, "row twenty", 0x07);   // the note takes the last line
    TerminalDraw(true);
    std::string out = term.Output();
    EXPECT_TRUE(Has(out, "top row"));
    EXPECT_FALSE(Has(out, "row twenty"));
    EXPECT_TRUE(Has(out, "Terminal 60x20"));
}

TEST(TerminalScreen, TheBellRingsAtMostOnceASecond) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start());
    term.Output();
    auto start = std::chrono::steady_clock::now();
    std::string out;
    for (int i = 0; i < 20000; ++i) {
        BiosBeep();
        if (i % 1000 == 0) out += term.Output();   // the pty never fills, even if every bell went out
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out += term.Output();
    long bells = std::count(out.begin(), out.end(), '\x07');
    EXPECT_GE(bells, 1);
    EXPECT_LE(bells, 1 + static_cast<long>(seconds)) << "over " << seconds << " s";
}

TEST(TerminalScreen, KeysTypedOnTheTerminalReachTheBiosBuffer) {
    PcReset(3);
    PtyTerminal term;
    ASSERT_TRUE(term.Start());
    const char typed[] = "\x1B[21~" "\xC3\xA9" "\x1B" "d\r";
    ASSERT_EQ(write(term.master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    pollfd p{term.slave, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    HostPump();
    uint16_t expected[] = {0x4400, 0x0082, 0x2000, 0x1C0D};   // F10, e acute, Alt-D, Enter
    for (uint16_t key : expected) {
        ASSERT_FALSE(KeyboardEmpty());
        EXPECT_EQ(BiosReadKey(), key);
    }
    EXPECT_TRUE(KeyboardEmpty());
}

}  // namespace
