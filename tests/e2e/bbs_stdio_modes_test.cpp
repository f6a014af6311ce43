// Doors started the way Synchronet's and MagickaBBS's stdio modes start them: a fresh
// cooked pty the door leads (its session and controlling terminal), the drop files as
// those BBSes leave them in the node folder, the Enter that picked the door waiting in
// the pty, and (MagickaBBS) the caller's own socket leaked into the door.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/link_door.h"
#include "tests/support/Child.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

using namespace link_e2e;

namespace {

// What ncurses sends when the door's sysop screen starts on a terminal (TERM=xterm:
// the door leaves the alternate screen at once).
const std::string SysopScreenStarts = "\x1B[?1049";

// A door started on a fresh cooked pty that it leads, as a BBS's stdio mode does.
struct LedPty {
    pid_t pid = -1;
    int master = -1;
    std::string received;

    ~LedPty() {
        KillChild(pid);
        if (master >= 0) close(master);
    }

    // typeAhead is written to the pty (and echoed by it) before the door starts; keepFd
    // is left open in the door (a socket the BBS leaks into it).
    void Start(const std::string& dir, const std::vector<std::string>& args, const std::string& typeAhead,
               struct termios modes, int keepFd = -1) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        struct winsize size{25, 80, 0, 0};
        pid = forkpty(&master, nullptr, &modes, &size);
        if (pid == 0) {
            close(ready[1]);
            char go;
            if (read(ready[0], &go, 1) != 1) _exit(126);
            if (chdir(dir.c_str()) != 0) _exit(127);
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            setenv("TERM", "xterm", 1);
            Door::Exec(args);
        }
        close(ready[0]);
        if (!typeAhead.empty()) {
            ASSERT_EQ(write(master, typeAhead.data(), typeAhead.size()), ssize_t(typeAhead.size()));
            ASSERT_TRUE(Until("\r\n")) << received;   // echoed: it is in the pty's queue
        }
        ASSERT_EQ(write(ready[1], "g", 1), 1);
        close(ready[1]);
    }
    bool Until(const std::string& text) { return ReadUntil(master, received, text); }
    void Send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    int Exit(int seconds = 10) { return ExitCodeWithin(pid, seconds); }
};

