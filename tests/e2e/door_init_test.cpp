// KALMO --init DIR: a new door folder from the built-in sample screens, files already
// there kept, bad folders refused with one line and nothing left behind, a local logon
// in the new folder that shows one of the sample screens, and the README's telnet try
// in it, a caller on the sample DOOR.SYS.
#include "tests/e2e/link_door.h"
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/Child.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using e2e::Quote;
using e2e::Shell;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int Code = -1;
    std::string Out, Err;
};

struct DoorInit : ::testing::Test {
    ScratchFolder scratch{"kalmo-init"};
    const std::string dir = scratch.Path;
    // KALMO --init with the folder, from this test's folder; `prefix` runs before it
    // in the same shell (limits, traps).
    Outcome Init(const std::string& folder, const std::string& prefix = "") {
        std::string command = "cd " + Quote(dir) + " && " + prefix + " timeout 20 " +
                              Quote(KALMO_BINARY_DIR "/KALMO") + " --console=none --init " + Quote(folder) +
                              " </dev/null >" + Quote(dir + "/out.txt") + " 2>" + Quote(dir + "/err.txt") + "; echo $?";
        Outcome o;
        o.Code = std::atoi(Shell("bash -c " + Quote(command)).c_str());
        o.Out = ReadFile(dir + "/out.txt");
        o.Err = ReadFile(dir + "/err.txt");
        fs::remove(dir + "/out.txt");
        fs::remove(dir + "/err.txt");
        return o;
    }
};

const char* const SampleNames[] = {"1.ans", "2.ans", "3.ans", "4.ans"};

TEST_F(DoorInit, MakesTheFolderWithTheSampleScreensAndTellsWhatNext) {
    std::string door = dir + "/bbs/t\xC3\xBCren/kalmora";   // two folders above it are missing too; UTF-8
    Outcome o = Init(door);
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(o.Err, "");
    for (const char* name : SampleNames)
        EXPECT_EQ(ReadFile(door + "/" + name), ReadFile(KALMO_SOURCE_DIR "/demo/" + std::string(name))) << name;
    EXPECT_EQ(ReadFile(door + "/kalmo.dat"), "4\r\n");
    EXPECT_EQ(ReadFile(door + "/KALMO1.CFG"), "GAP\r\n" + door + "\r\nKalmora Test BBS\r\nSysop\r\n0\r\n");
    std::string doorSys = ReadFile(door + "/DOOR.SYS");
    EXPECT_EQ(std::count(doorSys.begin(), doorSys.end(), '\n'), 52) << doorSys;
    EXPECT_EQ(doorSys.rfind("COM1:\r\n38400\r\n", 0), 0u) << doorSys;
    EXPECT_EQ(std::distance(fs::directory_iterator(door), fs::directory_iterator{}), 7);
    for (std::string text : {"is ready", "written: 1.ans 2.ans 3.ans 4.ans kalmo.dat KALMO1.CFG DOOR.SYS", "kalmoset",
                             "kalmo KALMO1.CFG /L", "listen:2323", "README"})
        EXPECT_NE(o.Out.find(text), std::string::npos) << text << "\n" << o.Out;
    EXPECT_NE(o.Out.find("  cd " + door + "\n"), std::string::npos) << "the folder as typed:\n" << o.Out;
    EXPECT_EQ(o.Out.find("kept"), std::string::npos) << o.Out;

    // A folder named relative to where the door runs: the drop path is the folder itself.
    o = Init("relative");
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(ReadFile(dir + "/relative/KALMO1.CFG"), "GAP\r\n.\r\nKalmora Test BBS\r\nSysop\r\n0\r\n");

}

