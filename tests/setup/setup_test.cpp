// KALMOSET's whole walk on the test bench: scripted answers, the files it leaves, and
// its run-time errors.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/link/LocalConsole.h"
#include "platform/Bench.h"
#include "setup/Setup.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct SetupRun : ::testing::Test {
    ScratchFolder scratch{"kalmoset"};
    std::string dir = scratch.Path;   // the run's folder (a test may point it elsewhere)

    // Each answer typed and ended by Enter, a key every 10 ms after the logo's second;
    // the first answer is the key that ends the introduction.
    BenchResult Run(const std::vector<std::string>& answers, uint32_t timeoutMs = 600000) {
        BenchSetup setup;
        setup.WorkDir = dir;
        setup.TimeoutMs = timeoutMs;
        uint32_t at = 2000;
        for (const std::string& answer : answers) {
            for (char c : answer) setup.Keys.push_back(Key(at += 10, c));
            setup.Keys.push_back(Key(at += 10, '\r'));
        }
        return RunOnBench(setup, [] {
            ConsoleStart();
            SetupMain();
        });
    }
    std::string File(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> ConfigFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The five answers after the menu choice for one node.
std::vector<std::string> Node(const std::string& choice, const std::string& path, const std::string& bbs,
                              const std::string& sysop, const std::string& rate) {
    return {choice, path, bbs, sysop, rate};
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SetupRun, ThreeNodesOfDifferentTypes) {
    // An existing file is replaced, whatever it held.
    std::ofstream(dir + "/KALMO2.CFG") << std::string(500, 'x');
    BenchResult r = Run(std::vector<std::string>{"", "3"} +
                        std::vector<std::string>{"-", "x", ""} +   // invalid choices: the menu again
                        Node("2", "C:\\BBS", "Orbeline BBS", "Perrowen Smith", "38400") +
                        Node("12", "D:\\PCB\\", "Second", "Sysop Two", "0") +   // "12" is taken as 1
                        Node("7", "", "Third", "  S3  ", ""));
    ASSERT_EQ(r.ExitCode, 0) << r.Log;
    EXPECT_EQ(File("KALMO1.CFG"), "GAP\r\nC:\\BBS\r\nOrbeline BBS\r\nPerrowen Smith\r\n38400\r\n");
    EXPECT_EQ(File("KALMO2.CFG"), "PCB\r\nD:\\PCB\\\r\nSecond\r\nSysop Two\r\n0\r\n");
    EXPECT_EQ(File("KALMO3.CFG"), "WWIV\r\n\r\nThird\r\n  S3  \r\n\r\n");
    EXPECT_EQ(ConfigFiles(), (std::vector<std::string>{"KALMO1.CFG", "KALMO2.CFG", "KALMO3.CFG"}));
    // The closing line, white, on row 2 of a cleared screen.
    EXPECT_EQ(r.Row(2).substr(0, 38), "Thank you for using Brenvik's Kalmora!");
    EXPECT_EQ(r.Attr(1, 2), 0x0F);
    EXPECT_EQ(r.Row(1), std::string(80, ' '));
}

TEST_F(SetupRun, EveryBbsTypeKeyword) {
    const char* keywords[] = {"PCB", "GAP", "SF", "RBBS", "WC", "TRIBBS", "WWIV", "DOOR32", "AUTO", "BBSDEV"};
    std::vector<std::string> answers = {"", "10"};
    for (int i = 0; i < 10; ++i) answers = answers + Node(std::to_string((i + 1) % 10), "p", "b", "s", "0");   // the tenth is 0
    BenchResult r = Run(answers);
    ASSERT_EQ(r.ExitCode, 0) << r.Log;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(File("KALMO" + std::to_string(i + 1) + ".CFG"), std::string(keywords[i]) + "\r\np\r\nb\r\ns\r\n0\r\n");
}

TEST_F(SetupRun, NodeCountAnswers) {
    struct Case { const char* answer; int nodes; };
    const Case cases[] = {{"0", 1}, {"-2", 1}, {"  2 nodes", 2}, {"-65534", 1}};
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        // An empty line before the number is skipped (the introduction's Enter is one).
        std::vector<std::string> answers = {"", "", c.answer};
        for (int n = 0; n < c.nodes; ++n) answers = answers + Node("3", "C:\\SF\\", "B", "S", "19200");
        BenchResult r = Run(answers);
        EXPECT_EQ(r.ExitCode, 0) << c.answer;
        std::vector<std::string> want;
        for (int n = 1; n <= c.nodes; ++n) want.push_back("KALMO" + std::to_string(n) + ".CFG");
        EXPECT_EQ(ConfigFiles(), want) << c.answer;
        EXPECT_EQ(File("KALMO1.CFG"), "SF\r\nC:\\SF\\\r\nB\r\nS\r\n19200\r\n") << c.answer;
    }
}

