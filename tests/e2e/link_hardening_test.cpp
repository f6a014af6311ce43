// The real KALMO against a hostile or vanishing caller and a careless start: telnet
// subnegotiations that never end, signals while a listening door waits, standard
// descriptors that were closed at the start.
#include <gtest/gtest.h>

#include "tests/e2e/link_door.h"

using namespace std::string_literals;

namespace {

using link_e2e::Door;
using link_e2e::Listener;
using link_e2e::Question;

const std::string IAC = "\xFF", SB = "\xFA", SE = "\xF0", NOP = "\xF1";

// A subnegotiation longer than libtelnet's buffer (16 KB) is still a subnegotiation:
// none of it is a key, whether it ends with IAC SE or an IAC command cuts it short.
TEST(LinkHardening, LongTelnetSubnegotiationsAreNeverKeys) {
    const std::string longBody(17000, 'Q');
    struct {
        const char* name;
        std::string bytes;     // sent at the question, before "Y\r"
        const char* logged;    // the one log line about it
    } cases[] = {
        {"ended by IAC SE, twice", IAC + SB + "\x18" + longBody + IAC + SE + IAC + SB + "\x18" + longBody + IAC + SE,
         "a subnegotiation of more than 4096 bytes"},
        {"cut short by IAC NOP", IAC + SB + "\x18" + longBody + IAC + NOP, "unterminated"},
        {"a doubled 0xFF inside", IAC + SB + "\x18" + longBody + IAC + IAC + "Q" + IAC + SE,
         "a subnegotiation of more than 4096 bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Door door;
        door.captureLog = true;
        ASSERT_TRUE(door.SpawnOnSocketPair(",telnet"));
        ASSERT_TRUE(door.Until(Question)) << door.received;
        door.Send(c.bytes + "Y\r");
        // Had a Q been taken as the answer, the door would end without the screen.
        ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received.substr(door.received.size() - 200);
        door.Send("k");
        EXPECT_EQ(door.Exit(), 0);
        std::string log = door.Log();
        size_t first = log.find(c.logged);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(c.logged, first + 1), std::string::npos) << "logged once\n" << log;
    }
}

// A door listening for its caller ends at once on SIGTERM, SIGHUP or SIGINT (Ctrl-C on
// the sysop's terminal), through its exit handler, with nobody connected.
TEST(LinkHardening, SignalsEndADoorWaitingForItsCaller) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Door door;
        door.captureLog = true;
        uint16_t port = 0;
        close(Listener(port));   // a free port
        door.Spawn("listen:" + std::to_string(port));
        ASSERT_TRUE(door.LogUntil("Waiting for a caller")) << door.Log();
        kill(door.pid, signal);
        EXPECT_EQ(door.Exit(10), 0);
        EXPECT_NE(door.Log().find("Door ended"), std::string::npos) << door.Log();
    }
}

// Started with standard error (or all three standard descriptors) closed, the door's
// connection takes none of them: no log line reaches the caller.
TEST(LinkHardening, ClosedStandardDescriptorsNeverCarryTheLogToTheCaller) {
    struct {
        const char* name;
        std::vector<int> closed;
    } cases[] = {{"2>&-", {2}}, {"<&- >&- 2>&-", {0, 1, 2}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Door door;
        door.inChild = [&] {
            for (int fd : c.closed) close(fd);
        };
        ASSERT_TRUE(door.SpawnConnectingBack());
        ASSERT_TRUE(door.Until(Question)) << door.received;
        // The standard descriptors the door was started without hold the null device:
        // neither the caller's connection nor any other file took one.
        for (int fd : c.closed) {
            char target[256] = {};
            std::string link = "/proc/" + std::to_string(door.pid) + "/fd/" + std::to_string(fd);
            ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
            EXPECT_STREQ(target, "/dev/null") << "descriptor " << fd;
        }
        door.Converse();
        (void)door.Until("never sent");   // everything, to the end of the line
        EXPECT_EQ(door.received.find("Door ended"), std::string::npos) << door.received;
        EXPECT_EQ(door.received.find("\xE2\x96\xA0"), std::string::npos) << "a log line's small square";
    }
}

// SIGTERM while the door reads a drop file of gigabytes (one line of NULs: a hole in a
// sparse file) ends it at once, through its exit handler, not once the file is read.
TEST(LinkHardening, SigtermWhileAHugeDropFileIsReadEndsAtOnce) {
    Door door;
    door.captureLog = true;
    {
        std::ofstream sys(door.dir + "/BBS/DOOR.SYS", std::ios::binary | std::ios::trunc);
        sys << "COM1:\r\n";
    }
    ASSERT_EQ(truncate((door.dir + "/BBS/DOOR.SYS").c_str(), off_t(2) << 30), 0);
    ASSERT_TRUE(door.SpawnOnSocketPair());
    usleep(300000);   // well into the file, or not yet there: either way the stop must act
    kill(door.pid, SIGTERM);
    EXPECT_EQ(door.Exit(2), 0) << "still reading";
    EXPECT_TRUE(door.LogUntil("stopped by SIGTERM")) << door.Log();
}

}  // namespace
