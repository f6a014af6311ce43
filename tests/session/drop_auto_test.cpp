// One configuration for every node: the drop file found by itself (type AUTO), the
// drop folder and node from the command line (--drop-path, --node), and DORINFO<n>.DEF
// named after the node.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include "tests/session/DropBench.h"
#include "tests/session/DropFixtures.h"

namespace {

// DOOR32.SYS as ENiGMA½ writes it (comm type 2, handle -1, 57600, CR LF).
const std::vector<std::string> Door32Lines = {"2", "-1", "57600", "ENiGMA 1/2 v0.0.14", "1", "John Smith",
                                              "Johnny", "110", "90", "1", "3"};

std::string Bytes(const std::string& type) { return Lines(TextFamily(type).Lines); }

TEST(AutoDropFile, TheFirstKindFoundIsRead) {
    std::string pcboard(128, ' ');
    pcboard[23] = 1;   // the caller is record 1 of USERS
    pcboard[24] = 0;
    pcboard[84] = 'P';
    // In the order they are looked for; each case's folder holds its kind and every later one.
    struct Kind {
        const char* FileName;   // as that BBS names it
        std::string Bytes;
        std::string UserName;   // what its reader makes of it
    } kinds[] = {
        {"door32.sys", Lines(Door32Lines), "John Smith"},      // ENiGMA½: lower case
        {"DOOR.SYS", Bytes("GAP"), "JOHN SMITH"},
        {"DORINFO1.DEF", Bytes("RBBS"), "JOHN SMITH"},
        {"chain.txt", Bytes("WWIV"), "JOHN SMITH"},            // WWIV: lower case
        {"CALLINFO.BBS", Bytes("WC"), "JOHN SMITH"},
        {"SFDOORS.DAT", Bytes("SF"), "JOHN SMITH"},
        {"PCBOARD.SYS", pcboard, "P"},
        {"TRIBBS.SYS", Bytes("TRIBBS"), "JOHN SMITH"},
    };
    constexpr size_t count = sizeof kinds / sizeof kinds[0];
    for (size_t first = 0; first < count; ++first) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("auto", "node1"));
        folder.Write("node1/USERS", std::string(400, ' '));
        for (size_t i = first; i < count; ++i) folder.Write(std::string("node1/") + kinds[i].FileName, kinds[i].Bytes);
        DropRun run = ReadDrop(folder.Path);
        SCOPED_TRACE(kinds[first].FileName);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Found, kinds[first].FileName);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.Record.UserName.Chars), run.Record.UserName.Length),
                  kinds[first].UserName);
    }
}

// A kind whose file is there but cannot be read ends the call with that kind's message:
// the next kind is not tried in its place.
// A folder holding files of earlier calls: the newest kind is read when the others
// are more than a minute older, and the log names those passed over; files written
// within a minute of each other keep the order of the kinds.
TEST(AutoDropFile, TheNewestKindWinsOverOldFiles) {
    namespace fs = std::filesystem;
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, int>> Files;   // name, seconds older than now
        const char* Read;
        std::string Logged;   // "" = no line about it
    } cases[] = {
        {"a day-old DOOR32.SYS", {{"DOOR32.SYS", 86400}, {"DOOR.SYS", 0}}, "DOOR.SYS",
         "DOOR.SYS is the newest drop file; older ones passed over: DOOR32.SYS"},
        {"two old ones", {{"DOOR32.SYS", 600}, {"DOOR.SYS", 300}, {"CHAIN.TXT", 0}}, "CHAIN.TXT",
         "CHAIN.TXT is the newest drop file; older ones passed over: DOOR32.SYS DOOR.SYS"},
        {"written together", {{"DOOR32.SYS", 30}, {"DOOR.SYS", 0}, {"CHAIN.TXT", 0}}, "DOOR32.SYS", ""},
        {"the first kind is the newest", {{"DOOR32.SYS", 0}, {"DOOR.SYS", 3600}}, "DOOR32.SYS", ""},
    };
    auto bytes = [](const std::string& name) { return name == "DOOR32.SYS" ? Lines(Door32Lines) : name == "DOOR.SYS" ? Bytes("GAP") : Bytes("WWIV"); };
    for (const Case& c : cases) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("AUTO", "node1"));
        for (const auto& [name, age] : c.Files) {
            std::string path = folder.Write("node1/" + name, bytes(name));
            fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(age));
        }
        DropRun run = ReadDrop(folder.Path);
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Found, c.Read);
        if (c.Logged.empty())
            EXPECT_EQ(run.Result.Log.find("newest"), std::string::npos) << run.Result.Log;
        else
            EXPECT_NE(run.Result.Log.find(c.Logged), std::string::npos) << run.Result.Log;
    }
}

