#pragma once
// The real KALMO with a DOOR.SYS naming COM1 in a temp folder, its caller on a host
// link the test holds the other end of (a socket pair, a connection, a pty).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/DoorSys.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace link_e2e {

using Clock = std::chrono::steady_clock;

inline const std::string Question = "\x1B[31m]\x1B[0;37;40m\r\n\x1B[0;1;31;40m";

// A socket listening on a free port of the loopback, which `port` is set to.
inline int Listener(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

// A connection to the door's listen: port on the loopback, tried again every 10 ms
// while the door starts: 5 s at most, -1 when nothing listened by then.
inline int ConnectWithin5s(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 500; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        usleep(10000);
    }
    return -1;
}

// A pty in the modes a BBS (ENiGMA½, MagickaBBS) hands a stdio door: cooked,
// echoing, CR turned into LF, output processing on.
inline struct termios Cooked() {
    struct termios t{};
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

struct Door {
    ScratchFolder folder{"kalmo-link"};
    std::string dir = folder.Path;
    pid_t pid = -1;
    int caller = -1;          // the test's end of the caller's line
    std::string received;
    std::vector<std::string> Options;   // more host options, before the configuration file
    std::vector<std::string> Params;    // more parameters, after it
    bool NoCom1 = false;                // no --com1= at all (a drop file's handle decides)

    Door() {
        folder.Write("KALMO1.CFG", "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
        folder.Write("kalmo.dat", "1\r\n");
        folder.Write("1.ans", "\x1B[1;33mSCREEN \xFF ONE");
        folder.Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR"));
    }
    ~Door() {
        KillChild(pid);
        if (caller >= 0) close(caller);
    }

    std::vector<std::string> Args(const std::string& link) const {
        std::vector<std::string> args{std::string(KALMO_BINARY_DIR) + "/KALMO", "--drive=C=" + dir};
        if (!NoCom1) args.push_back("--com1=" + link);
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back("KALMO1.CFG");
        args.insert(args.end(), Params.begin(), Params.end());
        return args;
    }

    [[noreturn]] static void Exec(const std::vector<std::string>& args) { ExecArgs(args); }

    // Set before Spawn: the door's standard error goes to a file (Log() reads it), and
    // what else the child does to its descriptors just before the door starts.
    bool captureLog = false;
    std::function<void()> inChild;

    // Starts the door with standard input/output on /dev/null (the caller is elsewhere).
    void Spawn(const std::string& link, int keepFd = -1) {
        std::string logPath = dir + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            ChildStartsIn(dir, captureLog ? logPath : "");
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            if (inChild) inChild();
            Exec(Args(link));
        }
    }

    std::string Log() const { return FileText(dir + "/stderr.txt"); }
    // Waits at most 10 s for `text` in the log.
    bool LogUntil(const std::string& text) const {
        for (int i = 0; i < 1000; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }

    // The door with its caller on one end of a socket pair (fd:N), the test on the other.
    // options: link options after the descriptor (",telnet").
    bool SpawnOnSocketPair(const std::string& options = "") {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        Spawn("fd:" + std::to_string(pair[1]) + options, pair[1]);
        close(pair[1]);
        caller = pair[0];
        return true;
    }

    // The door connecting back to the test on a port of the loopback; the connection it
    // makes is the caller's line (false: none came within 10 s).
    bool SpawnConnectingBack() {
        uint16_t port = 0;
        int listener = Listener(port);
        Spawn("connect:127.0.0.1:" + std::to_string(port));
        pollfd p{listener, POLLIN, 0};
        bool came = poll(&p, 1, 10000) == 1;
        if (came) caller = accept(listener, nullptr, nullptr);
        close(listener);
        return came;
    }

    // Reads until `text` has arrived (true) or 10 s pass or the line closes (false).
    bool Until(const std::string& text) { return ReadUntil(caller, received, text, [this] { OnBytes(); }); }
    virtual void OnBytes() {}

    void Send(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The exit code, waiting at most `seconds`; -1 when the door is still running.
    int Exit(int seconds = 10) { return ExitCodeWithin(pid, seconds); }

    // The whole call: the question, "Y", the screen, a key, exit 0.
    void Converse(const std::string& screen = "\x1B[1;33mSCREEN \xFF ONE") {
        ASSERT_TRUE(Until(Question)) << received;
        Send("Y\r\n");
        ASSERT_TRUE(Until("Please Press Any Key")) << received;
        EXPECT_NE(received.find(screen), std::string::npos);
        Send("k");
        EXPECT_EQ(Exit(), 0);
    }
};

}  // namespace link_e2e