// The pty Synchronet gives a stdio program: cooked, with ISTRIP.
struct termios SynchronetPty() {
    struct termios t = Cooked();
    t.c_iflag |= ISTRIP;
    return t;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// PCBOARD.SYS (its 128-byte record) and USERS.SYS as Synchronet writes them for
// John Smith on node 2: USERS.SYS a 40-byte header (version 145, record number, the
// fixed record's size 218, ...) and the fixed record (NUL-ended name 26, city 25,
// password 13, two phones of 14, ..., the level a word at 105).
std::string PcboardSys() {
    uint8_t r[128];
    std::memset(r, ' ', sizeof r);
    std::memcpy(r + 10, "0Y", 2);
    std::memcpy(r + 18, "38400", 5);
    r[23] = 7;
    r[24] = 0;
    std::memcpy(r + 84, "JOHN SMITH", 10);
    r[109] = 30;
    r[110] = 0;
    r[111] = 2;
    r[125] = '1';
    return Bytes(r, sizeof r);
}

std::string UsersSys() {
    uint8_t r[40 + 218] = {};
    auto word = [&](size_t at, unsigned value) {
        r[at] = uint8_t(value & 0xFF);
        r[at + 1] = uint8_t(value >> 8);
    };
    word(0, 145);
    word(2, 7);
    word(6, 218);
    word(8, 1);
    std::memcpy(r + 40, "JOHN SMITH", 10);
    std::memcpy(r + 40 + 26, "SPRINGFIELD, IL", 15);
    std::memcpy(r + 40 + 64, "217-555-1234", 12);
    r[40 + 101] = 'Z';
    word(40 + 105, 50);
    return Bytes(r, sizeof r);
}

std::string DorinfoLines(const std::string& first, const std::string& last) {
    return Lines({"TEST BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first, last, "SPRINGFIELD, IL", "1",
                  "50", "30", "-1"},
                 "\n");
}

// A door folder with the screen of the day and a node folder node2/ for the BBS's files.
void DoorFolder(const ScratchFolder& folder, const std::string& type) {
    folder.Write("KALMO.CFG", type + "\r\nunused\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
    folder.Write("kalmo.dat", "1\r\n");
    folder.Write("1.ans", "\x1B[1;33mSCREEN ONE");
    folder.Folder("node2");
}

// Synchronet starting a stdio program with each drop-file type (the command line
// "KALMO --log=kalmo.log --drop-path=%N --node=%# KALMO.CFG"); the node folder keeps the
// files of earlier calls, and the caller's Enter after the program number waits in the
// pty as LF. The question waits for the caller's own answer, and the call runs whole.
TEST(BbsStdioModes, SynchronetStdioProgram) {
    namespace fs = std::filesystem;
    struct Case {
        const char* Name;
        const char* Type;
        std::function<void(const ScratchFolder&)> Files;
    } cases[] = {
        {"DOOR32.SYS: comm type 0, handle -1", "DOOR32",
         [](const ScratchFolder& f) {
             f.Write("node2/DOOR32.SYS", Lines({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "7",
                                                "JOHN SMITH", "Johnny", "50", "30", "1", "2"},
                                               "\n"));
         }},
        {"DORINFO2.DEF beside an older DORINFO1.DEF", "RBBS",
         [](const ScratchFolder& f) {
             std::string stale = f.Write("node2/DORINFO1.DEF", DorinfoLines("PREVIOUS", "CALLER"));
             fs::last_write_time(stale, fs::last_write_time(stale) - std::chrono::minutes(5));
             f.Write("node2/DORINFO2.DEF", DorinfoLines("JOHN", "SMITH"));
         }},
        {"PCBOARD.SYS with USERS.SYS", "PCB",
         [](const ScratchFolder& f) {
             f.Write("node2/PCBOARD.SYS", PcboardSys());
             f.Write("node2/USERS.SYS", UsersSys());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchFolder folder;
        DoorFolder(folder, c.Type);
        c.Files(folder);
        LedPty door;
        door.Start(folder.Path,
                   {std::string(KALMO_BINARY_DIR) + "/KALMO", "--log=kalmo.log", "--drop-path=" + folder.Path + "/node2/",
                    "--node=2", "KALMO.CFG"},
                   "\r", SynchronetPty());
        ASSERT_TRUE(door.Until(Question)) << door.received << FileText(folder.Path + "/kalmo.log");
        // The leftover Enter answered nothing: the door still waits.
        EXPECT_EQ(door.Exit(1), -1) << FileText(folder.Path + "/kalmo.log");
        door.Send("Y\r");
        ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
        EXPECT_NE(door.received.find("SCREEN ONE"), std::string::npos);
        door.Send("k");
        EXPECT_EQ(door.Exit(), 0);
        std::string log = FileText(folder.Path + "/kalmo.log");
        EXPECT_NE(log.find("A lone Enter was waiting when the door started"), std::string::npos) << log;
        EXPECT_NE(log.find("Door ended on node 2: JOHN SMITH finished"), std::string::npos) << log;
        EXPECT_EQ(door.received.find(SysopScreenStarts), std::string::npos) << "a sysop's screen on the caller's pty";
    }
}

// MagickaBBS's stdio mode with type AUTO: the door runs on a pty it leads (the BBS relays
// it to the caller) and inherits the caller's TCP socket, which door32.sys names. The
// caller gets the door once, through the pty; nothing goes to the socket; no sysop's
// screen is drawn on the pty.
TEST(BbsStdioModes, MagickaStdioDoorWithALeakedSocket) {
    // The same with a BBSDEV.DRP naming the leaked socket (comm type socket).
    for (const char* named : {"DOOR32.SYS", "BBSDEV.DRP"}) {
        SCOPED_TRACE(named);
        bool bbsdev = std::string(named) == "BBSDEV.DRP";
        ScratchFolder folder;
        DoorFolder(folder, "AUTO");
        int leaked[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, leaked), 0);
        std::string handle = std::to_string(leaked[1]);
        folder.Write("node2/door32.sys", Lines({"2", handle, "38400", "MagickaBBS 0.15", "1", "John Smith", "johnny", "50",
                                                "30", "1", "2"}));
        if (bbsdev)
            folder.Write("node2/BBSDEV.DRP", Lines({"1.0", "socket", handle, "johnny", "1", "80", "24", "Y", "N", "", "",
                                                    "IBM437", "en", "MagickaBBS 0.15", "Magicka", "sysop", "50", "2", "N"}));
        folder.Write("node2/door.sys", DoorSysFile("COM1:", "38400", "2", "GR"));
        folder.Write("node2/dorinfo1.def", DorinfoLines("JOHN", "SMITH"));
        LedPty door;
        // MagickaBBS appends the node and the socket to the command (a script places them).
        door.Start(folder.Path,
                   {std::string(KALMO_BINARY_DIR) + "/KALMO", "--log=kalmo.log", "--drop-path=" + folder.Path + "/node2",
                    "--node=2", "KALMO.CFG"},
                   "", Cooked(), leaked[1]);
        close(leaked[1]);
        ASSERT_TRUE(door.Until(Question)) << door.received << FileText(folder.Path + "/kalmo.log");
        door.Send("Y\r");
        ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
        door.Send("k");
        EXPECT_EQ(door.Exit(), 0);
        EXPECT_EQ(CountOf(door.received, "Would you like to view"), 1);
        EXPECT_EQ(door.received.find(SysopScreenStarts), std::string::npos) << "a sysop's screen on the caller's pty";
        // The socket: not a byte, and closed (end of file) now that the door is gone.
        std::string onSocket;
        char buffer[4096];
        for (ssize_t n; (n = read(leaked[0], buffer, sizeof buffer)) > 0;) onSocket.append(buffer, size_t(n));
        EXPECT_EQ(onSocket, "");
        close(leaked[0]);
        std::string log = FileText(folder.Path + "/kalmo.log");
        EXPECT_NE(log.find(std::string("A live standard input wins: COM1 is the terminal made for this call; ") + named +
                           " handle " + handle + " is left alone"),
                  std::string::npos)
            << log;
        EXPECT_EQ(CountOf(log, "A live standard input wins"), 1) << log;
    }
}

}  // namespace
