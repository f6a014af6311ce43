// The real KALMO started the way Synchronet starts a socket door: DOOR32.SYS says
// comm type 2 and the number of the caller's socket, which the door inherits; no
// --com1 option. The caller on that socket has the whole call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Door32Call {
    ScratchFolder folder{"kalmo-door32"};
    std::string dir = folder.Path;
    pid_t pid = -1;
    int caller = -1;
    std::string received;

    Door32Call() {
        folder.Folder("node1");
        folder.Write("KALMO.CFG", "DOOR32\r\nnode9\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
        folder.Write("kalmo.dat", "1\r\n");
        folder.Write("1.ans", "\x1B[1;33mSCREEN ONE");
    }
    ~Door32Call() {
        KillChild(pid);
        if (caller >= 0) close(caller);
    }

    // DOOR32.SYS naming descriptor `handle`: as Synchronet writes it for a socket door
    // (LF line ends), or as a BBS that names a pty (CR LF).
    void WriteSynchronetDoor32(int handle) {
        std::ofstream(dir + "/node1/DOOR32.SYS")
            << "2\n" << handle << "\n38400\nSynchronet 3.20a\n12\nAnn Caller\nAnn\n100\n45\n1\n1\n";
    }
    void WriteDoor32(int handle) {
        std::ofstream(dir + "/node1/DOOR32.SYS")
            << "2\r\n" << handle << "\r\n38400\r\nTest BBS\r\n1\r\nAnn Caller\r\nAnn\r\n100\r\n45\r\n1\r\n1\r\n";
    }

    // In the child: the door with the node's drop folder, `options` and the
    // configuration file on its command line.
    void Exec(const std::vector<std::string>& options) const {
        std::vector<std::string> args{"KALMO", "--drop-path=" + dir + "/node1"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("KALMO.CFG");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv((std::string(KALMO_BINARY_DIR) + "/KALMO").c_str(), argv.data());
        _exit(127);
    }

    // Starts the door in its folder with the null device on standard input/output;
    // `inChild` runs in the child just before the door starts.
    void SpawnOnNull(const std::vector<std::string>& options, const std::function<void()>& inChild = {}) {
        pid = fork();
        if (pid == 0) {
            ChildStartsIn(dir);
            if (inChild) inChild();
            Exec(options);
        }
    }

    // DOOR32.SYS as Synchronet writes it for a socket door, naming the door's end of a
    // socket pair; the door is started with the node's drop folder and node number on
    // its command line and the null device on standard input/output.
    bool Start() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        WriteSynchronetDoor32(pair[1]);
        SpawnOnNull({"--node=1"}, [&] { fcntl(pair[1], F_SETFD, 0); });   // inherited, as the BBS leaves it
        close(pair[1]);
        caller = pair[0];
        return pid > 0;
    }

    // The same door with DOOR32.SYS naming descriptor 0, which is a pty: a BBS that
    // hands a stdio door its caller on a pty and names that in DOOR32.SYS. TERM is set,
    // so a sysop's screen would start on that pty if the door took it for its own.
    bool StartOnPty() {
        WriteDoor32(0);
        struct winsize size{25, 80, 0, 0};
        pid = forkpty(&caller, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm", 1);
            Exec({});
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
        WriteDoor32(slave);
        SpawnOnNull({});
        close(slave);
        return pid > 0;
    }

    // The door with the sysop's screen on a terminal of its own (--console=PATH, which
    // the door opens at its start) and standard error in the file "log"; DOOR32.SYS
    // names descriptor `handle`, which the door was not given (or `handed` as that
    // descriptor, when given). Returns the log once the door has said what it made of
    // the handle (empty: it never said).
    std::string LogOfForeignHandle(int handle, int handed = -1) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
        std::string console = ttyname(slave);
        close(slave);
        WriteSynchronetDoor32(handle);
        std::string log = dir + "/log";
        std::filesystem::remove(log);
        SpawnOnNull({"--console=" + console, "--sysop-socket=none"}, [&] {
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            if (handed >= 0) dup2(handed, 99);
            for (int fd = 3; fd < 64; ++fd) close(fd);   // nothing handed down but 0, 1 and 2
            if (handed >= 0) {                           // and that one
                dup2(99, handle);
                close(99);
            }
            setenv("TERM", "xterm", 1);
        });
        std::string text;
        for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end; usleep(10000)) {
            text = FileText(log);
            if (text.find("DOOR32.SYS handle") != std::string::npos || text.find("caller's line") != std::string::npos)
                break;
        }
        KillChild(pid);
        close(master);
        return text;
    }

    // Reads until `text` has arrived (true) or 10 s pass or the line closes (false).
    bool Until(const std::string& text) { return ReadUntil(caller, received, text); }

    void Send(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int Exit(int seconds = 10) { return ExitCodeWithin(pid, seconds); }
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
        EXPECT_EQ(log.find("caller's line"), std::string::npos) << log;
    }
}

// A handle that is a socket but no caller's line (a listening or never-connected TCP
// socket, a UDP socket, a datagram pair) is said so, and COM1 keeps its link.
TEST(Door32E2E, HandleThatIsNoConnectedStreamIsNotTheCallersLine) {
    auto tcp = [](bool listening) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listening && (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0))
            return -1;
        return fd;
    };
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    struct {
        const char* name;
        int fd;
    } cases[] = {
        {"a listening TCP socket", tcp(true)},
        {"a TCP socket never connected", tcp(false)},
        {"a UDP socket", socket(AF_INET, SOCK_DGRAM, 0)},
        {"a datagram socket pair", pair[1]},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.fd, 0);
        Door32Call call;
        std::string log = call.LogOfForeignHandle(7, c.fd);
        EXPECT_NE(log.find("DOOR32.SYS handle 7 is not a connected stream socket or a terminal; COM1 keeps its link"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("caller's line"), std::string::npos) << log;
        close(c.fd);
    }
    close(pair[0]);
}

}  // namespace
