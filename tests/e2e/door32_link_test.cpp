// The real KALMO started the way Synchronet starts a socket door: DOOR32.SYS says
// comm type 2 and the number of the caller's socket, which the door inherits; no
// --com1 option. The caller on that socket has the whole call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Door32Call {
    std::string dir;
    pid_t pid = -1;
    int caller = -1;
    std::string received;

    Door32Call() {
        char pattern[] = "/tmp/kalmo-door32-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directory(dir + "/node1");
        std::ofstream(dir + "/KALMO.CFG") << "DOOR32\r\nnode9\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat") << "1\r\n";
        std::ofstream(dir + "/1.ans", std::ios::binary) << "\x1B[1;33mSCREEN ONE";
    }
    ~Door32Call() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (caller >= 0) close(caller);
        std::filesystem::remove_all(dir);
    }

    // DOOR32.SYS as Synchronet writes it for a socket door (LF line ends), naming the
    // door's end of a socket pair; the door is started with the node's drop folder and
    // node number on its command line and the null device on standard input/output.
    bool Start() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        std::ofstream(dir + "/node1/DOOR32.SYS")
            << "2\n" << pair[1] << "\n38400\nSynchronet 3.20a\n12\nAnn Caller\nAnn\n100\n45\n1\n1\n";
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            fcntl(pair[1], F_SETFD, 0);   // inherited, as the BBS leaves it
            std::string binary = std::string(KALMO_BINARY_DIR) + "/KALMO";
            std::string dropPath = "--drop-path=" + dir + "/node1";
            execl(binary.c_str(), "KALMO", dropPath.c_str(), "--node=1", "KALMO.CFG", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pair[1]);
        caller = pair[0];
        return pid > 0;
    }

    // The same door with DOOR32.SYS naming descriptor 0, which is a pty: a BBS that
    // hands a stdio door its caller on a pty and names that in DOOR32.SYS. TERM is set,
    // so a sysop's screen would start on that pty if the door took it for its own.
    bool StartOnPty() {
        std::ofstream(dir + "/node1/DOOR32.SYS") << "2\r\n0\r\n38400\r\nTest BBS\r\n1\r\nAnn Caller\r\nAnn\r\n"
                                                     "100\r\n45\r\n1\r\n1\r\n";
        struct winsize size{25, 80, 0, 0};
        pid = forkpty(&caller, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm", 1);
            std::string binary = std::string(KALMO_BINARY_DIR) + "/KALMO";
            std::string dropPath = "--drop-path=" + dir + "/node1";
            execl(binary.c_str(), "KALMO", dropPath.c_str(), "KALMO.CFG", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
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
        }
        return true;
    }

    void Send(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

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
};

TEST(Door32E2E, CallerOnTheHandedSocketHasTheWholeCall) {
    Door32Call call;
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(call.Until("The Kalmora Team")) << "the banner: " << call.received;
    ASSERT_TRUE(call.Until("Screen? ")) << call.received;
    call.Send("Y\r");
    ASSERT_TRUE(call.Until("Please Press Any Key")) << call.received;
    EXPECT_NE(call.received.find("\x1B[1;33mSCREEN ONE"), std::string::npos);
    call.Send("k");
    EXPECT_EQ(call.Exit(), 0);
}

// Descriptor 0 as the caller's link is standard input: the caller's, never the sysop's
// screen's.
TEST(Door32E2E, HandleOfStandardInputKeepsTheSysopScreenOffIt) {
    Door32Call call;
    ASSERT_TRUE(call.StartOnPty());
    ASSERT_TRUE(call.Until("Screen? ")) << call.received;
    call.Send("Y\r");
    ASSERT_TRUE(call.Until("Please Press Any Key")) << call.received;
    call.Send("k");
    EXPECT_EQ(call.Exit(), 0);
    EXPECT_EQ(call.received.find("\x1B[?1049h"), std::string::npos) << "the sysop's screen started on the caller's pty";
    EXPECT_EQ(call.received.find("Time Left"), std::string::npos) << "the status bar reached the caller";
}

}  // namespace
