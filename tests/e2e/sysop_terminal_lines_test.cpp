// What KALMO and KALMOSET say on the terminal the sysop runs them from: each line starts
// at the left margin (no staircase), whether the terminal was cooked (and the door made
// its input raw) or already raw; and a start-up error shows there, not in syslog, when
// the caller is on a socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Output {
    std::string out;   // everything the terminal received
    int exitCode = -1;
};

struct termios CookedModes() {
    struct termios t {};
    cfmakeraw(&t);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cc[VMIN] = 1;
    t.c_cc[VINTR] = 3;
    t.c_cc[VEOF] = 4;
    t.c_cc[VERASE] = 0x7F;
    return t;
}

struct termios RawModes() {
    struct termios t {};
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    return t;
}

// The program on a pty that is its standard input, output and error, in `dir`; the
// terminal's output is read until the program has gone (15 s at most).
Output OnPty(const std::string& dir, const std::vector<std::string>& args, struct termios modes) {
    Output run;
    int master = -1;
    struct winsize size{25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, &modes, &size);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        alarm(20);
        execv(argv[0], argv.data());
        _exit(127);
    }
    auto end = Clock::now() + std::chrono::seconds(15);
    bool gone = false;
    while (Clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.out.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (gone || n <= 0) break;   // EIO: the last holder of the terminal closed it
        }
        int status = 0;
        if (!gone && waitpid(pid, &status, WNOHANG) == pid) {
            gone = true;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    if (!gone) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(master);
    return run;
}

// A LF that the terminal was not told to precede with CR: the next line would start
// where this one ended.
bool HasStaircase(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
    return false;
}

struct SysopTerminalLines : ::testing::Test {
    std::string dir;
    std::string kalmo = std::string(KALMO_BINARY_DIR) + "/KALMO";
    void SetUp() override {
        char pattern[] = "/tmp/kalmo-lines-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::ofstream(dir + "/KALMO1.CFG", std::ios::binary) << "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/KALMO2.CFG", std::ios::binary) << "BOGUS\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat", std::ios::binary) << "1\r\n";
        fs::create_directory(dir + "/BBS");
        std::ofstream sys(dir + "/BBS/DOOR.SYS", std::ios::binary);
        for (int i = 1; i <= 38; ++i)
            sys << (i == 1 ? "COM1:" : i == 2 ? "38400" : i == 4 ? "1" : i == 10 ? "ANN CALLER" : i == 15 ? "100"
                 : i == 19 ? "45" : i == 20 ? "GR" : "x")
                << "\r\n";
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SysopTerminalLines, EveryLineStartsAtTheLeftMargin) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        const char* Shows;
        bool OnRaw;   // also on a terminal that was raw already
    } cases[] = {
        {"local logon, no configuration", {kalmo, "KALMO9.CFG", "/L"}, "Door ended on node 9: start-up error", true},
        {"--check, no configuration", {kalmo, "--check", "KALMO9.CFG"}, "Unable to open file 'KALMO9.CFG'", true},
        {"--check", {kalmo, "--drive=C=" + dir, "--check", "KALMO1.CFG"}, "DropPath", false},
        {"--version", {kalmo, "--version"}, "KALMO 1.0", false},
        {"--help", {kalmo, "--help"}, "Example: KALMO KALMO1.CFG /L", false},
        {"--init", {kalmo, "--init", "door"}, "The door folder door is ready.", false},
        {"KALMOSET stopped", {std::string(KALMO_BINARY_DIR) + "/KALMOSET", "--console=none"}, "KALMOSET stopped", true},
    };
    for (const Case& c : cases) {
        for (bool raw : {false, true}) {
            if (raw && !c.OnRaw) continue;
            SCOPED_TRACE(std::string(c.Name) + (raw ? " on a raw terminal" : " on a cooked terminal"));
            fs::remove_all(dir + "/door");
            Output run = OnPty(dir, c.Args, raw ? RawModes() : CookedModes());
            ASSERT_NE(run.out.find(c.Shows), std::string::npos) << run.out;
            EXPECT_FALSE(HasStaircase(run.out)) << run.out;
        }
    }
}

}  // namespace
