// DOOR32.SYS as today's BBSes write it for native doors: how the caller is linked
// (comm type and handle), the caller's fields, and the ways the file fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include "tests/session/DropBench.h"
#include "tests/support/SocketPair.h"

namespace {

// Written from the DOOR32.SYS layout the way Synchronet writes it for a socket door:
// comm type 2, the number of the caller's socket, 38400, the BBS's name and version,
// the user number, real name, alias, level, minutes left, ANSI, node; LF line ends.
std::vector<std::string> SynchronetLines(int socket) {
    return {"2", std::to_string(socket), "38400", "Synchronet 3.20a", "12", "John Smith", "Johnny", "110",
            "90", "1", "3"};
}

// ENiGMA½'s: comm type 2 but handle -1 (its door connects back instead), always 57600,
// CR LF line ends.
const std::vector<std::string> EnigmaLines = {"2", "-1", "57600", "ENiGMA 1/2 v0.0.14-beta", "1", "",
                                              "nightowl", "30", "45", "1", "2"};

// WWIV on Linux and x/84: comm type 0 for every caller, remote or not (WWIV: the time
// left in seconds).
const std::vector<std::string> WwivLinuxLines = {"0", "7", "38400", "WWIV 5.9", "4", "Ann Caller", "Ann",
                                                 "50", "3600", "1", "1"};

// The record a DOOR32.SYS gives.
SessionRecord Door32Record(const std::string& name, const std::string& alias, int16_t level, int16_t minutes,
                           int16_t node, int16_t port, int32_t rate) {
    return CallerRecord("node1", name, alias, level, minutes, node, port, rate);
}

DropRun ReadDoor32(const ScratchFolder& folder, const std::string& bytes, const std::vector<std::string>& options = {},
                   const std::string& name = "DOOR32.SYS") {
    folder.Write("KALMO1.CFG", Configuration("door32", "node1"));
    folder.Write("node1/" + name, bytes);
    return ReadDrop(folder.Path, options);
}

TEST(Door32Sys, EachBbsGivesItsCaller) {
    SocketPair socket;
    ASSERT_GE(socket.Ends[1], 0);
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<std::string> Options;
        SessionRecord Expected;
        std::string Log;   // a line the log must hold ("" = no DOOR32.SYS line at all)
    } cases[] = {
        {"Synchronet, socket, LF", Lines(SynchronetLines(socket.Ends[1]), "\n"), {},
         Door32Record("John Smith", "Johnny", 110, 90, 3, 1, 38400),
         "\u25A0 COM1 is the caller's line: handle " + std::to_string(socket.Ends[1]) + " of DOOR32.SYS\n"},
        {"Synchronet, socket, CR LF", Lines(SynchronetLines(socket.Ends[1])), {},
         Door32Record("John Smith", "Johnny", 110, 90, 3, 1, 38400),
         "\u25A0 COM1 is the caller's line: handle " + std::to_string(socket.Ends[1]) + " of DOOR32.SYS\n"},
        // An empty real name: the alias is the name too.
        {"ENiGMA, handle -1", Lines(EnigmaLines), {}, Door32Record("nightowl", "nightowl", 30, 45, 2, 1, 57600), ""},
        {"WWIV on Linux, no link named: local", Lines(WwivLinuxLines), {},
         Door32Record("Ann Caller", "Ann", 50, 60, 1, 0, 0), ""},
        {"WWIV on Linux, the sysop named the link", Lines(WwivLinuxLines), {"--com1=fd:0,telnet"},
         Door32Record("Ann Caller", "Ann", 50, 60, 1, 1, 38400), ""},
        {"comm type 0, COM2's link named", Lines(WwivLinuxLines), {"--com2=stdio"},
         Door32Record("Ann Caller", "Ann", 50, 60, 1, 1, 38400), ""},
        // --com1 given: the handle is not used, whatever it is.
        {"telnet, --com1 given", Lines(SynchronetLines(999)), {"--com1=stdio"},
         Door32Record("John Smith", "Johnny", 110, 90, 3, 1, 38400), ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadDoor32(folder, c.Bytes, c.Options);
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(Describe(run.Record), Describe(c.Expected));
        EXPECT_EQ(run.Found, "DOOR32.SYS");
        if (c.Log.empty())
            EXPECT_EQ(run.Result.Log.find("DOOR32.SYS"), std::string::npos) << run.Result.Log;
        else
            EXPECT_NE(run.Result.Log.find(c.Log), std::string::npos) << run.Result.Log;
    }
}

TEST(Door32Sys, CommTypeRateAndEmulation) {
    auto with = [](unsigned line, const std::string& text) {
        std::vector<std::string> lines = EnigmaLines;
        lines[line - 1] = text;
        return Lines(lines);
    };
    struct Case {
        unsigned Line;
        const char* Text;
        int16_t Port;
        int32_t Rate;
        bool Ansi;
    } cases[] = {
        {1, "1", 1, 57600, true},      // serial: remote on COM1, the handle is not a socket to plug in
        {1, "0", 0, 0, true},          // local
        {1, "7", 0, 0, true},          // an unknown comm type is not a remote caller
        {3, "19200", 1, 19200, true},
        {3, "0", 1, 38400, true},      // a remote caller with no rate is no local session
        {10, "0", 1, 57600, false},    // ASCII
        {10, "2", 1, 57600, true},     // Avatar, RIP and the maximum count as ANSI
        {10, "4", 1, 57600, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadDoor32(folder, with(c.Line, c.Text), {}, "door32.sys");
        SCOPED_TRACE("line " + std::to_string(c.Line) + " " + c.Text);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Record.ComPort, c.Port);
        EXPECT_EQ(run.Record.BaudRate, c.Rate);
        EXPECT_EQ(run.Record.AnsiGraphics, c.Ansi);
        EXPECT_EQ(run.Found, "door32.sys");
    }
}

TEST(Door32Sys, TheTimeHoldsAtTheEndsOfItsSixteenBits) {
    struct Case { const char* minutes; int16_t held; } cases[] = {
        {"32767", 32767}, {"65536", 32767}, {"99999", 32767}, {"-70000", -32768},
        {"1000000000000", 32767}, {"-1000000000000", -32768},   // past 32 bits: no reading error
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = EnigmaLines;
        lines[8] = c.minutes;
        ScratchFolder folder;
        DropRun run = ReadDoor32(folder, Lines(lines));
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Record.TimeLimit, c.held) << c.minutes;
    }
}

