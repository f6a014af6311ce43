// A door that waits on listen: at the sysop's terminal (typed at a shell prompt in
// tmux, or a terminal named with --console=): the waiting line is on the screen with
// the log in a file or on the terminal, F9 or Ctrl-C ends the wait (logged), and the
// terminal has its modes back.
#include "tests/e2e/link_door.h"
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace {

using e2e::Quote;
using e2e::Shell;

TEST(ListenWait, TheWaitIsOnTheSysopsScreenAndF9OrCtrlCEndsIt) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ScratchFolder scratch{"kalmo-wait"};
    const std::string dir = scratch.Path, kalmo = KALMO_BINARY_DIR "/KALMO";
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(kalmo) + " --init . >/dev/null 2>&1; echo $?"), "0\n");
    struct Case {
        const char* Key;
        bool LogFile;
        const char* Shown;   // on the screen while the door waits
    } cases[] = {
        {"F9", true, " (F9 or Ctrl-C ends the wait)"},
        {"C-c", true, " (F9 or Ctrl-C ends the wait)"},
        {"F9", false, "\nF9 or Ctrl-C ends the wait."},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + (c.LogFile ? " with --log" : " without --log"));
        uint16_t port = 0;
        close(link_e2e::Listener(port));   // a free port
        e2e::TmuxServer tmux{"kalmo-wait-" + std::to_string(getpid()) + "-" + std::to_string(run++)};
        tmux("new-session -d -x 80 -y 25 -c " + Quote(dir) +
             " 'env -i PATH=/usr/bin:/bin TERM=tmux-256color bash --norc --noprofile -i'");
        std::string log = c.LogFile ? " --log=kalmo.log" : "";
        unlink((dir + "/kalmo.log").c_str());
        std::string command = Quote(kalmo) + log + " --com1=listen:" + std::to_string(port) +
                              " KALMO1.CFG; echo exit=$?; stty -a | grep -o -e ' icanon' -e ' echo ' | tr -d '\\n'; echo";
        tmux("send-keys -l " + Quote(command));
        tmux("send-keys Enter");
        std::string waiting = "Waiting for a caller on 127.0.0.1:" + std::to_string(port) + c.Shown;
        ASSERT_TRUE(tmux.WaitFor(waiting)) << tmux("capture-pane -p");
        tmux(std::string("send-keys ") + c.Key);
        ASSERT_TRUE(tmux.WaitFor("exit=0")) << tmux("capture-pane -p");
        EXPECT_TRUE(tmux.WaitFor(" icanon echo")) << "the terminal's modes are back\n" << tmux("capture-pane -p");
        std::string ended = c.LogFile ? FileText(dir + "/kalmo.log") : tmux("capture-pane -p");
        EXPECT_NE(ended.find("was stopped by SIGINT during start-up"), std::string::npos) << ended;
        if (std::string(c.Key) == "F9") {
            EXPECT_NE(ended.find("The sysop ended the wait for a caller on 127.0.0.1:" + std::to_string(port)),
                      std::string::npos) << ended;
        }
    }
}

// The sysop's screen on another terminal (--console=PATH, a tmux pane the door is not
// started from): the wait is shown there, and Ctrl-C typed there ends it.
TEST(ListenWait, OnATerminalNamedWithConsoleCtrlCEndsTheWait) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ScratchFolder scratch{"kalmo-wait"};
    const std::string dir = scratch.Path, kalmo = KALMO_BINARY_DIR "/KALMO";
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(kalmo) + " --init . >/dev/null 2>&1; echo $?"), "0\n");
    e2e::TmuxServer tmux{"kalmo-wait-console-" + std::to_string(getpid())};
    tmux("new-session -d -x 80 -y 25 'sleep 600'");
    std::string tty = tmux("display-message -p '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;
    uint16_t port = 0;
    close(link_e2e::Listener(port));
    std::string code = dir + "/code";
    std::string command = "cd " + Quote(dir) + " && (TERM=tmux-256color timeout 20 " + Quote(kalmo) + " --console=" + tty +
                          " --log=kalmo.log --com1=listen:" + std::to_string(port) + " KALMO1.CFG </dev/null >/dev/null 2>&1; " +
                          e2e::KeepExitStatus(code) + ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(("bash -c " + Quote(command) + " </dev/null >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(tmux.WaitFor("Waiting for a caller on 127.0.0.1:" + std::to_string(port) + " (F9 or Ctrl-C ends the wait)"))
        << tmux("capture-pane -p") << FileText(dir + "/kalmo.log");
    tmux("send-keys C-c");
    bool ended = e2e::Eventually([&] { return FileText(code) != ""; });
    ASSERT_TRUE(ended) << FileText(dir + "/kalmo.log");
    EXPECT_EQ(FileText(code), "0\n");
    std::string log = FileText(dir + "/kalmo.log");
    EXPECT_NE(log.find("The sysop ended the wait for a caller"), std::string::npos) << log;
    EXPECT_NE(log.find("was stopped by SIGINT during start-up"), std::string::npos) << log;
    EXPECT_NE(tmux("list-panes -F '#{pane_current_command}'").find("sleep"), std::string::npos)
        << "the pane's own program got no Ctrl-C";
}

}  // namespace
