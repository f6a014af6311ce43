// The real KALMO with a DOOR.SYS naming COM1, its caller on each kind of host link:
// a cooked pty on standard input/output (as a BBS runs a native door), an inherited
// socket, a connection back to the test, and a telnet caller on a listening port.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <sstream>
#include <fstream>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>

#include "tests/e2e/link_door.h"

using namespace std::string_literals;

namespace {

using link_e2e::Clock;
using link_e2e::Door;
using link_e2e::Listener;
using link_e2e::Question;

TEST(LinkModes, InheritedSocket) {
    Door door;
    ASSERT_TRUE(door.SpawnOnSocketPair());
    door.Converse();
    EXPECT_EQ(door.received.find("\xFF\xFF"), std::string::npos) << "no telnet doubling unless asked";
}

TEST(LinkModes, ConnectBack) {
    Door door;
    ASSERT_TRUE(door.SpawnConnectingBack());
    door.Converse();
}

// A scripted telnet client: it refuses every option the door offers and asks for,
// and must never see a command in the text nor lose the 0xFF of the screen.
struct TelnetDoor : Door {
    std::string commands;
    void OnBytes() override {
        std::string text;
        for (size_t i = 0; i < received.size();) {
            auto c = static_cast<unsigned char>(received[i]);
            if (c == 0xFF && i + 1 < received.size() && static_cast<unsigned char>(received[i + 1]) == 0xFF) {
                text += '\xFF';
                i += 2;
            } else if (c == 0xFF && i + 2 < received.size() && static_cast<unsigned char>(received[i + 1]) >= 0xFB) {
                auto verb = static_cast<unsigned char>(received[i + 1]);
                char answer[3] = {'\xFF', static_cast<char>(verb == 0xFB ? 0xFD : verb == 0xFD ? 0xFB : verb ^ 1),
                                  received[i + 2]};
                if (verb == 0xFB || verb == 0xFD) {
                    commands.append(received, i, 3);
                    (void)!write(caller, answer, 3);   // agree
                }
                i += 3;
            } else if (c == 0xFF) {
                break;   // a command cut in two: wait for the rest
            } else {
                text += static_cast<char>(c);
                ++i;
            }
        }
        decoded = text;
    }
    std::string decoded;

    // The door on listen: at a free port, and this client connected to it.
    uint16_t port = 0;
    bool Call(bool spawn = true) {
        if (spawn) {
            close(Listener(port));   // a free port
            Spawn("listen:" + std::to_string(port));
        }
        caller = link_e2e::ConnectWithin5s(port);
        return caller >= 0;
    }
};

TEST(LinkModes, ListenWithTelnet) {
    TelnetDoor door;
    ASSERT_TRUE(door.Call()) << door.received;
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(door.commands.find("\xFF\xFB\x01"), std::string::npos) << "WILL ECHO";
    EXPECT_NE(door.commands.find("\xFF\xFB\x03"), std::string::npos) << "WILL SUPPRESS-GO-AHEAD";
    EXPECT_NE(door.commands.find("\xFF\xFB\x00"), std::string::npos) << "WILL BINARY";
    door.Send("Y\r\0"s);
    ASSERT_TRUE(door.Until("Please Press Any Key"));
    EXPECT_NE(door.decoded.find("\x1B[1;33mSCREEN \xFF ONE"), std::string::npos);
    EXPECT_NE(door.received.find("SCREEN \xFF\xFF ONE"), std::string::npos) << "0xFF doubled on the wire";
    door.Send("\xFF\xF1k");   // a NOP before the key is not the key
    EXPECT_EQ(door.Exit(), 0);
}

// The door's answers to a client that turns each option off and on again, both ways:
// it will echo, suppress go-ahead and send binary, and lets the client suppress
// go-ahead and send binary, but never echo.
TEST(LinkModes, TelnetNegotiationTable) {
    TelnetDoor door;
    ASSERT_TRUE(door.Call()) << door.received;
    ASSERT_TRUE(door.Until(Question)) << door.received;
    constexpr char WILL = '\xFB', WONT = '\xFC', DO = '\xFD', DONT = '\xFE';
    constexpr char Echo = 1, Sga = 3, Binary = 0;
    struct {
        char verb, option, answer;
    } rows[] = {
        {DONT, Echo, WONT}, {DO, Echo, WILL}, {WILL, Echo, DONT},
        {DONT, Sga, WONT},  {DO, Sga, WILL},  {WONT, Sga, DONT},  {WILL, Sga, DO},
        {DONT, Binary, WONT}, {DO, Binary, WILL}, {WONT, Binary, DONT}, {WILL, Binary, DO},
    };
    for (auto r : rows) {
        std::string sent{'\xFF', r.verb, r.option}, answer{'\xFF', r.answer, r.option};
        SCOPED_TRACE("option " + std::to_string(int(r.option)) + " verb " + std::to_string(int(uint8_t(r.verb))));
        door.received.clear();   // only what answers this row
        door.Send(sent);
        EXPECT_TRUE(ReadUntil(door.caller, door.received, answer, [] {})) << door.received;
    }
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

// True once a TCP socket listens on the port (/proc/net/tcp, state 0A), within 10 s.
bool ListeningOn(uint16_t port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (int i = 0; i < 1000; ++i) {
        std::ifstream table("/proc/net/tcp");
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) return true;
        }
        usleep(10000);
    }
    return false;
}

