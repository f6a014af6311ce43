// BBSDEV.DRP: nineteen lines of UTF-8 as today's BBSes write them, found through
// BBSDEV_DRP or in the drop folder (type BBSDEV and AUTO), every line checked, and the
// RFC 3339 time of logoff turned into minutes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <ctime>
#include "kit/session/Rfc3339.h"
#include "tests/session/DropBench.h"
#include "tests/support/SocketPair.h"

namespace {

std::string Text(const ShortString& s) { return std::string(reinterpret_cast<const char*>(s.Chars), s.Length); }

// A time of logoff that many seconds from now, as a BBS writes it.
std::string LogoffIn(int64_t seconds) { return Text(UtcToRfc3339(static_cast<int64_t>(std::time(nullptr)) + seconds)); }

// Written from the format's layout the way a BBS writes it for a socket door: version,
// comm type and handle, alias, user key, 80x25, ANSI, no RIP, the CTerm version, the
// time of logoff (31 minutes from now: 30 whole ones left), the encoding, language, BBS
// software, board name, sysop's alias, level, node, no local display; CR LF.
std::vector<std::string> Example(const std::string& handle = "999") {
    return {"1.0",   "socket",        handle,           "Example User", "550e8400-e29b-41d4-a716-446655440000",
            "80",    "25",            "Y",              "N",            "1.332",
            LogoffIn(30 * 60 + 45),   "IBM437",         "en-US",        "Synchronet 3.21",
            "Example Board",          "Example Sysop",  "90",           "4",
            "N"};
}

std::vector<std::string> With(std::vector<std::string> lines, unsigned line, const std::string& text) {
    lines[line - 1] = text;
    return lines;
}

SessionRecord Record(const std::string& name, int16_t level, int16_t minutes, int16_t node, int16_t port, int32_t rate,
                     const std::string& board = "Example Board") {
    SessionRecord r = CallerRecord("node1", name, name, level, minutes, node, port, rate);
    r.BBSName = board.c_str();
    return r;
}

DropRun ReadBbsdev(const ScratchFolder& folder, const std::string& bytes, const std::string& type = "bbsdev",
                   const std::string& name = "BBSDEV.DRP", const std::vector<std::string>& options = {}) {
    folder.Write("KALMO1.CFG", Configuration(type, "node1"));
    folder.Write("node1/" + name, bytes);
    return ReadDrop(folder.Path, options);
}

TEST(BbsdevDrp, EachFormOfTheFileGivesItsCaller) {
    SocketPair socket;
    ASSERT_GE(socket.Ends[1], 0);
    std::string handle = std::to_string(socket.Ends[1]);
    struct Case {
        const char* Name;
        std::string Bytes;
        SessionRecord Expected;
        std::string Log;   // a line the log must hold
    } cases[] = {
        // The handle is no descriptor of the door: COM1 keeps its link, and says so.
        {"the full example, CR LF", Lines(Example()), Record("Example User", 90, 30, 4, 1, 38400),
         "\u25A0 BBSDEV.DRP handle 999 is not a connected stream socket or a terminal; COM1 keeps its link\n"},
        {"LF only", Lines(Example(), "\n"), Record("Example User", 90, 30, 4, 1, 38400), "handle 999"},
        {"a socket handle the door has", Lines(Example(handle)), Record("Example User", 90, 30, 4, 1, 38400),
         "\u25A0 COM1 is the caller's line: handle " + handle + " of BBSDEV.DRP\n"},
        // CTerm version, time of logoff and board name empty: the configuration's time and name.
        {"empty optional lines", Lines(With(With(With(Example(), 10, ""), 11, ""), 15, "")),
         Record("Example User", 90, 60, 4, 1, 38400, "Kalmora Test BBS"), ""},
        {"local", Lines(With(With(Example(), 2, "local"), 3, "")), Record("Example User", 90, 30, 4, 0, 0), ""},
        {"stdio", Lines(With(With(Example(), 2, "stdio"), 3, "")), Record("Example User", 90, 30, 4, 1, 38400), ""},
        {"sysop", Lines(With(Example(), 17, "sysop")), Record("Example User", 32767, 30, 4, 1, 38400), ""},
        {"cosysop", Lines(With(Example(), 17, "cosysop")), Record("Example User", 32766, 30, 4, 1, 38400), ""},
        // The alias in UTF-8 becomes code page 437; what it has no glyph for becomes "?".
        {"a UTF-8 alias", Lines(With(Example(), 4, "J\u00FCrgen \u263A \u65E5\xC3")),
         Record("J\x81rgen \x01 ??", 90, 30, 4, 1, 38400), ""},
        // A later minor version adds lines after the nineteen.
        {"version 1.7 with a line more", Lines(With(Example(), 1, "1.7")) + "a field of 1.7\r\n",
         Record("Example User", 90, 30, 4, 1, 38400), ""},
        {"logoff time past", Lines(With(Example(), 11, LogoffIn(-120))), Record("Example User", 90, 0, 4, 1, 38400),
         ""},
        {"logoff time with an offset", Lines(With(Example(), 11, "2999-01-01T02:00:00.5+02:00")),
         Record("Example User", 90, 32767, 4, 1, 38400), ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadBbsdev(folder, c.Bytes);
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(run.Returned) << run.Message() << run.Result.Log;
        EXPECT_EQ(Describe(run.Record), Describe(c.Expected));
        EXPECT_EQ(run.Found, "BBSDEV.DRP");
        EXPECT_NE(run.Result.Log.find(c.Log), std::string::npos) << run.Result.Log;
        EXPECT_TRUE(run.Bbsdev.Read);
    }
}

TEST(BbsdevDrp, KeepsWhatOnlyItTells) {
    ScratchFolder folder;
    DropRun run = ReadBbsdev(folder, Lines(With(With(With(Example(), 6, "132"), 7, "37"), 12, "UTF-8")), "BBSDEV",
                             "bbsdev.drp");
    ASSERT_TRUE(run.Returned) << run.Message();
    EXPECT_EQ(run.Found, "bbsdev.drp");
    EXPECT_EQ(Text(run.Bbsdev.UserKey), "550e8400-e29b-41d4-a716-446655440000");
    EXPECT_EQ(run.Bbsdev.ScreenWidth, 132);
    EXPECT_EQ(run.Bbsdev.ScreenHeight, 37);
    EXPECT_EQ(Text(run.Bbsdev.Encoding), "UTF-8");
    EXPECT_EQ(Text(run.Bbsdev.CtermVersion), "1.332");
    EXPECT_EQ(Text(run.Bbsdev.Language), "en-US");
    EXPECT_EQ(Text(run.Bbsdev.BbsSoftware), "Synchronet 3.21");
    EXPECT_EQ(Text(run.Bbsdev.SysopAlias), "Example Sysop");
    EXPECT_EQ(run.Bbsdev.Handle, 999);
    EXPECT_FALSE(run.Bbsdev.Rip);
    EXPECT_FALSE(run.Bbsdev.LocalDisplay);
    EXPECT_TRUE(run.Bbsdev.HasLogoff);
    EXPECT_EQ(Text(run.Record.SysopName), "Sam Sysop");   // the configuration's
}

TEST(BbsdevDrp, EachBadLineIsAReadFailure) {
    std::vector<std::string> example = Example();
    std::vector<std::string> shortFile(example.begin(), example.begin() + 12);
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Why;   // the log's line
    } cases[] = {
        {"version 2.0", Lines(With(example, 1, "2.0")), "line 1: a version other than 1.x"},
        {"version 10.1", Lines(With(example, 1, "10.1")), "line 1: a version other than 1.x"},
        {"no version", Lines(With(example, 1, "1")), "line 1: not a version"},
        {"serial", Lines(With(example, 2, "serial")), "line 2: not a communications type"},
        {"Socket in capitals", Lines(With(example, 2, "Socket")), "line 2: not a communications type"},
        {"no handle", Lines(With(example, 3, "")), "line 3: not a number"},
        {"a handle of -1", Lines(With(example, 3, "-1")), "line 3: not a number"},
        {"width 0", Lines(With(example, 6, "0")), "line 6: not a number"},
        {"height a word", Lines(With(example, 7, "tall")), "line 7: not a number"},
        {"ANSI y", Lines(With(example, 8, "y")), "line 8: neither Y nor N"},
        {"RIP empty", Lines(With(example, 9, "")), "line 9: neither Y nor N"},
        {"logoff without T", Lines(With(example, 11, "2026-08-29 20:00:00Z")), "line 11: not an RFC 3339"},
        {"logoff without zone", Lines(With(example, 11, "2026-08-29T20:00:00")), "line 11: not an RFC 3339"},
        {"logoff on February 30", Lines(With(example, 11, "2026-02-30T20:00:00Z")), "line 11: not an RFC 3339"},
        {"level a word", Lines(With(example, 17, "operator")), "line 17: not a number"},
        {"node negative", Lines(With(example, 18, "-1")), "line 18: not a number"},
        {"local display yes", Lines(With(example, 19, "yes")), "line 19: neither Y nor N"},
        {"twelve lines", Lines(shortFile), "line 13: the file ends before it"},
        {"empty", "", "line 1: the file ends before it"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadBbsdev(folder, c.Bytes);
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(run.Returned);
        EXPECT_EQ(run.Result.ExitCode, 0);
        EXPECT_EQ(run.Message(), "\xFE ERROR reading from file: NODE1\\BBSDEV.DRP!");
        EXPECT_NE(run.Result.Log.find(std::string("\u25A0 BBSDEV.DRP ") + c.Why), std::string::npos) << run.Result.Log;
    }
}

TEST(BbsdevDrp, FoundThroughTheEnvironmentOrInTheFolder) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("BBSDEV", "node1"));
    folder.Write("node1/BBSDEV.DRP", Lines(With(Example(), 4, "In The Folder")));
    std::string elsewhere = folder.Write("bbs/temp/node1.drp", Lines(With(Example(), 4, "Named")));

