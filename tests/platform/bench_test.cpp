// The test bench itself: what a run gives back.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include "platform/Bench.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"

namespace {
TEST(Bench, RunGivesBackScreenCursorLogAndExitCode) {
    BenchSetup setup;
    setup.Env = {{"COMSPEC", "/bin/true"}};
    setup.WorkDir = "/tmp";
    auto r = RunOnBench(setup, [] {
        uint8_t* screen = VideoMemory(0xB800);
        const char* text = std::getenv("COMSPEC");
        for (int i = 0; text[i]; ++i) {
            screen[(80 * 2 + i) * 2] = static_cast<uint8_t>(text[i]);
            screen[(80 * 2 + i) * 2 + 1] = 0x1E;
        }
        BiosSetCursorPosition(9, 2);
        BiosSetCursorShape(0x2000);
        char cwd[64];
        HostLog(ShortString(getcwd(cwd, sizeof cwd)));
        HostLog("\xFE bye");
        Halt(3);
    });
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.Row(3).substr(0, 10), "/bin/true ");
    EXPECT_EQ(r.Attr(1, 3), 0x1E);
    EXPECT_EQ(r.Attr(10, 3), 0x07);
    EXPECT_EQ(r.CursorColumn, 9);
    EXPECT_EQ(r.CursorRow, 2);
    EXPECT_EQ(r.CursorShape, 0x2000);
    EXPECT_EQ(r.Log, "/tmp\n\xE2\x96\xA0 bye\n");
    EXPECT_NE(r.Stderr.find("\xE2\x96\xA0 bye\n"), std::string::npos) << "headless: the log goes to stderr";
}

TEST(Bench, ArgumentsHostOptionsAndMode7) {
    BenchSetup setup;
    setup.Args = {"--mode7", "--check", "KALMO1.CFG"};
    auto r = RunOnBench(setup, [] {
        VideoMemory(0xB000)[0] = static_cast<uint8_t>(HostFlag("--check") ? 'C' : '-');
        Halt(BiosVideoMode());
    });
    EXPECT_EQ(r.ExitCode, 7);
    EXPECT_EQ(r.Char(1, 1), 'C');
    EXPECT_EQ(r.CursorShape, 0x0B0C);
}

void MarkExit() { VideoMemory(0xB800)[0] = 'E'; }

TEST(Bench, ProgramThatReturnsEndsThroughExitHandler) {
    auto r = RunOnBench(BenchSetup{}, [] { SetExitHandler(MarkExit); });
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Char(1, 1), 'E');
}

TEST(Bench, VirtualTimeoutStopsAnIdleProgram) {
    BenchSetup setup;
    setup.TimeoutMs = 5000;
    auto r = RunOnBench(setup, [] {
        for (;;) BiosKeyWaiting();
    });
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.ElapsedMs, 5000u);
}

TEST(Bench, HungChildHitsTheRealGuard) {
    BenchSetup setup;
    setup.RealGuardMs = 300;
    auto r = RunOnBench(setup, [] {
        volatile bool forever = true;
        while (forever) {
        }
    });
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, -1);
}
}  // namespace
