// A door that waits on listen: at the sysop's terminal (typed at a shell prompt in
// tmux): the waiting line is on the screen with the log in a file or on the terminal,
// F9 or Ctrl-C ends the wait (logged), and the terminal has its modes back.
#include "tests/e2e/link_door.h"
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
