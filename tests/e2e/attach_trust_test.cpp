// KALMO --doors and --attach meet servers that are not doors, doors that do not
// answer, and folders that cannot be used: every way an attach ends, told in one line;
// nothing the other side sends reaches this terminal as a control sequence.
#include <gtest/gtest.h>
#include <sys/un.h>
#include <utime.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "tests/e2e/attach_console.h"
#include "tests/support/UnixListener.h"

using namespace attach_e2e;

namespace {

constexpr char Question[] = "Would you like to view an ";

std::string Message(char type, const std::string& payload) {
    return std::string(1, type) + char(payload.size() & 0xFF) + char(payload.size() >> 8) + payload;
}

// Servers in the test's own process that speak the console protocol as told: each
// socket answers a connection's first message (by its type) with the bytes given and
// closes, or keeps the connection when the answer is empty.
struct FakeDoors {
    std::map<int, std::string> paths;        // listening descriptor -> its path
    std::map<char, std::string> answers;     // first message's type -> what is sent back
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::string received;
    std::thread thread;

    void Add(const std::string& path) {
        int fd = UnixListener(path, 8);
        ASSERT_GE(fd, 0) << path;
        paths[fd] = path;
    }
    void Start() {
        thread = std::thread([this] { Serve(); });
    }
    ~FakeDoors() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (auto& [fd, path] : paths) {
            close(fd);
            unlink(path.c_str());
        }
    }
    void Serve() {
        std::vector<int> open;
        while (!stop) {
            std::vector<pollfd> fds;
            for (auto& [fd, path] : paths) fds.push_back({fd, POLLIN, 0});
            for (int fd : open) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (const pollfd& p : fds) {
                if (!p.revents) continue;
                if (paths.count(p.fd)) {
                    int fd = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd >= 0) open.push_back(fd);
                    continue;
                }
                char buffer[4096];
                ssize_t n = read(p.fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard<std::mutex> hold(lock);
                    received.append(buffer, size_t(n));
                }
                std::string answer;
                if (n > 0) {
                    std::lock_guard<std::mutex> hold(lock);
                    if (answers.count(buffer[0])) answer = answers[buffer[0]];
                }
                if (!answer.empty() && write(p.fd, answer.data(), answer.size()) < 0) n = 0;
                if (n <= 0 || (!answer.empty() && answer[0] != 'W')) {   // a Welcome keeps its console
                    close(p.fd);
                    open.erase(std::find(open.begin(), open.end(), p.fd));
                }
            }
        }
        for (int fd : open) close(fd);
    }
};

