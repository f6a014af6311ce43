// KALMORUN with programs nobody here wrote: a Debian terminal game played by a scripted
// caller, mirrored on the sysop's screen; and 10 MB written to a caller that reads
// slowly, with the runner's memory flat.
#include <sys/stat.h>

#include <algorithm>

#include "tests/e2e/run_door.h"

namespace {

using run_e2e::Runner;

const char Robots[] = "/usr/games/robots";   // bsdgames (scripts/install-deps test)

// Row r (1-based) of the screen text.
std::string Row(const std::string& screen, int r) {
    std::istringstream lines(screen);
    std::string line;
    for (int i = 1; std::getline(lines, line); ++i)
        if (i == r) return line;
    return "";
}

// Where "@" is on the board of the sysop's screen (row * 1000 + column), 0 when it is not
// there. The board is the first 61 columns; the legend beside it has an "@" of its own,
// which may share the player's row.
int You(const std::string& screen) {
    constexpr size_t BoardWidth = 61;
    std::istringstream lines(screen);
    std::string line;
    for (int row = 1; std::getline(lines, line) && row <= 23; ++row)
        if (size_t at = line.substr(0, BoardWidth).find('@'); at != std::string::npos)
            return row * 1000 + static_cast<int>(at) + 1;
    return 0;
}

// The board: rows 1-23, the first 61 columns.
std::string Board(const std::string& screen) {
    std::string board;
    for (int row = 1; row <= 23; ++row) board += Row(screen, row).substr(0, 61) + "\n";
    return board;
}

TEST(KalmorunPrograms, ARealGamePlayedByTheCallerIsMirroredOnTheSysopsScreen) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    struct stat st {};
    ASSERT_EQ(stat(Robots, &st), 0) << Robots << ": install the test set (scripts/install-deps test)";
    Runner run;
    ASSERT_TRUE(run.Start({Robots}));
    ASSERT_TRUE(run.WaitCaller("Score:")) << run.received;
    // Its board and help, placed by cursor addressing, stand where it put them, once the
    // whole first picture is drawn (the screen no longer changes).
    std::string board;
    ASSERT_TRUE(run.WaitFor([&] {
        std::string first = Board(run.Screen());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        board = Board(run.Screen());
        return first == board && You(board) > 0;
    })) << run.Screen();
    std::string screen = run.Screen();
    EXPECT_EQ(Row(screen, 1).rfind("+------", 0), 0u) << screen;
    EXPECT_EQ(Row(screen, 1).find("Directions:"), 62u) << screen;
    EXPECT_EQ(Row(screen, 13).find("q:  quit"), 62u) << screen;
    EXPECT_NE(screen.find("Ann Caller"), std::string::npos) << screen;   // the status bar

    // Moves: robots refuses one that walks into a robot's reach, so the caller tries the
    // directions in turn (teleport last); the first it takes changes the board, and the
    // sysop's screen follows.
    bool played = false;
    for (const char* key : {"y", "u", "b", "n", "h", "j", "k", "l", "t"}) {
        run.Send(key);
        if (run.WaitFor([&] { return Board(run.Screen()) != board; }, 2)) {
            played = true;
            break;
        }
    }
    EXPECT_TRUE(played) << run.Screen();

    run.Send("q");
    ASSERT_TRUE(run.WaitScreen("Really quit?")) << run.Screen();
    run.Send("y");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_NE(run.Log().find("finished after 0 min; robots ended with exit status 0"), std::string::npos)
        << run.Log();
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return -1;
}

TEST(KalmorunPrograms, TenMegabytesToASlowCallerKeepTheRunnersMemoryFlat) {
    Runner run;
    const size_t total = 10u << 20;
    ASSERT_TRUE(run.Start({"/bin/sh", "-c", "head -c 10485760 /dev/zero | tr '\\0' x; echo; echo END"}, false));
    // The caller takes 32 KB at a time, 100 times a second at most.
    long settled = -1, highest = 0;
    size_t count = 0;
    auto end = run_e2e::Clock::now() + std::chrono::seconds(240);
    while (run.received.find("END") == std::string::npos && run_e2e::Clock::now() < end) {
        char buffer[32768];
        ssize_t n = read(run.caller, buffer, sizeof buffer);
        if (n > 0) {
            run.received.append(buffer, static_cast<size_t>(n));
            count += static_cast<size_t>(n);
            if (run.received.size() > 4096) run.received.erase(0, run.received.size() - 4096);
        }
        long rss = RssKb(run.pid);
        if (settled < 0 && count > (1u << 20)) settled = rss;   // after the first megabyte
        if (settled >= 0 && rss > highest) highest = rss;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(run.received.find("END"), std::string::npos) << count << " bytes in 240 s";
    EXPECT_GE(count, total);
    EXPECT_GT(settled, 0);
    EXPECT_LT(highest - settled, 1024) << "KB grown from " << settled;
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
}

// A program that reads nothing for a while: the caller's bytes wait (the caller is held
// back, the runner's memory stays flat), and once it reads, every byte arrives.
TEST(KalmorunPrograms, ACallerTypingAheadOfAProgramIsHeldBackAndLosesNothing) {
    Runner run;
    // It reads once the test has made the file "go", two seconds of the caller's typing on.
    std::string go = e2e::Quote(run.dir + "/go");
    ASSERT_TRUE(run.Start({"/bin/sh", "-c", "stty raw -echo; echo READY; until [ -e " + go +
                                                " ]; do sleep 0.05; done; head -c 1048576 | wc -c"},
                          false));
    ASSERT_TRUE(run.WaitCaller("READY")) << run.received;
    long before = RssKb(run.pid);
    const std::string block(65536, 'x');
    size_t sent = 0, sentAtTwoSeconds = 0, total = 1u << 20;
    auto start = run_e2e::Clock::now();
    long highest = before;
    bool reading = false;
    while (run.received.find("1048576") == std::string::npos &&
           run_e2e::Clock::now() - start < std::chrono::seconds(60)) {
        if (sent < total) {
            ssize_t n = write(run.caller, block.data(), std::min(block.size(), total - sent));
            if (n > 0) sent += static_cast<size_t>(n);
        }
        if (run_e2e::Clock::now() - start < std::chrono::seconds(2)) {
            sentAtTwoSeconds = sent;
        } else if (!reading) {
            run.Write("go", "");
            reading = true;
        }
        highest = std::max(highest, RssKb(run.pid));
        run.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(sentAtTwoSeconds, total) << "the caller was never held back";
    EXPECT_EQ(sent, total);
    EXPECT_NE(run.received.find("1048576"), std::string::npos) << run.received;
    EXPECT_LT(highest - before, 1024) << "KB grown from " << before;
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
}

}  // namespace
