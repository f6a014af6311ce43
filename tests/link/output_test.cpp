// The output layer: the SGR text of an attribute, the bytes a caller receives, and
// what the local screen does with the same calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "tests/support/Text.h"

namespace {

// A session with a rate of 2400 on COM1 (opened or not), the door's window, grey on black.
BenchResult RunSession(bool openPort, const std::function<void()>& body) {
    BenchSetup setup;
    return RunOnBench(setup, [=] {
        ConsoleStart();
        Session.BaudRate = 2400;
        Session.ComPort = 1;
        if (openPort) {
            ComOpen(1);
            ComSetLine(2400, 8, 0, 1);
            HostLog(PortOpen ? "port open" : "port not open");
        }
        CurrentAttribute = 7;
        SetWindow(1, 1, 80, 23);
        ClearWindow();
        body();
        Halt(0);
    });
}

TEST(AttrToAnsi, ResetFirstThenBlinkBrightForegroundBackground) {
    struct {
        uint8_t attribute;
        const char* text;
    } cases[] = {
        {0x07, "\x1B[0;37;40m"},      {0x1E, "\x1B[0;1;33;44m"}, {0xFF, "\x1B[0;5;1;37;47m"},
        {0x00, "\x1B[0;30;40m"},      {0x8C, "\x1B[0;5;1;31;40m"}, {0x61, "\x1B[0;34;43m"},
        {0x34, "\x1B[0;31;46m"},      {0x0D, "\x1B[0;1;35;40m"},
    };
    for (auto c : cases) EXPECT_EQ(Text(AttrToAnsi(c.attribute)), c.text) << int(c.attribute);
}

TEST(Output, BytesTheCallerReceives) {
    BenchResult r = RunSession(true, [] {
        SetColor(14, 1);
        SendLine("ab");
        HostLog(NumberToText(CurrentAttribute));   // the colour before the line end, back again
        GotoXY(40, 1);
        SendLine("");
        ClearScreen();
        Session.AnsiGraphics = false;
        SetColor(4, 0);
        GotoXY(1, 1);
        ClearScreen();
        SendLine("cd");
        SendString("\x1B[31mraw");
    });
    ASSERT_EQ(r.Log.find("port not open"), std::string::npos) << "the serial driver opened no port";
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Log.find("30\n"), std::string::npos) << r.Log;
    EXPECT_EQ(r.Caller, std::string("\x1B[0;1;33;44m"
                                    "ab\x1B[0;37;40m\r\n\x1B[0;1;33;44m"
                                    "\x1B[1;40H"
                                    "\x1B[0;37;40m\r\n\x1B[0;1;33;44m"
                                    "\x1B[2J"
                                    "\f"
                                    "cd\r\n"
                                    "\x1B[31mraw"));
}

TEST(Output, LocalScreenFollowsTheSameCalls) {
    BenchResult r = RunSession(true, [] {
        SetColor(12, 8);   // blinking bright red on black
        SendString("A");
        SendLine("B");
        SendString("C");   // back in the colour of the line before the line end
        GotoXY(10, 5);
        SendString("D");
        GotoXY(1, 24);     // outside the window: the local cursor stays
        SendString("E");
        Session.AnsiGraphics = false;
        SetColor(2, 0);
        GotoXY(1, 1);
        SendString("F");   // still in 0x8C, right after E
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Char(1, 1), 'A');
    EXPECT_EQ(r.Attr(1, 1), 0x8C);
    EXPECT_EQ(r.Char(2, 1), 'B');
    EXPECT_EQ(r.Char(1, 2), 'C');
    EXPECT_EQ(r.Attr(1, 2), 0x8C);
    EXPECT_EQ(r.Char(10, 5), 'D');
    EXPECT_EQ(r.Char(11, 5), 'E');
    EXPECT_EQ(r.Char(12, 5), 'F');
    EXPECT_EQ(r.Attr(12, 5), 0x8C);
}

TEST(Output, FormFeedClearsTheWindowAndRedrawsTheBar) {
    BenchResult r = RunSession(true, [] {
        SendString("left over");
        Session.AnsiGraphics = false;
        ClearScreen();
        SendString("X");
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(1), "X" + std::string(79, ' '));
    EXPECT_NE(r.Row(25).find("[HOME] For Help"), std::string::npos) << r.Row(25);
    EXPECT_EQ(r.Attr(33, 25), 0x70);
}

TEST(Output, RateWithoutAnOpenPortReachesOnlyTheLocalScreen) {
    BenchResult r = RunSession(false, [] {
        SendLine("hello");
        SetColor(14, 0);
        GotoXY(1, 3);
        SendString("again");
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Caller, "");
    EXPECT_EQ(r.Row(1).substr(0, 5), "hello");
    EXPECT_EQ(r.Row(3).substr(0, 5), "again");
    EXPECT_EQ(CountOf(r.Log, "no open port"), 1) << r.Log;
}

// The local side of SetColor takes the attribute without reading the text: for every
// attribute, and with a sequence left open by the text before, the local screen ends
// up exactly as the interpreter reading the colour text leaves it.
TEST(Output, LocalColourIsWhatTheInterpreterMakesOfTheText) {
    for (const char* before : {"", "\x1B[1;3", "\x1B[", "\x1B"}) {
        for (unsigned attribute = 0; attribute < 256; ++attribute) {
            SCOPED_TRACE(std::string("after \"") + (before[0] ? before + 1 : "") + "\", attribute " +
                         std::to_string(attribute));
            auto state = [&](bool direct) {
                AnsiState.Clear();
                CurrentAttribute = 0x5A;
                LocalAnsiWrite(before);
                if (direct)
                    LocalSetColor(attribute & 0x0F, attribute >> 4);
                else
                    LocalAnsiWrite(AttrToAnsi(static_cast<uint8_t>(attribute)));
                return std::to_string(CurrentAttribute) + "/" + Text(AnsiState);
            };
            ASSERT_EQ(state(true), state(false));
        }
    }
    AnsiState.Clear();
}

}  // namespace