// listen:PORT is on loopback alone: a connection to 127.0.0.2 (loopback too, but not
// 127.0.0.1) is refused while the door waits for its caller.
TEST(LinkModes, ListenWithoutAHostIsOn127001Alone) {
    TelnetDoor door;
    close(Listener(door.port));
    door.Spawn("listen:" + std::to_string(door.port));
    ASSERT_TRUE(ListeningOn(door.port));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(door.port);
    a.sin_addr.s_addr = htonl(0x7F000002);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "127.0.0.2 was let in";
    EXPECT_EQ(errno, ECONNREFUSED);
    close(fd);
    ASSERT_TRUE(door.Call(false));
    ASSERT_TRUE(door.Until(Question)) << door.received;
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
}

// The door with standard input/output (and error) on a cooked pty, the caller at its
// master; returns the master.
int SpawnOnCookedPty(Door& door) {
    int master = -1;
    struct termios cooked = link_e2e::Cooked();
    struct winsize size{25, 80, 0, 0};
    door.pid = forkpty(&master, nullptr, &cooked, &size);
    if (door.pid == 0) {
        if (chdir(door.dir.c_str()) != 0) _exit(127);
        Door::Exec(door.Args("stdio"));
    }
    door.caller = master;
    return master;
}

// Standard input/output on a pty in cooked mode, as a BBS hands it over: the door sets
// it raw for the call (so the Enter's CR is not turned into LF, nothing echoes locally)
// and gives it back cooked.
TEST(LinkModes, CookedPtyOnStdio) {
    Door door;
    int master = SpawnOnCookedPty(door);
    ASSERT_TRUE(door.Until(Question)) << door.received;
    // The slave's modes as the door set them while it waits: raw, the caller's XOFF,
    // CR and Ctrl-C are the door's to read, and nothing is turned into something else.
    struct termios waiting{};
    ASSERT_EQ(tcgetattr(master, &waiting), 0);
    struct {
        const char* name;
        bool on;
    } modes[] = {
        {"IXON", (waiting.c_iflag & IXON) != 0},     {"ICRNL", (waiting.c_iflag & ICRNL) != 0},
        {"ICANON", (waiting.c_lflag & ICANON) != 0}, {"ECHO", (waiting.c_lflag & ECHO) != 0},
        {"ISIG", (waiting.c_lflag & ISIG) != 0},     {"OPOST", (waiting.c_oflag & OPOST) != 0},
    };
    for (auto m : modes) EXPECT_FALSE(m.on) << m.name << " is on while the door waits";
    door.Send("Y\r");
    ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
    EXPECT_EQ(door.received.find("Y\r\nY"), std::string::npos) << "no local echo by the terminal";
    EXPECT_EQ(door.received.find("\r\r\n"), std::string::npos) << "no ONLCR on the door's own CR LF";
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
    // Standard error is the same pty: the door's log lines must not reach the caller.
    EXPECT_EQ(door.received.find("\xE2\x96\xA0"), std::string::npos) << door.received;
    // The terminal is cooked again: a line typed now echoes.
    struct termios after{};
    int slaveFd = -1;
    char name[64];
    if (ptsname_r(master, name, sizeof name) == 0) slaveFd = open(name, O_RDWR | O_NOCTTY);
    if (slaveFd >= 0) {
        ASSERT_EQ(tcgetattr(slaveFd, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON);
        EXPECT_TRUE(after.c_lflag & ECHO);
        EXPECT_TRUE(after.c_iflag & ICRNL);
        EXPECT_TRUE(after.c_oflag & OPOST);
        close(slaveFd);
    } else {
        GTEST_SKIP() << "the pty closed with the door";
    }
}

// A log line written while reading the drop file, before the door knows whose terminal
// standard error is (here the caller's own pty, also its standard input/output), is
// kept until that is known and then goes to syslog: nothing of it reaches the caller.
TEST(LinkModes, ALogLineKeptBeforeTheStdioLinkIsKnownNeverReachesTheCaller) {
    Door door;
    door.folder.Write("KALMO1.CFG", "DOOR32\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
    door.NoCom1 = true;   // COM1 is stdio by default, and the drop file's handle is looked at
    // Handle 99 is nothing the door was given: said in the log while the file is read.
    door.folder.Write("BBS/DOOR32.SYS", "2\r\n99\r\n38400\r\nTest BBS\r\n1\r\nAnn Caller\r\nAnn\r\n100\r\n45\r\n1\r\n1\r\n");
    SpawnOnCookedPty(door);
    ASSERT_TRUE(door.Until(Question)) << door.received;
    door.Send("n\r");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_EQ(door.received.find("\xE2\x96\xA0"), std::string::npos) << door.received;
    EXPECT_EQ(door.received.find("DOOR32.SYS handle"), std::string::npos) << door.received;
}

// The caller hangs up while the door waits for the answer: the door ends through its
// exit handler at once instead of at its next key cycle.
TEST(LinkModes, HangUpInAWaitEndsTheDoor) {
    Door door;
    ASSERT_TRUE(door.SpawnOnSocketPair());
    ASSERT_TRUE(door.Until(Question));
    close(door.caller);
    door.caller = -1;
    EXPECT_EQ(door.Exit(2), 0);
}

// pace at 38400 bit/s: an 8 KB screen goes out at the line's rate (about 3840 bytes a
// second, so over two seconds), and the door sleeps between bytes instead of spinning
// on the clock: its processor time stays a small part of the call's. Never ahead of the
// line: at no moment after the key has the caller more bytes than the line could have
// carried since, beyond the first byte of a quiet line and the 5 ms' worth that may go
// with it (a slow door only falls further behind).
struct PacedDoor : Door {
    Clock::time_point key{};   // when the caller's key went
    size_t before = 0;         // bytes received before it
    double ahead = -1e9;       // the most bytes the caller ever had beyond the line's
    void OnBytes() override {
        if (key == Clock::time_point{}) return;
        double carried = 1 + 3840 * (std::chrono::duration<double>(Clock::now() - key).count() + 0.005);
        ahead = std::max(ahead, static_cast<double>(received.size() - before) - carried);
    }
};

TEST(LinkModes, PacedSendingSleepsBetweenBytes) {
    PacedDoor door;
    const std::string screen(8192, 'P');
    std::ofstream(door.dir + "/1.ans", std::ios::binary) << screen;
    ASSERT_TRUE(door.SpawnOnSocketPair(",pace"));
    ASSERT_TRUE(door.Until(Question));
    // The line at rest: 100 ms without a byte (5 s at most).
    for (int i = 0; i < 50; ++i) {
        pollfd p{door.caller, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) break;
        char buffer[4096];
        ssize_t n = read(door.caller, buffer, sizeof buffer);
        if (n > 0) door.received.append(buffer, static_cast<size_t>(n));
    }
    door.before = door.received.size();
    auto start = Clock::now();
    door.key = start;
    door.Send("Y\r");
    ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received.size();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(seconds, 1.5) << "faster than the line";
    EXPECT_LE(door.ahead, 1.0) << "bytes ahead of the line's rate";
    door.Send("k");
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = wait4(door.pid, &status, WNOHANG, &usage);
        if (ended == 0) usleep(10000);
    }
    ASSERT_EQ(ended, door.pid);
    door.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, seconds / 4) << cpu << " s of processor time for " << seconds << " s of sending";
}

