#pragma once
// Whole door runs on the bench: a folder with a node configuration, a screen list and
// screens; the program as KALMO runs it; keys for the local logon and the answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/DoorMain.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Bench.h"
#include "tests/support/DoorSys.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

struct DoorRun : ::testing::Test {
    ScratchFolder scratch{"kalmo-door"};
    const std::string dir = scratch.Path;

    void SetUp() override {
        Write("KALMO1.CFG", "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
        Write("kalmo.dat", "1\r\n");
        Write("1.ans", "\x1B[1;33mSCREEN ONE");
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    void Remove(const std::string& name) { std::filesystem::remove(dir + "/" + name); }

    // Keys typed one after another, 50 ms apart, from 100 ms on.
    static std::vector<BenchKey> Typed(const std::string& keys) {
        std::vector<BenchKey> out;
        uint32_t at = 100;
        for (char c : keys) out.push_back(Key(at += 50, c));
        return out;
    }

    // A local logon as "SYSOP", then `keys`.
    BenchResult Run(const std::string& keys, std::vector<std::string> args = {"KALMO1.CFG", "/L"},
                    const std::function<void()>& beforeMain = [] {}) {
        BenchSetup setup;
        setup.Args = std::move(args);
        setup.WorkDir = dir;
        setup.Keys = Typed("SYSOP\r" + keys);
        return RunOnBench(setup, [=] {
            ConsoleStart();
            DoorStartup();
            beforeMain();
            DoorMain();
        });
    }

    // The row (1-25) whose text holds `text`, 0 when none does.
    static int RowOf(const BenchResult& r, const std::string& text) {
        for (int row = 1; row <= 25; ++row)
            if (r.Row(row).find(text) != std::string::npos) return row;
        return 0;
    }
    // The screen as text, for failure messages.
    static std::string Screen(const BenchResult& r) {
        std::string s;
        for (int row = 1; row <= 25; ++row) s += r.Row(row) + "|\n";
        return s;
    }
    // What every way out leaves: the exit handler ran once, the status rows are blank
    // in grey on black.
    static void ExpectShutDownOnce(const BenchResult& r) {
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(CountOf(r.Log, "Door ended"), 1) << r.Log;
        for (int row = 24; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(r.Char(column, row), ' ') << column << "," << row;
                ASSERT_EQ(r.Attr(column, row), 0x07) << column << "," << row;
            }
    }
};
