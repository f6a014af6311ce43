// One terminal handed to several doors (WWIV's listener gives every door its own
// standard input/output), and a terminal another program reads as well: the console
// never holds a door in a read, and only one door draws on a terminal.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/link_door.h"
#include "tests/e2e/shell_util.h"
#include "tests/support/Child.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"
#include "tests/support/UnixListener.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Quote;
using e2e::Shell;

int AcceptWithin(int listener, int ms) {
    pollfd p{listener, POLLIN, 0};
    return poll(&p, 1, ms) == 1 ? accept(listener, nullptr, nullptr) : -1;
}

// True when the process runs KALMO (the fork has made its exec, leaving the test's
// descriptors) and has a socket open.
bool HoldsASocket(pid_t pid) {
    std::error_code ignored;
    std::string proc = "/proc/" + std::to_string(pid);
    if (std::filesystem::read_symlink(proc + "/exe", ignored).filename() != "KALMO") return false;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ignored))
        if (std::filesystem::read_symlink(fd.path(), ignored).string().rfind("socket:", 0) == 0) return true;
    return false;
}

bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// A door's folder for a call in a tmux pane: its configuration, a caller on COM1 and
// one screen.
void WriteDoorFolder(ScratchFolder& folder) {
    folder.Write("KALMO1.CFG", "GAP\r\nD:\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n");
    folder.Write("DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR"));
    folder.Write("kalmo.dat", "1\r\n");
    folder.Write("1.ans", "\x1B[1;33mSCREEN ONE");
}

