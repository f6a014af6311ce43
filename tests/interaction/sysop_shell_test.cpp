// The drop to DOS on the bench: the interpreter named by COMSPEC runs, the caller is
// told and nothing more, and both screens come back as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "sysop_rig.h"
#include "tests/support/ScratchFolder.h"

using rig::CountOf;
using rig::Text;

namespace {

constexpr uint8_t AltD = 0x20, F9 = 0x43;

std::string WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

BenchResult RunDoor(BenchSetup setup, std::vector<BenchKey> keys) {
    setup.Keys = std::move(keys);
    return RunOnBench(setup, [] {
        rig::StartSession(true);
        rig::PaintScene();
        rig::WaitForKeys();
    });
}

TEST(DosShell, RunsTheInterpreterAndRebuildsBothScreens) {
    ScratchFolder scratch{"kalmo-shell"};
    const std::string& dir = scratch.Path;
    std::string shell = WriteScript(dir + "/shell.sh", "pwd > \"" + dir + "/ran\"");

    BenchSetup plain;
    plain.WorkDir = dir;
    BenchResult saved = RunDoor(plain, {ExtendedKey(1000, F9)});
    ASSERT_EQ(saved.ExitCode, 0);

    struct Case {
        const char* name;
        std::string comspec;
        bool runs;
    } cases[] = {
        {"an interpreter that runs", shell, true},
        {"COMSPEC naming a missing program", dir + "/no-such-shell", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink((dir + "/ran").c_str());
        BenchSetup setup;
        setup.WorkDir = dir;
        setup.Env = {{"COMSPEC", c.comspec}};
        BenchResult r = RunDoor(setup, {ExtendedKey(1000, AltD), Key(2000, 'k'), ExtendedKey(3000, F9)});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(CountOf(r.Log, "exit handler"), 1) << r.Log;
        EXPECT_EQ(CountOf(r.Log, "key 107\n"), 1) << r.Log;   // the wait went on
        EXPECT_EQ(access((dir + "/ran").c_str(), F_OK) == 0, c.runs);

        // The caller is told, in yellow, and gets nothing more until both screens are
        // cleared for the repaint.
        EXPECT_EQ(CountOf(r.Caller, "\x1B[0;1;33;40m\x1B[0;37;40m\r\n\x1B[0;1;33;40m"
                                    "Your sysop has dropped to DOS.....\x1B[0;37;40m\r\n\x1B[0;1;33;40m"
                                    "\x1B[0;37;40m\x1B[2J"), 1) << r.Caller;

        for (int row = 1; row <= 23; ++row) EXPECT_EQ(r.Row(row), saved.Row(row)) << "row " << row;
        for (int row = 1; row <= 23; ++row)
            for (int column = 1; column <= 80; ++column)
                ASSERT_EQ(r.Attr(column, row), saved.Attr(column, row)) << column << "," << row;
        EXPECT_EQ(r.CursorColumn, saved.CursorColumn);
        EXPECT_EQ(r.CursorRow, saved.CursorRow);
    }
}

TEST(DosShell, ADirectoryThatCannotBeEnteredAgainEndsWithAnIOError) {
    ScratchFolder scratch{"kalmo-shell"};
    const std::string& dir = scratch.Path;
    std::string work = dir + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    BenchSetup setup;
    setup.WorkDir = work;
    setup.Env = {{"COMSPEC", WriteScript(dir + "/shell.sh", "rmdir \"" + work + "\"")}};
    BenchResult r = RunDoor(setup, {ExtendedKey(1000, AltD), Key(2000, 'k')});
    EXPECT_EQ(r.ExitCode, 3);   // path not found
    EXPECT_EQ(CountOf(r.Log, "exit handler"), 1) << r.Log;
    EXPECT_EQ(CountOf(r.Log, "key "), 0) << r.Log;
}

}  // namespace
