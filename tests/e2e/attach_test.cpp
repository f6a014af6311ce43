// The sysop's console from anywhere: KALMO --attach to a headless door, through the
// real programs (the door on a socket-pair caller, the console in tmux).
#include <gtest/gtest.h>
#include <sys/un.h>

#include <cstring>

#include "tests/e2e/attach_console.h"

using namespace attach_e2e;

namespace {

constexpr char Question[] = "Would you like to view an ";
constexpr char Today[] = "TODAY'S-SCREEN";

int Row(const std::string& screen, const std::string& text) {   // 1-based row, 0 when absent
    std::istringstream lines(screen);
    std::string line;
    for (int row = 1; std::getline(lines, line); ++row)
        if (line.find(text) != std::string::npos) return row;
    return 0;
}

TEST(AttachE2E, TheWholeSysopConsoleOverTheSocket) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); })) << door.Log();

    {
        Console console(place, "2");
        ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
        ASSERT_TRUE(console.WaitScreen("Time Left : 60")) << console.Screen();
        std::string screen = console.Screen();
        EXPECT_EQ(Row(screen, "Ann Caller"), 24) << screen;

        console.Keys("F6");
        ASSERT_TRUE(console.WaitScreen("Time Left : 55")) << console.Screen();

        // (The sysop's keys work while the door waits for the answer; at the key prompt
        // any key ends the door.)
        // Chat: the sysop's half typed here, the caller's half shown here.
        console.Keys("F10");
        ASSERT_TRUE(console.WaitScreen(" Chat Mode ")) << console.Screen();
        size_t chatFrom = door.received.size();
        console.Type("hello-from-sysop");
        ASSERT_TRUE(door.WaitCaller("hello-from-sysop", chatFrom)) << door.received;
        door.Send("hi-from-caller");
        ASSERT_TRUE(console.WaitScreen("hi-from-caller")) << console.Screen();
        size_t chatEnd = door.received.size();
        console.Keys("Escape");
        ASSERT_TRUE(Eventually([&] {
            std::string s = console.Screen();
            return s.find(" Chat Mode ") == std::string::npos && s.find(Question) != std::string::npos;
        })) << console.Screen();
        ASSERT_TRUE(door.WaitCaller(Question, chatEnd)) << "the caller's screen is rebuilt";

        // The shell, relayed on a pty.
        size_t shellFrom = door.received.size();
        console.Keys("M-d");
        ASSERT_TRUE(console.WaitScreen("Type EXIT to return to the door.....")) << console.Screen();
        ASSERT_TRUE(door.WaitCaller("Your sysop has dropped to DOS.....", shellFrom)) << door.received;
        console.Type("echo shell-says-$((6*7))");
        console.Keys("Enter");
        ASSERT_TRUE(console.WaitScreen("shell-says-42")) << console.Screen();
        console.Type("exit");
        console.Keys("Enter");
        ASSERT_TRUE(Eventually([&] {
            std::string s = console.Screen();
            return s.find("Type EXIT") == std::string::npos && s.find(Question) != std::string::npos &&
                   s.find("Time Left : 55") != std::string::npos;
        })) << console.Screen();
        ASSERT_TRUE(door.WaitCaller(Question, door.received.find("Your sysop has dropped to DOS", shellFrom)));
        EXPECT_EQ(door.received.find("shell-says"), std::string::npos) << "the shell never reaches the caller";

        // Ctrl-] detaches: the terminal is cooked again, the door goes on waiting.
        console.Keys("C-]");
        EXPECT_EQ(console.WaitEnd(), "rc=0");
        std::string modes = console.Read("stty");
        EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
        EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
        EXPECT_TRUE(console.WaitScreen("Detached from node 2")) << console.Screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(door.Running());
    }

    // A later attach shows the screen as it is now; the caller's answer shows the
    // screen of the day there; F9 ends the door.
    Console again(place, "2", "b");
    ASSERT_TRUE(again.WaitScreen(Question)) << again.Screen();
    ASSERT_TRUE(again.WaitScreen("Time Left : 55")) << again.Screen();
    door.Send("y\r");
    ASSERT_TRUE(again.WaitScreen(Today)) << again.Screen();
    ASSERT_TRUE(again.WaitScreen("Please Press Any Key")) << again.Screen();
    again.Keys("F9");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_EQ(again.WaitEnd(), "rc=0");
    EXPECT_TRUE(again.WaitScreen("The door on node 2 ended.")) << again.Screen();
    EXPECT_NE(access(place.Socket(2).c_str(), F_OK), 0) << "the socket file is removed";
}

