// Sending with the modem's CTS down: each byte waits out its own budget of 2160 tick
// changes (about 119 s) and is then dropped; the next byte starts with a fresh budget.
// With CTS up the same bytes go out at once.
#include <gtest/gtest.h>

#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"

namespace {

BenchResult SendTwo(bool cts) {
    BenchSetup setup;
    setup.Cts = cts;
    setup.TimeoutMs = 600000;
    return RunOnBench(setup, [] {
        Session.ComPort = 1;
        ComOpen(1);
        ComSetLine(38400, 8, 0, 1);
        ComSendString("AB");
        Halt(0);
    });
}

TEST(SerialCts, EachByteWaitsItsOwnBudgetThenIsDropped) {
    BenchResult down = SendTwo(false);
    ASSERT_FALSE(down.TimedOut);
    EXPECT_EQ(down.Caller.find('A'), std::string::npos) << "dropped, not sent late";
    EXPECT_EQ(down.Caller.find('B'), std::string::npos);
    // 2 x 2160 ticks of 1/18.2065 s: about 237 s of virtual time, not one budget for both.
    EXPECT_GT(down.ElapsedMs, 230000u);
    EXPECT_LT(down.ElapsedMs, 245000u);

    BenchResult up = SendTwo(true);
    ASSERT_FALSE(up.TimedOut);
    EXPECT_EQ(up.Caller, "AB");
    EXPECT_LT(up.ElapsedMs, 1000u);
}

// A held XOFF ends with the first byte's send budget: that byte goes, and the XON is
// taken as lost, so the bytes after it are sent at once.
TEST(SerialXoff, HeldForOneSendBudgetThenReleased) {
    BenchSetup setup;
    setup.Caller = {{0, "\x13"}};
    setup.TimeoutMs = 600000;
    BenchResult r = RunOnBench(setup, [] {
        Session.ComPort = 1;
        ComOpen(1);
        ComSetLine(38400, 8, 0, 1);
        while (!XoffHeld) (void)BiosTickCount();
        ComSendString("AB");
        Halt(0);
    });
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Caller, "AB");
    EXPECT_GT(r.ElapsedMs, 115000u);
    EXPECT_LT(r.ElapsedMs, 125000u);
}

}  // namespace
