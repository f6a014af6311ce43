// Line input with its echo, and the clock arithmetic behind the time limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/interaction/Input.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "tests/support/Ticks.h"

namespace {

std::vector<BenchKey> Typed(const std::string& keys) {
    std::vector<BenchKey> out;
    for (char c : keys) out.push_back(Key(100, c));
    return out;
}

// InputLine on the bench: logs the text's bytes and the cursor after it.
BenchResult ReadLine(const std::string& keys, int16_t maxLength) {
    BenchSetup setup;
    setup.Keys = Typed(keys);
    return RunOnBench(setup, [=] {
        ConsoleStart();
        Session.StartTime = {12, 0, 0, 0};
        Session.StartTicks = BiosTickCount();
        SetWindow(1, 1, 80, 23);
        ShortString text;
        InputLine(text, maxLength);
        ShortString codes("codes");   // the log is UTF-8: the bytes as numbers
        for (unsigned i = 1; i <= text.Length; ++i) codes += ShortString(" ") + NumberToText(text.At(i));
        HostLog(codes + ";");
        HostLog(ShortString("at ") + NumberToText(WhereX()) + "," + NumberToText(WhereY()));
        Halt(0);
    });
}

std::string Codes(const std::string& text) {
    std::string s = "codes";
    for (unsigned char c : text) s += " " + std::to_string(c);
    return s + ";\n";
}

TEST(InputLine, EditingAndLimits) {
    struct {
        const char* keys;
        int16_t maxLength;
        const char* text;
    } cases[] = {
        {"ab\bc\r", 80, "ac"},      // backspace takes the last character back
        {"\b\ba\r", 80, "a"},       // backspace on an empty line is ignored
        {"xyz\r", 1, "x"},          // full: further keys are ignored silently
        {"x\byz\r", 1, "y"},        // until backspace makes room
        {"\r", 1, ""},              // Enter on an empty line
        {"\x01\xE9\r", 80, "\x01\xE9"},   // nothing is filtered
        {"ab\x7F" "c\r", 80, "ac"},    // DEL, many terminals' Backspace, edits like it
        {"\x7F" "a\r", 80, "a"},       // and on an empty line is ignored
        {"N\x7FY\r", 1, "Y"},          // the door's question, answered again
    };
    for (auto c : cases) {
        BenchResult r = ReadLine(c.keys, c.maxLength);
        ASSERT_EQ(r.ExitCode, 0) << c.keys;
        EXPECT_NE(r.Log.find(Codes(c.text)), std::string::npos) << c.keys << "\n" << r.Log;
        // The echo shows the text on its row; the line end leaves the cursor below it.
        EXPECT_EQ(r.Row(1).substr(0, std::string(c.text).size() + 1), std::string(c.text) + " ") << c.keys;
        EXPECT_NE(r.Log.find("at 1,2\n"), std::string::npos) << c.keys << "\n" << r.Log;
    }
}

TEST(InputLine, ZeroMaxLengthMeans80) {
    BenchResult r = ReadLine(std::string(85, 'a') + "\r", 0);
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Log.find(Codes(std::string(80, 'a'))), std::string::npos) << r.Log;
}

TEST(ElapsedSeconds, WrapsOnceAtMidnight) {
    struct {
        int32_t reference, now, elapsed;
    } cases[] = {{100, 100, 0}, {100, 161, 61}, {86370, 40, 70}, {1, 0, 86399}, {0, 86399, 86399}};
    for (auto c : cases) EXPECT_EQ(ElapsedSeconds(c.reference, c.now), c.elapsed) << c.reference << " " << c.now;
}

TEST(MinutesUsed, CountsAcrossMidnight) {
    BenchSetup setup;
    setup.Start = {0, 0, 40, 0};
    BenchResult r = RunOnBench(setup, [] {
        Session.StartTime = {23, 59, 30, 0};
        Session.StartTicks = TicksAt(23, 59, 30);
        Session.TimeLimit = 60;
        HostLog(ShortString("used ") + NumberToText(MinutesUsed()) + " left " + NumberToText(MinutesLeft()));
        Session.TimeLimit = -5;   // F6 pressed often: nothing clamps it
        HostLog(ShortString("left ") + NumberToText(MinutesLeft()));
        Session.TimeLimit = -32768;   // the bottom of the range holds there, never wraps into hours
        HostLog(ShortString("bottom ") + NumberToText(MinutesLeft()));
        Session.TimeLimit = 32767;
        HostLog(ShortString("top ") + NumberToText(MinutesLeft()));
        Halt(0);
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Log.find("used 1 left 59\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("left -6\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("bottom -32768\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("top 32766\n"), std::string::npos) << r.Log;
}

// A call's time counts on the BIOS ticks: the time of day may jump (a daylight-saving
// switch either way, a clock set by hand, back past midnight too) and the minutes left
// go on 5, 4, 3, 2 while the time of day shows the jump.
TEST(MinutesLeft, CountOnAcrossClockChanges) {
    const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";   // Europe/Berlin's rules
    struct {
        const char* tz;
        int64_t at;                 // the wall clock at the start
        int64_t setBy;              // the clock set by this many seconds 2 minutes in
        const char* times;
    } cases[] = {
        {berlin, 1806195480, 0, "01:58 01:59 03:00 03:01"},                    // 2027-03-28, spring forward
        {berlin, 1824944280, 0, "02:58 02:59 02:00 02:01"},                    // 2027-10-31, fall back
        {"EST5EDT,M3.2.0,M11.1.0", 1805007480, 0, "01:58 01:59 03:00 03:01"},  // New York, 2027-03-14
        {"UTC0", 1806195480, 5 * 3600, "00:58 00:59 06:00 06:01"},             // set forward by hand
        {"UTC0", 1806195480, -3 * 3600, "00:58 00:59 22:00 22:01"},            // set back past midnight
    };
    for (auto c : cases) {
        BenchSetup setup;
        setup.Env = {{"TZ", c.tz}};
        setup.WallClock = c.at;
        setup.ClockSetAtMs = 120000;
        setup.ClockSetBySeconds = c.setBy;
        BenchResult r = RunOnBench(setup, [] {
            DosTime start = DosGetTime();
            Session.StartTime = {start.Hour, start.Minute, start.Second, 0};
            Session.StartTicks = BiosTickCount();
            Session.TimeLimit = 5;
            DosDelay(30000);
            for (int minute = 0; minute < 4; ++minute) {
                DosTime now = DosGetTime();
                char line[64];
                std::snprintf(line, sizeof line, "%02u:%02u left %d", now.Hour, now.Minute, MinutesLeft());
                HostLog(ShortString(line));
                DosDelay(60000);
            }
            Halt(0);
        });
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        std::string expected, times = c.times;
        for (int minute = 0; minute < 4; ++minute)
            expected += times.substr(minute * 6, 5) + " left " + std::to_string(5 - minute) + "\n";
        EXPECT_EQ(r.Log, expected) << c.tz << " " << c.at;
    }
}

}  // namespace
