// The host side: options, idling on the bench's virtual clock, the stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/Bench.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/host/HostState.h"
#include "platform/host/Wait.h"
#include "platform/pc/PcTest.h"
#include "runtime/Halt.h"

namespace {
void Log(const char* format, unsigned long a, unsigned long b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    HostLog(ShortString(text));
}

struct Parsed {
    int first;
    HostOptions options;
    std::string error;
};

Parsed Parse(std::vector<std::string> given) {
    // The options keep pointers into argv, which lives as long as a program does.
    static std::vector<std::vector<std::string>> kept;
    kept.push_back(given);
    auto& words = kept.back();
    words.insert(words.begin(), "KALMO");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    static const char* const flags[] = {"--check", nullptr};
    char error[256];
    int first = HostParseOptions(static_cast<int>(words.size()), argv.data(), flags, false, error, sizeof error);
    return {first, Options, error};
}

TEST(HostOptions, ParseStopsAtFirstParameter) {
    auto p = Parse({"--console=none", "--mode7", "--com2=fd:5,telnet", "KALMO1.CFG", "--mode7", "/L"});
    EXPECT_EQ(p.first, 4);
    EXPECT_EQ(p.options.Console, ConsoleChoice::None);
    EXPECT_TRUE(p.options.Mode7);
    EXPECT_STREQ(HostComOption(2), "fd:5,telnet");
    EXPECT_EQ(HostComOption(1), nullptr);

    p = Parse({"--console=tty", "--check", "KALMO1.CFG"});
    EXPECT_EQ(p.first, 3);
    EXPECT_STREQ(p.options.ConsoleDevice, "/dev/tty");
    EXPECT_TRUE(HostFlag("--check"));
    EXPECT_FALSE(HostFlag("--mode7")) << "host options are not program flags";

    p = Parse({"KALMO1.CFG", "--mode7"});
    EXPECT_EQ(p.first, 1);
    EXPECT_FALSE(p.options.Mode7);
    EXPECT_EQ(Parse({"--", "--mode7"}).first, 2);
}

TEST(HostOptions, DriveMappingBothForms) {
    EXPECT_EQ(Parse({"--drive=D=/tmp", "--drive", "E=/var", "X"}).first, 4);
    char path[256];
    ASSERT_TRUE(DosHostPath("D:\\", path, sizeof path));
    EXPECT_EQ(std::string(path).rfind("/tmp", 0), 0u) << path;
    ASSERT_TRUE(DosHostPath("E:\\", path, sizeof path));
    EXPECT_EQ(std::string(path).rfind("/var", 0), 0u) << path;
}

TEST(HostOptions, BadOptionsAreReported) {
    struct { std::vector<std::string> words; const char* mentions; } cases[] = {
        {{"--bogus", "X"}, "--bogus"},
        {{"--console=maybe"}, "maybe"},
        {{"--drive=1=/tmp"}, "1=/tmp"},
        {{"--drive"}, "--drive"},
        {{"--com5=stdio"}, "--com5"},
    };
    for (auto& c : cases) {
        auto p = Parse(c.words);
        EXPECT_EQ(p.first, -1) << c.mentions;
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(HostIdle, KeyPollingLoopSleepsUntilEachSecond) {
    BenchSetup setup;
    auto r = RunOnBench(setup, [] {
        unsigned long polls = 0;
        DosTime start = DosGetTime();
        for (;;) {
            ++polls;
            if (BiosKeyWaiting()) break;
            DosTime now = DosGetTime();
            if ((now.Hour * 3600 + now.Minute * 60 + now.Second) - (start.Hour * 3600 + start.Minute * 60 + start.Second) >= 180)
                break;
        }
        Log("polls %lu", polls);
        Halt(0);
    });
    ASSERT_FALSE(r.TimedOut) << r.Stderr;
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_GE(r.ElapsedMs, 180000u);
    EXPECT_LE(r.ElapsedMs, 181000u);
    unsigned long polls = 0;
    ASSERT_EQ(std::sscanf(r.Log.c_str(), "polls %lu", &polls), 1) << r.Log;
    EXPECT_LE(polls, 2 * 180u + 4) << "one wake-up a second, not a spin";
}

TEST(HostIdle, ScriptedKeyArrivesAtItsTime) {
    BenchSetup setup;
    setup.Keys = {Key(5000, 'y'), ExtendedKey(5250, 0x44)};
    auto r = RunOnBench(setup, [] {
        for (int i = 0; i < 2; ++i) {
            while (!BiosKeyWaiting()) {
            }
            unsigned long at = BenchNowMs();
            Log("%04lx at %lu", BiosReadKey(), at);
        }
        Halt(0);
    });
    EXPECT_EQ(r.Log, "0079 at 5000\n4400 at 5250\n");
}

TEST(HostIdle, SpinningOnTicksLetsTheClockMove) {
    BenchSetup setup;
    auto r = RunOnBench(setup, [] {
        uint32_t start = BiosTickCount();
        while (BiosTickCount() - start < 91) {   // five seconds of ticks
        }
        DosTime t = DosGetTime();
        Log("at %lu:%02lu", t.Minute, t.Second);
        Halt(0);
    });
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Log, "at 0:04\n");   // 91 ticks end just short of five seconds after 12:00:00
    EXPECT_GE(r.ElapsedMs, 4990u);
    EXPECT_LE(r.ElapsedMs, 5000u);
}

TEST(HostIdle, DelayAdvancesVirtualClockAndTicks) {
    BenchSetup setup;
    setup.Start = {23, 59, 59, 0};
    auto r = RunOnBench(setup, [] {
        uint32_t before = BiosTickCount();
        DosDelay(2000);
        uint32_t after = BiosTickCount();
        DosTime t = DosGetTime();
        Log("%lu %lu", before, after);
        Log("%lu", t.Hour * 3600ul + t.Minute * 60 + t.Second);
        Halt(0);
    });
    EXPECT_EQ(r.ElapsedMs, 2000u);
    unsigned long before = 0, after = 0, second = 99;
    ASSERT_EQ(std::sscanf(r.Log.c_str(), "%lu %lu\n%lu", &before, &after, &second), 3) << r.Log;
    EXPECT_EQ(before, 1573021u);       // 86399 s at 1573040 ticks a day
    EXPECT_EQ(after, 18u) << "wrapped at midnight";
    EXPECT_EQ(second, 1u);
}

TEST(HostIdle, HungUpSourceStopsBeingPolledUntilItsOwnerLooksAgain) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);           // the other end is gone: every poll reports POLLHUP at once
    static int hangUps;
    hangUps = 0;
    int id = HostAddWaitSource(ends[0], POLLIN, [](void*, short revents) { hangUps += (revents & POLLHUP) != 0; },
                               nullptr);
    ASSERT_GT(id, 0);
    for (int i = 0; i < 40; ++i) HostPump();
    EXPECT_EQ(hangUps, 16) << "told often enough, then left out so that a wait really waits";
    HostSetWaitEvents(id, POLLIN);
    HostPump();
    EXPECT_EQ(hangUps, 17);
    HostRemoveWaitSource(id);
    close(ends[0]);
}

void MarkScreen() { VideoMemory(0xB800)[0] = 'X'; }

TEST(HostStop, SignalOrRequestEndsThroughTheStopHandler) {
    for (bool bySignal : {true, false}) {
        BenchSetup setup;
        auto r = RunOnBench(setup, [bySignal] {
            SetExitHandler(MarkScreen);
            if (bySignal)
                std::raise(SIGTERM);
            else
                HostRequestStop();
            for (;;) BiosKeyWaiting();
        });
        EXPECT_EQ(r.ExitCode, 0) << bySignal;
        EXPECT_EQ(r.Char(1, 1), 'X') << "the exit handler ran";
        EXPECT_LT(r.ElapsedMs, 1000u);
    }
}

TEST(HostStop, SigpipeDoesNotKill) {
    auto r = RunOnBench(BenchSetup{}, [] {
        std::raise(SIGPIPE);
        Halt(4);
    });
    EXPECT_EQ(r.Signal, 0);
    EXPECT_EQ(r.ExitCode, 4);
}
}  // namespace