TEST(AutoDropFile, FoundFileThatFailsIsReported) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("AUTO", "node1"));
    folder.Write("node1/DOOR.SYS", Lines({"COM1:", "38400,N,8,1"}));
    folder.Write("node1/CHAIN.TXT", Bytes("WWIV"));
    DropRun run = ReadDrop(folder.Path);
    EXPECT_FALSE(run.Returned);
    EXPECT_EQ(run.Message(), "\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS");
}

// Several DORINFO?.DEF without --node name no file: the next kind is read, and when
// there is none the log names them.
TEST(AutoDropFile, SeveralDorinfoFilesWithoutNodeAreNone) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("AUTO", "node1"));
    folder.Write("node1/DORINFO2.DEF", Bytes("RBBS"));
    folder.Write("node1/DORINFO3.DEF", Bytes("RBBS"));
    folder.Write("node1/CALLINFO.BBS", Bytes("WC"));
    DropRun run = ReadDrop(folder.Path);
    ASSERT_TRUE(run.Returned) << run.Message();
    EXPECT_EQ(run.Found, "CALLINFO.BBS");
    run = ReadDrop(folder.Path, {"--node=3"});
    ASSERT_TRUE(run.Returned) << run.Message();
    EXPECT_EQ(run.Found, "DORINFO3.DEF");

    std::filesystem::remove(folder.Path + "/node1/CALLINFO.BBS");
    run = ReadDrop(folder.Path);
    EXPECT_EQ(run.Message(), "\xFE ERROR: No drop file found in NODE1\\!");
    EXPECT_NE(run.Result.Log.find("DORINFO2.DEF"), std::string::npos) << run.Result.Log;
    EXPECT_NE(run.Result.Log.find("--node=N"), std::string::npos) << run.Result.Log;
}

TEST(AutoDropFile, NoDropFileEndsTheCall) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("AUTO", "c:\\bbs\\node1"));
    folder.Write("bbs/node1/USERS", std::string(400, ' '));   // not a drop file by itself
    folder.Write("bbs/node1/readme.txt", "x");
    DropRun run = ReadDrop(folder.Path, {"--drive=C=" + folder.Path});
    EXPECT_FALSE(run.Returned);
    EXPECT_EQ(run.Result.ExitCode, 0);
    EXPECT_EQ(run.Message(), "\xFE ERROR: No drop file found in C:\\BBS\\NODE1\\!");
}

// When DORINFO1.DEF is absent, the node's own: 1-9, 0 for node 10, then a-z.
TEST(DorinfoOfTheNode, NamedByNodeOrTheOnlyOneThere) {
    struct Case {
        std::vector<std::string> Files;   // DORINFO files in the drop folder
        std::vector<std::string> Options;
        const char* Read;                 // the file read, "" when none is
    } cases[] = {
        {{"DORINFO2.DEF"}, {"--node=2"}, "DORINFO2.DEF"},
        {{"dorinfo0.def", "DORINFO1.DEF.BAK"}, {"--node=10"}, "dorinfo0.def"},
        {{"DORINFOA.DEF"}, {"--node=11"}, "DORINFOA.DEF"},
        {{"dorinfoz.def"}, {"--node=36"}, "dorinfoz.def"},
        {{"DORINFO1.DEF", "DORINFO2.DEF"}, {"--node=2"}, "DORINFO2.DEF"},   // the node's own wins
        {{"DORINFO1.DEF", "DORINFO2.DEF"}, {"--node=1"}, "DORINFO1.DEF"},
        {{"DORINFO1.DEF", "DORINFO3.DEF"}, {"--node=2"}, "DORINFO1.DEF"},   // no file of node 2: DORINFO1.DEF
        {{"DORINFO1.DEF", "DORINFO2.DEF"}, {}, "DORINFO1.DEF"},             // written together: DORINFO1.DEF
        {{"DORINFO3.DEF"}, {}, "DORINFO3.DEF"},                           // the only one
        {{"DORINFO3.DEF"}, {"--node=2"}, ""},                             // not this node's
        {{"DORINFO2.DEF", "DORINFO3.DEF"}, {}, ""},                       // which one? none
        {{"DORINFO2.DEF"}, {"--node=37"}, ""},                            // no such name
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("RBBS", "node1"));
        folder.Folder("node1");
        for (const std::string& name : c.Files) folder.Write("node1/" + name, Bytes("RBBS"));
        DropRun run = ReadDrop(folder.Path, c.Options);
        SCOPED_TRACE(c.Files[0] + (c.Options.empty() ? "" : " " + c.Options[0]));
        if (c.Read[0]) {
            ASSERT_TRUE(run.Returned) << run.Message();
            EXPECT_EQ(run.Found, c.Read);
            SessionRecord expected = Expected(TextFamily("RBBS"), "node1");
            if (!c.Options.empty()) expected.NodeNumber = static_cast<int16_t>(std::stoi(c.Options[0].substr(7)));
            EXPECT_EQ(Describe(run.Record), Describe(expected));
        } else {
            EXPECT_FALSE(run.Returned);
            EXPECT_EQ(run.Message(), "\xFE ERROR: NODE1\\DORINFO1.DEF not found!");
        }
    }
}