TEST(AttachE2E, SecondConsoleIsRefusedTakeOverWorksMalformedClosesOnlyThatOne) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    Console first(place, "2", "a");
    ASSERT_TRUE(first.WaitScreen(Question)) << first.Screen();

    std::string refused = RunKalmoOnTerminal(place, "--attach " + Quote(place.Socket(2)));
    EXPECT_NE(refused.find("Node 2 already has a sysop's console attached"), std::string::npos) << refused;
    EXPECT_NE(refused.find("rc=1"), std::string::npos) << refused;

    // Garbage, before and after a valid greeting: that connection is closed, nothing else.
    int raw = Connect(place.Socket(2));
    ASSERT_GE(raw, 0);
    ASSERT_EQ(write(raw, "GET / HTTP/1.0\r\n\r\n", 18), 18);
    EXPECT_TRUE(ClosedByDoor(raw));
    close(raw);
    raw = Connect(place.Socket(2));
    ASSERT_GE(raw, 0);
    const char query[] = {'Q', 6, 0, 'K', 'A', 'L', 'M', 'O', 1, 'K', 3, 0, 'x', 'y', 'z'};
    ASSERT_EQ(write(raw, query, sizeof query), ssize_t(sizeof query));   // a query, then noise
    EXPECT_TRUE(ClosedByDoor(raw));
    close(raw);
    first.Keys("F7");
    ASSERT_TRUE(first.WaitScreen("Time Left : 65")) << "the attached console still works";
    EXPECT_TRUE(Eventually([&] { return door.Log().find("malformed") != std::string::npos; })) << door.Log();

    // Connections that never say who they are hold the spare slots for a while; one
    // more is told so instead of hearing nothing.
    std::vector<int> silent;
    for (int i = 0; i < 4; ++i) silent.push_back(Connect(place.Socket(2)));
    std::string busy = RunKalmoOnTerminal(place, "--attach " + Quote(place.Socket(2)));
    EXPECT_NE(busy.find("Node 2 is busy"), std::string::npos) << busy;
    EXPECT_NE(busy.find("rc=1"), std::string::npos) << busy;
    for (int fd : silent) close(fd);

    // A take-over that has no terminal to show the screen on takes nothing.
    std::string noTerminal = RunKalmo(place, "--attach --take 2");
    EXPECT_NE(noTerminal.find("needs a terminal"), std::string::npos) << noTerminal;
    EXPECT_NE(noTerminal.find("rc=1"), std::string::npos) << noTerminal;
    first.Keys("F6");
    ASSERT_TRUE(first.WaitScreen("Time Left : 60")) << "still attached\n" << first.Screen();

    Console second(place, "--take 2", "b");
    ASSERT_TRUE(second.WaitScreen(Question)) << second.Screen();
    EXPECT_EQ(first.WaitEnd(), "rc=0");
    EXPECT_TRUE(first.WaitScreen("Another console took over node 2.")) << first.Screen();
    second.Keys("F6");
    ASSERT_TRUE(second.WaitScreen("Time Left : 55")) << second.Screen();

    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_TRUE(second.WaitScreen("The door on node 2 ended.")) << second.Screen();
}

TEST(AttachE2E, DetachingDuringTheShellHangsItUpAndTheDoorGoesOn) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
    Console console(place, "2");
    ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
    console.Keys("M-d");
    ASSERT_TRUE(console.WaitScreen("Type EXIT to return to the door.....")) << console.Screen();
    ASSERT_TRUE(door.WaitCaller("Your sysop has dropped to DOS.....")) << door.received;
    size_t told = door.received.find("Your sysop has dropped to DOS.....");
    console.Keys("C-]");
    EXPECT_EQ(console.WaitEnd(), "rc=0");
    // Nobody is left to type in the shell: it is hung up, and the caller's screen comes back.
    ASSERT_TRUE(door.WaitCaller(Question, told)) << door.received;
    EXPECT_TRUE(door.Running());
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