TEST_F(SetupRun, NodeCountNotANumberIsError106BeforeAnyFile) {
    for (const char* answer : {"two", "3x", "99999999999", "32768", "65537", "70000"}) {
        BenchResult r = Run(std::vector<std::string>{"", answer} + Node("1", "p", "b", "s", "0"));
        EXPECT_EQ(r.ExitCode, 106) << answer;
        EXPECT_TRUE(ConfigFiles().empty()) << answer;
        EXPECT_NE(r.Log.find("Runtime error 106"), std::string::npos) << r.Log;
    }
}

TEST_F(SetupRun, FileThatCannotBeCreatedEndsWithItsErrorAndKeepsEarlierNodes) {
    fs::create_directory(dir + "/KALMO2.CFG");   // in the way of node 2's file
    BenchResult r = Run(std::vector<std::string>{"", "3"} + Node("1", "p", "b", "s", "0") + Node("1", "p", "b", "s", "0") +
                        Node("1", "p", "b", "s", "0"));
    EXPECT_EQ(r.ExitCode, 5) << r.Log;   // access denied
    EXPECT_EQ(File("KALMO1.CFG"), "PCB\r\np\r\nb\r\ns\r\n0\r\n");
    EXPECT_EQ(File("KALMO3.CFG"), "<missing>");
    EXPECT_NE(r.Log.find("Runtime error 5"), std::string::npos) << r.Log;
}

// A node file the sysop made read-only is not replaced (as DOS refuses to create over
// one): KALMOSET ends with access denied and the file is as it was, also for an
// ordinary user, who can replace files in a folder of their own.
TEST_F(SetupRun, AReadOnlyNodeFileIsNotReplaced) {
    std::ofstream(dir + "/KALMO1.CFG", std::ios::binary) << "GAP\r\nkept\r\nb\r\ns\r\n0\r\n";
    ASSERT_EQ(chmod((dir + "/KALMO1.CFG").c_str(), 0444), 0);
    BenchResult r;
    {
        OrdinaryUser user(dir);
        r = Run(std::vector<std::string>{"", "1"} + Node("1", "p", "b", "s", "0"));
    }
    EXPECT_EQ(r.ExitCode, 5) << r.Log;   // access denied
    EXPECT_EQ(File("KALMO1.CFG"), "GAP\r\nkept\r\nb\r\ns\r\n0\r\n");
    EXPECT_EQ(ConfigFiles(), std::vector<std::string>{"KALMO1.CFG"}) << "no new file left behind";
}

// A small tmpfs of its own, filled to the last byte (root only: others skip).
struct FullDisk {
    std::string mountPoint;
    bool mounted = false;
    std::string why;
    bool Mount(const std::string& under) {
        mountPoint = under + "/disk";
        fs::create_directory(mountPoint);
        if (geteuid() != 0) {
            why = "not root: no tmpfs can be mounted";
            return false;
        }
        std::string command = "mount -t tmpfs -o size=64k tmpfs '" + mountPoint + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            why = "mounting a tmpfs is not permitted here";
            return false;
        }
        mounted = true;
        return true;
    }
    // Writes a filler file until the disk takes no more.
    bool Fill() const {
        std::FILE* filler = std::fopen((mountPoint + "/filler").c_str(), "wb");
        if (!filler) return false;
        char block[512] = {};
        while (std::fwrite(block, 1, sizeof block, filler) == sizeof block && std::fflush(filler) == 0) {}
        std::fwrite(block, 1, 1, filler);   // the last bytes of a partial page
        std::fclose(filler);
        return true;
    }
    ~FullDisk() {
        if (mounted && std::system(("umount '" + mountPoint + "' || umount -l '" + mountPoint + "'").c_str()) != 0)
            std::perror("umount");
    }
};

