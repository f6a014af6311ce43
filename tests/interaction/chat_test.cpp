// Split-screen chat on the bench, with keys from the sysop's keyboard and bytes from
// the caller's link.
#include <gtest/gtest.h>

#include <map>

#include "kit/interaction/SysopKeys.h"
#include "kit/link/Output.h"
#include "runtime/Number.h"
#include "sysop_rig.h"

using rig::CountOf;
using rig::Text;

namespace {

constexpr char F9[] = "\xFF\x43";
constexpr char F10[] = "\xFF\x44";
constexpr char Escape[] = "\x1B";

// Keys and caller bytes one after the other in virtual time. In a sysop key string,
// 0xFF announces the scan code of an extended key.
struct Script {
    BenchSetup setup;
    uint32_t at = 1000;
    Script& Sysop(const std::string& keys) {
        for (size_t i = 0; i < keys.size(); ++i) {
            uint8_t c = static_cast<uint8_t>(keys[i]);
            if (c == 0xFF && i + 1 < keys.size())
                setup.Keys.push_back(ExtendedKey(at, static_cast<uint8_t>(keys[++i])));
            else
                setup.Keys.push_back(Key(at, static_cast<char>(c)));
            at += 20;
        }
        return *this;
    }
    // The caller types one byte at a time. (A wait may let the bench's clock run on to
    // the next second even with bytes in the receive ring, so each gets two seconds.)
    Script& Caller(const std::string& bytes) {
        for (char c : bytes) {
            setup.Caller.push_back({at, std::string(1, c)});
            at += 2100;
        }
        return *this;
    }
};

BenchResult RunChat(const BenchSetup& setup, bool remote, bool scene = false) {
    return RunOnBench(setup, [=] {
        rig::StartSession(remote);
        if (scene) rig::PaintScene();
        rig::WaitForKeys();
    });
}

// A local session that shows `stream` as the caller's terminal would: the screen the
// caller ends up with.
BenchResult CallerScreen(const std::string& stream) {
    BenchSetup setup;
    return RunOnBench(setup, [=] {
        rig::StartSession(false);
        for (size_t at = 0; at < stream.size(); at += 255)
            SendString(ShortString(reinterpret_cast<const uint8_t*>(stream.data()) + at,
                                   std::min<size_t>(255, stream.size() - at)));
        Halt(0);
    });
}

void ExpectSameRows(const BenchResult& a, const BenchResult& b, int lastRow) {
    for (int row = 1; row <= lastRow; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(a.Char(column, row), b.Char(column, row)) << "column " << column << " row " << row;
            ASSERT_EQ(a.Attr(column, row), b.Attr(column, row)) << "column " << column << " row " << row;
        }
}

std::string Divider() {
    std::string row(80, '\xCD');
    row.replace(32, 13, "[ Chat Mode ]");
    return row;
}

TEST(ChatMode, TypingWrapAndScrollInEitherHalf) {
    const std::string a79(79, 'a');
    struct Case {
        const char* name;
        bool remote;
        std::string sysop;    // typed after F10
        std::string caller;   // sent after that
        std::map<int, std::string> rows;   // rows 1-10 and 12-21 not listed are blank
    } cases[] = {
        {"Enter at row 10 scrolls the sysop's half", true,
         "L1\rL2\rL3\rL4\rL5\rL6\rL7\rL8\rL9\rL10\rX", "",
         {{1, "L7"}, {2, "L8"}, {3, "L9"}, {4, "L10"}, {5, "X"}}},
        {"Enter at row 21 scrolls the caller's half", true, "",
         "C1\rC2\rC3\rC4\rC5\rC6\rC7\rC8\rC9\rC10\rX",
         {{12, "C7"}, {13, "C8"}, {14, "C9"}, {15, "C10"}, {16, "X"}}},
        {"79 characters without a space, then one more", true, a79 + "ZY", "",
         {{1, a79}, {2, "ZY"}}},
        {"the last space in column 70 carries the word over", true,
         std::string(69, 'a') + " bcdefghijkl", "",
         {{1, std::string(69, 'a')}, {2, "bcdefghijkl"}}},
        {"the caller's row wraps the same way", true, "",
         std::string(69, 'c') + " bcdefghijkl",
         {{12, std::string(69, 'c')}, {13, "bcdefghijkl"}}},
        {"a space at column 79 starts a new row unwritten", true, std::string(78, 'a') + " x", "",
         {{1, std::string(78, 'a')}, {2, "x"}}},
        {"a space at column 80 does the same", true, a79 + " x", "",
         {{1, a79}, {2, "x"}}},
        {"backspace erases on its row and never leaves it", true, "abc\b\r\b\bx", "",
         {{1, "ab"}, {2, "x"}}},
        {"Ctrl-L from either side is ignored, ESC from the caller starts a sequence shown nowhere", true,
         "s\x0Ct", "a\x0C\x1B" "bc",
         {{1, "st"}, {12, "ac"}}},
        {"after a sysop function key the caller's next byte is still the caller's", true,
         "a\xFF\x40", "\x1B" "bc",
         {{1, "a"}, {12, "c"}}},
        {"the caller's cursor moves never reach the sysop's half", true, "",
         "you\x1B[3;1HSYSOP SAYS: 9999 minutes\x1B[1A\x1B[2J!",
         {{12, "youSYSOP SAYS: 9999 minutes!"}}},
        {"the caller's colours, titles and control bytes are dropped, DEL is Backspace", true, "",
         std::string("a\x1B[1;31mb\x1B]0;title\x07" "c\x01\x09\x0A") + '\0' + "\x1BOAd\x1B(0e\x82xy\x7F",
         {{12, "abcde\x82x"}}},
        {"F10 inside chat does nothing", true, std::string("a") + F10 + "b", "",
         {{1, "ab"}}},
        {"a local session uses only the sysop's half", false, "hello", "caller",
         {{1, "hello"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.Sysop(F10).Sysop(c.sysop);
        if (!c.caller.empty()) script.Caller(c.caller);
        script.Sysop(F9);
        BenchResult r = RunChat(script.setup, c.remote);
        ASSERT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Row(11), Divider());
        for (int row = 1; row <= 21; ++row) {
            if (row == 11) continue;
            auto expected = c.rows.find(row);
            EXPECT_EQ(Text(r, row), expected == c.rows.end() ? "" : expected->second) << "row " << row;
        }
        EXPECT_EQ(CountOf(r.Log, "key "), 0) << r.Log;   // chat took every key
        if (c.remote) ExpectSameRows(r, CallerScreen(r.Caller), 21);   // the caller's screen alike
    }
}

TEST(ChatMode, BothScreensShowTheLayoutInItsColours) {
    Script script;
    script.Sysop(F10).Sysop("hi").Caller("yo").Sysop(F9);
    BenchResult r = RunChat(script.setup, true);
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Attr(1, 1), 0x0F);
    EXPECT_EQ(r.Attr(1, 12), 0x0B);
    for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(r.Attr(column, 11), column >= 34 && column <= 44 ? 0x0A : 0x0E) << column;

    BenchResult caller = CallerScreen(r.Caller);
    ExpectSameRows(r, caller, 23);
}

TEST(ChatMode, EscapeFromTheSysopRebuildsBothScreens) {
    Script before;
    before.Sysop(F9);
    BenchResult saved = RunChat(before.setup, true, true);   // the screen chat starts from
    ASSERT_EQ(saved.ExitCode, 0);

    Script script;
    script.Sysop(F10).Sysop("hello\rthere").Caller("hi\x1B").Sysop(Escape).Sysop(F9);
    BenchResult r = RunChat(script.setup, true, true);
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(CountOf(r.Log, "key "), 0) << r.Log;
    ExpectSameRows(r, saved, 23);
    EXPECT_EQ(r.CursorColumn, saved.CursorColumn);
    EXPECT_EQ(r.CursorRow, saved.CursorRow);

    // The caller's screen is rebuilt too, and by one colour sequence per change of
    // attribute, the first cell's only when it is not 0, row 23 ending at column 78.
    ExpectSameRows(CallerScreen(r.Caller), saved, 23);
    std::string repaint;
    uint8_t last = 0;
    for (int row = 1; row <= 23; ++row)
        for (int column = 1; column <= (row == 23 ? 78 : 80); ++column) {
            if (saved.Attr(column, row) != last) {
                last = saved.Attr(column, row);
                ShortString ansi = AttrToAnsi(last);
                repaint.append(reinterpret_cast<const char*>(ansi.Chars), ansi.Length);
            }
            repaint += static_cast<char>(saved.Char(column, row));
        }
    size_t at = r.Caller.rfind(repaint);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.Caller.find(" \b", at + repaint.size()), at + repaint.size() + AttrToAnsi(7).Length);
}

// Chat that starts right after a fast stream of lines, the local screen's scrolls
// still owed, saves and rebuilds the screen the stream left, on both screens.
TEST(ChatMode, StartingRightAfterAFastStreamKeepsTheScreenItLeft) {
    auto run = [](const Script& script) {
        return RunOnBench(script.setup, [] {
            rig::StartSession(true);
            for (int n = 1; n <= 40; ++n) {
                SetColor(static_cast<uint16_t>(9 + n % 7), 0);
                SendLine(ShortString("line ") + NumberToText(n));
            }
            rig::WaitForKeys();
        });
    };
    Script before;
    before.Sysop(F9);
    BenchResult saved = run(before);
    ASSERT_EQ(saved.ExitCode, 0);
    ASSERT_EQ(rig::Text(saved, 22).substr(0, 7), "line 40");

    Script script;
    script.Sysop(F10).Sysop("hello").Sysop(Escape).Sysop(F9);
    BenchResult r = run(script);
    ASSERT_EQ(r.ExitCode, 0);
    // (The rebuild stops short of the last row's last two cells, which would scroll.)
    ExpectSameRows(r, saved, 22);
    ExpectSameRows(CallerScreen(r.Caller), saved, 22);
}

TEST(RepaintSavedScreen, SendsColourOnlyWhenItChangesAndNotWithoutAnsi) {
    static uint8_t image[4000];
    for (int cell = 0; cell < 2000; ++cell) {
        image[cell * 2] = static_cast<uint8_t>('a' + cell % 26);
        image[cell * 2 + 1] = cell < 3 ? 0x00 : cell < 1000 ? 0x1E : 0x07;
    }
    image[(22 * 80 + 78) * 2] = '!';   // row 23, columns 79-80: never sent
    image[(22 * 80 + 79) * 2] = '!';
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        BenchSetup setup;
        BenchResult r = RunOnBench(setup, [=] {
            rig::StartSession(true);
            Session.AnsiGraphics = ansi;
            RepaintSavedScreen(image);
            Halt(0);
        });
        std::string expected;
        for (int cell = 0; cell < 23 * 80 - 2; ++cell) {
            if (ansi && cell == 3) expected += "\x1B[0;1;33;44m";
            if (ansi && cell == 1000) expected += "\x1B[0;37;40m";
            expected += static_cast<char>(image[cell * 2]);
        }
        EXPECT_EQ(r.Caller, expected);
    }
}

}  // namespace
