// A caller's burst on the bench line reaches the driver's ring whole and in order,
// however many FIFO loads it takes, on whichever port the program opened.
#include <gtest/gtest.h>

#include <string>

#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"

namespace {

const std::string Burst = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";   // 40 bytes

struct BurstCase {
    int16_t Port;
    uint32_t AtMs;
    size_t Length;
};

// The program opens the port, reads until the whole burst is in (or 10 s pass) and
// leaves what it read on the screen's first row.
BenchResult ReadBurst(const BurstCase& c) {
    BenchSetup setup;
    setup.Caller = {{c.AtMs, Burst.substr(0, c.Length)}};
    setup.TimeoutMs = 60000;
    size_t want = c.Length;
    int16_t port = c.Port;
    return RunOnBench(setup, [want, port] {
        Session.ComPort = port;
        ComOpen(port);
        ComSetLine(38400, 8, 0, 1);
        uint8_t* screen = VideoMemory(0xB800);
        size_t got = 0;
        while (got < want && BenchNowMs() < 10000) {
            if (ComCharReady())
                screen[2 * got++] = ComReadByte();
            else
                BiosKeyWaiting();   // an empty poll: the platform idles and pumps the line
        }
        ComClose();
        Halt(static_cast<int>(got));
    });
}

TEST(SerialBurst, EveryByteOfABurstArrivesInOrder) {
    const BurstCase cases[] = {
        {1, 0, 40}, {1, 500, 40}, {1, 500, 31}, {1, 500, 17}, {2, 500, 40}, {4, 500, 40},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.Port) + ", " + std::to_string(c.Length) + " bytes at " +
                     std::to_string(c.AtMs) + " ms");
        BenchResult r = ReadBurst(c);
        ASSERT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, static_cast<int>(c.Length));
        EXPECT_EQ(r.Row(1).substr(0, c.Length), Burst.substr(0, c.Length));
    }
}

}  // namespace