// Two doors whose standard input/output is the same tmux pane, each with its caller on
// a Unix socket: the first draws its sysop's screen there, the second is headless and
// says so; each serves its caller, the second's hang-up ends it within 2 s with nobody
// touching the pane, and the pane is cooked again afterwards.
TEST(SharedTerminal, TwoDoorsOnOnePaneOneDrawsBothServe) {
    ASSERT_TRUE(e2e::HaveTmux());
    ScratchFolder folder{"kalmo-shared"};
    const std::string dir = folder.Path;
    WriteDoorFolder(folder);
    int listeners[2] = {UnixListener(dir + "/a.sock", 1), UnixListener(dir + "/b.sock", 1)};
    ASSERT_GE(listeners[0], 0);
    ASSERT_GE(listeners[1], 0);
    std::string server = "kalmo-shared-" + std::to_string(getpid());
    // Both doors in the pane's foreground job, neither leading its session (as under WWIV's
    // listener); "<&3" keeps the pane as standard input of a job the shell puts in the
    // background. The second starts once the first has its screen up.
    auto door = [&](const char* name) {
        return std::string(KALMO_BINARY_DIR) + "/KALMO --drive=D=" + Quote(dir) + " --log=" + name +
               ".log --com1=unix:" + Quote(dir + "/" + name + ".sock") + " KALMO1.CFG <&3 & echo $! > " + name + ".pid; ";
    };
    std::string command = "cd " + Quote(dir) + " && exec 3<&0; " + door("a") + "sleep 1; " + door("b") +
                          "wait; stty -a > modes.txt; sleep 600";
    ASSERT_EQ(std::system(("TERM=xterm tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s p " +
                           Quote("bash -c " + Quote(command)))
                              .c_str()),
              0);
    e2e::TmuxServer tmux{server};
    int callers[2] = {AcceptWithin(listeners[0], 20000), AcceptWithin(listeners[1], 20000)};
    ASSERT_GE(callers[0], 0);
    ASSERT_GE(callers[1], 0);
    std::string received[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(ReadUntil(callers[i], received[i], link_e2e::Question)) << received[i];

    pid_t first = std::atoi(FileText(dir + "/a.pid").c_str());
    pid_t second = std::atoi(FileText(dir + "/b.pid").c_str());
    ASSERT_TRUE(e2e::Eventually([&] { return FileText(dir + "/b.log").find("sysop's screen of another door") != std::string::npos; }))
        << FileText(dir + "/b.log");
    EXPECT_NE(FileText(dir + "/b.log").find("(process " + std::to_string(first) + ")"), std::string::npos)
        << FileText(dir + "/b.log");
    EXPECT_EQ(FileText(dir + "/a.log").find("another door"), std::string::npos) << FileText(dir + "/a.log");
    auto pane = [&] { return tmux("capture-pane -p -t p"); };
    ASSERT_TRUE(e2e::Eventually([&] { return pane().find("Would you like") != std::string::npos; })) << pane();

    // The first door's caller answers and the call ends.
    ASSERT_EQ(write(callers[0], "Y\r", 2), 2);
    ASSERT_TRUE(ReadUntil(callers[0], received[0], "Please Press Any Key")) << received[0];
    ASSERT_EQ(write(callers[0], "k", 1), 1);
    ASSERT_TRUE(e2e::Eventually([&] { return !Running(first); }));
    EXPECT_NE(FileText(dir + "/a.log").find("finished"), std::string::npos) << FileText(dir + "/a.log");

    // The second's caller hangs up: that door is gone within 2 s.
    ASSERT_TRUE(Running(second));
    close(callers[1]);
    auto hungUp = Clock::now();
    while (Running(second) && Clock::now() - hungUp < std::chrono::seconds(2)) usleep(10000);
    EXPECT_FALSE(Running(second)) << "the second door outlived its caller by 2 s";
    EXPECT_NE(FileText(dir + "/b.log").find("hung up"), std::string::npos) << FileText(dir + "/b.log");

    // Both gone, the pane is as the shell had it: cooked.
    ASSERT_TRUE(e2e::Eventually([&] { return FileText(dir + "/modes.txt").find("icanon") != std::string::npos; }));
    std::istringstream words(FileText(dir + "/modes.txt"));
    std::set<std::string> modes{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (const char* mode : {"icanon", "echo", "icrnl", "opost", "isig", "ixon"})
        EXPECT_EQ(modes.count(mode), 1u) << mode << " in " << FileText(dir + "/modes.txt");
    close(callers[0]);
    close(listeners[0]);
    close(listeners[1]);
}

// A door started in the background of a shell with job control (its own process group,
// not the terminal's foreground job) leaves the terminal alone: headless, said in the log,
// never stopped by the terminal for touching it; the call runs and the pane stays cooked.
TEST(SharedTerminal, ADoorInTheBackgroundLeavesTheTerminalAlone) {
    ASSERT_TRUE(e2e::HaveTmux());
    ScratchFolder folder{"kalmo-shared"};
    const std::string dir = folder.Path;
    WriteDoorFolder(folder);
    int listener = UnixListener(dir + "/a.sock", 1);
    ASSERT_GE(listener, 0);
    std::string server = "kalmo-bg-" + std::to_string(getpid());
    std::string command = "cd " + Quote(dir) + " && exec 3<&0; set -m; " + std::string(KALMO_BINARY_DIR) +
                          "/KALMO --drive=D=" + Quote(dir) + " --log=a.log --com1=unix:" + Quote(dir + "/a.sock") +
                          " KALMO1.CFG <&3 & wait; stty -a > modes.txt; sleep 600";
    ASSERT_EQ(std::system(("TERM=xterm tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s p " +
                           Quote("bash -c " + Quote(command)))
                              .c_str()),
              0);
    e2e::TmuxServer tmux{server};
    int caller = AcceptWithin(listener, 20000);
    ASSERT_GE(caller, 0);
    std::string received;
    ASSERT_TRUE(ReadUntil(caller, received, link_e2e::Question)) << received;
    ASSERT_EQ(write(caller, "Y\r", 2), 2);
    ASSERT_TRUE(ReadUntil(caller, received, "Please Press Any Key")) << received;
    usleep(200000);   // a sysop's screen would have drawn by now
    std::string pane = tmux("capture-pane -p -t p");
    EXPECT_EQ(pane.find("Please Press Any Key"), std::string::npos) << pane;
    ASSERT_EQ(write(caller, "k", 1), 1);
    auto ended = Clock::now() + std::chrono::seconds(10);
    while (FileText(dir + "/modes.txt").find("icanon") == std::string::npos && Clock::now() < ended) usleep(20000);
    std::string log = FileText(dir + "/a.log");
    EXPECT_NE(log.find("finished"), std::string::npos) << log;
    EXPECT_NE(log.find("belongs to another job"), std::string::npos) << log;
    std::istringstream words(FileText(dir + "/modes.txt"));
    std::set<std::string> modes{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (const char* mode : {"icanon", "echo", "icrnl", "opost", "isig"}) EXPECT_EQ(modes.count(mode), 1u) << mode;
    close(caller);
    close(listener);
}

// A sysop's terminal that another program reads as well takes keys from under the
// door, at times between the door's look at the terminal and its read: the door never
// waits in that read. After each key on the terminal (which the other reader takes
// sooner or later, at a varying delay) the caller's keys are still echoed, and at the
// end the caller's hang-up ends the door at once.
TEST(SharedTerminal, AConsoleAnotherReaderDrainsNeverHoldsTheDoor) {
    link_e2e::Door call;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    call.caller = pair[0];
    std::vector<std::string> args = call.Args("fd:" + std::to_string(pair[1]));
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string log = call.dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        ChildOnTerminalIn(call.dir, slave, log);
        fcntl(pair[1], F_SETFD, 0);
        setenv("TERM", "xterm", 1);
        link_e2e::Door::Exec(args);
    }
    close(pair[1]);
    ASSERT_TRUE(call.Until(link_e2e::Question)) << call.received;

    // The other reader: the test itself, reading the same terminal a varying few
    // microseconds after it has input. Through an open of its own that never blocks: the
    // door may take the input between the look and the read.
    int other = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    std::atomic<bool> stop{false};
    std::thread drainer([&] {
        char buffer[64];
        unsigned jitter = 1;
        while (!stop) {
            pollfd p{other, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) continue;
            jitter = jitter * 1103515245u + 12345u;
            auto until = Clock::now() + std::chrono::microseconds(jitter % 40);
            while (Clock::now() < until) {
            }
            (void)!read(other, buffer, sizeof buffer);
        }
    });
    std::thread screen([&] {   // the sysop's screen output goes somewhere
        char buffer[4096];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) == 1) (void)!read(master, buffer, sizeof buffer);
        }
    });
    // A key the sysop types may fill the one-letter answer; "Y" then Backspace always
    // gets the Backspace echoed.
    bool answered = true;
    for (int i = 0; i < 300 && answered; ++i) {
        ASSERT_EQ(write(master, "z", 1), 1);
        usleep(2000);
        size_t from = call.received.size();
        call.Send("Y\b");
        auto end = Clock::now() + std::chrono::seconds(2);
        while (call.received.find('\b', from) == std::string::npos && Clock::now() < end) {
            pollfd p{call.caller, POLLIN, 0};
            char buffer[256];
            if (poll(&p, 1, 20) == 1) {
                ssize_t n = read(call.caller, buffer, sizeof buffer);
                if (n > 0) call.received.append(buffer, size_t(n));
            }
        }
        answered = call.received.find('\b', from) != std::string::npos;
    }
    EXPECT_TRUE(answered) << "the door stopped answering its caller: held in a read of its console";
    close(call.caller);   // the caller hangs up
    call.caller = -1;
    int code = ExitCodeWithin(pid, 2);
    stop = true;
    drainer.join();
    screen.join();
    if (code == -1) KillChild(pid);
    EXPECT_NE(code, -1) << "the door waited in a read of its console after its caller hung up";
    close(other);
    close(master);
    close(slave);
}