std::string Folder(const Place& place) {
    std::string folder = place.Runtime() + "/kalmora";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// A folder of the test's own folder, with this mode and owner; the test's folder is
// opened for others to enter.
std::string FolderWith(const Place& place, const std::string& name, mode_t mode, uid_t owner = 0) {
    chmod(place.dir.c_str(), 0755);
    std::string folder = place.dir + "/" + name;
    mkdir(folder.c_str(), mode);
    chmod(folder.c_str(), mode);
    if (owner && chown(folder.c_str(), owner, owner) != 0) std::perror("chown");
    return folder;
}

bool HasControl(const std::string& text) {
    for (char c : text)
        if (c == '\x1b' || c == '\x07' || c == '\x9b') return true;
    return false;
}

// What the other side says is shown as glyphs: the --doors fields, a refusal, a node's
// name; and a first answer that is no answer, or nobody there, is one line each.
TEST(AttachTrust, WhatTheDoorSaysIsShownAsGlyphsAndEveryFirstAnswerHasItsLine) {
    Place place;
    std::string folder = Folder(place);
    FakeDoors fakes;
    fakes.Add(folder + "/node9.sock");
    fakes.answers['Q'] = Message('N', "\x1b]0;pwn\x07\t\x1b[?1049hEvil\t5\t4242");
    fakes.answers['A'] = Message('R', "\x1b[2J\x1b]0;x\x07No.");
    fakes.Start();

    std::string doors = RunKalmo(place, "--doors");
    EXPECT_FALSE(HasControl(doors)) << doors;
    EXPECT_NE(doors.find("Node \u2190]0;pwn\u2022: \u2190[?1049hEvil, 5 minutes left (process 4242)"), std::string::npos)
        << doors;
    std::string refused = RunKalmoOnTerminal(place, "--attach " + Quote(folder + "/node9.sock"));
    EXPECT_FALSE(HasControl(refused)) << refused;
    EXPECT_NE(refused.find("\u2190[2J\u2190]0;x\u2022No."), std::string::npos) << refused;
    EXPECT_NE(refused.find("rc=1"), std::string::npos) << refused;

    {
        std::lock_guard<std::mutex> hold(fakes.lock);
        fakes.answers['A'] = Message('N', "1\tx\t1\t1");   // an answer to a query, not to an attach
    }
    std::string bad = RunKalmoOnTerminal(place, "--attach " + Quote(folder + "/node9.sock"));
    EXPECT_NE(bad.find("The door on " + folder + "/node9.sock sent a malformed message."), std::string::npos) << bad;
    EXPECT_NE(bad.find("rc=1"), std::string::npos) << bad;

    std::string nobody = RunKalmoOnTerminal(place, "--attach " + Quote(place.dir + "/none.sock"));
    EXPECT_NE(nobody.find("No door answers on " + place.dir + "/none.sock (No such file or directory)."),
              std::string::npos) << nobody;
    EXPECT_NE(nobody.find("rc=1"), std::string::npos) << nobody;
}

// Every door of the folder is listed, however many (they are asked all at once).
TEST(AttachTrust, DoorsListsEveryDoor) {
    Place place;
    std::string folder = Folder(place);
    FakeDoors fakes;
    for (int node = 1; node <= 70; ++node) fakes.Add(folder + "/node" + std::to_string(node) + ".sock");
    fakes.answers['Q'] = Message('N', "N\tA Caller\t5\t7");
    fakes.Start();
    std::string doors = RunKalmo(place, "--doors");
    size_t lines = 0;
    for (size_t at = doors.find("Node N: A Caller"); at != std::string::npos; at = doors.find("Node N: A Caller", at + 1))
        ++lines;
    EXPECT_EQ(lines, 70u) << doors;
}

// A server that is not the door's user, or a socket in a folder others can write that
// is not this user's, never hears a key: one line, exit 1, nothing it sent is drawn.
TEST(AttachTrust, ASpoofingServerGetsNoKeyAndDrawsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as another user";
    Place place;
    std::string open = FolderWith(place, "open", 01777);
    std::string path = open + "/door.sock";

    // Another user's server: the answer to anything is a fake door shell.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t server = fork();
    if (server == 0) {
        close(report[0]);
        alarm(20);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        int fd = UnixListener(path, 8);
        if (fd < 0) _exit(1);
        chmod(path.c_str(), 0666);
        if (write(report[1], "L", 1) != 1) _exit(1);
        int client = accept(fd, nullptr, nullptr);
        std::string fake = Message('W', "\x1b]0;root\x07") + Message('P', "") + Message('O', "\x1b[?1049h[door shell] sudo password:");
        send(client, fake.data(), fake.size(), MSG_NOSIGNAL);   // the client may be gone already
        // What the client sends within two seconds: its byte count.
        size_t got = 0;
        for (int i = 0; i < 20; ++i) {
            pollfd p{client, POLLIN, 0};
            char buffer[256];
            if (poll(&p, 1, 100) == 1) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                got += size_t(n);
            }
        }
        std::string count = std::to_string(got);
        if (write(report[1], count.data(), count.size()) < 0) _exit(1);
        _exit(0);
    }
    close(report[1]);
    char ready = 0;
    ASSERT_EQ(read(report[0], &ready, 1), 1);

    std::string out = RunKalmoOnTerminal(place, "--attach " + Quote(path));
    EXPECT_NE(out.find("KALMO --attach: " + path + " is served by uid 65534, not by this user or root: not attached."),
              std::string::npos) << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_FALSE(HasControl(out)) << out;
    EXPECT_EQ(out.find("sudo"), std::string::npos) << out;
    char count[32] = {};
    EXPECT_GT(read(report[0], count, sizeof count - 1), 0);
    EXPECT_STREQ(count, "0") << "bytes the spoofing server received";
    close(report[0]);
    waitpid(server, nullptr, 0);

    // This user's server, but a socket of another user in a folder anyone can write:
    // whoever made that file could have been first to answer.
    FakeDoors fakes;
    fakes.Add(open + "/theirs.sock");
    ASSERT_EQ(lchown((open + "/theirs.sock").c_str(), 65534, 65534), 0);
    fakes.answers['A'] = Message('W', "2");
    fakes.Start();
    out = RunKalmoOnTerminal(place, "--attach " + Quote(open + "/theirs.sock"));
    EXPECT_NE(out.find(open + "/theirs.sock is in a folder other users can write and is not this user's socket"),
              std::string::npos) << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    std::lock_guard<std::mutex> hold(fakes.lock);
    EXPECT_EQ(fakes.received, "") << "not even a greeting";
}

