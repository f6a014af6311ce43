// The sysop's keys on the bench: what each key does to the call, the status bar and
// the wait it interrupts.
#include <gtest/gtest.h>

#include "kit/interaction/StatusLine.h"
#include "kit/interaction/SysopKeys.h"
#include "platform/pc/Keyboard.h"
#include "sysop_rig.h"

using rig::CountOf;
using rig::Text;

namespace {

constexpr uint8_t F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, Home = 0x47, Up = 0x48, AltX = 0x2D;

// A bar row: blanks with the texts at their columns.
std::string Bar(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string row(80, ' ');
    for (const auto& [column, text] : fields) row.replace(column - 1, text.size(), text);
    return row;
}

// One keystroke handed straight to HandleSysopKey; the run ends right after it.
BenchResult PressOnce(uint8_t character, uint8_t scan, int presses = 1, int16_t limit = 60) {
    BenchSetup setup;
    return RunOnBench(setup, [=] {
        rig::StartSession(false, limit);
        for (int i = 0; i < presses; ++i) {
            KeyboardPush(character, scan);
            rig::Log("returned %d", HandleSysopKey());
        }
        rig::Log("help %d", StatusHelp);
        Halt(0);
    });
}

TEST(HandleSysopKey, KeyTable) {
    struct Case {
        const char* name;
        uint8_t character, scan;
        int16_t start;
        const char* returned;   // log line of the last press
        int limit;
        bool help;
        const char* timeLeft;   // row 25 from column 66
    } cases[] = {
        {"ordinary key", 'a', 0x1E, 60, "returned 97", 60, false, "Time Left : 60"},
        {"F6", 0, F6, 60, "returned 0", 55, false, "Time Left : 55"},
        {"F7", 0, F7, 60, "returned 0", 65, false, "Time Left : 65"},
        {"F8", 0, F8, 60, "returned 0", 60, false, "Time Left : 60"},
        {"arrow up", 0, Up, 60, "returned 0", 60, false, "Time Left : 60"},
        {"Alt-X", 0, AltX, 60, "returned 0", 60, false, "Time Left : 60"},
        {"F7 at the top of the limit's range", 0, F7, 32765, "returned 0", 32767, false, nullptr},
        {"F6 at the bottom of the limit's range", 0, F6, -32766, "returned 0", -32768, false, nullptr},
        {"Home", 0, Home, 60, "returned 0", 60, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BenchResult r = PressOnce(c.character, c.scan, 1, c.start);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_NE(r.Log.find(c.returned), std::string::npos) << r.Log;
        EXPECT_NE(r.Log.find("limit " + std::to_string(c.limit) + "\n"), std::string::npos) << r.Log;
        EXPECT_NE(r.Log.find(c.help ? "help 1" : "help 0"), std::string::npos) << r.Log;
        if (c.timeLeft) {
            EXPECT_EQ(Text(r, 25, 66), c.timeLeft);
        }
        EXPECT_EQ(Text(r, 1), "");   // nothing reaches the main area
    }
}

TEST(HandleSysopKey, HomeShowsTheKeyHelpAndTwiceRewritesTheWholeBar) {
    BenchResult once = PressOnce(0, Home, 1);
    EXPECT_EQ(once.Row(24), Bar({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
    EXPECT_EQ(once.Row(25), Bar({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));

    BenchResult twice = PressOnce(0, Home, 2);
    BenchResult fresh = PressOnce('a', 0x1E, 1);   // the bar as first drawn
    EXPECT_NE(twice.Log.find("help 0"), std::string::npos);
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(twice.Char(column, row), fresh.Char(column, row)) << column << "," << row;
            ASSERT_EQ(twice.Attr(column, row), fresh.Attr(column, row)) << column << "," << row;
        }
}

TEST(SysopKeys, FiveTimesF6OnTwentyMinutesEndsTheCallAtTheNextWait) {
    BenchSetup setup;
    for (int i = 0; i < 5; ++i) setup.Keys.push_back(ExtendedKey(1000, F6));   // all waiting at once
    BenchResult r = RunOnBench(setup, [] {
        rig::StartSession(false, 20);
        rig::WaitForKeys();
    });
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(CountOf(r.Log, "exit handler, limit -5"), 1) << r.Log;
    EXPECT_EQ(CountOf(r.Log, "key "), 0);
    EXPECT_EQ(Text(r, 25, 66), "Time Left : -5");
    bool shown = false;
    for (int row = 1; row <= 23; ++row) shown |= Text(r, row) == "Sorry, your time has expired!";
    EXPECT_TRUE(shown);
    EXPECT_LT(r.ElapsedMs, 5000u);   // at the next wait, not at a later time check
}

TEST(SysopKeys, F9EndsTheDoorAtOnceWithNothingWritten) {
    BenchSetup setup;
    setup.Keys = {Key(500, 'a'), ExtendedKey(1000, F9), Key(2000, 'b')};
    BenchResult r = RunOnBench(setup, [] {
        rig::StartSession(true);
        rig::WaitForKeys();
    });
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(CountOf(r.Log, "exit handler"), 1) << r.Log;
    EXPECT_EQ(CountOf(r.Log, "key 97"), 1);
    EXPECT_EQ(CountOf(r.Log, "key 98"), 0);
    EXPECT_EQ(r.Caller, "");
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(Text(r, row), "") << row;
}

TEST(SysopKeys, AnUnusedExtendedKeyIsConsumedAndRestartsTheInactivityCount) {
    // Without a key the call ends at the third quiet minute (about 183 s); F8 at 50 s
    // starts the count afresh.
    BenchSetup setup;
    setup.Keys = {ExtendedKey(50000, F8)};
    BenchResult r = RunOnBench(setup, [] {
        rig::StartSession(false);
        rig::WaitForKeys();
    });
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(CountOf(r.Log, "key "), 0) << r.Log;
    EXPECT_GT(r.ElapsedMs, 50000u + 180000u);
    EXPECT_LT(r.ElapsedMs, 50000u + 190000u);
    bool shown = false;
    for (int row = 1; row <= 23; ++row) shown |= Text(r, row) == "Keyboard input time has expired!";
    EXPECT_TRUE(shown);
}

TEST(SysopKeys, ACallerCannotSendFunctionKeys) {
    // ESC [ 1 7 ~ is F6 on many terminals; from the caller it is five characters.
    BenchSetup setup;
    setup.Caller = {{1000, "\x1B[17~"}};
    setup.Keys = {ExtendedKey(20000, F9)};
    BenchResult r = RunOnBench(setup, [] {
        rig::StartSession(true);
        rig::WaitForKeys();
    });
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* line : {"key 27\n", "key 91\n", "key 49\n", "key 55\n", "key 126\n"})
        EXPECT_EQ(CountOf(r.Log, line), 1) << line << r.Log;
    EXPECT_EQ(CountOf(r.Log, "exit handler, limit 60"), 1);
}

}  // namespace