// A caller who reads a little at a time: the door's socket takes only part of each
// write, and every byte of a 1 MB screen still arrives once and in order, each line in
// its frame.
TEST(LinkModes, SlowReaderGetsEveryByteInOrder) {
    Door door;
    std::string screen;
    for (int i = 0; i < 20000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "L%06d %.*s\r\n", i, 40 + i % 13,
                      "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdef");
        screen += line;
    }
    std::ofstream(door.dir + "/1.ans", std::ios::binary) << screen;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int small = 4096;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    door.Spawn("fd:" + std::to_string(pair[1]), pair[1]);
    close(pair[1]);
    door.caller = pair[0];
    ASSERT_TRUE(door.Until(Question));
    door.Send("Y\r");
    std::string got = door.received;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (got.find("Please Press Any Key") == std::string::npos && Clock::now() < deadline) {
        pollfd p{door.caller, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) break;
        char bytes[300];
        ssize_t n = read(door.caller, bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<size_t>(n));
    }
    ASSERT_NE(got.find("Please Press Any Key"), std::string::npos) << got.size() << " bytes";
    // Each line in the grey line end and the colour it had, which is the same for all.
    size_t first = got.find("L000000 ");
    ASSERT_NE(first, std::string::npos);
    size_t end = got.find("\r\n", first);
    ASSERT_NE(end, std::string::npos);
    size_t colour = got.find('m', end);
    ASSERT_NE(colour, std::string::npos);
    std::string frame = "\x1B[0;37;40m\r\n" + got.substr(end + 2, colour + 1 - (end + 2));
    std::string expected;
    for (size_t at = 0, next; at < screen.size(); at = next + 2) {
        next = screen.find("\r\n", at);
        expected += screen.substr(at, next - at) + frame;
    }
    EXPECT_TRUE(got.compare(first, expected.size(), expected) == 0) << "a byte lost, doubled or out of order";
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
}