TEST(AttachE2E, AShellThatCannotStartChangesNothing) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2, {}, "", "/no/such/interpreter");
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
    Console console(place, "2");
    ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
    console.Keys("M-d");
    ASSERT_TRUE(door.WaitCaller("Your sysop has dropped to DOS.....")) << door.received;
    ASSERT_TRUE(door.WaitCaller(Question, door.received.find("Your sysop has dropped to DOS....."))) << door.received;
    ASSERT_TRUE(Eventually([&] {
        std::string s = console.Screen();
        return s.find("Type EXIT") == std::string::npos && s.find(Question) != std::string::npos;
    })) << console.Screen();
    console.Keys("F6");   // the console's keys are still the door's
    ASSERT_TRUE(console.WaitScreen("Time Left : 55")) << console.Screen();
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

TEST(AttachE2E, AConsoleWhoseTerminalVanishesFreesTheConsole) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
    {
        Console gone(place, "2", "a");
        ASSERT_TRUE(gone.WaitScreen(Question)) << gone.Screen();
    }   // its tmux server is killed: the terminal hangs up
    ASSERT_TRUE(Eventually([&] { return door.Log().find("detached") != std::string::npos; })) << door.Log();
    Console next(place, "2", "b");   // no --take needed
    ASSERT_TRUE(next.WaitScreen(Question)) << next.Screen();
    EXPECT_TRUE(door.Running());
    next.Keys("F9");
    EXPECT_EQ(door.Exit(), 0);
}

