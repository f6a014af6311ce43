// Drop paths as sysops write them on Linux (DOS paths on mapped drives, Linux paths
// with or without a trailing slash) and drop-file names in the BBS's own case; and
// what counts as a missing drop file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/session/DropBench.h"
#include "tests/session/DropFixtures.h"
#include "kit/session/DropFiles.h"
#include "tests/support/OrdinaryUser.h"

namespace {

// "@" stands for the scratch folder in the drop path and the host options.
std::string At(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
    return text;
}

TEST(DropPath, DosAndLinuxPathsFindTheFileInAnyCase) {
    struct Case {
        const char* Folder;           // inside the scratch folder
        const char* FileName;         // as the BBS wrote it
        const char* DropPath;         // configuration line 2
        std::vector<std::string> Options;
    } cases[] = {
        {"bbs/node1", "DOOR.SYS", "C:\\BBS\\NODE1", {"--drive=C=@"}},
        {"BBS/Node1", "door.sys", "c:\\bbs\\node1\\", {"--drive=C=@"}},
        {"bbs/node1", "Door.Sys", "D:\\NODE1", {"--drive", "D=@/bbs"}},
        {"bbs/node1", "DOOR.SYS", "@/bbs/node1", {}},
        {"bbs/node1", "door.sys", "@/bbs/node1/", {}},
        {"bbs/node1", "DOOR.SYS", "@/bbs/node1\\", {}},
        {"bbs/node1", "DOOR.SYS", "bbs\\node1", {}},
        {"bbs/node1", "DOOR.SYS", "BBS/NODE1", {}},
    };
    const DropFamily& doorSys = TextFamily("GAP");
    for (const Case& c : cases) {
        ScratchFolder work;
        work.Write(std::string(c.Folder) + "/" + c.FileName, Lines(doorSys.Lines));
        std::string dropPath = At(c.DropPath, work.Path);
        std::vector<std::string> options;
        for (const std::string& option : c.Options) options.push_back(At(option, work.Path));
        work.Write("KALMO1.CFG", Configuration("GAP", dropPath));
        DropRun run = ReadDrop(work.Path, options);
        ASSERT_TRUE(run.Returned) << dropPath << ": " << run.Message();
        EXPECT_EQ(Describe(run.Record), Describe(Expected(doorSys, dropPath))) << dropPath;
    }
}

TEST(DropPath, UnmappedDriveIsNotFoundAndTheLogSaysHowToMapIt) {
    ScratchFolder work;
    work.Write("KALMO1.CFG", Configuration("gap", "e:\\bbs\\node1"));
    DropRun run = ReadDrop(work.Path);
    EXPECT_FALSE(run.Returned);
    EXPECT_EQ(run.Result.ExitCode, 0);
    EXPECT_EQ(run.Message(), "\xFE ERROR: E:\\BBS\\NODE1\\DOOR.SYS not found!");
    EXPECT_NE(run.Result.Log.find("--drive=E="), std::string::npos) << run.Result.Log;
}

TEST(DropPath, FolderInPlaceOfTheFileIsNotFound) {
    ScratchFolder work;
    work.Write("KALMO1.CFG", Configuration("TRIBBS", "node1"));
    work.Folder("node1/tribbs.sys");
    EXPECT_EQ(ReadDrop(work.Path).Message(), "\xFE ERROR: NODE1\\TRIBBS.SYS not found!");
}

// A Linux drop path is shown as the sysop wrote it, with "/" before the file name; a
// DOS path in capitals with its backslash.
TEST(DropPath, MessagesShowLinuxPathsAsWritten) {
    struct Case {
        const char* Type;
        const char* DropPath;   // "@" is the scratch folder
        const char* Shown;
    } cases[] = {
        {"WWIV", "@/Srv/node1/", "@/Srv/node1/CHAIN.TXT not found!"},
        {"GAP", "@/Srv/node1", "@/Srv/node1/DOOR.SYS not found!"},
        {"GAP", "@/Srv/node1\\", "@/Srv/node1/DOOR.SYS not found!"},
        {"RBBS", "srv/node1", "srv/node1/DORINFO1.DEF not found!"},
        {"RBBS", "srv\\node1", "SRV\\NODE1\\DORINFO1.DEF not found!"},
        {"PCB", "c:\\srv", "C:\\SRV\\PCBOARD.SYS not found!"},
    };
    for (const Case& c : cases) {
        ScratchFolder work;
        work.Write("KALMO1.CFG", Configuration(c.Type, At(c.DropPath, work.Path)));
        EXPECT_EQ(ReadDrop(work.Path, {"--drive=C=" + work.Path}).Message(), "\xFE ERROR: " + At(c.Shown, work.Path))
            << c.DropPath;
    }
}

TEST(DropPath, ShownDropPath) {
    struct Case {
        const char* Held;    // as the configuration reader leaves it
        const char* Shown;
    } cases[] = {
        {"/srv/bbs/node1/\\", "/srv/bbs/node1/"}, {"/srv/bbs/node1\\", "/srv/bbs/node1/"},
        {"/\\", "/"},                              {"./node1\\", "./node1/"},
        {"c:\\bbs\\node1\\", "C:\\BBS\\NODE1\\"},   {"node1\\", "NODE1\\"},
        {"\\", "\\"},                              {"bbs/x\\y\\", "BBS/X\\Y\\"},
    };
    for (const Case& c : cases) {
        ShortString shown = ShownDropPath(ShortString(c.Held));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Chars), shown.Length), c.Shown) << c.Held;
    }
}

