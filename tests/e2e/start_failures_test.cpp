// What a sysop sees when the door cannot start: the log names what failed (the link
// with the system's reason and a hint, the missing terminal, the unknown terminal type
// with its fix) and the end-of-call line says start-up error, not that the caller hung
// up; and a start-up error reaches a terminal the sysop typed the command at, but never
// a caller's pty.
#include "tests/e2e/link_door.h"
#include "tests/e2e/pty_run.h"
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include "tests/support/RunnableByOthers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace {

using e2e::Quote;
using e2e::Shell;

const std::string Kalmo = KALMO_BINARY_DIR "/KALMO";

// A loopback port with a listener on it (busy), or none left (closed).
struct Port {
    int Fd = -1;
    uint16_t Number = 0;
    explicit Port(bool keepListening) {
        Fd = link_e2e::Listener(Number);
        if (!keepListening) {
            close(Fd);
            Fd = -1;
        }
    }
    ~Port() {
        if (Fd >= 0) close(Fd);
    }
};

struct StartFailures : ::testing::Test {
    ScratchFolder scratch{"kalmo-start"};
    const std::string dir = scratch.Path;
    void SetUp() override {
        ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(Kalmo) + " --init . >/dev/null 2>&1; echo $?"), "0\n");
        chmod(dir.c_str(), 0777);   // the user nobody writes the log here too,
        chmod((dir + "/DOOR.SYS").c_str(), 0666);   // and opens the drop file
    }
    // The door in the folder made by --init (its sample DOOR.SYS names COM1), headless;
    // `prefix` runs the door as someone else. The log's text and the exit code.
    std::pair<std::string, int> Run(const std::string& args, const std::string& prefix = "") {
        std::string log = dir + "/kalmo.log";
        unlink(log.c_str());
        std::string rc = Shell("cd " + Quote(dir) + " && " + prefix + " timeout 20 " + Quote(prefix.empty() ? Kalmo : RunnableByOthers(Kalmo)) +
                               " --console=none --log=kalmo.log " + args + " </dev/null >/dev/null 2>&1; echo $?");
        return {FileText(log), std::atoi(rc.c_str())};
    }
};

TEST_F(StartFailures, TheLogNamesWhatFailedAndTheEndIsAStartUpError) {
    Port busy(true), closed(false);
    std::string busyPort = std::to_string(busy.Number), closedPort = std::to_string(closed.Number);
    struct Case {
        std::string Args, Prefix, Line;
    } cases[] = {
        {"--com1=connect:127.0.0.1:" + closedPort + " KALMO1.CFG", "",
         "■ COM1's link connect:127.0.0.1:" + closedPort +
             " could not be opened: connection refused (nothing listens there: is the BBS's port right?)"},
        {"--com1=listen:" + busyPort + " KALMO1.CFG", "",
         "■ COM1's link listen:127.0.0.1:" + busyPort +
             " could not be opened: address already in use (another program listens there)"},
        {"--com1=/dev/kalmora-no-such-port KALMO1.CFG", "",
         "■ COM1's link /dev/kalmora-no-such-port could not be opened: no such file or directory"},
    };
    for (const Case& c : cases) {
        auto [log, code] = Run(c.Args, c.Prefix);
        EXPECT_EQ(code, 0) << c.Args << "\n" << log;
        EXPECT_NE(log.find(c.Line + "\n"), std::string::npos) << c.Args << "\n" << log;
        EXPECT_NE(log.find("Door ended on node 1: start-up error (COM1's link could not be opened)\n"),
                  std::string::npos) << c.Args << "\n" << log;
        EXPECT_EQ(log.find("hung up"), std::string::npos) << c.Args << "\n" << log;
    }

    // A serial device the door's user may not open: the hint names the group.
    if (geteuid() == 0) {
        int master = -1, slave = -1;
        char name[64];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        ASSERT_EQ(chmod(name, 0600), 0);
        auto [log, code] = Run(std::string("--com1=") + name + " KALMO1.CFG",
                               "setpriv --reuid=65534 --regid=65534 --clear-groups");
        EXPECT_EQ(code, 0) << log;
        EXPECT_NE(log.find(std::string("■ COM1's link ") + name +
                           " could not be opened: permission denied (is the door's user in group dialout?)\n"),
                  std::string::npos) << log;
        close(slave);
        close(master);
    }

    // A local logon with nobody at a terminal.
    auto [log, code] = Run("KALMO1.CFG /L");
    EXPECT_EQ(code, 0) << log;
    EXPECT_NE(log.find("Door ended on node 1: start-up error (no sysop's terminal for a local logon)\n"),
              std::string::npos) << log;
}

// An unknown TERM at the sysop's terminal: the line says how to fix it.
TEST_F(StartFailures, AnUnknownTerminalTypeSaysHowToFixIt) {
    e2e::PtyStart how;
    how.Term = "kalmora-no-such-terminal";
    how.Seconds = 20;
    e2e::PtyRun run = e2e::RunOnPty(dir, {Kalmo, "KALMO1.CFG", "/L"}, how);
    EXPECT_EQ(run.ExitCode, 0);
    std::string shown = run.Terminal;
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\n");
    EXPECT_NE(shown.find("The sysop's terminal type \"kalmora-no-such-terminal\" is unknown here: the local screen "
                         "stays headless (set TERM to the terminal's type, such as TERM=xterm-256color, or install "
                         "ncurses-term)"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find("start-up error (no sysop's terminal for a local logon)"), std::string::npos) << shown;
}

// The same start-up error on both sides of the rule: typed at an interactive shell in
// tmux, it is on the sysop's screen; with a caller's pty as standard input/output (the
// door leads the pty's session, as under a BBS) not one byte reaches the caller.
TEST_F(StartFailures, AStartUpErrorIsOnTheSysopsTerminalAndNeverOnTheCallers) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    e2e::TmuxServer tmux{"kalmo-start-" + std::to_string(getpid())};
    auto waitFor = [&](const std::string& text) { return tmux.WaitFor(text); };
    tmux("new-session -d -x 80 -y 25 -c " + Quote(dir) + " 'env -i PATH=/usr/bin:/bin TERM=tmux-256color bash --norc --noprofile -i'");
    tmux("send-keys -l " + Quote(Quote(Kalmo) + " NOPE.CFG; echo exit=$?"));
    tmux("send-keys Enter");
    ASSERT_TRUE(waitFor("exit=0")) << tmux("capture-pane -p");
    std::string screen = tmux("capture-pane -p");
    EXPECT_NE(screen.find("■ ERROR: Unable to open file 'NOPE.CFG'!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("■ Door ended on node -: start-up error"), std::string::npos) << screen;

    // No configuration at all: the hint follows on a line of its own.
    tmux("send-keys -l " + Quote(Quote(Kalmo) + "; echo second=$?"));
    tmux("send-keys Enter");
    ASSERT_TRUE(waitFor("second=0")) << tmux("capture-pane -p");
    screen = tmux("capture-pane -p");
    EXPECT_NE(screen.find("■ ERROR: Config file name not specified on command line!\nsee kalmo --help\n"),
              std::string::npos) << screen;

    e2e::PtyStart how;
    how.Seconds = 20;
    for (const std::vector<std::string>& args : {std::vector<std::string>{Kalmo, "NOPE.CFG"}, {Kalmo}}) {
        e2e::PtyRun caller = e2e::RunOnPty(dir, args, how);
        EXPECT_EQ(caller.ExitCode, 0);
        EXPECT_EQ(caller.Terminal, "") << "the caller's pty got " << caller.Terminal.size() << " bytes";
    }
}

}  // namespace