TEST(AttachE2E, AnotherUserCannotAttach) {
    if (geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    Place place;
    // A folder anyone may enter (but only root write) and a socket anyone may open: the
    // attach program trusts the door, and only the door's peer check is left.
    std::string open = place.dir + "/open";
    mkdir(open.c_str(), 0755);
    chmod(open.c_str(), 0755);
    chmod(place.dir.c_str(), 0755);
    Door door(place, 2, {"--sysop-socket=" + open + "/door.sock"});
    ASSERT_TRUE(door.WaitCaller(Question)) << door.received;
    ASSERT_TRUE(Eventually([&] { return Listening((open + "/door.sock")); }));
    chmod((open + "/door.sock").c_str(), 0666);

    // On a terminal of its own (script's pty): without one it would not even connect.
    std::string out = Shell("cd / && setpriv --reuid=65534 --regid=65534 --clear-groups script -qec " +
                            Quote(Quote(RunnableByOthers(Kalmo)) + " --attach " + Quote(open + "/door.sock")) +
                            " /dev/null </dev/null 2>&1; echo rc=$?");
    EXPECT_NE(out.find("Only the door's own user or root may attach to node 2."), std::string::npos) << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_TRUE(Eventually([&] { return door.Log().find("refused a connection of uid 65534") != std::string::npos; }))
        << door.Log();
    door.Send("y\r");   // the door was not disturbed
    ASSERT_TRUE(door.WaitCaller("Please Press Any Key")) << door.received;
    door.Send("x");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_NE(access((open + "/door.sock").c_str(), F_OK), 0);
}

// A socket path in a folder others may write: what is there and not the door's own
// socket is never removed or written through, whoever owns it.
TEST(AttachE2E, ASocketPathNeverClobbersWhatIsThere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of another user";
    Place place;
    std::string open = place.dir + "/open";
    mkdir(open.c_str(), 01777);
    chmod(open.c_str(), 01777);
    chmod(place.dir.c_str(), 0755);
    std::string theirs = open + "/theirs.sock", link = open + "/link.sock", mine = place.dir + "/mine.txt";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", theirs.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_EQ(lchown(theirs.c_str(), 65534, 65534), 0);
    struct stat before {};
    ASSERT_EQ(lstat(theirs.c_str(), &before), 0) << "another user's stale socket";
    std::ofstream(mine) << "the sysop's own\n";
    ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
    for (const std::string& path : {theirs, link}) {
        Door door(place, 2, {"--sysop-socket=" + path});
        ASSERT_TRUE(door.WaitCaller(Question)) << path;
        EXPECT_TRUE(Eventually([&] { return door.Log().find("no console socket") != std::string::npos; }))
            << path << "\n" << door.Log();
        door.Send("n\r");
        EXPECT_EQ(door.Exit(), 0);
    }
    struct stat after {};
    ASSERT_EQ(lstat(theirs.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    std::ifstream in(mine);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the sysop's own");
}

TEST(AttachE2E, DoorsAndAttachWithNoneOneAndTwoDoors) {
    Place place;
    std::string none = RunKalmo(place, "--doors");
    EXPECT_NE(none.find("No door is running."), std::string::npos) << none;
    EXPECT_NE(none.find("rc=0"), std::string::npos) << none;
    none = RunKalmo(place, "--attach");
    EXPECT_NE(none.find("No door is running."), std::string::npos) << none;
    EXPECT_NE(none.find("rc=1"), std::string::npos) << none;

    Door two(place, 2);
    ASSERT_TRUE(two.WaitCaller(Question));
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
    std::string one = RunKalmo(place, "--doors");
    EXPECT_NE(one.find("Node 2: Ann Caller, 60 minutes left (KALMO, process " + std::to_string(two.pid) + ")"),
              std::string::npos) << one;
    one = RunKalmo(place, "--attach");   // the only door, but no terminal here: not even a connection
    EXPECT_NE(one.find("needs a terminal"), std::string::npos) << one;
    EXPECT_EQ(two.Log().find("Sysop's console of node 2: attached"), std::string::npos) << two.Log();

    Door three(place, 3);
    ASSERT_TRUE(three.WaitCaller(Question));
    ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(3)); }));
    std::string both = RunKalmo(place, "--doors");
    EXPECT_LT(both.find("Node 2: Ann Caller"), both.find("Node 3: Ann Caller")) << both;
    std::string pick = RunKalmo(place, "--attach");
    EXPECT_NE(pick.find("2 doors are running"), std::string::npos) << pick;
    EXPECT_NE(pick.find("KALMO --attach " + place.Socket(3)), std::string::npos) << pick;
    EXPECT_NE(pick.find("Pick one"), std::string::npos) << pick;
    EXPECT_NE(pick.find("rc=1"), std::string::npos) << pick;
    if (e2e::HaveTmux()) {
        // On the sysop's terminal every line starts in the first column (the sysop's
        // commands talk to no caller), and the terminal is as it was after.
        const std::pair<std::string, std::string> commands[] = {
            {"--doors", "\nNode 3: Ann Caller"},
            {"--attach", "\nNode 3: Ann Caller"},
            {"--drive=D=" + Quote(two.dir) + " --check " + Quote(two.dir + "/KALMO1.CFG"), "\nSysopName: Test Sysop"}};
        for (const auto& [args, line] : commands) {
            std::string server = "kalmo-doors-" + std::to_string(getpid());
            Shell("tmux -L " + server + " -f /dev/null new-session -d -x 100 -y 25 -s c " +
                  Quote("cd " + Quote(place.dir) + " && " + place.Env() + Quote(Kalmo) + " " + args +
                        "; echo rc=$?; stty -a; sleep 600"));
            std::string screen;
            EXPECT_TRUE(Eventually([&] {
                screen = Shell("tmux -L " + server + " capture-pane -p -J -t c");
                return screen.find("rc=") != std::string::npos && screen.find("speed") != std::string::npos;
            })) << screen;
            e2e::KillTmuxServer(server);
            EXPECT_NE(screen.find(line), std::string::npos) << args << "\n" << screen;
            EXPECT_NE(screen.find("\nrc="), std::string::npos) << args << "\n" << screen;
            EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
        }
    }

    // A second door on node 2 gets a socket of its own.
    Door again(place, 2);
    ASSERT_TRUE(again.WaitCaller(Question));
    std::string own = place.Runtime() + "/kalmora/node2-" + std::to_string(again.pid) + ".sock";
    ASSERT_TRUE(Eventually([&] { return Listening(own); })) << again.Log();
    pick = RunKalmo(place, "--attach 2");
    EXPECT_NE(pick.find("2 doors are running on node 2"), std::string::npos) << pick;
}