TEST_F(SetupRun, AFullDiskLeavesTheOldFileByteForByte) {
    FullDisk disk;
    if (!disk.Mount(dir)) GTEST_SKIP() << disk.why;
    const std::string old = "GAP\r\nC:\\BBS\\\r\nOld BBS\r\nOld Sysop\r\n38400\r\n";
    std::ofstream(disk.mountPoint + "/KALMO1.CFG", std::ios::binary) << old;
    ASSERT_TRUE(disk.Fill());

    std::string top = dir;
    dir = disk.mountPoint;   // the run's current directory
    BenchResult r = Run(std::vector<std::string>{"", "1"} +
                        Node("1", "D:\\A LONGER DROP PATH THAN BEFORE\\", "New BBS", "New Sysop", "19200"));
    EXPECT_EQ(r.ExitCode, 101) << r.Log;   // disk write error
    EXPECT_NE(r.Log.find("Runtime error 101"), std::string::npos) << r.Log;
    EXPECT_EQ(File("KALMO1.CFG"), old);
    EXPECT_EQ(ConfigFiles(), (std::vector<std::string>{"KALMO1.CFG", "filler"})) << "the new file was not removed";
    dir = top;
}

TEST_F(SetupRun, AReplacedFileKeepsItsPermissionsAndWhereItsLinkPoints) {
    const std::string elsewhere = dir + "/shared";
    fs::create_directory(elsewhere);
    std::ofstream(dir + "/KALMO1.CFG") << "old";
    fs::permissions(dir + "/KALMO1.CFG", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::ofstream(elsewhere + "/node2.cfg") << "old";
    fs::create_symlink(elsewhere + "/node2.cfg", dir + "/KALMO2.CFG");
    FullDisk other;   // another file system, with room: the link's file is replaced across it
    bool across = other.Mount(dir);
    if (across) {
        std::ofstream(other.mountPoint + "/node3.cfg") << "old";
        fs::create_symlink(other.mountPoint + "/node3.cfg", dir + "/KALMO3.CFG");
    }
    int nodes = across ? 3 : 2;
    std::vector<std::string> answers = {"", std::to_string(nodes)};
    for (int n = 1; n <= nodes; ++n) answers = answers + Node("2", "p", "b", "s", std::to_string(n));
    BenchResult r = Run(answers);
    ASSERT_EQ(r.ExitCode, 0) << r.Log;
    EXPECT_EQ(File("KALMO1.CFG"), "GAP\r\np\r\nb\r\ns\r\n1\r\n");
    EXPECT_EQ(fs::status(dir + "/KALMO1.CFG").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir + "/KALMO2.CFG"));
    EXPECT_EQ(File("shared/node2.cfg"), "GAP\r\np\r\nb\r\ns\r\n2\r\n");
    if (across) {
        EXPECT_TRUE(fs::is_symlink(dir + "/KALMO3.CFG"));
        EXPECT_EQ(File("disk/node3.cfg"), "GAP\r\np\r\nb\r\ns\r\n3\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(other.mountPoint), fs::directory_iterator()), 1);
    } else {
        std::cout << "[ NOTE ] " << other.why << ": no link across file systems tried\n";
    }
    std::vector<std::string> names = ConfigFiles();
    std::vector<std::string> want = {"KALMO1.CFG", "KALMO2.CFG"};
    if (across) want.push_back("KALMO3.CFG");
    want.push_back("disk");   // the mount point, made whether or not a disk was mounted
    want.push_back("shared");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << "a new file was left behind";
}

TEST_F(SetupRun, InvalidChoiceRedrawsTheMenu) {
    // The run stops (timeout) waiting for the answer after the invalid "x".
    BenchResult r = Run({"", "1", "x"}, 60000);
    ASSERT_TRUE(r.TimedOut);
    EXPECT_EQ(r.Row(5).substr(4, 38), "Creating Configuration File For Node 1");
    EXPECT_EQ(r.Row(8).substr(4, 11), "[1] Pcboard");
    EXPECT_EQ(r.Attr(5, 8), 0x0D);
    EXPECT_EQ(r.Row(14).substr(4, 8), "[7] WWIV");
    EXPECT_EQ(r.Row(15).substr(4, 51), "[8] DOOR32.SYS [Synchronet ENiGMA Mystic WWIV x/84]");
    EXPECT_EQ(r.Row(16).substr(4, 39), "[9] Find the drop file by itself (AUTO)");
    EXPECT_EQ(r.Row(17).substr(4, 39), "[0] BBSDEV.DRP [ENiGMA and newer doors]");
    EXPECT_EQ(r.Attr(5, 17), 0x0D);
    EXPECT_EQ(r.Row(18).substr(0, 79), "\xB3" + std::string(77, ' ') + "\xB3");
    EXPECT_EQ(r.Row(19).substr(4, 26), "Please enter your choice: ");
    EXPECT_EQ(r.Attr(5, 19), 0x0F);
    EXPECT_EQ(r.Char(5, 20), ' ') << "the typed x went with the old screen";
    EXPECT_EQ(r.CursorColumn, 4);
    EXPECT_EQ(r.CursorRow, 19);
}

TEST_F(SetupRun, LogoAndFrame) {
    BenchResult r = Run({}, 500);   // stopped during the logo's pause
    ASSERT_TRUE(r.TimedOut);
    EXPECT_EQ(r.Row(1), "\xDA" + std::string(77, '\xC4') + "\xBF ");
    for (int row = 2; row <= 22; ++row) {
        EXPECT_EQ(r.Char(1, row), 0xB3);
        EXPECT_EQ(r.Char(79, row), 0xB3);
    }
    EXPECT_EQ(r.Row(23), "\xC0" + std::string(77, '\xC4') + "\xD9 ");
    EXPECT_EQ(r.Attr(1, 1), 0x07);
    // Block letters in columns 5-65: each row of a block in its own shade, grey.
    const uint8_t shade[5] = {0xDB, 0xB2, 0xB1, 0xB0, 0xB0};
    for (int top : {4, 10}) {
        for (int i = 0; i < 5; ++i) {
            int ink = 0;
            for (int column = 2; column <= 78; ++column) {
                uint8_t c = r.Char(column, top + i);
                if (c == ' ') continue;
                EXPECT_TRUE(column >= 5 && column <= 65) << "row " << top + i << " column " << column;
                EXPECT_TRUE(c == shade[i] || (i == 0 && (c == 0xDC || c == 0xDF))) << "row " << top + i;
                EXPECT_EQ(r.Attr(column, top + i), 0x07);
                ++ink;
            }
            EXPECT_GT(ink, 5) << "row " << top + i;
        }
    }
    EXPECT_NE(r.Char(30, 16), ' ');
    EXPECT_EQ(r.Attr(30, 16), 0x05);
    EXPECT_EQ(r.Row(18).substr(4, 20), "Please Press [ENTER]");
    EXPECT_EQ(r.Attr(5, 18), 0x0D);
}

TEST_F(SetupRun, AKeyDuringTheLogoEndsTheIntroductionWait) {
    BenchSetup setup;
    setup.WorkDir = dir;
    setup.TimeoutMs = 60000;
    setup.Keys = {Key(100, '\r')};   // pressed during the logo's second
    BenchResult r = RunOnBench(setup, [] {
        ConsoleStart();
        SetupMain();
    });
    ASSERT_TRUE(r.TimedOut);
    // Now on the node-count screen, waiting for the number.
    EXPECT_EQ(r.Row(10).substr(4, 50), "Please Enter the total number of nodes on your BBS");
    EXPECT_EQ(r.Attr(5, 4), 0x04);
    EXPECT_EQ(r.Attr(5, 10), 0x0D);
}

}  // namespace
