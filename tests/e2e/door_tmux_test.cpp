// The real KALMO on a terminal (tmux, 80x25): a local logon, the answer Y, the screen
// of the day under the sysop's status bar, a key, and the shell's terminal as it was.
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include "tests/support/Text.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using e2e::Shell;

struct DoorInTmux : ::testing::Test {
    ScratchFolder scratch{"kalmo-tmux"};
    const std::string dir = scratch.Path;
    std::string server;
    std::string session = "door0";   // the session the keys go to and the screen is read from
    int sessions = 1;

    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        server = "kalmo-door-" + std::to_string(getpid());
        std::ofstream(dir + "/KALMO1.CFG", std::ios::binary) << "GAP\r\nC:\\BBS\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat", std::ios::binary) << "1\r\n";
        std::ofstream(dir + "/1.ans", std::ios::binary) << "\x1B[1;33mTODAY'S SCREEN\r\n\x1B[44m\xDB\xB2\xB1\xB0\r\n";
        std::ofstream(dir + "/modes.sh") << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- '-?(icanon|echo)' | tr '\\n' ' '\n"
                                            "echo :MODES\n";
        Tmux("-f /dev/null new-session -d -x 80 -y 25 -s " + session + " " + ShellCommand);
    }
    // A fresh shell in a new session, which the keys and the screen then use. The old
    // session ends only once the new one is there: a server whose last session ends
    // exits, and a new session asked for meanwhile can reach the server on its way out
    // and be lost.
    void NewShell() {
        std::string next = "door" + std::to_string(sessions++);
        Tmux("-f /dev/null new-session -d -x 80 -y 25 -s " + next + " " + ShellCommand);
        Tmux("kill-session -t " + session);
        session = next;
    }
    static constexpr const char* ShellCommand = "'env PS1=READY$\\  bash --norc --noprofile'";
    void TearDown() override {
        if (!server.empty()) e2e::KillTmuxServer(server);
    }

    std::string Tmux(const std::string& args) { return Shell("tmux -L " + server + " " + args + " 2>/dev/null"); }
    void Type(const std::string& keys) { Tmux("send-keys -t " + session + " -l '" + keys + "'"); }
    void Press(const char* key) { Tmux("send-keys -t " + session + " " + key); }
    std::string Screen() { return Tmux("capture-pane -p -t " + session); }

    // Waits (a minute at most) until the screen shows `text` `times` times.
    bool WaitFor(const std::string& text, int times = 1) {
        return e2e::Eventually([&] { return CountOf(Screen(), text) >= times; });
    }
};

TEST_F(DoorInTmux, LocalLogonScreenOfTheDayAndTheTerminalBack) {
    ASSERT_TRUE(WaitFor("READY$"));
    Type("cd " + dir + " && " + KALMO_BINARY_DIR + "/KALMO KALMO1.CFG /L; echo EXIT=$?");
    Press("Enter");
    ASSERT_TRUE(WaitFor("Please enter your name:")) << Screen();
    Press("Enter");   // an empty name asks again
    ASSERT_TRUE(WaitFor("Please enter your name:", 2)) << Screen();
    Type("SYSOP");
    Press("Enter");

    ASSERT_TRUE(WaitFor("Would you like to view an ANSI Screen? [Y/N]")) << Screen();
    std::string question = Screen();
    EXPECT_NE(question.find("Kalmora"), std::string::npos) << question;
    EXPECT_NE(question.find("Version Number:"), std::string::npos) << question;

    Type("Y");
    Press("Enter");
    ASSERT_TRUE(WaitFor("Please Press Any Key")) << Screen();
    std::string shown = Screen();
    EXPECT_NE(shown.find("TODAY'S SCREEN"), std::string::npos) << shown;
    EXPECT_NE(shown.find("█▓▒░"), std::string::npos) << shown;   // code page 437 blocks, drawn as such
    for (const char* field : {"SYSOP", "(LOCAL)", "Time On", "Time Left", "[HOME] For Help"})
        EXPECT_NE(shown.find(field), std::string::npos) << field << "\n" << shown;

    Type("k");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    ASSERT_TRUE(WaitFor("EXIT=0\nREADY$")) << Screen();   // the shell's prompt on the next line
    // The shell's terminal is back in its normal mode.
    Type("bash modes.sh");
    Press("Enter");
    ASSERT_TRUE(WaitFor(" :MODES")) << Screen();
    std::string modes = Screen();
    EXPECT_NE(modes.find("icanon echo :MODES"), std::string::npos) << modes;
}

// Ctrl-\ (SIGQUIT, the terminal keeps ISIG for the sysop's Ctrl-C) ends the call as
// a stop does: through the exit handler, exit code 0, one end-of-call line.
TEST_F(DoorInTmux, CtrlBackslashAtTheQuestionEndsTheCallCleanly) {
    ASSERT_TRUE(WaitFor("READY$"));
    Type("cd " + dir + " && " + KALMO_BINARY_DIR + "/KALMO --log=door.log KALMO1.CFG /L; echo EXIT=$?");
    Press("Enter");
    ASSERT_TRUE(WaitFor("Please enter your name:")) << Screen();
    Type("SYSOP");
    Press("Enter");
    ASSERT_TRUE(WaitFor("Would you like to view an ANSI Screen? [Y/N]")) << Screen();
    Press("'C-\\'");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    std::string log = FileText(dir + "/door.log");
    EXPECT_EQ(CountOf(log, "Door ended"), 1) << log;
    EXPECT_NE(log.find("SYSOP was stopped by SIGQUIT after 0 min"), std::string::npos) << log;
    EXPECT_EQ(Screen().find("core dumped"), std::string::npos) << Screen();
}

TEST_F(DoorInTmux, TheFirstFrameLeavesNothingOfWhatTheTerminalShowedBefore) {
    // Thirty full rows of junk, and the command line after them, then the door.
    std::ofstream(dir + "/junk.sh") << "for i in $(seq 30); do printf '%080d\\n' 0 | tr 0 '#'; done\n";
    for (const char* term : {"", "xterm", "screen", "linux", "vt100", "xterm-256color"}) {
        SCOPED_TRACE(*term ? term : "tmux's own");
        NewShell();
        ASSERT_TRUE(WaitFor("READY$"));
        std::string type = *term ? std::string("TERM=") + term + " " : "";
        Type("bash " + dir + "/junk.sh; cd " + dir + " && " + type + KALMO_BINARY_DIR + "/KALMO KALMO1.CFG /L; echo EXIT=$?");
        Press("Enter");
        ASSERT_TRUE(WaitFor("Please enter your name:")) << Screen();
        std::string shown = Screen();
        EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
        for (const char* junk : {"READY", "junk.sh", "EXIT"}) EXPECT_EQ(shown.find(junk), std::string::npos) << shown;
        EXPECT_NE(shown.find("Local Logon\n"), std::string::npos) << "row 1 holds more than the door wrote\n" << shown;
        Type("SYSOP");
        Press("Enter");
        ASSERT_TRUE(WaitFor("Would you like to view an ANSI Screen? [Y/N]")) << Screen();
        Type("N");
        Press("Enter");
        ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    }
}

}  // namespace