TEST(AttachE2E, SocketFileIsGoneOnEveryWayOut) {
    struct Case {
        const char* name;
        int signal;   // 0: the call's normal end
    };
    for (Case c : {Case{"normal end", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP},
                   Case{"SIGQUIT", SIGQUIT}}) {
        SCOPED_TRACE(c.name);
        Place place;
        Door door(place, 2);
        ASSERT_TRUE(door.WaitCaller(Question));
        ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
        if (c.signal) {
            kill(door.pid, c.signal);
        } else {
            door.Send("y\r");
            ASSERT_TRUE(door.WaitCaller("Please Press Any Key"));
            door.Send("x");
        }
        EXPECT_EQ(door.Exit(), 0);
        EXPECT_NE(access(place.Socket(2).c_str(), F_OK), 0);
    }
}

TEST(AttachE2E, AStaleSocketIsReplacedNoneMeansNoneAnOpenFolderIsNotUsed) {
    Place place;
    {
        Door killed(place, 2);
        ASSERT_TRUE(killed.WaitCaller(Question));
        ASSERT_TRUE(Eventually([&] { return Listening(place.Socket(2)); }));
    }   // SIGKILL: the file stays behind
    ASSERT_EQ(access(place.Socket(2).c_str(), F_OK), 0);
    // Sockets killed doors left behind, of this node and of others, are removed; one
    // just made (a door still starting) is left alone.
    std::string folder = place.Runtime() + "/kalmora/";
    auto leave = [&](const std::string& name, bool old) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder + name).c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        if (old) Shell("touch -h -d '1 hour ago' " + Quote(folder + name));
    };
    leave("node2-99999.sock", true);
    leave("node2-88888.sock", false);
    leave("node3-77777.sock", true);
    {
        Door next(place, 2);
        ASSERT_TRUE(next.WaitCaller(Question));
        EXPECT_NE(access((folder + "node2-99999.sock").c_str(), F_OK), 0);
        EXPECT_EQ(access((folder + "node2-88888.sock").c_str(), F_OK), 0);
        EXPECT_NE(access((folder + "node3-77777.sock").c_str(), F_OK), 0);
        std::string doors;
        ASSERT_TRUE(Eventually([&] {
            doors = RunKalmo(place, "--doors");
            return doors.find("(KALMO, process " + std::to_string(next.pid) + ")") != std::string::npos;
        })) << doors;
        EXPECT_EQ(access(place.Socket(2).c_str(), F_OK), 0) << "the same name, taken over";
    }
    {
        Door off(place, 3, {"--sysop-socket=none"});
        ASSERT_TRUE(off.WaitCaller(Question));   // the socket comes before the question
        EXPECT_NE(access(place.Socket(3).c_str(), F_OK), 0) << "--sysop-socket=none";
        off.Send("n\r");
        EXPECT_EQ(off.Exit(), 0);
    }
    chmod((place.Runtime() + "/kalmora").c_str(), 0755);
    Door open(place, 4);
    ASSERT_TRUE(open.WaitCaller(Question));
    ASSERT_TRUE(Eventually([&] { return open.Log().find("open to other users") != std::string::npos; })) << open.Log();
    EXPECT_NE(access(place.Socket(4).c_str(), F_OK), 0);
    if (geteuid() == 0) {   // a folder of another user, closed to others, is not used either
        chmod((place.Runtime() + "/kalmora").c_str(), 0700);
        ASSERT_EQ(chown((place.Runtime() + "/kalmora").c_str(), 65534, 65534), 0);
        Door theirs(place, 5);
        ASSERT_TRUE(theirs.WaitCaller(Question));
        ASSERT_TRUE(Eventually([&] { return theirs.Log().find("belongs to another user") != std::string::npos; }))
            << theirs.Log();
        EXPECT_NE(access(place.Socket(5).c_str(), F_OK), 0);
    }
}

}  // namespace

