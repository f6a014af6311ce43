// What strangers on a headless door's console socket can cost it: a flood of malformed
// greetings leaves a line every ten seconds, not one a connection; connections that
// never greet give their slots back after the greeting time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/attach_console.h"
#include "tests/support/Text.h"

using namespace attach_e2e;

namespace {

// A --doors query on a raw connection: the type of the door's answer ('N' the node's
// line, 'R' refused), 0 when the door closed without one or said nothing in 5 s.
char Ask(const std::string& path) {
    int fd = Connect(path);
    if (fd < 0) return 0;
    const char query[] = {'Q', 6, 0, 'K', 'A', 'L', 'M', 'O', 1};
    char type = 0;
    pollfd p{fd, POLLIN, 0};
    // A door that refuses at once may have closed before the query is sent: only its answer counts.
    ssize_t sent = send(fd, query, sizeof query, MSG_NOSIGNAL);
    (void)sent;
    if (poll(&p, 1, 5000) != 1 || read(fd, &type, 1) != 1) type = 0;
    close(fd);
    return type;
}

TEST(ConsoleLimits, AGreetingFloodLeavesALineEveryTenSeconds) {
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(ReadyOn(door, place.Socket(2))) << door.Log();
    // Eight connections at a time, two seconds long, each saying something that is no greeting.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int connections = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<int> fds;
        for (int i = 0; i < 8; ++i) {
            int fd = Connect(place.Socket(2));
            if (fd < 0) continue;
            ssize_t ignored = send(fd, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL);
            (void)ignored;
            fds.push_back(fd);
        }
        for (int fd : fds) {
            ClosedByDoor(fd);
            close(fd);
        }
        connections += int(fds.size());
    }
    ASSERT_GT(connections, 50);
    ASSERT_TRUE(Eventually([&] { return CountOf(door.Log(), "malformed greeting") >= 1; })) << door.Log();
    EXPECT_EQ(CountOf(door.Log(), "malformed greeting"), 1) << connections << " connections\n" << door.Log();
    EXPECT_EQ(EndsOnNo(door), 0);
}

TEST(ConsoleLimits, SilentConnectionsGiveTheirSlotsBackAfterTheGreetingTime) {
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(ReadyOn(door, place.Socket(2))) << door.Log();
    // Four that the door holds (one refused as busy while the probe above still had
    // its slot is tried again).
    std::vector<int> silent;
    for (int round = 0; round < 20 && silent.size() < 4; ++round) {
        while (silent.size() < 4) silent.push_back(Connect(place.Socket(2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<int> held;
        for (int fd : silent) {
            pollfd p{fd, POLLIN, 0};
            if (fd >= 0 && poll(&p, 1, 0) == 0) held.push_back(fd);
            else if (fd >= 0) close(fd);
        }
        silent = held;
    }
    ASSERT_EQ(silent.size(), 4u);
    EXPECT_EQ(Ask(place.Socket(2)), 'R');   // busy
    // Held open, never a word: the door lets them go after ten seconds.
    auto start = std::chrono::steady_clock::now();
    bool served = Eventually([&] { return Ask(place.Socket(2)) == 'N'; });
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(served);
    EXPECT_GE(waited, 5);
    EXPECT_LE(waited, 15);
    for (int fd : silent) EXPECT_TRUE(ClosedByDoor(fd));
    for (int fd : silent) close(fd);
    EXPECT_EQ(EndsOnNo(door), 0);
}

}  // namespace
