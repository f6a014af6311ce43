// The drop to a shell through the real door: Alt-D on the sysop's terminal in tmux,
// the caller on a socket.
#include <gtest/gtest.h>

#include "sysop_door.h"

using sysop_e2e::Door;

namespace {

constexpr char Question[] = "Would you like to view an ";
constexpr char Message[] = "Your sysop has dropped to DOS.....";

// The first 23 rows of the terminal: the door's main area.
std::string MainArea(const Door& door) {
    std::string screen = door.Screen(), out;
    size_t at = 0;
    for (int row = 0; row < 23 && at < screen.size(); ++row) {
        size_t end = screen.find('\n', at);
        if (end == std::string::npos) end = screen.size();
        out += screen.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

void ExpectCallerToldOnly(const Door& door) {
    // After the message the caller gets nothing but colours until the clear that
    // starts the repaint: nothing of the shell.
    size_t told = door.received.find(Message);
    ASSERT_NE(told, std::string::npos);
    size_t cleared = door.received.find("\x1B[2J", told);
    ASSERT_NE(cleared, std::string::npos);
    std::string between = door.received.substr(told + sizeof Message - 1, cleared - told - sizeof Message + 1);
    std::string left;   // what remains without colour sequences and line ends
    for (size_t at = 0; at < between.size();) {
        size_t end = between.find('m', at);
        if (between.compare(at, 2, "\x1B[") == 0 && end != std::string::npos) {
            at = end + 1;
        } else if (between.compare(at, 2, "\r\n") == 0) {
            at += 2;
        } else {
            left += between[at++];
        }
    }
    EXPECT_EQ(left, "") << between;
    EXPECT_NE(door.received.find(Question, cleared), std::string::npos);   // repainted
}

TEST(SysopShellE2E, AltDRunsTheShellOnTheSysopsTerminalAndBothScreensComeBack) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Door door;
    ASSERT_TRUE(door.Start("/bin/sh"));
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(door.WaitScreen(Question)) << door.Screen();
    std::string before = MainArea(door);

    door.Keys("M-d");
    ASSERT_TRUE(door.WaitScreen("Type EXIT to return to the door.....")) << door.Screen();
    EXPECT_TRUE(door.WaitCaller(Message)) << "the caller is told while the shell runs";
    door.Type("echo shell-says-$((6*7))");
    door.Keys("Enter");
    ASSERT_TRUE(door.WaitScreen("shell-says-42")) << door.Screen();
    door.Type("exit");
    door.Keys("Enter");

    ASSERT_TRUE(door.WaitFor([&] { return MainArea(door) == before; })) << door.Screen();
    // The sysop's screen comes back before the caller's repaint has crossed the socket.
    ASSERT_TRUE(door.WaitCaller(Question, door.received.find(Message))) << door.received;
    ExpectCallerToldOnly(door);
    EXPECT_EQ(door.received.find("shell-says"), std::string::npos);

    door.Send("n\r");   // the door was waiting for the answer all along
    ASSERT_TRUE(door.WaitExit());
    EXPECT_EQ(door.ExitLine(), "exit 0");
}

TEST(SysopShellE2E, AMissingInterpreterChangesNothing) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Door door;
    ASSERT_TRUE(door.Start("/no/such/interpreter"));
    ASSERT_TRUE(door.WaitScreen(Question)) << door.Screen();
    std::string before = MainArea(door);

    door.Keys("M-d");
    ASSERT_TRUE(door.WaitCaller(Message)) << door.received;
    ASSERT_TRUE(door.WaitCaller(Question, door.received.find(Message))) << door.received;
    ASSERT_TRUE(door.WaitFor([&] { return MainArea(door) == before; })) << door.Screen();
    ExpectCallerToldOnly(door);

    door.Send("n\r");
    ASSERT_TRUE(door.WaitExit());
    EXPECT_EQ(door.ExitLine(), "exit 0");
}

}  // namespace
