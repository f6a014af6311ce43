// The sysop's shell and the caller's line: the shell holds no descriptor of the link,
// and a stop of the door while the shell runs (the BBS's SIGTERM, a hang-up's SIGHUP)
// ends the shell and the door instead of waiting for the sysop to type EXIT.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "sysop_door.h"
#include "tests/support/Text.h"

using sysop_e2e::Door;

namespace {

constexpr char Question[] = "Would you like to view an ";
constexpr char Message[] = "Your sysop has dropped to DOS.....";

// Alt-D and the shell's prompt.
bool DropToShell(Door& door) {
    if (!door.WaitScreen(Question)) return false;
    door.Keys("M-d");
    return door.WaitScreen("Type EXIT to return to the door.....") && door.WaitCaller(Message);
}

// Runs a command line in the shell and waits for its marker file.
bool RunInShell(Door& door, const std::string& command, const std::string& marker) {
    door.Type(command);
    door.Keys("Enter");
    return door.WaitFor([&] { return !door.File(marker).empty(); });
}

// A process that is gone (or a zombie nobody has reaped yet).
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Nor any other descriptor the door got from the BBS: only its own three.
TEST(SysopShellStop, TheShellHoldsNoDescriptorOfTheCallersLine) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    struct {
        const char* name;
        bool inherited, leak;
    } cases[] = {
        {"--com1=fd:5 from the shell that started the door", true, false},
        {"--com1=connect:", false, false},
        {"--com1=connect: and a socket the BBS leaked into the door", false, true},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        Door door;
        ASSERT_TRUE(door.Start("/bin/sh", c.inherited, c.leak));
        ASSERT_TRUE(DropToShell(door)) << door.Screen();
        ASSERT_TRUE(RunInShell(door, "ls -l /proc/self/fd > fds.txt; echo done > listed", "listed")) << door.Screen();
        std::string fds = door.File("fds.txt");
        EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
        // 0, 1 and 2 on the sysop's terminal, and the listing's own look at the folder.
        std::istringstream lines(fds);
        int entries = 0;
        for (std::string line; std::getline(lines, line);) entries += line.find(" -> ") != std::string::npos;
        EXPECT_LE(entries, 4) << fds;
        door.Type("exit");
        door.Keys("Enter");
        ASSERT_TRUE(door.WaitCaller(Question, door.received.find(Message))) << door.received;
        door.Send("n\r");
        ASSERT_TRUE(door.WaitExit());
        EXPECT_EQ(door.ExitLine(), "exit 0");
    }
}

TEST(SysopShellStop, AStopWhileTheShellRunsEndsTheShellAndTheDoor) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    struct {
        const char* name;
        int signal;
        const char* prepare;   // typed in the shell first ("" none)
    } cases[] = {
        {"SIGTERM, a shell that ends on SIGHUP", SIGTERM, ""},
        {"SIGHUP, a shell that ignores SIGHUP (SIGKILL after 2 s)", SIGHUP, "trap '' HUP"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Door door;
        ASSERT_TRUE(door.Start("/bin/sh"));
        ASSERT_TRUE(DropToShell(door)) << door.Screen();
        if (*c.prepare) {
            door.Type(c.prepare);
            door.Keys("Enter");
        }
        ASSERT_TRUE(RunInShell(door, "echo $$ > shellpid", "shellpid")) << door.Screen();
        pid_t shell = static_cast<pid_t>(std::atoi(door.File("shellpid").c_str()));
        pid_t kalmo = door.Pid();
        ASSERT_GT(shell, 0);
        ASSERT_GT(kalmo, 0);
        size_t before = door.received.size();

        ASSERT_EQ(kill(kalmo, c.signal), 0);
        ASSERT_TRUE(door.WaitExit()) << door.Screen();
        EXPECT_EQ(door.ExitLine(), "exit 0");
        EXPECT_TRUE(Gone(shell)) << "the shell outlived the door";
        // The exit handler's words reached the caller, as on any hang-up.
        EXPECT_NE(door.received.find("\x1B[0;37;40m", before), std::string::npos) << door.received.substr(before);
        // The terminal was the door's again: its exit handler cleared the status bar, and
        // the log line written after the sysop's screen was given back shows there.
        EXPECT_TRUE(door.WaitFor([&] {
            return door.ScreenRow(24).find("Door ended") != std::string::npos &&
                   door.ScreenRow(25).find_first_not_of(' ') == std::string::npos;
        })) << door.Screen();
    }
}

// The caller hangs up (no signal: the socket ends) while the sysop's shell runs: the
// sysop's terminal says so at once, the shell goes on, and the door ends with it.
TEST(SysopShellStop, AHangUpWhileTheShellRunsIsToldAndTheDoorEndsWithTheShell) {
    if (!sysop_e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Door door;
    ASSERT_TRUE(door.Start("/bin/sh"));
    ASSERT_TRUE(DropToShell(door)) << door.Screen();
    ASSERT_TRUE(RunInShell(door, "echo $$ > shellpid", "shellpid")) << door.Screen();
    pid_t shell = static_cast<pid_t>(std::atoi(door.File("shellpid").c_str()));
    close(door.caller);
    door.caller = -1;
    constexpr char Told[] = "The caller hung up: the door ends when this shell ends";
    ASSERT_TRUE(door.WaitScreen(Told)) << door.Screen();
    EXPECT_FALSE(Gone(shell)) << "the sysop's shell is the sysop's to end";
    EXPECT_TRUE(door.ExitLine().empty());
    ASSERT_TRUE(RunInShell(door, "echo still > here", "here")) << door.Screen();
    door.Type("exit");
    door.Keys("Enter");
    ASSERT_TRUE(door.WaitExit()) << door.Screen();
    EXPECT_EQ(door.ExitLine(), "exit 0");
    EXPECT_EQ(CountOf(door.Screen(), Told), 1) << door.Screen();
}

}  // namespace
