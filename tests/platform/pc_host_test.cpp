// The host side: options, idling on the bench's virtual clock, the stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/Bench.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Wait.h"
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

// A caller on a socket pair through the host's own link, on the bench's clock: a wait
// whose look at the wire just before blocking moved what the program waits for does not
// block (on the bench, a wait that blocks moves the virtual clock).
struct CallerPair {
    int caller = -1, door = -1;
    CallerPair() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) caller = pair[0], door = pair[1];
    }
    ~CallerPair() {
        close(caller);
        close(door);
    }
    BenchSetup Setup() const {
        BenchSetup setup;
        setup.Args = {"--com1=fd:" + std::to_string(door)};
        setup.HostLinks = true;
        return setup;
    }
};
constexpr uint16_t Com1 = 0x3F8;
constexpr uint8_t LsrDr = 0x01, LsrThre = 0x20;
int CallerFd = -1;
bool KeyArmed = false;

// Writes THR bytes until the line (its buffer and the socket) refuses one: THR holds it.
bool FillTheLine() {
    unsigned long sent = 0;
    while (sent < (1ul << 22) && (PortIn(Com1 + 5) & LsrThre)) PortOut(Com1, static_cast<uint8_t>('a' + sent++ % 26));
    return sent > 0 && !(PortIn(Com1 + 5) & LsrThre);
}

void DrainTheCaller() {
    char bytes[65536];
    while (recv(CallerFd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
    }
}

TEST(HostIdle, KeyTakenByTheLookBeforeTheKeyWaitEndsIt) {
    CallerPair line;
    ASSERT_GE(line.caller, 0);
    CallerFd = line.caller;
    int spare[2];
    ASSERT_EQ(pipe(spare), 0);
    auto r = RunOnBench(line.Setup(), [&] {
        PortIn(Com1 + 5);   // the port opens
        // The caller's key lands just after a poll has looked at the line: the look
        // before the next wait is the first to read it.
        HostAddWaitSource(spare[0], 0, [](void*, short) {
            if (KeyArmed && write(CallerFd, "Y", 1) == 1) KeyArmed = false;
        }, nullptr);
        BiosKeyWaiting();
        KeyArmed = true;
        uint32_t before = BenchNowMs();
        BiosKeyWaiting();   // an empty poll after an empty poll: the idle wait
        uint32_t waited = BenchNowMs() - before;
        uint8_t lsr = PortIn(Com1 + 5);
        Log("waited %lu ms, byte %02lx", waited, (lsr & LsrDr) ? PortIn(Com1) : 0);
        Halt(0);
    });
    close(spare[0]);
    close(spare[1]);
    unsigned long waited = 9999, byte = 0;
    ASSERT_EQ(std::sscanf(r.Log.c_str(), "waited %lu ms, byte %lx", &waited, &byte), 2) << r.Log << r.Stderr;
    EXPECT_EQ(byte, 0x59u) << "the caller's key is in the UART";
    EXPECT_LT(waited, 55u) << "not blocked to the next second with the key taken";
}

TEST(HostIdle, StatusSpinOnAFullLineEndsWhenTheLookEmptiesThr) {
    CallerPair line;
    ASSERT_GE(line.caller, 0);
    int small = 4096;
    setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    CallerFd = line.caller;
    auto r = RunOnBench(line.Setup(), [] {
        bool full = FillTheLine();
        // That read started a run of equal reads; the next 31 reach the first spin check
        // (the host's look finds no room), the caller drains, and the next check's look
        // sends THR's byte.
        for (int i = 0; i < 30; ++i) PortIn(Com1 + 5);
        DrainTheCaller();
        uint32_t before = BenchNowMs();
        unsigned reads = 0;
        while (reads < 1000 && !(PortIn(Com1 + 5) & LsrThre)) ++reads;
        Log("THR empty %lu, waited %lu ms", full && reads < 1000, BenchNowMs() - before);
        shutdown(CallerFd, SHUT_RD);
        Halt(0);
    });
    unsigned long emptied = 0, waited = 9999;
    ASSERT_EQ(std::sscanf(r.Log.c_str(), "THR empty %lu, waited %lu ms", &emptied, &waited), 2) << r.Log << r.Stderr;
    EXPECT_EQ(emptied, 1u);
    EXPECT_LT(waited, 55u) << "not blocked to the next tick with THR empty";
}

// A program that takes the caller's bytes into its own ring and then drops them one by
// one, looking at the carrier for each (the same MSR value every time), is working
// through what came in, not spinning: its spin checks pass without waiting for a tick.
TEST(HostIdle, LookingAtTheCarrierForEachDroppedByteIsNoSpin) {
    BenchSetup setup;
    setup.Caller = {{0, std::string(400, '\x01')}};
    auto r = RunOnBench(setup, [] {
        unsigned taken = 0;
        for (unsigned i = 0; i < 100000 && taken < 400; ++i)
            if (PortIn(Com1 + 5) & LsrDr) PortIn(Com1), ++taken;
        uint32_t before = BenchNowMs();
        for (unsigned i = 0; i < taken; ++i) PortIn(Com1 + 6);
        Log("taken %lu, waited %lu ms", taken, BenchNowMs() - before);
        Halt(0);
    });
    EXPECT_EQ(r.Log, "taken 400, waited 0 ms\n") << r.Stderr;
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
