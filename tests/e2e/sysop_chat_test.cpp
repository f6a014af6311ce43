// Chat through the real door between the sysop's terminal in tmux and a caller on a
// socket.
#include <gtest/gtest.h>

#include "sysop_door.h"

#include <cstdio>
#include <string>
#include <vector>

using sysop_e2e::Door;

namespace {

constexpr char Question[] = "Would you like to view an ";

TEST(SysopChatE2E, BothSidesTypeInTheirHalvesAndEscapeRebuildsBothScreens) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Door door;
    ASSERT_TRUE(door.Start("/bin/sh"));
    ASSERT_TRUE(door.WaitScreen(Question)) << door.Screen();
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;

    door.Keys("F10");
    ASSERT_TRUE(door.WaitScreen("[ Chat Mode ]")) << door.Screen();
    ASSERT_TRUE(door.WaitCaller("\x1B[0;1;32;40m Chat Mode \x1B[0;1;33;40m]")) << door.received;
    size_t chatStart = door.received.find(" Chat Mode ");

    door.Type("hello caller");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenRow(1).rfind("hello caller", 0) == 0; })) << door.Screen();
    ASSERT_TRUE(door.WaitCaller("hello caller", chatStart)) << door.received;

    door.Send("hi sysop");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenRow(12).rfind("hi sysop", 0) == 0; })) << door.Screen();
    ASSERT_TRUE(door.WaitCaller("hi sysop", chatStart)) << door.received;   // the caller sees its own half
    EXPECT_EQ(door.ScreenRow(11).find("═══"), 0u) << door.ScreenRow(11);

    door.Keys("Escape");
    ASSERT_TRUE(door.WaitFor([&] {
        std::string screen = door.Screen();
        return screen.find(Question) != std::string::npos && screen.find("Chat Mode") == std::string::npos;
    })) << door.Screen();
    ASSERT_TRUE(door.WaitCaller("\x1B[2J", chatStart)) << door.received;
    size_t cleared = door.received.find("\x1B[2J", chatStart);
    ASSERT_TRUE(door.WaitCaller(Question, cleared)) << door.received;

    door.Send("n\r");
    ASSERT_TRUE(door.WaitExit());
    EXPECT_EQ(door.ExitLine(), "exit 0");
}

// A caller's 10 KB paste into chat: every line of it reaches the caller's half, in order.
TEST(SysopChatE2E, CallersTenKilobytePasteArrivesWhole) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Door door;
    ASSERT_TRUE(door.Start("/bin/sh"));
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    door.Keys("F10");
    ASSERT_TRUE(door.WaitCaller(" Chat Mode ")) << door.received;
    size_t chatStart = door.received.find(" Chat Mode ");

    std::vector<std::string> lines;
    std::string paste;
    for (int i = 0; i < 150; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "paste line %04d %s", i, std::string(50, 'a' + i % 26).c_str());
        lines.push_back(line);
        paste += lines.back() + "\r";
    }
    ASSERT_GE(paste.size(), 10000u);
    door.Send(paste);
    ASSERT_TRUE(door.WaitCaller(lines.back(), chatStart)) << door.received.substr(chatStart);
    size_t at = chatStart;
    for (const std::string& line : lines) {
        at = door.received.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }

    door.Keys("Escape");
    ASSERT_TRUE(door.WaitCaller(Question, at)) << door.received.substr(at);
    door.Send("n\r");
    ASSERT_TRUE(door.WaitExit());
    EXPECT_EQ(door.ExitLine(), "exit 0");
}

}  // namespace
