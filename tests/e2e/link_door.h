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
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace link_e2e {

using Clock = std::chrono::steady_clock;

inline const std::string Question = "\x1B[31m]\x1B[0;37;40m\r\n\x1B[0;1;31;40m";

struct Door {
    std::string dir;
    pid_t pid = -1;
    int caller = -1;          // the test's end of the caller's line
    std::string received;
    std::vector<std::string> Options;   // more host options, before the configuration file
    std::vector<std::string> Params;    // more parameters, after it

    Door() {
        char pattern[] = "/tmp/kalmo-link-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directory(dir + "/BBS");
        std::ofstream(dir + "/KALMO1.CFG") << "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat") << "1\r\n";
        std::ofstream(dir + "/1.ans", std::ios::binary) << "\x1B[1;33mSCREEN \xFF ONE";
        std::ofstream sys(dir + "/BBS/DOOR.SYS");
        for (int i = 1; i <= 38; ++i) {
            const char* line = i == 1 ? "COM1:" : i == 2 ? "38400" : i == 4 ? "1" : i == 10 ? "ANN CALLER" : i == 15 ? "100"
                             : i == 19 ? "45" : i == 20 ? "GR" : "x";
            sys << line << "\r\n";
        }
    }
    ~Door() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (caller >= 0) close(caller);
        std::filesystem::remove_all(dir);
    }

    std::vector<std::string> Args(const std::string& link) const {
        std::vector<std::string> args{std::string(KALMO_BINARY_DIR) + "/KALMO", "--drive=C=" + dir, "--com1=" + link};
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back("KALMO1.CFG");
        args.insert(args.end(), Params.begin(), Params.end());
        return args;
    }

    static void Exec(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }

    // Set before Spawn: the door's standard error goes to a file (Log() reads it), and
    // what else the child does to its descriptors just before the door starts.
    bool captureLog = false;
    std::function<void()> inChild;

    // Starts the door with standard input/output on /dev/null (the caller is elsewhere).
    void Spawn(const std::string& link, int keepFd = -1) {
        std::string logPath = dir + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            if (captureLog) {
                int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(log, 2);
                close(log);
            }
            if (null > 2) close(null);
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            if (inChild) inChild();
            Exec(Args(link));
        }
    }

    std::string Log() const {
        std::ifstream in(dir + "/stderr.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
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

    // Reads until `text` has arrived (true) or 10 s pass or the line closes (false).
    bool Until(const std::string& text) {
        auto end = Clock::now() + std::chrono::seconds(10);
        while (received.find(text) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return false;
            pollfd p{caller, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buffer[65536];
            ssize_t n = read(caller, buffer, sizeof buffer);
            if (n <= 0) return false;
            received.append(buffer, static_cast<size_t>(n));
            OnBytes();
        }
        return true;
    }
    virtual void OnBytes() {}

    void Send(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The exit code, waiting at most `seconds`; -1 when the door is still running.
    int Exit(int seconds = 10) {
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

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

}  // namespace link_e2e
