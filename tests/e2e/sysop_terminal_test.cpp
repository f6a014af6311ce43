// The programs run by the sysop at a terminal, where standard input, output and error
// are one pty (as in any shell): KALMO --check, KALMO --init, a local logon and
// KALMOSET talk to no caller, so the one line that says what went wrong is printed on
// that terminal, not sent away to syslog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_run.h"
#include "tests/support/ScratchFolder.h"

namespace {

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
        e2e::PtyStart how;
        how.NullInput = c.NullInput;
        how.Term = "xterm";
        e2e::PtyRun run = e2e::RunOnPty(folder.Path, c.Args, how);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_NE(run.Terminal.find(c.Shown), std::string::npos) << "the terminal showed:\n" << run.Terminal;
    }
}

}  // namespace