    DropRun named = ReadDrop(folder.Path, {}, {{"BBSDEV_DRP", elsewhere}});
    ASSERT_TRUE(named.Returned) << named.Message();
    EXPECT_EQ(Text(named.Record.UserName), "Named");
    EXPECT_EQ(named.Found, elsewhere);

    DropRun emptyVariable = ReadDrop(folder.Path, {}, {{"BBSDEV_DRP", ""}});
    ASSERT_TRUE(emptyVariable.Returned) << emptyVariable.Message();
    EXPECT_EQ(Text(emptyVariable.Record.UserName), "In The Folder");

    DropRun missing = ReadDrop(folder.Path, {}, {{"BBSDEV_DRP", folder.Path + "/gone.drp"}});
    EXPECT_FALSE(missing.Returned);
    EXPECT_EQ(missing.Message(), "\xFE ERROR: " + folder.Path + "/gone.drp not found!");

    ScratchFolder none;
    none.Write("KALMO1.CFG", Configuration("BBSDEV", "node1"));
    DropRun absent = ReadDrop(none.Path);
    EXPECT_FALSE(absent.Returned);
    EXPECT_EQ(absent.Message(), "\xFE ERROR: NODE1\\BBSDEV.DRP not found!");
}

// AUTO: the file BBSDEV_DRP names before anything in the folder; in the folder,
// BBSDEV.DRP (any case) before DOOR32.SYS and the rest.
TEST(BbsdevDrp, AutoLooksAtTheVariableFirstThenTheFolder) {
    const std::vector<std::string> door32 = {"2", "-1", "57600", "ENiGMA 1/2", "1", "", "door32 caller", "30",
                                             "45", "1", "2"};
    struct Case {
        const char* Name;
        bool Variable;          // BBSDEV_DRP names bbs/named.drp
        bool NamedThere;        // ... and it is there
        bool InFolder;          // node1/bbsdev.drp
        const char* UserName;   // whose file is read
        const char* Log;        // a line the log must hold
    } cases[] = {
        {"named", true, true, true, "Named", ""},
        {"in the folder", false, false, true, "In The Folder", ""},
        {"named but gone", true, false, true, "In The Folder", "which is not there: the drop folder is searched"},
        {"named but gone, DOOR32.SYS only", true, false, false, "door32 caller", "which is not there"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("AUTO", "node1"));
        folder.Write("node1/door32.sys", Lines(door32));
        if (c.InFolder) folder.Write("node1/bbsdev.drp", Lines(With(Example(), 4, "In The Folder")));
        std::string named = folder.Path + "/bbs/named.drp";
        if (c.NamedThere) folder.Write(named, Lines(With(Example(), 4, "Named")));
        std::vector<std::pair<std::string, std::string>> env;
        if (c.Variable) env.push_back({"BBSDEV_DRP", named});
        DropRun run = ReadDrop(folder.Path, {}, env);
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(Text(run.Record.UserName), c.UserName);
        EXPECT_NE(run.Result.Log.find(c.Log), std::string::npos) << run.Result.Log;
    }
}