// A handle that is no socket or terminal is logged, and COM1 keeps its default link.
TEST(Door32Sys, HandleThatIsNoSocketIsLogged) {
    ScratchFolder folder;
    int file = open((folder.Write("plain", "x")).c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    for (int handle : {file, 9999}) {
        DropRun run = ReadDoor32(folder, Lines(SynchronetLines(handle)));
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Record.ComPort, 1);
        EXPECT_EQ(run.Record.BaudRate, 38400);
        std::string line = "\u25A0 DOOR32.SYS handle " + std::to_string(handle) +
                           " is not a connected stream socket or a terminal; COM1 keeps its link\n";
        EXPECT_NE(run.Result.Log.find(line), std::string::npos) << run.Result.Log;
    }
    close(file);
}

// WWIV 5 writes line 9 in seconds (line 1 0 for every caller, LF line ends); only
// its id on line 4 makes the reader divide, any other BBS's file keeps minutes.
TEST(Door32Sys, WwivWritesSecondsOnLineNine) {
    struct Case {
        const char* BbsId;
        const char* TimeLeft;
        int16_t Minutes;
    } cases[] = {
        {"WWIV 5.9.0", "15060", 251}, {"WWIV 5.7.2.3456", "119", 1}, {"WWIV", "59", 0},
        {"WWIV 5.9.0", "9999999", 32767},   // held at the end of its 16 bits
        {"Synchronet BBS for Linux  Version 3.22a", "251", 251}, {"WWIVX 1.0", "15060", 15060},
        {"wwiv 5.9.0", "251", 251}, {"Mystic BBS WWIV edition", "251", 251},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"0", "7", "38400", c.BbsId, "4", "Ann Caller", "Ann", "50", c.TimeLeft, "1", "1"};
        ScratchFolder folder;
        DropRun run = ReadDoor32(folder, Lines(lines, "\n"), {}, "door32.sys");
        SCOPED_TRACE(c.BbsId);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Record.TimeLimit, c.Minutes) << c.TimeLeft;
    }
}

TEST(Door32Sys, ShortFileOrBadNumberIsAReadFailure) {
    const std::string failure = "\xFE ERROR reading from file: NODE1\\DOOR32.SYS!";
    std::vector<std::string> lines = EnigmaLines;
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"ten lines", Lines({lines.begin(), lines.end() - 1})},
        {"ends after the names", Lines({lines.begin(), lines.begin() + 7}, "\n")},
        {"handle a word", Lines({"2", "sock", "57600", "x", "1", "a", "b", "10", "10", "1", "1"})},
        {"rate with a decimal point", Lines({"2", "-1", "57600.0", "x", "1", "a", "b", "10", "10", "1", "1"})},
        {"minutes a word", Lines({"2", "-1", "57600", "x", "1", "a", "b", "10", "lots", "1", "1"})},
        {"node with trailing text", Lines({"2", "-1", "57600", "x", "1", "a", "b", "10", "10", "1", "1a"})},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadDoor32(folder, c.Bytes);
        EXPECT_FALSE(run.Returned) << c.Name;
        EXPECT_EQ(run.Result.ExitCode, 0) << c.Name;
        EXPECT_EQ(run.Message(), failure) << c.Name;
    }
}

TEST(Door32Sys, MissingFileOrAFolderInItsPlace) {
    ScratchFolder missing;
    missing.Write("KALMO1.CFG", Configuration("Door32", "node1"));
    missing.Folder("node1");
    EXPECT_EQ(ReadDrop(missing.Path).Message(), "\xFE ERROR: NODE1\\DOOR32.SYS not found!");

    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("DOOR32", "node1"));
    folder.Folder("node1/DOOR32.SYS");
    EXPECT_EQ(ReadDrop(folder.Path).Message(), "\xFE ERROR: NODE1\\DOOR32.SYS not found!");
}

}  // namespace
