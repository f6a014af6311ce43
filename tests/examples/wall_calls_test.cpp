// The example wall door (examples/wall.cpp), built from the staged install by
// Examples.build, called as a BBS calls it: several nodes at once with one
// configuration (--drop-path, --node), each caller on a socket pair, and the sysop
// joining one call with KALMO --attach.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/attach_console.h"
#include "tests/support/Child.h"
#include "tests/support/Text.h"

namespace {

using attach_e2e::Console;
using attach_e2e::Eventually;
using attach_e2e::Place;

const std::string Wall = std::string(KALMO_EXAMPLES_DIR) + "/cmake/build/wall";
const char* const Prompt = "Your line (Enter for none): ";

// The door's folder (the wall, its lock, WALL.CFG for every node) and a drop folder
// per node with that node's DOOR.SYS.
struct WallFolder {
    const Place& place;
    std::string dir;
    explicit WallFolder(const Place& p) : place(p), dir(p.dir + "/wall") {
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/WALL.CFG") << "GAP\r\nNOT\\USED\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n";
    }
    std::string NodeFolder(int node) const {
        std::string folder = place.dir + "/node" + std::to_string(node);
        if (std::filesystem::create_directory(folder)) {
            std::ofstream sys(folder + "/DOOR.SYS");
            for (int i = 1; i <= 38; ++i) {
                std::string line = i == 1 ? "COM1:" : i == 2 ? "38400" : i == 4 ? std::to_string(node)
                                 : i == 10 ? "Caller " + std::to_string(node) : i == 15 ? "20"
                                 : i == 19 ? "60" : i == 20 ? "GR" : "x";
                sys << line << "\r\n";
            }
        }
        return folder;
    }
};

// One call: the wall on a node, headless, its caller on a socket pair.
struct Call {
    pid_t pid = -1;
    int caller = -1;
    std::string received;
    std::string log;

    Call(const WallFolder& wall, int node) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        std::string drop = wall.NodeFolder(node);
        log = wall.place.dir + "/log" + std::to_string(node);
        std::vector<std::string> args = {Wall, "--console=none", "--com1=fd:" + std::to_string(pair[1]),
                                         "--drop-path=" + drop, "--node=" + std::to_string(node), "WALL.CFG"};
        pid = fork();
        if (pid == 0) {
            ChildStartsIn(wall.dir, log);
            fcntl(pair[1], F_SETFD, 0);
            setenv("XDG_RUNTIME_DIR", wall.place.Runtime().c_str(), 1);
            ExecArgs(args);
        }
        close(pair[1]);
        caller = pair[0];
    }
    ~Call() {
        KillChild(pid);
        if (caller >= 0) close(caller);
    }
    bool See(const std::string& text) { return ReadUntil(caller, received, text); }
    void Type(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

// Every line of a wall as the door writes it: "NAME: text" and CR LF, nothing after the last.
bool WholeWall(const std::string& text) {
    if (text.empty()) return false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        std::string line = text.substr(at, end - at);
        size_t colon = line.find(": ");
        if (colon == std::string::npos || !(line.starts_with("Seed ") || line.starts_with("Caller "))) return false;
        for (char c : line)
            if (c < 32 || c == 127) return false;
        at = end + 2;
    }
    return true;
}

TEST(WallDoor, TwoNodesAtOnceKeepBothLinesAndTheWallIsNeverTorn) {
    Place place;
    WallFolder wall(place);
    // 97 lines already: the three rounds' six lines make 103, of which the wall keeps 100.
    std::string seed;
    for (int i = 1; i <= 97; ++i) seed += "Seed " + std::to_string(i) + ": an older line\r\n";
    std::ofstream(wall.dir + "/WALL.TXT", std::ios::binary) << seed;

    // A reader that looks at the wall all the time: it sees a whole wall or nothing new.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::string tornText;
    std::thread reader([&] {
        while (!done) {
            std::string text = FileText(wall.dir + "/WALL.TXT");
            ++reads;
            if (!WholeWall(text) && torn++ == 0) tornText = text;
        }
    });

    for (int round = 1; round <= 3; ++round) {
        Call one(wall, 1), two(wall, 2);
        ASSERT_TRUE(one.See(Prompt)) << one.received << FileText(one.log);
        ASSERT_TRUE(two.See(Prompt)) << two.received << FileText(two.log);
        std::string first = "one says " + std::to_string(round), second = "two says " + std::to_string(round);
        one.Type(first + "\r");
        two.Type(second + "\r");
        // Each caller sees the wall again with the own line on it, then ends the call.
        ASSERT_TRUE(one.See("Caller 1: " + first + "\x1B")) << one.received;
        ASSERT_TRUE(two.See("Caller 2: " + second + "\x1B")) << two.received;
        ASSERT_TRUE(one.See("Press any key")) << one.received;
        ASSERT_TRUE(two.See("Press any key")) << two.received;
        one.Type("x");
        two.Type("x");
        EXPECT_EQ(ExitCodeWithin(one.pid, 20), 0);
        EXPECT_EQ(ExitCodeWithin(two.pid, 20), 0);
        EXPECT_NE(FileText(one.log).find("Door ended on node 1: Caller 1 finished"), std::string::npos) << FileText(one.log);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first torn one:\n" << tornText;
    EXPECT_GT(reads, 10);

    // All six lines, in the order each node wrote its own, and the wall's last 100 lines.
    std::string text = FileText(wall.dir + "/WALL.TXT");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 100u) << text;
    EXPECT_EQ(lines[0], "Seed 4: an older line");
    EXPECT_EQ(lines[93], "Seed 97: an older line");
    std::vector<std::string> added(lines.begin() + 94, lines.end());
    for (int round = 1; round <= 3; ++round)
        for (const std::string& own : {"Caller 1: one says " + std::to_string(round), "Caller 2: two says " + std::to_string(round)})
            EXPECT_EQ(std::count(added.begin(), added.end(), own), 1) << own << " in\n" << text;
    EXPECT_LT(std::find(added.begin(), added.end(), "Caller 1: one says 1"),
              std::find(added.begin(), added.end(), "Caller 1: one says 2"));
    // Nothing but the wall and its lock is left in the door's folder (no temporary file).
    std::vector<std::string> left;
    for (auto& entry : std::filesystem::directory_iterator(wall.dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"WALL.CFG", "WALL.LCK", "WALL.TXT"}));
}

