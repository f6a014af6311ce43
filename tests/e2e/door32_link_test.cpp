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
#include <iterator>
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

    // DOOR32.SYS naming a pty of the BBS's that is not standard input (cooked, as the
    // BBS left it), on which the caller has already typed `typedAhead`; standard
    // input/output the null device.
    bool StartOnHandedPty(const std::string& typedAhead) {
        int slave = -1;
        if (openpty(&caller, &slave, nullptr, nullptr, nullptr) != 0) return false;
        if (write(caller, typedAhead.data(), typedAhead.size()) != ssize_t(typedAhead.size())) return false;
        std::ofstream(dir + "/node1/DOOR32.SYS")
            << "2\r\n" << slave << "\r\n38400\r\nTest BBS\r\n1\r\nAnn Caller\r\nAnn\r\n100\r\n45\r\n1\r\n1\r\n";
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            std::string binary = std::string(KALMO_BINARY_DIR) + "/KALMO";
            std::string dropPath = "--drop-path=" + dir + "/node1";
            execl(binary.c_str(), "KALMO", dropPath.c_str(), "KALMO.CFG", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(slave);
        return pid > 0;
    }

    // The door with the sysop's screen on a terminal of its own (--console=PATH, which
    // the door opens at its start) and standard error in the file "log"; DOOR32.SYS
    // names descriptor `handle`, which the door was not given. Returns the log once the
    // door has said what it made of the handle (empty: it never said).
    std::string LogOfForeignHandle(int handle) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
        std::string console = ttyname(slave);
        close(slave);
        std::ofstream(dir + "/node1/DOOR32.SYS")
            << "2\n" << handle << "\n38400\nSynchronet 3.20a\n12\nAnn Caller\nAnn\n100\n45\n1\n1\n";
        std::string log = dir + "/log";
        std::filesystem::remove(log);
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            for (int fd = 3; fd < 64; ++fd) close(fd);   // nothing handed down but 0, 1 and 2
            setenv("TERM", "xterm", 1);
            std::string binary = std::string(KALMO_BINARY_DIR) + "/KALMO";
            std::string dropPath = "--drop-path=" + dir + "/node1", screen = "--console=" + console;
            execl(binary.c_str(), "KALMO", dropPath.c_str(), screen.c_str(), "--sysop-socket=none", "KALMO.CFG",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string text;
        for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end; usleep(10000)) {
            std::ifstream in(log);
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (text.find("DOOR32.SYS handle") != std::string::npos || text.find("caller's socket") != std::string::npos)
                break;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        close(master);
        return text;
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

// The caller typed the answer and its Enter on the BBS's cooked pty before the door
// started: the terminal turned that CR into LF, and the door, making the pty raw, takes
// it as the CR it was (each Enter style a terminal sends).
TEST(Door32E2E, TypedAheadEnterOnAHandedPtyAnswers) {
    for (const std::string& enter : {std::string("\r"), std::string("\r\n"), std::string("\r\0", 2)}) {
        SCOPED_TRACE(enter == "\r" ? "CR" : enter == "\r\n" ? "CR LF" : "CR NUL");
        Door32Call call;
        ASSERT_TRUE(call.StartOnHandedPty("Y" + enter));
        ASSERT_TRUE(call.Until("Please Press Any Key")) << "no second Enter needed: " << call.received;
        call.Send("k");
        EXPECT_EQ(call.Exit(), 0);
    }
}

// A handle the BBS did not hand down is none of the caller's, even when the door holds
// that descriptor itself (here the sysop's terminal, opened at the start): the caller's
// bytes never go to the sysop's screen as its own output.
TEST(Door32E2E, HandleTheDoorOpenedItselfIsNotTheCallersLine) {
    for (int handle = 3; handle <= 8; ++handle) {
        SCOPED_TRACE("handle " + std::to_string(handle));
        Door32Call call;
        std::string log = call.LogOfForeignHandle(handle);
        EXPECT_NE(log.find("DOOR32.SYS handle " + std::to_string(handle) + " is not"), std::string::npos) << log;
        EXPECT_EQ(log.find("caller's socket"), std::string::npos) << log;
    }
}

}  // namespace
