// The node configuration read for a BBS call: the drop path made to end in a
// backslash, the locked rate read as a number across line ends, the type in any case.
#include <gtest/gtest.h>

#include <string>

#include "kit/link/LocalConsole.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "tests/support/DoorSys.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(UpperCase, OnlyAsciiLetters) {
    ShortString up = UpperCase("gap Tri\x84zZ{`@");
    EXPECT_TRUE(up == "GAP TRI\x84ZZ{`@");
}

struct ConfigRun : ::testing::Test {
    ScratchFolder folder{"kalmo-config"};

    void SetUp() override {
        std::string doorSys = DoorSysFile("COM0:", "0", "0", "0", "0");
        folder.Write("BBS/DOOR.SYS", doorSys);
        folder.Write("DOOR.SYS", doorSys);   // for a drop path of "\": the root of C:
    }
    BenchResult Read(const std::string& config) {
        folder.Write("KALMO1.CFG", config);
        BenchSetup setup;
        setup.Args = {"--drive=C=" + folder.Path, "KALMO1.CFG"};
        setup.WorkDir = folder.Path;
        return RunOnBench(setup, [] {
            ConsoleStart();
            ReadConfiguration();
            HostLog(ShortString("path ") + Session.DropPath + " locked " + NumberToText(Session.LockedBaud) + " user " +
                    Session.UserName);
            Halt(0);
        });
    }
    // The row (1-25) whose text holds `text`, 0 when none does.
    static int RowOf(const BenchResult& r, const std::string& text) {
        for (int row = 1; row <= 25; ++row)
            if (r.Row(row).find(text) != std::string::npos) return row;
        return 0;
    }
};

TEST_F(ConfigRun, DropPathAndLockedRate) {
    struct {
        const char* config;
        const char* logged;
        const char* lockedLine;   // nullptr: none shown
    } cases[] = {
        {"gap\r\nC:\\BBS\r\nB\r\nS\r\n38400 locked modem\r\n", "path C:\\BBS\\ locked 38400 user ANN CALLER\n",
         "\xFE Serial port locked at: 38400"},
        {"Gap\r\nC:\\BBS\\\r\nB\r\nS\r\n\r\n  19200\r\n", "path C:\\BBS\\ locked 19200 user ANN CALLER\n",
         "\xFE Serial port locked at: 19200"},
        {"GAP\r\n\r\nB\r\nS\r\n", "path \\ locked 0 user ANN CALLER\n", nullptr},
        {"GAP\nC:\\BBS\nB\nS\n0\n", "path C:\\BBS\\ locked 0 user ANN CALLER\n", nullptr},
        // A byte-order mark (as Windows editors save) and blanks after the type are ignored.
        {"\xEF\xBB\xBFGAP\r\nC:\\BBS\r\nB\r\nS\r\n0\r\n", "path C:\\BBS\\ locked 0 user ANN CALLER\n", nullptr},
        {"gap  \t\r\nC:\\BBS\r\nB\r\nS\r\n0\r\n", "path C:\\BBS\\ locked 0 user ANN CALLER\n", nullptr},
        {"\xEF\xBB\xBFGap \r\nC:\\BBS\r\nB\r\nS\r\n0\r\n", "path C:\\BBS\\ locked 0 user ANN CALLER\n", nullptr},
    };
    for (auto& c : cases) {
        BenchResult r = Read(c.config);
        ASSERT_EQ(r.ExitCode, 0) << c.config;
        EXPECT_NE(r.Log.find(c.logged), std::string::npos) << c.config << "\n" << r.Log;
        int row = RowOf(r, "Serial port locked at: ");
        if (c.lockedLine)
            EXPECT_EQ(r.Row(row).substr(0, std::string(c.lockedLine).size()), c.lockedLine) << c.config;
        else
            EXPECT_EQ(row, 0) << c.config;
    }
}

}  // namespace