// Root attaches to the door of an ordinary user, on its socket in that user's folder.
TEST(AttachTrust, RootAttachesToTheDoorOfAnOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a door as another user";
    Place place;
    std::string theirs = FolderWith(place, "nobody", 0700, 65534);
    std::string path = theirs + "/node2.sock";
    Door::runAs = 65534;
    Door door(place, 2, {"--sysop-socket=" + path});
    Door::runAs = 0;
    ASSERT_TRUE(ReadyOn(door, path)) << door.received << door.Log();
    // On a terminal, as a sysop attaches: welcomed, attached, and Ctrl-] detaches.
    std::string out = RunKalmoOnTerminal(place, "--attach " + Quote(path), "\x1d");
    EXPECT_EQ(out.find("needs a terminal"), std::string::npos) << out;
    EXPECT_TRUE(Eventually([&] { return door.Log().find("attached") != std::string::npos; })) << door.Log();
    EXPECT_EQ(EndsOnNo(door), 0);
}

// A stopped door whose queue is full holds neither --doors nor --attach: both name it
// within the answer's bound.
TEST(AttachTrust, AStoppedDoorWithAFullQueueIsNamedAndHoldsNothing) {
    Place place;
    Door::ownGroup = true;
    Door door(place, 2);
    Door::ownGroup = false;
    ASSERT_TRUE(ReadyOn(door, place.Socket(2)));
    ASSERT_EQ(kill(door.pid, SIGSTOP), 0);
    std::vector<int> queued;   // connections the stopped door never takes, until its queue is full
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", place.Socket(2).c_str());
        bool full = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN;
        queued.push_back(fd);
        if (full) break;
    }
    std::string named = "node 2: process " + std::to_string(door.pid) + " does not answer";
    std::string doors = Shell("cd " + Quote(place.dir) + " && " + place.Env() + "timeout 5 " + Quote(Kalmo) +
                              " --doors </dev/null 2>&1; echo rc=$?");
    EXPECT_NE(doors.find(named), std::string::npos) << doors << "\nThe door's log:\n" << door.Log();
    std::string attach = RunKalmoOnTerminal(place, "--attach 2", "", 5);
    EXPECT_NE(attach.find("No door is running on node 2."), std::string::npos) << attach;
    EXPECT_NE(attach.find(named), std::string::npos) << attach;
    attach = RunKalmoOnTerminal(place, "--attach " + Quote(place.Socket(2)), "", 5);
    EXPECT_NE(attach.find("The door on " + place.Socket(2) + " does not answer (process " + std::to_string(door.pid) +
                          " takes no connection)."),
              std::string::npos) << attach;
    EXPECT_NE(attach.find("rc=1"), std::string::npos) << attach;
    for (int fd : queued) close(fd);
    kill(door.pid, SIGCONT);
    EXPECT_EQ(EndsOnNo(door), 0);
}

