// The sysop's terminal goes away without a hang-up signal (a pty that is not the
// program's controlling terminal loses its other end): a local logon ends, a remote
// call goes on without the sysop's screen, and KALMOSET stops with exit code 1,
// keeping what it wrote. KALMOSET with no terminal at all stops the same way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/link_door.h"
#include "tests/e2e/shell_util.h"
#include "tests/support/Child.h"
#include "tests/support/Text.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A program on a terminal of its own: the test holds the pty's master, the program
// the slave as standard input and output, in a session of its own with no controlling
// terminal (so closing the master sends it no SIGHUP). Standard error goes to a file.
struct OnPty {
    std::string dir;
    pid_t pid = -1;
    int master = -1;
    std::string shown;   // what the program wrote to the terminal

    explicit OnPty(const std::string& folder) : dir(folder) {}
    ~OnPty() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    bool Start(const std::vector<std::string>& args, int keepFd = -1) {
        int slave = -1;
        winsize size{25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
        std::string log = dir + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            ChildOnTerminalIn(dir, slave, log);
            close(slave);
            close(master);
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            setenv("TERM", "xterm", 1);
            ExecArgs(args);
        }
        close(slave);
        fcntl(master, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }

    // Reads the terminal until `text` was shown (true) or 10 s pass.
    bool Shows(const std::string& text) {
        auto end = Clock::now() + std::chrono::seconds(10);
        while (shown.find(text) == std::string::npos) {
            if (Clock::now() >= end) return false;
            pollfd p{master, POLLIN, 0};
            poll(&p, 1, 50);
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }
    void CloseTerminal() {
        close(master);
        master = -1;
    }
    // The exit code, waiting at most `seconds`; -1 while it still runs.
    int Exit(int seconds) { return ExitCodeWithin(pid, seconds); }
    std::string Log() const { return FileText(dir + "/stderr.txt"); }
};

struct ConsoleGone : ::testing::Test {
    ScratchFolder scratch{"kalmo-console-gone"};
    const std::string dir = scratch.Path;
};

TEST_F(ConsoleGone, ALocalLogonEndsWhenTheTerminalCloses) {
    std::ofstream(dir + "/KALMO1.CFG") << "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
    OnPty door(dir);
    ASSERT_TRUE(door.Start({KALMO_BINARY_DIR "/KALMO", "KALMO1.CFG", "/L"}));
    ASSERT_TRUE(door.Shows("enter your name")) << door.shown;
    door.CloseTerminal();
    EXPECT_EQ(door.Exit(10), 0);
    EXPECT_NE(door.Log().find("No sysop keyboard"), std::string::npos) << door.Log();
    EXPECT_NE(door.Log().find("Door ended"), std::string::npos) << door.Log();
}

TEST_F(ConsoleGone, ARemoteCallGoesOnWithoutTheSysopsScreen) {
    link_e2e::Door call;   // its folder, drop file and caller's end of a socket pair
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    call.caller = pair[0];
    std::vector<std::string> args = call.Args("fd:" + std::to_string(pair[1]));
    OnPty door(call.dir);
    ASSERT_TRUE(door.Start(args, pair[1]));
    close(pair[1]);
    ASSERT_TRUE(call.Until(link_e2e::Question)) << call.received;
    ASSERT_TRUE(door.Shows("Would you like")) << door.shown;   // the sysop's screen is up
    door.CloseTerminal();
    e2e::Eventually([&] { return door.Log().find("terminal went away") != std::string::npos; });
    EXPECT_NE(door.Log().find("terminal went away"), std::string::npos) << door.Log();
    call.Send("Y\r");
    ASSERT_TRUE(call.Until("Please Press Any Key")) << call.received;
    call.Send("k");
    EXPECT_EQ(door.Exit(10), 0);
}

TEST_F(ConsoleGone, KalmosetStopsWhenTheTerminalClosesAndKeepsItsFiles) {
    OnPty setup(dir);
    ASSERT_TRUE(setup.Start({KALMO_BINARY_DIR "/KALMOSET"}));
    // Two nodes; node 1's answers typed ahead (the keys wait in the keyboard's queue).
    setup.Type("\r2\r2\rC:\\BBS\\\rThe BBS\rThe Sysop\r0\r");
    auto lines = [&] {
        std::string text = FileText(dir + "/KALMO1.CFG");
        return std::count(text.begin(), text.end(), '\n');
    };
    e2e::Eventually([&] { return lines() >= 5; });
    std::string written = FileText(dir + "/KALMO1.CFG");
    ASSERT_NE(written.find("The Sysop"), std::string::npos) << written;
    setup.CloseTerminal();   // at node 2's first screen
    EXPECT_EQ(setup.Exit(10), 1);
    EXPECT_NE(setup.Log().find("KALMOSET stopped"), std::string::npos) << setup.Log();
    EXPECT_EQ(FileText(dir + "/KALMO1.CFG"), written);
    EXPECT_FALSE(fs::exists(dir + "/KALMO2.CFG"));
}

TEST_F(ConsoleGone, KalmosetWithoutATerminalStopsAtOnce) {
    pid_t pid = fork();
    if (pid == 0) {
        ChildStartsIn(dir, dir + "/stderr.txt");
        alarm(20);   // one that waits for ever fails the test instead of hanging it
        execl(KALMO_BINARY_DIR "/KALMOSET", "KALMOSET", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string log = FileText(dir + "/stderr.txt");
    EXPECT_NE(log.find("KALMOSET stopped: it needs the sysop's terminal"), std::string::npos) << log;
}

}  // namespace