namespace {

// The screen a raw console has been sent: every Screen message applied to 80x25 cells.
struct RawConsole {
    int fd = -1;
    std::string pending;
    uint8_t cells[4000] = {};
    int screens = 0;          // screen updates received
    size_t lastCells = 0;     // cells the last one carried

    bool Attach(const std::string& path) {
        fd = Connect(path);
        const char greeting[] = {'A', 7, 0, 'K', 'A', 'L', 'M', 'O', 1, 0};
        return fd >= 0 && write(fd, greeting, sizeof greeting) == ssize_t(sizeof greeting);
    }
    ~RawConsole() {
        if (fd >= 0) close(fd);
    }
    void Read() {
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) break;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
        }
        while (pending.size() >= 3) {
            size_t length = uint8_t(pending[1]) | uint8_t(pending[2]) << 8;
            if (pending.size() < 3 + length) break;
            if (pending[0] == 'S') ++screens, lastCells = 0;
            if (pending[0] == 'S')
                for (size_t at = 7; at + 4 <= 3 + length;) {
                    size_t start = uint8_t(pending[at]) | uint8_t(pending[at + 1]) << 8;
                    size_t count = uint8_t(pending[at + 2]) | uint8_t(pending[at + 3]) << 8;
                    std::memcpy(cells + start * 2, pending.data() + at + 4, count * 2);
                    lastCells += count;
                    at += 4 + count * 2;
                }
            pending.erase(0, 3 + length);
        }
    }
    std::string Text() const {
        std::string out;
        for (int i = 0; i < 2000; ++i) out += static_cast<char>(cells[i * 2] ? cells[i * 2] : ' ');
        return out;
    }
};

TEST(AttachE2E, AConsoleThatNeverReadsCannotHoldTheDoorAndGetsTheWholeScreenLater) {
    Place place;
    std::string big;
    // Sent at the line rate (38400 bit/s: about six seconds), every row changing all the
    // time: far more screen updates than the socket and the console's buffer hold.
    for (int i = 0; i < 1000; ++i) big += "\x1B[1;3" + std::to_string(i % 8) + "m\xDB\xDB line " + std::to_string(i) + "\r\n";
    big += "LAST-LINE-OF-THE-SCREEN\r\n";
    Door door(place, 2, {}, ",pace");
    std::ofstream(door.dir + "/1.ans", std::ios::binary) << big;
    ASSERT_TRUE(door.WaitCaller(Question));
    RawConsole console;
    ASSERT_TRUE(Eventually([&] { return console.Attach(place.Socket(2)); }));

    door.Send("y\r");   // the console reads nothing meanwhile
    ASSERT_TRUE(door.WaitCaller("Please Press Any Key")) << door.received.size();
    EXPECT_NE(door.received.find("LAST-LINE-OF-THE-SCREEN"), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return door.Log().find("does not read") != std::string::npos; })) << door.Log();

    // Reading again, it is sent the screen as it is now.
    EXPECT_TRUE(Eventually([&] {
        console.Read();
        return console.Text().find("LAST-LINE-OF-THE-SCREEN") != std::string::npos;
    })) << console.Text();
    door.Send("x");
    EXPECT_EQ(door.Exit(), 0);
}

