// Calls as real Linux BBSes hand them to the door: an inherited TCP socket, arguments
// the BBS appends to the command line, a caller who typed ahead on a cooked pty, and
// a log that reaches the sysop but never the caller.
#include "tests/e2e/link_door.h"

#include <netinet/tcp.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>

using namespace std::string_literals;

namespace {

using namespace link_e2e;

// A connected pair of TCP sockets on loopback: [0] the caller's end, [1] the door's.
bool TcpPair(int (&pair)[2]) {
    uint16_t port = 0;
    int listener = Listener(port);
    int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    pair[0] = caller;
    pair[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    return pair[1] >= 0;
}

int NoDelay(int fd) {
    int value = -1;
    socklen_t length = sizeof value;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) return -1;
    return value;
}

// An inherited TCP socket (fd:N, as Synchronet's and MagickaBBS's socket doors get it)
// sends without waiting for the caller's delayed ACK.
TEST(BbsCalls, InheritedTcpSocketHasNoDelay) {
    Door door;
    int pair[2];
    ASSERT_TRUE(TcpPair(pair));
    ASSERT_EQ(NoDelay(pair[1]), 0) << "a fresh socket waits for ACKs";
    door.Spawn("fd:" + std::to_string(pair[1]), pair[1]);
    door.caller = pair[0];
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(NoDelay(pair[1]), 0) << "the door set TCP_NODELAY on the socket it was given";
    close(pair[1]);
    door.Converse();
}

// Words a BBS appends to the door's command line: MagickaBBS adds the node and the
// socket ("KALMO1.CFG 1 4"), so the node becomes the IRQ. The virtual card is wired to
// the line the driver uses, and the caller's keys are read whatever the IRQ.
TEST(BbsCalls, AppendedArgumentsStillReadTheCallersKeys) {
    struct Case {
        std::vector<std::string> Params;
        const char* Logged;   // nullptr: nothing noted
    } cases[] = {
        {{"1", "4"}, "Ignored on the command line: 4"},
        {{"3"}, nullptr},
        {{"2", "7"}, "Ignored on the command line: 7"},
        {{"12"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string name = c.Params[0] + (c.Params.size() > 1 ? " " + c.Params[1] : "");
        SCOPED_TRACE(name);
        Door door;
        std::string log = door.dir + "/door.log";
        door.Options = {"--log=" + log};
        door.Params = c.Params;
        ASSERT_TRUE(door.SpawnOnSocketPair());
        door.Converse();
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.Logged) {
            size_t at = text.find(c.Logged);
            EXPECT_NE(at, std::string::npos) << text;
            if (at != std::string::npos) {
                EXPECT_EQ(text.find(c.Logged, at + 1), std::string::npos) << "once";
            }
        } else {
            EXPECT_EQ(text.find("Ignored"), std::string::npos) << text;
        }
    }
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The door on a cooked pty that is its standard input, output and error, as a BBS's
// stdio mode runs it. typeAhead is written to the pty before the door starts.
void SpawnOnCookedPty(Door& door, const std::string& typeAhead = "") {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int master = -1;
    struct termios cooked = Cooked();
    struct winsize size{25, 80, 0, 0};
    door.pid = forkpty(&master, nullptr, &cooked, &size);
    if (door.pid == 0) {
        close(ready[1]);
        char go;
        if (read(ready[0], &go, 1) != 1) _exit(126);   // the caller has typed ahead
        if (chdir(door.dir.c_str()) != 0) _exit(127);
        Door::Exec(door.Args("stdio"));
    }
    close(ready[0]);
    door.caller = master;
    if (!typeAhead.empty()) {
        ASSERT_EQ(write(master, typeAhead.data(), typeAhead.size()), ssize_t(typeAhead.size()));
        // The bytes are in the pty's queue (and echoed) before the door runs.
        // The pty echoes the Enter (turned into LF, shown as CR LF) once it has taken it.
        ASSERT_TRUE(door.Until("Y\r\n")) << door.received;
    }
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    close(ready[1]);
}

// Reads the caller's side until the door has gone (EOF or EIO on the pty) or 10 s pass.
void UntilGone(Door& door) {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        pollfd p{door.caller, POLLIN, 100};
        if (poll(&p, 1, 100) <= 0) {
            int status = 0;
            if (door.pid > 0 && waitpid(door.pid, &status, WNOHANG) == door.pid) {
                door.pid = -1;
                continue;   // read what is left
            }
            if (door.pid < 0) return;
            continue;
        }
        char buffer[4096];
        ssize_t n = read(door.caller, buffer, sizeof buffer);
        if (n <= 0) return;
        door.received.append(buffer, static_cast<size_t>(n));
    }
}

// A start-up error with the caller on the pty that is also standard error: not a byte of
// the message reaches the caller, in any encoding; the --log file holds it with the date,
// the time and the node, and the end-of-call line after it.
TEST(BbsCalls, StartupErrorOnTheCallersPtyGoesOnlyToTheLog) {
    for (bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "--log" : "no --log: syslog");
        Door door;
        std::ofstream(door.dir + "/KALMO2.CFG") << "BOGUS\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::string log = door.dir + "/logs/door.log";
        std::filesystem::create_directory(door.dir + "/logs");
        if (withLog) door.Options = {"--log=" + log};
        door.Params = {};
        // KALMO2.CFG in place of KALMO1.CFG.
        std::vector<std::string> args = door.Args("stdio");
        args[args.size() - 1] = "KALMO2.CFG";
        int master = -1;
        struct termios cooked = Cooked();
        door.pid = forkpty(&master, nullptr, &cooked, nullptr);
        if (door.pid == 0) {
            if (chdir(door.dir.c_str()) != 0) _exit(127);
            Door::Exec(args);
        }
        door.caller = master;
        UntilGone(door);
        EXPECT_EQ(door.Exit(), 0);
        for (const char* part : {"BOGUS", "Error", "\xE2\x96\xA0", "\xCE\x93", "\xFE", "Door ended"})
            EXPECT_EQ(door.received.find(part), std::string::npos) << part << " reached the caller:\n" << door.received;
        if (!withLog) continue;
        std::string text = Slurp(log);
        // "2026-12-22 07:30:12 node 2 ■ Error in configuration--invalid BBS type 'BOGUS'!"
        size_t at = text.find(" node 2 \xE2\x96\xA0 Error in configuration--invalid BBS type 'BOGUS'!\n");
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_GE(at, 19u);
        std::string stamp = text.substr(at - 19, 19);
        EXPECT_TRUE(stamp[4] == '-' && stamp[7] == '-' && stamp[10] == ' ' && stamp[13] == ':' && stamp[16] == ':')
            << stamp;
        EXPECT_NE(text.find(" node 2 \xE2\x96\xA0 Door ended on node 2: start-up error\n"), std::string::npos) << text;
        struct stat st {};
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// Every line of one run names the node the same way: with one KALMO.CFG for every node
// and no --node, a start-up error before the drop file is read knows no node and
// claims none ("-"), the end-of-call line included.
TEST(BbsCalls, LogLinesOfOneRunNameOneNode) {
    struct Case {
        const char* Name;
        const char* BbsType;
        std::vector<std::string> Options;
        const char* Error;
        const char* Node;
    } cases[] = {
        {"bad BBS type", "BOGUS", {}, "Error in configuration--invalid BBS type 'BOGUS'!", "-"},
        {"no drop file", "GAP", {}, "DOOR.SYS not found!", "-"},
        {"bad BBS type, --node=3", "BOGUS", {"--node=3"}, "Error in configuration--invalid BBS type 'BOGUS'!", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Door door;
        std::filesystem::remove(door.dir + "/BBS/DOOR.SYS");
        std::ofstream(door.dir + "/KALMO.CFG") << c.BbsType << "\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::string log = door.dir + "/door.log";
        door.Options = c.Options;
        door.Options.push_back("--log=" + log);
        std::vector<std::string> args = door.Args("stdio");
        args.back() = "KALMO.CFG";
        door.pid = fork();
        if (door.pid == 0) {
            ChildStartsIn(door.dir, "/dev/null");
            Door::Exec(args);
        }
        EXPECT_EQ(door.Exit(), 0);
        std::string text = Slurp(log);
        std::string node = std::string(" node ") + c.Node + " \xE2\x96\xA0 ";
        EXPECT_NE(text.find(node), std::string::npos) << text;
        EXPECT_NE(text.find(c.Error), std::string::npos) << text;
        EXPECT_NE(text.find(node + "Door ended on node " + c.Node + ": start-up error\n"), std::string::npos) << text;
        // No line of the run names another node.
        for (size_t at = text.find(" node "); at != std::string::npos; at = text.find(" node ", at + 1))
            EXPECT_EQ(text.compare(at, 6 + std::string(c.Node).size(), std::string(" node ") + c.Node), 0)
                << text.substr(at, 20);
    }
}

// A log file that cannot be opened is said once, where the log then goes, and the
// door goes on.
TEST(BbsCalls, UnopenableLogFileIsReportedAndTheCallGoesOn) {
    Door door;
    door.Options = {"--log=" + door.dir + "/no/such/folder/door.log"};
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door.pid = fork();
    if (door.pid == 0) {
        ChildStartsIn(door.dir);
        dup2(err[1], 2);
        fcntl(pair[1], F_SETFD, 0);
        Door::Exec(door.Args("fd:" + std::to_string(pair[1])));
    }
    close(err[1]);
    close(pair[1]);
    door.caller = pair[0];
    door.Converse();
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    size_t at = text.find("cannot open the log file");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("cannot open the log file", at + 1), std::string::npos) << text;
    EXPECT_NE(text.find("Door ended on node 1: ANN CALLER finished after 0 min"), std::string::npos) << text;
}

// A log that is a named pipe nobody reads (a log collector that is down) holds no
// call: the door does not wait for a reader, says so where the log then goes, and the
// call goes on.
TEST(BbsCalls, LogPipeWithoutAReaderHoldsNoCall) {
    Door door;
    std::string fifo = door.dir + "/door.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    door.Options = {"--log=" + fifo};
    door.captureLog = true;
    ASSERT_TRUE(door.SpawnOnSocketPair());
    door.Converse();
    EXPECT_NE(door.Log().find("cannot open the log file " + fifo), std::string::npos) << door.Log();
    EXPECT_NE(door.Log().find("Door ended on node 1: ANN CALLER finished"), std::string::npos) << door.Log();
}

// The end-of-call line of a real call: a normal end, a hang-up, a time-out.
TEST(BbsCalls, EndOfCallLineInTheLog) {
    struct Case {
        const char* Name;
        const char* MinutesLeft;
        int How;   // 0 the whole call, 1 the caller hangs up at the question, 2 no time left, else a signal
        const char* Line;
    } cases[] = {
        {"normal end", "45", 0, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER finished after 0 min\n"},
        {"hang-up", "45", 1, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER hung up after 0 min\n"},
        {"time-out", "0", 2, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER ran out of time after 0 min\n"},
        {"SIGTERM", "45", SIGTERM, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER was stopped by SIGTERM after 0 min\n"},
        {"SIGHUP", "45", SIGHUP, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER hung up after 0 min\n"},
        {"SIGQUIT", "45", SIGQUIT, "\xE2\x96\xA0 Door ended on node 1: ANN CALLER was stopped by SIGQUIT after 0 min\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Door door;
        std::string sys = Slurp(door.dir + "/BBS/DOOR.SYS");
        sys.replace(sys.find("\r\n45\r\n"), 6, std::string("\r\n") + c.MinutesLeft + "\r\n");
        std::ofstream(door.dir + "/BBS/DOOR.SYS", std::ios::binary) << sys;
        std::string log = door.dir + "/door.log";
        door.Options = {"--log=" + log};
        ASSERT_TRUE(door.SpawnOnSocketPair());
        if (c.How == 0) {
            door.Converse();
        } else if (c.How == 1) {
            ASSERT_TRUE(door.Until(Question));
            close(door.caller);
            door.caller = -1;
            EXPECT_EQ(door.Exit(), 0);
        } else if (c.How == 2) {
            EXPECT_TRUE(door.Until("Sorry, your time has expired!")) << door.received;
            EXPECT_EQ(door.Exit(), 0);
        } else {
            ASSERT_TRUE(door.Until(Question));
            ASSERT_EQ(kill(door.pid, c.How), 0);
            EXPECT_EQ(door.Exit(), 0);
        }
        std::string text = Slurp(log);
        EXPECT_NE(text.find(" node 1 " + std::string(c.Line)), std::string::npos) << text;
        EXPECT_EQ(door.received.find("Door ended"), std::string::npos);
    }
}

// DEL, which many terminals send for Backspace, edits the answer like Backspace.
TEST(BbsCalls, DelEditsTheAnswer) {
    for (const char* answer : {"N\x7FY\r", "\x7FY\r"}) {
        SCOPED_TRACE(answer[0] == 'N' ? "N DEL Y" : "DEL Y");
        Door door;
        ASSERT_TRUE(door.SpawnOnSocketPair());
        ASSERT_TRUE(door.Until(Question));
        door.Send(answer);
        ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
        door.Send("k");
        EXPECT_EQ(door.Exit(), 0);
    }
}

// A caller who types ahead on a cooked pty (the key that picked the door, then "Y" and
// Enter, in one packet): the pty turned the Enter's CR into LF before the door made it
// raw. The door takes those bytes as they were sent, so the Enter answers the question.
TEST(BbsCalls, TypeAheadOnACookedPtyAnswersTheQuestion) {
    for (std::string enter : {"\r"s, "\r\n"s, "\r\0"s}) {
        SCOPED_TRACE(enter == "\r" ? "CR" : enter == "\r\n" ? "CR LF" : "CR NUL");
        Door door;
        SpawnOnCookedPty(door, "Y" + enter);
        ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
        // One Enter, one answer: the key prompt waits for a key of its own (an Enter
        // taken twice would end the door at once).
        EXPECT_EQ(door.Exit(1), -1) << "the typed-ahead Enter was taken twice";
        door.Send("k");
        EXPECT_EQ(door.Exit(), 0);
    }
}

// A card jumpered elsewhere (irq=4 with IRQ 5 on the command line) is deaf, as real
// hardware would be, and the log says once which line each side uses.
TEST(BbsCalls, JumperedCardOnAnotherLineIsNamedInTheLog) {
    Door door;
    std::string log = door.dir + "/door.log";
    door.Options = {"--log=" + log};
    door.Params = {"5"};
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door.Spawn("fd:" + std::to_string(pair[1]) + ",irq=4", pair[1]);
    close(pair[1]);
    door.caller = pair[0];
    ASSERT_TRUE(door.Until(Question)) << door.received;
    std::string text;
    for (int i = 0; i < 1000 && text.find("IRQ") == std::string::npos; ++i) {
        text = Slurp(log);
        usleep(10000);
    }
    const std::string line = "\xE2\x96\xA0 COM1: the driver listens on IRQ 5, the card raises IRQ 4 (irq=4)";
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) {
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "once";
    }
    close(door.caller);   // the caller gives up
    door.caller = -1;
    EXPECT_EQ(door.Exit(), 0);
}

}  // namespace
