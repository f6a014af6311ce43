// The programs run by the sysop at a terminal, where standard input, output and error
// are one pty (as in any shell): KALMO --check, KALMO --init, a local logon and
// KALMOSET talk to no caller, so the one line that says what went wrong is printed on
// that terminal, not sent away to syslog.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

struct TerminalRun {
    int ExitCode = -1;
    std::string Terminal;   // every byte the program wrote on its terminal
};

// Runs the program in `folder` on a fresh pty (0, 1 and 2; standard input the null
// device when `nullInput`), reads the terminal until the program has ended, for at most
// a minute.
TerminalRun OnTerminal(const std::string& folder, const std::vector<std::string>& args, bool nullInput = false) {
    int master = -1;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (nullInput) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        }
        setenv("TERM", "xterm", 1);
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    TerminalRun run;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.Terminal.append(buffer, static_cast<size_t>(n));
                continue;
            }
        }
        if (exited) break;   // ended, and its terminal read to the end
        if (waitpid(child, &status, WNOHANG) == child) exited = true;
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

const std::string Kalmo = KALMO_BINARY_DIR "/KALMO";
const std::string Kalmoset = KALMO_BINARY_DIR "/KALMOSET";

TEST(SysopTerminal, WhatWentWrongIsShownOnTheTerminal) {
    ScratchFolder folder("kalmo-sysop-terminal");
    folder.Write("KALMO1.CFG", "GAP\r\n" + folder.Path + "/node1\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
    folder.Write("a-file", "x");
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        bool NullInput;
        const char* Shown;
        int ExitCode;
    } cases[] = {
        {"--check, no drop file", {Kalmo, "--check", "KALMO1.CFG"}, false, "/node1/DOOR.SYS not found!", 0},
        {"--check with --log", {Kalmo, "--log=door.log", "--check", "KALMO1.CFG"}, false,
         "/node1/DOOR.SYS not found!", 0},
        {"--check, input not a terminal", {Kalmo, "--check", "KALMO1.CFG"}, true, "/node1/DOOR.SYS not found!", 0},
        {"--init on a file", {Kalmo, "--init", "a-file"}, false, "kalmo --init: cannot make the door folder a-file", 1},
        {"local logon, no configuration", {Kalmo, "NOPE.CFG", "/L"}, false, "Unable to open file 'NOPE.CFG'!", 0},
        {"KALMOSET, input not a terminal", {Kalmoset}, true, "KALMOSET stopped: it needs the sysop's terminal", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TerminalRun run = OnTerminal(folder.Path, c.Args, c.NullInput);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_NE(run.Terminal.find(c.Shown), std::string::npos) << "the terminal showed:\n" << run.Terminal;
    }
}

}  // namespace