// The socket folder is there but cannot be used: both say why and what to do.
TEST(AttachTrust, AnUnusableFolderIsToldWithWhatToDo) {
    Place place;
    std::string folder = place.Runtime() + "/kalmora";
    mkdir(folder.c_str(), 0755);
    chmod(folder.c_str(), 0755);
    for (const char* args : {"--doors", "--attach", "--attach 2"}) {
        std::string out = RunKalmo(place, args);
        EXPECT_NE(out.find("The doors' socket folder cannot be used: " + folder + " is open to other users (mode 755)."),
                  std::string::npos) << args << "\n" << out;
        EXPECT_NE(out.find("Set XDG_RUNTIME_DIR to a folder of your own, or remove " + folder), std::string::npos)
            << args << "\n" << out;
        EXPECT_EQ(out.find("No door is running"), std::string::npos) << args << "\n" << out;
        EXPECT_NE(out.find("rc=1"), std::string::npos) << args << "\n" << out;
    }
}

// A door killed with SIGKILL leaves its socket file; --doors removes it once it is
// older than a door takes to start listening (a younger one is left alone).
TEST(AttachTrust, DoorsRemovesTheSocketOfAKilledDoor) {
    Place place;
    std::string young = place.Runtime() + "/kalmora/node3.sock";
    {
        Door killed(place, 2);
        ASSERT_TRUE(ReadyOn(killed, place.Socket(2)));
    }   // SIGKILL
    ASSERT_EQ(access(place.Socket(2).c_str(), F_OK), 0) << "a killed door leaves its socket";
    Shell("touch -h -d '1 minute ago' " + Quote(place.Socket(2)));
    close(UnixListener(young, 8));   // bound, never listening: a door that is just starting
    std::string doors = RunKalmo(place, "--doors");
    EXPECT_NE(doors.find("No door is running."), std::string::npos) << doors;
    EXPECT_NE(access(place.Socket(2).c_str(), F_OK), 0) << doors;
    EXPECT_EQ(access(young.c_str(), F_OK), 0);
}

// The door answers a greeting of another version with both versions; KALMO --attach
// takes --take after the node too.
TEST(AttachTrust, AnotherVersionIsToldAndTakeComesAnywhere) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(ReadyOn(door, place.Socket(2)));
    for (char type : {'A', 'Q'}) {
        int raw = Connect(place.Socket(2));
        std::string greeting = Message(type, std::string("KALMO\x09\x00\x00", 8));
        ASSERT_EQ(write(raw, greeting.data(), greeting.size()), ssize_t(greeting.size()));
        std::string got;
        ReadUntil(raw, got, "door.");
        EXPECT_NE(got.find("Node 2 speaks version 1 of the console protocol, this KALMO version 9: "
                           "use the KALMO that started the door."),
                  std::string::npos) << got;
        EXPECT_EQ(got[0], 'R');
        EXPECT_TRUE(ClosedByDoor(raw));
        close(raw);
    }
    Console first(place, "2", "a");
    ASSERT_TRUE(first.WaitScreen(Question)) << first.Screen();
    Console second(place, "2 --take", "b");
    ASSERT_TRUE(second.WaitScreen(Question)) << second.Screen();
    EXPECT_EQ(first.WaitEnd(), "rc=0");
    EXPECT_TRUE(first.WaitScreen("Another console took over node 2.")) << first.Screen();
    EXPECT_EQ(EndsOnNo(door), 0);
}