TEST(WallDoor, ACallersControlBytesNeverReachTheWall) {
    Place place;
    WallFolder wall(place);
    Call call(wall, 3);
    ASSERT_TRUE(call.See(Prompt)) << call.received << FileText(call.log);
    call.Type("\x1B[2Jred\x07 alert\r");
    ASSERT_TRUE(call.See("Press any key")) << call.received;
    call.Type("x");
    EXPECT_EQ(ExitCodeWithin(call.pid, 20), 0);
    EXPECT_EQ(FileText(wall.dir + "/WALL.TXT"), "Caller 3: [2Jred alert\r\n");
}

TEST(WallDoor, KalmoListsTheWallAndTheSysopAttachesToIt) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    WallFolder wall(place);
    Call call(wall, 2);
    ASSERT_TRUE(call.See(Prompt)) << call.received << FileText(call.log);
    std::string doors = e2e::Shell(place.Env() + e2e::Quote(attach_e2e::Kalmo) + " --doors");
    EXPECT_NE(doors.find("Node 2: Caller 2, 60 minutes left (WALL, process " + std::to_string(call.pid) + ")"),
              std::string::npos) << doors;

    Console console(place, "2");
    ASSERT_TRUE(console.WaitScreen("The wall of The Test BBS")) << console.Screen();
    ASSERT_TRUE(console.WaitScreen("Caller 2")) << console.Screen();   // the status bar
    ASSERT_TRUE(console.WaitScreen("Time Left")) << console.Screen();
    call.Type("seen by the sysop\r");
    ASSERT_TRUE(console.WaitScreen("Caller 2: seen by the sysop")) << console.Screen();
    ASSERT_TRUE(call.See("Press any key")) << call.received;
    console.Type("k");   // the sysop's key ends the wait as the caller's would
    EXPECT_EQ(ExitCodeWithin(call.pid, 20), 0);
    EXPECT_TRUE(console.WaitScreen("The door on node 2 ended.")) << console.Screen();
}

}  // namespace