TEST_F(DoorInit, KeepsTheFilesAlreadyThereAndCountsTheScreens) {
    // A folder with the sysop's own list and second screen, and a sixth screen
    // beyond a gap: the list is kept as it is; a new list would count 1-4 only.
    std::ofstream(dir + "/kalmo.dat", std::ios::binary) << "9\r\n";
    std::ofstream(dir + "/2.ans", std::ios::binary) << "MY OWN SCREEN\r\n";
    std::ofstream(dir + "/6.ans", std::ios::binary) << "BEYOND A GAP\r\n";
    Outcome o = Init(dir);
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(ReadFile(dir + "/kalmo.dat"), "9\r\n");
    EXPECT_EQ(ReadFile(dir + "/2.ans"), "MY OWN SCREEN\r\n");
    EXPECT_EQ(ReadFile(dir + "/1.ans"), ReadFile(KALMO_SOURCE_DIR "/demo/1.ans"));
    EXPECT_NE(o.Out.find("kept (already there, not overwritten): 2.ans kalmo.dat"), std::string::npos) << o.Out;
    EXPECT_NE(o.Out.find("written: 1.ans 3.ans 4.ans KALMO1.CFG DOOR.SYS"), std::string::npos) << o.Out;

    // With the list gone, a second run counts the screens there and keeps the rest.
    fs::remove(dir + "/kalmo.dat");
    fs::remove(dir + "/4.ans");
    std::ofstream(dir + "/5.ans", std::ios::binary) << "FIFTH\r\n";
    o = Init(dir);
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(ReadFile(dir + "/kalmo.dat"), "6\r\n") << "4.ans is back, then 5.ans and 6.ans";
    EXPECT_NE(o.Out.find("kept (already there, not overwritten): 1.ans 2.ans 3.ans KALMO1.CFG DOOR.SYS"),
              std::string::npos)
        << o.Out;
}

TEST_F(DoorInit, RefusesABadFolderWithOneLineAndLeavesNothing) {
    std::ofstream(dir + "/a-file") << "x";
    fs::create_directory(dir + "/locked");
    chmod((dir + "/locked").c_str(), 0555);
    // Root writes into a mode-555 folder; sysfs refuses even root.
    std::string unwritable = geteuid() == 0 ? "/sys/kalmora-init-test/door" : dir + "/locked/door";
    struct Case {
        std::string Folder, Prefix, Message;
    } cases[] = {
        {dir + "/a-file", "", "is a file, not a folder"},
        {dir + "/a-file/door", "", "a-file is a file"},
        {unwritable, "", "permission denied"},
        // The screens fit, the third does not: what was written and made goes again.
        {dir + "/new/door", "trap '' XFSZ; prlimit --fsize=700", "3.ans: the write failed"},
        {"", "", "name the folder"},
        {dir + "/a*", "", "a name with * or ? is not taken"},   // would match a-file
        {dir + "/new?/door", "", "a name with * or ? is not taken"},
    };
    for (const Case& c : cases) {
        Outcome o = Init(c.Folder, c.Prefix);
        EXPECT_EQ(o.Code, 1) << c.Folder;
        EXPECT_EQ(o.Out, "") << c.Folder;
        EXPECT_EQ(o.Err.rfind("kalmo --init: ", 0), 0u) << c.Folder << ": " << o.Err;
        EXPECT_NE(o.Err.find(c.Message), std::string::npos) << c.Folder << ": " << o.Err;
        EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << c.Folder << ": " << o.Err;
    }
    EXPECT_FALSE(fs::exists(dir + "/new")) << "the folders this run made are gone again";
    EXPECT_FALSE(fs::exists(dir + "/locked/door"));
    EXPECT_FALSE(fs::exists("/sys/kalmora-init-test"));
    EXPECT_EQ(ReadFile(dir + "/a-file"), "x");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a-file", "locked"}));
}

// The folder as a sysop types it at a shell: the current folder, one beside it, one
// through "..". Each is made (or used) and holds the door's files.
TEST_F(DoorInit, TakesDotAndDotDotInTheFolderName) {
    fs::create_directories(dir + "/bbs/doors");
    struct Case {
        std::string From, Folder, Made;
    } cases[] = {
        {"bbs/doors", ".", "bbs/doors"},
        {"bbs/doors", "./door3", "bbs/doors/door3"},
        {"bbs/doors", "../door2", "bbs/door2"},
        {"bbs", "doors/../door4/./x", "bbs/door4/x"},
        {"bbs/doors", "..", "bbs"},
    };
    for (const Case& c : cases) {
        Outcome o = Init(c.Folder, "cd " + Quote(c.From) + " &&");
        EXPECT_EQ(o.Code, 0) << c.Folder << ": " << o.Err;
        EXPECT_EQ(o.Err, "") << c.Folder;
        for (const char* name : {"1.ans", "4.ans", "kalmo.dat", "KALMO1.CFG", "DOOR.SYS"})
            EXPECT_TRUE(fs::is_regular_file(dir + "/" + c.Made + "/" + name)) << c.Folder << ": " << name;
        EXPECT_EQ(ReadFile(dir + "/" + c.Made + "/KALMO1.CFG"), "GAP\r\n.\r\nKalmora Test BBS\r\nSysop\r\n0\r\n")
            << c.Folder;
    }
}