// The lock that keeps a terminal one door's sysop screen is held while the door draws
// there and let go when that terminal goes away (the door goes on for its caller), so
// that a later terminal of the same number is not taken for another door's.
TEST(SharedTerminal, TheTerminalsLockGoesWithTheTerminal) {
    link_e2e::Door call;
    ScratchFolder runtime{"kalmo-xdg"};
    chmod(runtime.Path.c_str(), 0700);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    call.caller = pair[0];
    std::vector<std::string> args = call.Args("fd:" + std::to_string(pair[1]));
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    struct stat tty {};
    ASSERT_EQ(fstat(slave, &tty), 0);
    std::string lockPath = runtime.Path + "/kalmora/tty-" + std::to_string(major(tty.st_rdev)) + "-" +
                           std::to_string(minor(tty.st_rdev)) + ".lock";
    std::string log = call.dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        ChildOnTerminalIn(call.dir, slave, log);
        close(master);
        if (slave > 2) close(slave);
        fcntl(pair[1], F_SETFD, 0);
        setenv("TERM", "xterm", 1);
        setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
        link_e2e::Door::Exec(args);
    }
    close(pair[1]);
    close(slave);
    ASSERT_TRUE(call.Until(link_e2e::Question)) << call.received;
    auto held = [&] {
        int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return taken;
    };
    std::string screen;
    ASSERT_TRUE(ReadUntil(master, screen, "Would you like")) << screen;
    EXPECT_TRUE(held()) << lockPath;
    close(master);   // the sysop's terminal goes away
    ASSERT_TRUE(e2e::Eventually([&] { return FileText(log).find("terminal went away") != std::string::npos; }))
        << FileText(log);
    EXPECT_TRUE(e2e::Eventually([&] { return !held(); })) << "the lock outlived the terminal";
    EXPECT_EQ(ExitCodeWithin(pid, 0), -1) << "the door ended with its terminal";
    call.Send("Y\r");
    ASSERT_TRUE(call.Until("Please Press Any Key")) << call.received;
    call.Send("k");
    EXPECT_EQ(ExitCodeWithin(pid, 10), 0);
}

