// SIGTERM at random moments while the real KALMO sends a 1 MB screen on a socket pair:
// every time the door ends promptly through its exit handler, and what the caller got
// is the start of the whole call's bytes followed by the exit handler's colour reset.
#include <gtest/gtest.h>

#include <random>

#include "tests/e2e/link_door.h"

namespace {

using link_e2e::Door;
using link_e2e::Question;

std::string Screen() {
    std::string line = "\x1B[1;33m" + std::string(60, '\xDB') + "\x1B[0m text of a screen line\r\n";
    std::string screen;
    while (screen.size() < (1u << 20)) screen += line;
    return screen.substr(0, 1u << 20);
}

// Reads what the door sends until it has sent `count` bytes in all (true), or closes
// the line, or 10 s pass.
bool ReadUntilSize(Door& door, size_t count) {
    auto end = link_e2e::Clock::now() + std::chrono::seconds(10);
    while (door.received.size() < count && link_e2e::Clock::now() < end) {
        pollfd p{door.caller, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[16384];
        size_t want = count - door.received.size() < sizeof buffer ? count - door.received.size() : sizeof buffer;
        ssize_t n = read(door.caller, buffer, want > 0 ? want : 1);
        if (n <= 0) return false;
        door.received.append(buffer, static_cast<size_t>(n));
    }
    return door.received.size() >= count;
}

TEST(SignalStorm, SigtermDuringAScreenAlwaysEndsThroughTheExitHandler) {
    const std::string screen = Screen();
    std::string whole;   // the whole call's bytes up to the key prompt
    {
        Door door;
        std::ofstream(door.dir + "/1.ans", std::ios::binary) << screen;
        ASSERT_TRUE(door.SpawnOnSocketPair());
        ASSERT_TRUE(door.Until(Question));
        door.Send("Y\r");
        ASSERT_TRUE(door.Until("Please Press Any Key"));
        whole = door.received;
        door.Send("k");
        ASSERT_EQ(door.Exit(), 0);
    }
    const std::string reset = "\x1B[0;37;40m";
    std::mt19937 random(15);
    for (int run = 0; run < 24; ++run) {
        size_t stopAfter = random() % (whole.size() + 200000);   // some after the screen, at the key wait
        SCOPED_TRACE("SIGTERM after " + std::to_string(stopAfter) + " bytes");
        Door door;
        door.captureLog = true;
        std::ofstream(door.dir + "/1.ans", std::ios::binary) << screen;
        ASSERT_TRUE(door.SpawnOnSocketPair());
        ASSERT_TRUE(door.Until(Question));
        door.Send("Y\r");
        if (stopAfter < whole.size()) {
            ASSERT_TRUE(ReadUntilSize(door, stopAfter));
        } else {
            ASSERT_TRUE(door.Until("Please Press Any Key"));
        }
        kill(door.pid, SIGTERM);
        ReadUntilSize(door, SIZE_MAX);   // what is still on its way, until the door closes the line
        EXPECT_EQ(door.Exit(5), 0) << "ended promptly, with the halt's exit code";
        const std::string& got = door.received;
        ASSERT_GE(got.size(), reset.size());
        EXPECT_EQ(got.substr(got.size() - reset.size()), reset) << "the exit handler's colour reset comes last";
        std::string before = got.substr(0, got.size() - reset.size());
        EXPECT_EQ(whole.compare(0, before.size(), before), 0) << "the bytes before it are the call's own, unbroken";
        std::string log = door.Log();
        size_t ended = log.find("Door ended");
        EXPECT_NE(ended, std::string::npos) << log;
        EXPECT_EQ(log.find("Door ended", ended + 1), std::string::npos) << "the exit handler ran once";
    }
}

}  // namespace