// A node folder the BBS never clears: without --node the newer of DORINFO1.DEF and
// another DORINFO?.DEF is read, and the log says so; with --node=N the node's own file
// wins even when DORINFO1.DEF is newer.
TEST(DorinfoOfTheNode, TheNewerFileWinsWithoutNode) {
    namespace fs = std::filesystem;
    struct Case {
        int StaleMinutes;                  // how much older the stale one is
        const char* Stale;
        std::vector<std::string> Options;
        const char* Read;
        bool Logged;
    } cases[] = {
        {5, "DORINFO1.DEF", {}, "DORINFO2.DEF", true},
        {5, "DORINFO2.DEF", {}, "DORINFO1.DEF", false},
        {5, "DORINFO1.DEF", {"--node=2"}, "DORINFO2.DEF", false},
        {5, "DORINFO2.DEF", {"--node=2"}, "DORINFO2.DEF", false},
        {24 * 60, "DORINFO1.DEF", {}, "DORINFO2.DEF", true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("RBBS", "node1"));
        std::vector<std::string> stale = TextFamily("RBBS").Lines;
        stale[6] = "PREVIOUS";   // the first name of the caller before
        for (const char* name : {"DORINFO1.DEF", "DORINFO2.DEF"}) {
            bool old = std::string(name) == c.Stale;
            std::string path = folder.Write(std::string("node1/") + name, old ? Lines(stale) : Bytes("RBBS"));
            if (old) fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(c.StaleMinutes));
        }
        DropRun run = ReadDrop(folder.Path, c.Options);
        SCOPED_TRACE(std::string(c.Stale) + " older" + (c.Options.empty() ? "" : " " + c.Options[0]));
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(run.Found, c.Read);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.Record.UserName.Chars), run.Record.UserName.Length),
                  std::string(c.Read) == c.Stale ? "PREVIOUS SMITH" : "JOHN SMITH");
        EXPECT_EQ(run.Result.Log.find("DORINFO2.DEF is newer than DORINFO1.DEF") != std::string::npos, c.Logged)
            << run.Result.Log;
    }
}

TEST(DorinfoOfTheNode, SeveralWithoutNodeAreNamedInTheLog) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("RBBS", "node1"));
    folder.Write("node1/DORINFO2.DEF", Bytes("RBBS"));
    folder.Write("node1/dorinfo3.def", Bytes("RBBS"));
    DropRun run = ReadDrop(folder.Path);
    EXPECT_EQ(run.Message(), "\xFE ERROR: NODE1\\DORINFO1.DEF not found!");
    EXPECT_NE(run.Result.Log.find("DORINFO2.DEF"), std::string::npos) << run.Result.Log;
    EXPECT_NE(run.Result.Log.find("dorinfo3.def"), std::string::npos) << run.Result.Log;
    EXPECT_NE(run.Result.Log.find("--node=N"), std::string::npos) << run.Result.Log;
}

// The messages name the file that was read.
TEST(DorinfoOfTheNode, FailuresNameTheNodesFile) {
    std::vector<std::string> lines = TextFamily("RBBS").Lines;
    lines[4] = "38400,N,8,1";
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("RBBS", "node1"));
    folder.Write("node1/dorinfo4.def", Lines(lines));
    EXPECT_EQ(ReadDrop(folder.Path, {"--node=4"}).Message(), "\xFE ERROR reading from file: NODE1\\DORINFO4.DEF");
}

// --drop-path stands in for line 2 of the configuration: in the reading, in the
// messages and in the record; --node gives the node where the drop file has none.
TEST(DropPathOption, ReplacesTheConfiguredPath) {
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration("AUTO", "C:\\NOWHERE"));
    folder.Write("bbs/node2/chain.txt", Bytes("WWIV"));
    DropRun run = ReadDrop(folder.Path, {"--drop-path=" + folder.Path + "/bbs/node2", "--node=2"});
    ASSERT_TRUE(run.Returned) << run.Message();
    SessionRecord expected = Expected(TextFamily("WWIV"), folder.Path + "/bbs/node2");
    expected.NodeNumber = 2;
    EXPECT_EQ(Describe(run.Record), Describe(expected));

    ScratchFolder empty;
    empty.Write("KALMO1.CFG", Configuration("gap", "C:\\NOWHERE"));
    empty.Folder("srv/node3");
    run = ReadDrop(empty.Path, {"--drop-path=srv/node3"});
    EXPECT_EQ(run.Message(), "\xFE ERROR: srv/node3/DOOR.SYS not found!");
}

}  // namespace