// ---- a caller who holds the line ----

// One Ctrl-S and no Ctrl-Q: SIGTERM still ends the door at once, its exit handler's
// words included.
TEST(HeldLink, XoffThenSigtermEndsAtOnce) {
    Door door;
    ASSERT_TRUE(door.SpawnOnSocketPair());
    ASSERT_TRUE(door.Until(Question));
    door.Send("Y\r\x13");
    pollfd p{door.caller, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 500), 0) << "XOFF holds even the echo";
    kill(door.pid, SIGTERM);
    EXPECT_EQ(door.Exit(2), 0);
}

// Unread bytes waiting for the caller once the door's sending has come to rest.
size_t StalledBacklog(int fd) {
    size_t last = 0;
    for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 200; ++rounds) {
        usleep(50000);
        int queued = 0;
        ioctl(fd, FIONREAD, &queued);
        quiet = static_cast<size_t>(queued) == last && queued > 0 ? quiet + 1 : 0;
        last = static_cast<size_t>(queued);
    }
    return last;
}

// A caller who answers and then never reads: with the line full, SIGTERM ends the door
// at once instead of after each of the exit handler's bytes has waited out its budget.
TEST(HeldLink, NeverReadingCallerEndsAtOnceOnSigterm) {
    Door door;
    std::ofstream(door.dir + "/1.ans", std::ios::binary) << std::string(1 << 20, 'A');
    ASSERT_TRUE(door.SpawnOnSocketPair());
    ASSERT_TRUE(door.Until(Question));
    door.Send("Y\r");
    EXPECT_GT(StalledBacklog(door.caller), 4096u);
    kill(door.pid, SIGTERM);
    EXPECT_EQ(door.Exit(2), 0);
}

// ---- type-ahead ----

// 3000 keys typed ahead at the question, all in one burst: the answer's Enter at the end
// still arrives (the host leaves what the door cannot hold yet in the socket).
TEST(TypeAhead, ThreeThousandKeysArriveWhole) {
    Door door;
    ASSERT_TRUE(door.SpawnOnSocketPair());
    ASSERT_TRUE(door.Until(Question));
    door.Send("Y" + std::string(2998, 'z') + "\r");
    ASSERT_TRUE(door.Until("Please Press Any Key")) << "the Enter after 2999 keys arrived";
    EXPECT_NE(door.received.find("SCREEN \xFF ONE"), std::string::npos);
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
}

}  // namespace