// TRIBBS.SYS is tested by its small name and opened by its capital one.
TEST(DropPath, FileThatCannotBeOpenedAsTestedIsAnOpenFailure) {
    ScratchFolder work;
    work.Write("KALMO1.CFG", Configuration("TRIBBS", "node1"));
    work.Write("node1/tribbs.sys", Lines(TextFamily("TRIBBS").Lines));
    work.Folder("node1/TRIBBS.SYS");
    EXPECT_EQ(ReadDrop(work.Path).Message(), "\xFE ERROR opening file:  NODE1\\TRIBBS.SYS!");
}

// A drop file is opened for writing when its existence is tested: one that cannot be
// written counts as missing, and the line after the message says it is there.
TEST(DropPath, ReadOnlyFileCountsAsMissing) {
    struct Case {
        const char* Type;
        const char* FileName;
        const char* Message;
    } cases[] = {
        {"GAP", "DOOR.SYS", "\xFE ERROR: NODE1\\DOOR.SYS not found!"},
        {"WWIV", "CHAIN.TXT", "\xFE ERROR: NODE1\\CHAIN.TXT not found!"},
        {"PCB", "PCBOARD.SYS", "\xFE ERROR: NODE1\\PCBOARD.SYS not found!"},
        {"PCB", "USERS", "\xFE ERROR: NODE1\\USERS not found!"},
    };
    for (const Case& c : cases) {
        ScratchFolder work;
        work.Write("KALMO1.CFG", Configuration(c.Type, "node1"));
        work.Write("node1/DOOR.SYS", Lines(TextFamily("GAP").Lines));
        work.Write("node1/CHAIN.TXT", Lines(TextFamily("WWIV").Lines));
        work.Write("node1/PCBOARD.SYS", std::string(128, ' '));
        work.Write("node1/USERS", std::string(400, ' '));
        ASSERT_EQ(chmod((work.Path + "/node1/" + c.FileName).c_str(), 0444), 0);
        OrdinaryUser user(work.Path);
        DropRun run = ReadDrop(work.Path);
        EXPECT_EQ(run.Message(), c.Message) << c.FileName;
        std::string note = std::string("\xFE NODE1\\") + c.FileName + " is there, but not open to the door for reading and writing";
        int row = 1;
        while (row < 25 && run.Result.Row(row).rfind(c.Message, 0) != 0) ++row;
        std::string next = run.Result.Row(row + 1);
        next.erase(next.find_last_not_of(' ') + 1);
        EXPECT_EQ(next, note) << c.FileName;
    }
    // A file that is not there gets no such line.
    ScratchFolder work;
    work.Write("KALMO1.CFG", Configuration("GAP", "node1"));
    work.Folder("node1");
    DropRun run = ReadDrop(work.Path);
    EXPECT_EQ(run.Message(), "\xFE ERROR: NODE1\\DOOR.SYS not found!");
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(run.Result.Row(row).find("is there"), std::string::npos) << row;
}

}  // namespace