// unix:PATH: the door connects to a Unix stream socket at its start (WWIV's Listen UNIX
// Socket mode); the call runs on it, and the listener's end closing is a hang-up.
TEST(UnixLink, ACallOnAUnixSocketAndItsHangUp) {
    for (bool converse : {true, false}) {
        SCOPED_TRACE(converse ? "a whole call" : "the far end closes");
        link_e2e::Door door;
        door.captureLog = true;
        int listener = UnixListener(door.dir + "/door.sock", 1);
        ASSERT_GE(listener, 0);
        door.Spawn("unix:" + door.dir + "/door.sock");
        door.caller = AcceptWithin(listener, 10000);
        close(listener);
        ASSERT_GE(door.caller, 0);
        ASSERT_TRUE(door.Until(link_e2e::Question)) << door.received;
        if (converse) {
            door.Converse();
            EXPECT_NE(door.Log().find("finished"), std::string::npos) << door.Log();
            continue;
        }
        close(door.caller);
        door.caller = -1;
        EXPECT_EQ(door.Exit(2), 0);
        EXPECT_NE(door.Log().find("hung up"), std::string::npos) << door.Log();
    }
}

// A listener that never accepts (its queue full) holds no door: while the door waits for
// it, the terminal on its standard input (not the call's: the sysop named COM1's link)
// keeps its modes, and SIGTERM ends the wait and the door at once.
TEST(UnixLink, AListenerThatNeverAcceptsHoldsNoDoorNorItsTerminal) {
    link_e2e::Door call;
    call.captureLog = true;
    std::string path = call.dir + "/full.sock";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_NE(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "the queue is not full";
    close(probe);

    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    struct termios cooked = link_e2e::Cooked();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &cooked, &size), 0);
    std::vector<std::string> args = call.Args("unix:" + path);
    args.insert(args.begin() + 1, "--console=none");
    std::string log = call.dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        ChildOnTerminalIn(call.dir, slave, log);
        link_e2e::Door::Exec(args);
    }
    // The door has started and waits for the listener: its one socket is the one it
    // connects with (made once its signals are set up).
    ASSERT_TRUE(e2e::Eventually([&] { return HoldsASocket(pid); })) << call.Log();
    struct termios now {};
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(now.c_lflag & ICANON) << "the door made a terminal that is not the call's raw";
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_EQ(ExitCodeWithin(pid, 0), -1) << call.Log();
    kill(pid, SIGTERM);
    int code = ExitCodeWithin(pid, 2);
    if (code == -1) KillChild(pid);
    EXPECT_EQ(code, 0) << "SIGTERM did not end a door waiting to connect";
    close(filler);
    close(listener);
    close(master);
    close(slave);
}

// A socket nobody listens on is said in the log, and the call ends as without a caller.
TEST(UnixLink, NobodyListeningIsLogged) {
    link_e2e::Door door;
    door.captureLog = true;
    door.Spawn("unix:" + door.dir + "/nobody.sock");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_NE(door.Log().find("Cannot connect to " + door.dir + "/nobody.sock"), std::string::npos) << door.Log();
}

}  // namespace