TEST(Rfc3339, DatesAndTimes) {
    struct Case {
        const char* Text;
        bool Valid;
        int64_t Seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"2026-08-29T20:00:00Z", true, 1788033600},
        {"2026-08-29t20:00:00z", true, 1788033600},
        {"2026-08-29T22:00:00+02:00", true, 1788033600},
        {"2026-08-29T19:30:00.123456-00:30", true, 1788033600},
        {"2024-02-29T12:00:00Z", true, 1709208000},
        {"2000-03-01T00:00:00Z", true, 951868800},
        {"2023-02-29T12:00:00Z", false, 0},
        {"2026-13-01T00:00:00Z", false, 0},
        {"2026-08-29T24:00:00Z", false, 0},
        {"2026-08-29T20:00Z", false, 0},
        {"2026-08-29T20:00:00", false, 0},
        {"2026-08-29T20:00:00.Z", false, 0},
        {"2026-08-29T20:00:00+0200", false, 0},
        {"2026-08-29T20:00:00Z ", false, 0},
        {"26-08-29T20:00:00Z", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t seconds = -1;
        EXPECT_EQ(Rfc3339ToUtc(c.Text, seconds), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(seconds, c.Seconds) << c.Text;
        } else {
            EXPECT_EQ(seconds, -1) << c.Text;
        }
    }
    for (int64_t t : {int64_t{0}, int64_t{951868800}, int64_t{1709208000}, int64_t{1788033599}, int64_t{4102444800}}) {
        int64_t back = -1;
        ShortString text = UtcToRfc3339(t);
        EXPECT_TRUE(Rfc3339ToUtc(text, back)) << Text(text);
        EXPECT_EQ(back, t) << Text(text);
    }
    EXPECT_EQ(Text(UtcToRfc3339(1788033600)), "2026-08-29T20:00:00Z");
}

}  // namespace
