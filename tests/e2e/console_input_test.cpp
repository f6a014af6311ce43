// What the sysop types on an attached console arrives whole and in order, however much
// at once: a paste into chat far past the key queue, and 100 KB into the relayed shell
// far past the pty's buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "tests/e2e/attach_console.h"
#include "tests/support/Text.h"

using namespace attach_e2e;

namespace {

constexpr char Question[] = "Would you like to view an ";

// A door on node 2 at its question, with a console attached in tmux.
struct ConsoleInput : ::testing::Test {
    Place place;
    Door door{place, 2};
    std::unique_ptr<Console> console;
    void SetUp() override {
        if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(ReadyOn(door, place.Socket(2))) << door.Log();
        console = std::make_unique<Console>(place, "2");
        ASSERT_TRUE(console->WaitScreen(Question)) << console->Screen();
    }
    // Pasted on the console's terminal, in one go.
    void Paste(const std::string& text) {
        std::ofstream(place.dir + "/paste", std::ios::binary) << text;
        Shell("tmux -L " + console->server + " load-buffer " + Quote(place.dir + "/paste") + " && tmux -L " +
              console->server + " paste-buffer -t c");
    }
};

TEST_F(ConsoleInput, AThreeThousandKeyPasteIntoChatArrivesWhole) {
    Console& console = *this->console;
    console.Keys("F10");
    ASSERT_TRUE(console.WaitScreen(" Chat Mode ")) << console.Screen();
    size_t from = door.received.size();
    std::string words;
    for (int i = 1; i <= 500; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%04d ", i);
        words += word;
    }
    ASSERT_EQ(words.size(), 3000u);
    Paste(words);
    ASSERT_TRUE(door.WaitCaller("w0500", from)) << door.received.substr(from);
    // Every word, in order.
    size_t at = from;
    for (int i = 1; i <= 500; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%04d", i);
        size_t found = door.received.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " is missing after " << door.received.substr(at, 200);
        at = found;
    }
    console.Keys("Escape");
    ASSERT_TRUE(door.WaitCaller(Question, at));
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

TEST_F(ConsoleInput, AHundredKilobytesIntoTheRelayedShellArriveWhole) {
    Console& console = *this->console;
    console.Keys("M-d");
    ASSERT_TRUE(console.WaitScreen("Type EXIT to return to the door.....")) << console.Screen();
    std::string file = place.dir + "/big.txt";
    console.Type("stty -echo; cat > " + file + "; stty echo; echo CAT-ENDED");
    console.Keys("Enter");
    std::string text;
    for (int line = 0; text.size() < 100 * 1024; ++line) {
        char row[96];
        std::snprintf(row, sizeof row, "%06d %071d\n", line, line);
        text += row;
    }
    Paste(text);
    console.Keys("C-d");
    ASSERT_TRUE(console.WaitScreen("CAT-ENDED")) << console.Screen();
    std::string got = FileText(file);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "the first difference at " << [&] {
        size_t i = 0;
        while (i < got.size() && i < text.size() && got[i] == text[i]) ++i;
        return i;
    }();
    console.Type("exit");
    console.Keys("Enter");
    ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

// The caller hangs up while the relayed shell runs: the console is told at once, and
// the door ends when the sysop leaves the shell.
TEST_F(ConsoleInput, AHangUpWhileTheRelayedShellRunsIsToldOnTheConsole) {
    Console& console = *this->console;
    console.Keys("M-d");
    ASSERT_TRUE(console.WaitScreen("Type EXIT to return to the door.....")) << console.Screen();
    close(door.caller);
    door.caller = -1;
    ASSERT_TRUE(console.WaitScreen("The caller hung up: the door ends when this shell ends")) << console.Screen();
    EXPECT_TRUE(door.Running());
    console.Type("exit");
    console.Keys("Enter");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_EQ(CountOf(door.Log(), "The caller hung up: the door ends when this shell ends"), 1) << door.Log();
}

}  // namespace