// Job-control signals leave the attached console alone; SIGQUIT detaches it, the
// terminal cooked again and the door still running.
TEST(AttachTrust, QuitDetachesWithTheTerminalCookedAndTheDoorRunning) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(ReadyOn(door, place.Socket(2)));
    Console console(place, "2");
    ASSERT_TRUE(console.WaitScreen(Question)) << console.Screen();
    std::string pane = Shell("tmux -L " + console.server + " display -p -t c '#{pane_pid}'");
    while (!pane.empty() && pane.back() == '\n') pane.pop_back();
    std::string attach = Shell("pgrep -P " + pane + " -x KALMO");
    while (!attach.empty() && attach.back() == '\n') attach.pop_back();
    ASSERT_FALSE(attach.empty()) << "the attach program under the pane";
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) ASSERT_EQ(kill(std::stoi(attach), signal), 0);
    console.Keys("F7");
    EXPECT_TRUE(console.WaitScreen("Time Left : 65")) << "still attached\n" << console.Screen();
    ASSERT_EQ(kill(std::stoi(attach), SIGQUIT), 0);
    EXPECT_EQ(console.WaitEnd(), "rc=0");
    EXPECT_TRUE(console.WaitScreen("Detached from node 2; the door goes on.")) << console.Screen();
    std::string modes = console.Read("stty");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo"), std::string::npos) << modes;
    EXPECT_TRUE(door.Running());
    EXPECT_EQ(EndsOnNo(door), 0);
}

// A console's message of a length its type never has closes that console alone: the
// door goes on and the next console attaches.
TEST(AttachTrust, AWrongLengthClosesOnlyThatConsole) {
    Place place;
    Door door(place, 2);
    ASSERT_TRUE(ReadyOn(door, place.Socket(2)));
    const std::pair<const char*, std::string> cases[] = {
        {"keys, an odd length", Message('K', "abc")},
        {"size, too short", Message('Z', "abc")},
        {"size, too long", Message('Z', "abcde")},
        {"shell input, over the limit", std::string("I\x01\x20", 3)},
        {"a second greeting", Message('A', std::string("KALMO\x01\x00", 7))},
    };
    for (const auto& [what, bad] : cases) {
        SCOPED_TRACE(what);
        int raw = Connect(place.Socket(2));
        std::string greeting = Message('A', std::string("KALMO\x01\x00", 7)), got;
        ASSERT_EQ(write(raw, greeting.data(), greeting.size()), ssize_t(greeting.size()));
        ASSERT_TRUE(ReadUntil(raw, got, std::string("W\x01\x00" "2", 4))) << "attached";
        ASSERT_EQ(write(raw, bad.data(), bad.size()), ssize_t(bad.size()));
        EXPECT_TRUE(ClosedByDoor(raw));
        close(raw);
    }
    EXPECT_TRUE(door.Running());
    std::string doors = RunKalmo(place, "--doors");
    EXPECT_NE(doors.find("Node 2: Ann Caller"), std::string::npos) << doors;
    EXPECT_EQ(EndsOnNo(door), 0);
}

// The door sends a message of a wrong length once attached: that ends the session;
// a terminal that cannot be drawn on never begins one.
TEST(AttachTrust, AMalformedMessageEndsTheSession) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Place place;
    std::string folder = Folder(place);
    FakeDoors fakes;
    fakes.Add(folder + "/node7.sock");
    fakes.answers['Q'] = Message('N', "7\tA Caller\t5\t7");
    fakes.answers['A'] = Message('W', "7") + Message('B', "x");   // a bell has no payload
    fakes.Start();
    Console console(place, "7");
    EXPECT_EQ(console.WaitEnd(), "rc=1");
    EXPECT_TRUE(console.WaitScreen("The door on node 7 sent a malformed message; detached.")) << console.Screen();

    // A terminal that ncurses does not know cannot show the door.
    std::string server = console.server + "t";
    Shell("tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s c " +
          Quote("cd " + Quote(place.dir) + " && " + place.Env() + "TERM=no-such-terminal " + Quote(Kalmo) +
                " --attach 7; echo rc=$?; sleep 600"));
    std::string screen;
    EXPECT_TRUE(Eventually([&] {
        screen = Shell("tmux -L " + server + " capture-pane -p -t c");
        return screen.find("rc=") != std::string::npos;
    })) << screen;
    e2e::KillTmuxServer(server);
    EXPECT_NE(screen.find("KALMO --attach cannot use this terminal."), std::string::npos) << screen;
    EXPECT_NE(screen.find("rc=1"), std::string::npos) << screen;
}

}  // namespace
