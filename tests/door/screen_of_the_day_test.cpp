// The screen of the day: the count read from kalmo.dat and the Wichmann-Hill draw.
#include "door_fixture.h"

#include <set>

#include "door/ScreenOfTheDay.h"
#include "platform/Pc.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

namespace {

TEST(WHRandom, FirstDrawFromKnownSeeds) {
    // 171/30269 + 172/30307 + 170/30323 = 0.016930...
    struct {
        int16_t n, result;
    } cases[] = {{1000, 17}, {100, 2}, {1, 1}, {0, 1}, {-1000, -15}};
    for (auto c : cases) {
        SeedX = SeedY = SeedZ = 1;
        EXPECT_EQ(WHRandom(c.n), c.result) << c.n;
        EXPECT_EQ(SeedX, 171);
        EXPECT_EQ(SeedY, 172);
        EXPECT_EQ(SeedZ, 170);
    }
    SeedX = 30268, SeedY = 30306, SeedZ = 30322;   // the products wrap by the moduli
    WHRandom(5);
    EXPECT_EQ(SeedX, double((30268 * 171) % 30269));
    EXPECT_EQ(SeedY, double((30306 * 172) % 30307));
    EXPECT_EQ(SeedZ, double((30322 * 170) % 30323));
}

TEST(WHRandom, Ranges) {
    struct {
        int16_t n;
        std::set<int> all;
    } cases[] = {{5, {1, 2, 3, 4, 5}}, {1, {1}}, {0, {1}}, {-3, {-1, 0, 1}}, {2, {1, 2}}};
    for (auto& c : cases) {
        SeedX = 1, SeedY = 2, SeedZ = 3;
        std::set<int> seen;
        for (int i = 0; i < 3000; ++i) seen.insert(WHRandom(c.n));
        EXPECT_EQ(seen, c.all) << c.n;
    }
    SeedX = 11, SeedY = 22, SeedZ = 33;
    for (int i = 0; i < 3000; ++i) {
        int16_t v = WHRandom(4464);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 4464);
    }
}

struct ScreenList : DoorRun {
    // ShowScreenOfTheDay alone, at a time of day; logs the count, the draw and the seeds.
    BenchResult Draw(DosTime start = {12, 0, 0, 0}) {
        BenchSetup setup;
        setup.WorkDir = dir;
        setup.Start = start;
        return RunOnBench(setup, [start] {
            ConsoleStart();
            Session.StartTime = {start.Hour, start.Minute, start.Second, 0};   // the call has its time
            Session.StartTicks = BiosTickCount();
            SetWindow(1, 1, 80, 23);
            ShowScreenOfTheDay();
            HostLog(ShortString("count ") + NumberToText(ScreenCount) + " number " + NumberToText(ScreenNumber));
            HostLog(ShortString("seeds ") + NumberToText(int32_t(SeedX)) + " " + NumberToText(int32_t(SeedY)) + " " +
                    NumberToText(int32_t(SeedZ)));
            Halt(0);
        });
    }
    static int Logged(const BenchResult& r, const std::string& word) {
        size_t at = r.Log.find(word + " ");
        return at == std::string::npos ? -99999 : std::stoi(r.Log.substr(at + word.size() + 1));
    }
};

TEST_F(ScreenList, CountFromTheFirstLine) {
    struct {
        const char* first;
        int count, lowest, highest;
    } cases[] = {
        {"5\r\n9\r\n", 5, 1, 5}, {"0\r\n", 0, 1, 1},        {"word\r\n", 0, 1, 1},  {"5 \r\n", 0, 1, 1},
        {"  7\r\n", 7, 1, 7},    {"$10\n", 16, 1, 16},       {"", 0, 1, 1},
        // Beyond 16 bits a count holds at 32767; a negative count draws nothing (number 0).
        {"32767\r\n", 32767, 1, 32767}, {"40000\r\n", 32767, 1, 32767}, {"70000\r\n", 32767, 1, 32767},
        {"100000\r\n", 32767, 1, 32767}, {"-3\r\n", -3, 0, 0},     {"-70000\r\n", -32768, 0, 0},
    };
    for (auto c : cases) {
        Write("kalmo.dat", c.first);
        BenchResult r = Draw();
        ASSERT_EQ(r.ExitCode, 0) << c.first;
        EXPECT_EQ(Logged(r, "count"), c.count) << c.first;
        int number = Logged(r, "number");
        EXPECT_GE(number, c.lowest) << c.first;
        EXPECT_LE(number, c.highest) << c.first;
    }
}

TEST_F(ScreenList, TheDrawnNumberNamesTheFile) {
    Write("kalmo.dat", "3\r\n");
    const char* names[] = {"ONE", "TWO", "THREE"};
    for (int n = 1; n <= 3; ++n) Write(std::to_string(n) + ".ans", names[n - 1]);
    std::set<int> drawn;
    for (uint16_t hundredths = 0; hundredths < 40 && drawn.size() < 3; ++hundredths) {
        BenchResult r = Draw({12, 0, 0, hundredths});
        int number = Logged(r, "number");
        drawn.insert(number);
        ASSERT_TRUE(number >= 1 && number <= 3) << number;
        EXPECT_EQ(r.Row(1).substr(0, std::string(names[number - 1]).size()), names[number - 1]) << number;
    }
    EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(ScreenList, ANegativeCountShowsNoScreenAndSaysWhy) {
    Write("kalmo.dat", "-3\r\n");
    for (const char* name : {"-1.ans", "0.ans", "1.ans"}) Write(name, "SHOWN");
    for (uint16_t hundredths = 0; hundredths < 10; ++hundredths) {
        BenchResult r = Draw({12, 0, 0, hundredths});
        EXPECT_EQ(r.Row(1).find("SHOWN"), std::string::npos) << hundredths;
        EXPECT_NE(r.Log.find("counts -3 screens"), std::string::npos) << r.Log;
    }
}

TEST_F(ScreenList, SeedsFromTheTimeOfDay) {
    BenchResult a = Draw({12, 0, 0, 0}), b = Draw({12, 0, 1, 0}), c = Draw({12, 0, 0, 0});
    auto seeds = [](const BenchResult& r) { return r.Log.substr(r.Log.find("seeds ")); };
    EXPECT_NE(seeds(a), seeds(b));
    EXPECT_EQ(seeds(a), seeds(c));   // the same moment seeds the same way
}

}  // namespace