// The README's try-it row in a folder made with `--init .` and with `--init ../x`: the
// door waits on a telnet port, and a telnet caller reaches the question and the screen
// as the sample caller.
TEST_F(DoorInit, TheTelnetTryWorksInTheNewFolder) {
    fs::create_directories(dir + "/door");
    fs::create_directories(dir + "/bbs/doors");
    struct Case {
        std::string From, Folder, Made;
    } cases[] = {{"door", ".", "door"}, {"bbs/doors", "../kalmora", "bbs/kalmora"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        ASSERT_EQ(Init(c.Folder, "cd " + Quote(c.From) + " &&").Code, 0);
        const std::string door = dir + "/" + c.Made;
        uint16_t number = 0;
        close(link_e2e::Listener(number));   // a free port
        std::string port = std::to_string(number);
        pid_t pid = fork();
        if (pid == 0) {
            ChildStartsIn(door);
            std::string binary = KALMO_BINARY_DIR "/KALMO", listen = "--com1=listen:" + port + ",utf8";
            execl(binary.c_str(), "KALMO", "--log=kalmo.log", listen.c_str(), "KALMO1.CFG", (char*)nullptr);
            _exit(127);
        }
        struct Guard {
            pid_t& Pid;
            ~Guard() { KillChild(Pid); }
        } guard{pid};
        int caller = link_e2e::ConnectWithin5s(number);
        ASSERT_GE(caller, 0) << ReadFile(door + "/kalmo.log");
        std::string received;
        ASSERT_TRUE(ReadUntil(caller, received, "Screen?")) << received << ReadFile(door + "/kalmo.log");
        ASSERT_EQ(write(caller, "Y\r\n", 3), 3);
        ASSERT_TRUE(ReadUntil(caller, received, "Please Press Any Key")) << received;
        ASSERT_EQ(write(caller, "k", 1), 1);
        EXPECT_EQ(ExitCodeWithin(pid, 10), 0);
        close(caller);
        std::string log = ReadFile(door + "/kalmo.log");
        EXPECT_NE(log.find("SAMPLE CALLER finished"), std::string::npos) << log;
    }
}

// A local logon in the new folder, on a terminal in tmux: the caller's Y shows one
// of the sample screens.
TEST_F(DoorInit, ALocalLogonInTheNewFolderShowsASampleScreen) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::string door = dir + "/door";
    ASSERT_EQ(Init(door).Code, 0);
    std::string server = "kalmo-init-" + std::to_string(getpid());
    e2e::TmuxServer tmux{server};
    auto waitFor = [&](const std::vector<std::string>& texts) -> std::string {
        for (int i = 0; i < 400; ++i) {   // 20 s at most
            std::string screen = tmux("capture-pane -p");
            for (const std::string& text : texts)
                if (screen.find(text) != std::string::npos) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    };
    std::string command = std::string(KALMO_BINARY_DIR "/KALMO") + " KALMO1.CFG /L; sleep 600";
    tmux("new-session -d -x 80 -y 25 -c " + Quote(door) + " " + Quote(command));
    ASSERT_NE(waitFor({"Please enter your name:"}), "") << tmux("capture-pane -p");
    tmux("send-keys -l SYSOP");
    tmux("send-keys Enter");
    ASSERT_NE(waitFor({"[Y/N]"}), "") << tmux("capture-pane -p");
    tmux("send-keys -l Y");
    tmux("send-keys Enter");
    ASSERT_NE(waitFor({"Please Press Any Key"}), "") << tmux("capture-pane -p");
    EXPECT_NE(waitFor({"colour test card", "A quiet night on the board", "Welcome, caller!", "wrap test"}), "")
        << "no sample screen on the sysop's screen:\n" << tmux("capture-pane -p");
}

}  // namespace