TEST(AttachE2E, AConsoleGetsCoalescedUpdatesOfWhatChangedOnly) {
    Place place;
    std::string big;
    for (int i = 0; i < 500; ++i) big += "\x1B[1;3" + std::to_string(i % 8) + "m line " + std::to_string(i) + "\r\n";
    Door door(place, 2, {}, ",pace");
    std::ofstream(door.dir + "/1.ans", std::ios::binary) << big;
    ASSERT_TRUE(door.WaitCaller(Question));
    RawConsole console;
    ASSERT_TRUE(Eventually([&] { return console.Attach(place.Socket(2)); }));
    ASSERT_TRUE(Eventually([&] {
        console.Read();
        return console.Text().find("Time Left : 60") != std::string::npos;
    })) << console.Text();

    // A key of the sysop changes one field of the status bar: only about that is sent.
    const char f6[] = {'K', 2, 0, 0, 0x40};
    ASSERT_EQ(write(console.fd, f6, sizeof f6), ssize_t(sizeof f6));
    ASSERT_TRUE(Eventually([&] {
        console.Read();
        return console.Text().find("Time Left : 55") != std::string::npos;
    })) << console.Text();
    EXPECT_LE(console.lastCells, 8u);

    // 500 lines at the line rate, one wait of the door's each: screen updates come at
    // most 25 times a second, not per wait, line or byte.
    int before = console.screens;
    auto start = std::chrono::steady_clock::now();
    door.Send("y\r");
    ASSERT_TRUE(door.WaitCaller("Please Press Any Key"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(Eventually([&] {
        console.Read();
        return console.Text().find("line 499") != std::string::npos;
    })) << console.Text();
    EXPECT_LE(console.screens - before, 25 * seconds + 5) << seconds << " s";
    door.Send("x");
    EXPECT_EQ(door.Exit(), 0);
}

}  // namespace

namespace {

// In chat the caller's escape sequences and control bytes are dropped, not drawn; a
// long run of them (a terminal's answer, a pasted OSC) must not stall what follows.
TEST(AttachE2E, DroppedCallerBytesInChatDoNotHoldBackTheText) {
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question));
    RawConsole console;
    ASSERT_TRUE(Eventually([&] { return console.Attach(place.Socket(2)); }));
    const char f10[] = {'K', 2, 0, 0, 0x44};
    ASSERT_EQ(write(console.fd, f10, sizeof f10), ssize_t(sizeof f10));
    ASSERT_TRUE(door.WaitCaller("Chat Mode"));
    size_t from = door.received.size();
    door.Send("\x1B]0;" + std::string(300, 'T') + "\x07" + std::string(100, '\x01') + "after-the-noise");
    EXPECT_TRUE(door.WaitCaller("after-the-noise", from)) << door.received.substr(from);
    EXPECT_TRUE(Eventually([&] {
        console.Read();
        return console.Text().find("after-the-noise") != std::string::npos;
    })) << console.Text();
    door.Send("\x1B");
    const char esc[] = {'K', 2, 0, 0x1B, 0x01};
    ASSERT_EQ(write(console.fd, esc, sizeof esc), ssize_t(sizeof esc));
    ASSERT_TRUE(door.WaitCaller(Question, from));
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

// A door that takes nothing in (stopped, or busy for long) cannot hold the attached
// terminal: keys beyond what the socket holds are dropped, and Ctrl-] still detaches.
TEST(AttachE2E, ADoorThatReadsNothingCannotHoldTheConsole) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question));
    Console console(place, "2");
    ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
    kill(door.pid, SIGSTOP);
    std::ofstream(place.dir + "/paste") << std::string(1 << 20, 'a');
    Shell("tmux -L " + console.server + " load-buffer " + Quote(place.dir + "/paste") + " && tmux -L " +
          console.server + " paste-buffer -t c");
    console.Keys("C-]");
    bool detached = console.WaitScreen("Detached from node 2");
    kill(door.pid, SIGCONT);
    EXPECT_TRUE(detached) << console.Screen();
    EXPECT_EQ(console.WaitEnd(), "rc=0");
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

// Keys typed just before Ctrl-] (here in one write to the terminal) still reach the door.
TEST(AttachE2E, KeysTypedJustBeforeDetachingStillGoIn) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(door.WaitCaller(Question));
    {
        Console console(place, "2");
        ASSERT_TRUE(console.WaitScreen("Time Left : 60")) << console.Screen();
        console.Keys("F6 C-]");
        EXPECT_EQ(console.WaitEnd(), "rc=0");
    }
    Console again(place, "2", "b");
    EXPECT_TRUE(again.WaitScreen("Time Left : 55")) << again.Screen();
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

}  // namespace
