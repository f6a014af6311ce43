// What KALMO and KALMOSET say on the terminal the sysop runs them from: each line starts
// at the left margin (no staircase), whether the terminal was cooked (and the door made
// its input raw) or already raw; and a start-up error shows there, not in syslog, when
// the caller is on a socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/link_door.h"
#include "tests/e2e/pty_run.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {


struct termios RawModes() {
    struct termios t {};
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    return t;
}

// A LF that the terminal was not told to precede with CR: the next line would start
// where this one ended.
bool HasStaircase(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
    return false;
}

struct SysopTerminalLines : ::testing::Test {
    ScratchFolder scratch{"kalmo-lines"};
    const std::string dir = scratch.Path;
    std::string kalmo = std::string(KALMO_BINARY_DIR) + "/KALMO";
    void SetUp() override {
        std::ofstream(dir + "/KALMO1.CFG", std::ios::binary) << "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/KALMO2.CFG", std::ios::binary) << "BOGUS\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat", std::ios::binary) << "1\r\n";
        fs::create_directory(dir + "/BBS");
        WriteDoorSys("COM1:");
    }
    void WriteDoorSys(const char* port) {
        std::ofstream sys(dir + "/BBS/DOOR.SYS", std::ios::binary);
        for (int i = 1; i <= 38; ++i)
            sys << (i == 1 ? port : i == 2 ? "38400" : i == 4 ? "1" : i == 10 ? "ANN CALLER" : i == 15 ? "100"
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
            struct termios modes = raw ? RawModes() : link_e2e::Cooked();
            e2e::PtyStart how;
            how.Modes = &modes;
            how.Seconds = 15;
            e2e::PtyRun run = e2e::RunOnPty(dir, c.Args, how);
            ASSERT_NE(run.Terminal.find(c.Shows), std::string::npos) << run.Terminal;
            EXPECT_FALSE(HasStaircase(run.Terminal)) << run.Terminal;
        }
    }
}

// The sysop tries the door at a terminal with the caller's link on a socket
// (--com1=connect:, listen: or fd:, COM2-COM4 left on stdio): once the port the call uses
// is known and it is not the terminal's, the log goes to the terminal, the lines
// written before included. While it may be the caller's (the drop file not read, or
// naming a port left on stdio) not a byte of the log goes there.
TEST_F(SysopTerminalLines, LogShowsOnTheTerminalWhenTheCallIsOnASocket) {
    struct Case {
        const char* Name;
        const char* DoorSysPort;   // nullptr: no drop file
        std::vector<std::string> Params;
        bool HangUp;               // the caller connects and hangs up at once
        std::vector<std::string> Shown;   // empty: nothing of the log on the terminal
    } cases[] = {
        {"bad IRQ after the drop file", "COM1:", {"16"}, false,
         {"Invalid Nonstandard IRQ!", "Door ended on node 1: start-up error"}},
        {"a call that ends", "COM1:", {"3", "4"}, true,
         {"Ignored on the command line: 4", "Door ended on node 1: ANN CALLER hung up"}},
        {"the drop file names COM2, on stdio", "COM2:", {"16"}, false, {}},
        {"no drop file: the port is not known", nullptr, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(dir + "/BBS/DOOR.SYS");
        if (c.DoorSysPort) WriteDoorSys(c.DoorSysPort);
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t length = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        std::vector<std::string> args{kalmo, "--drive=C=" + dir,
                                      "--com1=connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "KALMO1.CFG"};
        args.insert(args.end(), c.Params.begin(), c.Params.end());
        bool accepted = false;
        struct termios modes = link_e2e::Cooked();
        e2e::PtyStart how;
        how.Modes = &modes;
        how.Seconds = 15;
        how.Meanwhile = [&] {
            if (!c.HangUp || accepted) return;
            int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller >= 0) {
                accepted = true;
                close(caller);
            }
        };
        e2e::PtyRun run = e2e::RunOnPty(dir, args, how);
        close(listener);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(accepted, c.HangUp);
        for (const std::string& line : c.Shown) EXPECT_NE(run.Terminal.find(line), std::string::npos) << line << "\n" << run.Terminal;
        if (c.Shown.empty()) {
            for (const char* part : {"Error", "ERROR", "Invalid", "Door ended", "\xE2\x96\xA0", "\xFE"})
                EXPECT_EQ(run.Terminal.find(part), std::string::npos) << part << " reached the terminal:\n" << run.Terminal;
        }
    }
}

}  // namespace
