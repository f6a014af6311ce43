// DOS names, files, find-first, directories, the environment and EXEC on the host.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include "platform/Dos.h"
#include "platform/dos/Drives.h"
#include "platform/host/core/HostState.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace {

ShortString Name(const std::string& s) { return ShortString(s.c_str()); }

class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved = cwd;
        Mkdir("BBS");
        Mkdir("BBS/Node1");
        Write("BBS/Node1/DOOR.SYS", "door");
        Write("KALMO.DAT", "5\r\n");
        Write("3.ANS", "three");
        Write("lower.txt", "lower");
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved.c_str()), 0);
        DosSetDrive(2);
        for (char d = 'A'; d <= 'Z'; ++d) DosMapDrive(d, nullptr);
    }
    void Mkdir(const std::string& path) { ASSERT_EQ(mkdir((root + "/" + path).c_str(), 0755), 0); }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(root + "/" + path, std::ios::binary) << bytes;
    }
    // Opens a DOS name for reading and returns its first bytes, or "error N".
    std::string ReadThrough(const std::string& name) {
        int16_t handle = -1;
        uint16_t error = DosOpen(Name(name), DosOpenRead, handle);
        if (error) return "error " + std::to_string(error);
        char buffer[64];
        uint16_t done = 0;
        EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, done), 0);
        EXPECT_EQ(DosClose(handle), 0);
        return std::string(buffer, done);
    }

    ScratchFolder scratch{"kalmo-dos"};
    const std::string root = scratch.Path;
    std::string saved;
};

TEST_F(DosTest, NamesAreFoundWhateverTheirCaseAndSeparators) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    struct Case { std::string name; std::string result; } cases[] = {
        {"kalmo.dat", "5\r\n"},
        {"3.ans", "three"},
        {"LOWER.TXT", "lower"},
        {"bbs\\node1\\door.sys", "door"},
        {"BBS/NODE1/Door.Sys", "door"},
        {root + "\\bbs\\NODE1\\door.sys", "door"},
        {root + "/bbs/node1/\\DOOR.SYS", "door"},     // a Linux path, then the appended backslash
        {root + "/BBS/Node1\\\\DOOR.SYS", "door"},
        {"missing.dat", "error 2"},
        {"nowhere\\door.sys", "error 3"},
        {"kalmo.dat\\x", "error 3"},                  // a file is no folder
        {"bbs", "error 5"},                            // a directory cannot be opened
        {root + "\\", "error 5"},
        {"", "error 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.name), c.result) << c.name;
}

// Two names that differ only in case, made in either order: a name that is neither
// finds the smallest of them (byte order), whatever order the folder lists them in
// (eight pairs, so that a folder's hash order lists some pairs the other way round).
TEST_F(DosTest, OfNamesDifferingInCaseTheSmallestIsFound) {
    const char* stems[] = {"door.sys", "ab", "kalmo.dat", "x1.ans", "chain.txt", "qq", "node7", "zeta.cfg"};
    for (bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst ? "upper case made first" : "lower case made first");
        std::string folder = upperFirst ? "twins1" : "twins2";
        Mkdir(folder);
        for (const char* stem : stems) {
            std::string lower = stem, upper = stem;
            for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
            if (upperFirst) {
                Write(folder + "/" + upper, "upper");
                Write(folder + "/" + lower, "lower");
            } else {
                Write(folder + "/" + lower, "lower");
                Write(folder + "/" + upper, "upper");
            }
            std::string mixed = upper.substr(0, 1) + lower.substr(1);   // neither as written
            EXPECT_EQ(ReadThrough(root + "/" + folder + "/" + mixed), "upper") << stem;
            EXPECT_EQ(ReadThrough(root + "/" + folder + "/" + lower), "lower") << stem;   // as written: that one
        }
    }
}

TEST_F(DosTest, DriveLettersGoThroughTheMapping) {
    DosMapDrive('c', root.c_str());
    EXPECT_EQ(ReadThrough("C:\\BBS\\NODE1\\DOOR.SYS"), "door");
    EXPECT_EQ(ReadThrough("c:\\bbs\\node1\\door.sys"), "door");
    EXPECT_EQ(ReadThrough("\\bbs\\node1\\door.sys"), "door");   // the root of the current drive
    DosMapDrive('E', (root + "/BBS/").c_str());
    EXPECT_EQ(ReadThrough("E:\\node1\\door.sys"), "door");
    // "X:name" on the current drive (C:) starts at the current directory; on another
    // drive, at that drive's folder.
    DosMapDrive('F', root.c_str());
    ASSERT_EQ(chdir((root + "/BBS").c_str()), 0);
    EXPECT_EQ(ReadThrough("C:node1\\door.sys"), "door");
    EXPECT_EQ(ReadThrough("C:bbs\\node1\\door.sys"), "error 3");
    EXPECT_EQ(ReadThrough("F:bbs\\node1\\door.sys"), "door");
    // A host path stays a host path whatever C: is mapped to.
    EXPECT_EQ(ReadThrough(root + "/BBS/Node1/DOOR.SYS"), "door");
    char host[4096];
    ASSERT_TRUE(DosHostPath(Name("C:\\bbs\\node1\\door.sys"), host, sizeof host));
    EXPECT_EQ(std::string(host), root + "/BBS/Node1/DOOR.SYS");

    // An unmapped drive: path not found, and one line for the sysop per drive.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadThrough("D:\\BBS\\DOOR.SYS"), "error 3");
    EXPECT_EQ(ReadThrough("d:\\other"), "error 3");
    EXPECT_EQ(DosFindFirst(Name("D:\\*.*"), 0x3F), DosPathNotFound);
    EXPECT_FALSE(DosHostPath(Name("D:\\X"), host, sizeof host));
    std::string log = testing::internal::GetCapturedStderr();
    std::string line = "Drive D: is not mapped; start the door with --drive=D=/path/to/folder";
    size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(DosTest, FindFirstHonoursTheAttributeMask) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    Write(".hidden", "");
    struct Case { std::string name; uint8_t mask; uint16_t result; } cases[] = {
        {"kalmo.dat", 0x3F, 0},
        {"kalmo.dat", 0x00, 0},           // plain files are always found
        {"*.ans", 0x00, 0},
        {"?.ANS", 0x00, 0},
        {"*.*", 0x00, 0},
        {"4.ans", 0x3F, DosNoMoreFiles},
        {"bbs", 0x3F, 0},                 // a directory, found with 0x10 in the mask
        {"BBS", 0x00, DosNoMoreFiles},
        {"bbs\\node1", 0x10, 0},
        {root + "\\bbs", 0x10, 0},
        {".hidden", 0x00, DosNoMoreFiles},
        {".hidden", 0x02, 0},
        {"nowhere\\*.*", 0x3F, DosPathNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(DosFindFirst(Name(c.name), c.mask), c.result) << c.name << " mask " << int(c.mask);
}

// A folder whose names take many reads of the kernel's list: find-first and find-next
// hand out every entry once, with its attributes and its time as DOS packs local time,
// and a name in the wrong case is matched wherever the folder lists it.
TEST_F(DosTest, ABigFolderIsWalkedEntryByEntry) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    Mkdir("many");
    Mkdir("many/sub.dir");
    const time_t when = 1700000000 + 7;   // an odd second: DOS keeps two-second steps
    std::set<std::string> made;
    for (int i = 0; i < 150; ++i) {
        std::string name = "an-entry-with-a-rather-long-name-" + std::to_string(i) + ".txt";
        Write("many/" + name, std::to_string(i));
        timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + "/many/" + name).c_str(), times, 0), 0);
        made.insert(name);
    }
    tm local {};
    ASSERT_NE(localtime_r(&when, &local), nullptr);
    const uint16_t time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    const uint16_t date = uint16_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);

    std::multiset<std::string> seen;
    DosFound found;
    uint16_t result = DosFindFirst(Name("many\\*.*"), 0, &found);
    for (; result == 0; result = DosFindNext(found)) {
        seen.insert(Text(found.Name));
        EXPECT_EQ(found.Attributes, 0x20) << Text(found.Name);
        EXPECT_EQ(found.Time, time) << Text(found.Name);
        EXPECT_EQ(found.Date, date) << Text(found.Name);
    }
    EXPECT_EQ(result, DosNoMoreFiles);
    EXPECT_EQ(seen, std::multiset<std::string>(made.begin(), made.end()));
    ASSERT_EQ(DosFindFirst(Name("MANY\\SUB.DIR"), 0x10, &found), 0);
    EXPECT_EQ(Text(found.Name), "sub.dir");
    EXPECT_EQ(found.Attributes, 0x10);

    for (int i = 0; i < 150; i += 7)
        EXPECT_EQ(ReadThrough("MANY\\AN-ENTRY-WITH-A-RATHER-LONG-NAME-" + std::to_string(i) + ".TXT"), std::to_string(i));
}

TEST_F(DosTest, CreateWriteSeekReadAndHandles) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    int16_t handle = -1;
    ASSERT_EQ(DosCreate(Name("kalmo1.cfg"), handle), 0);
    uint16_t done = 0;
    ASSERT_EQ(DosWrite(handle, "GAP\r\nC:\\BBS\r\n", 13, done), 0);
    EXPECT_EQ(done, 13);
    int32_t position = -1;
    ASSERT_EQ(DosSeek(handle, 5, 0, position), 0);
    EXPECT_EQ(position, 5);
    char buffer[16];
    ASSERT_EQ(DosRead(handle, buffer, sizeof buffer, done), 0);
    EXPECT_EQ(std::string(buffer, done), "C:\\BBS\r\n");
    ASSERT_EQ(DosSeek(handle, 0, 2, position), 0);
    EXPECT_EQ(position, 13);
    EXPECT_EQ(DosSeek(handle, 0, 7, position), 1);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_EQ(DosClose(handle), DosInvalidHandle);
    EXPECT_EQ(DosRead(handle, buffer, 1, done), DosInvalidHandle);

    // Creating an existing file under another case truncates that file.
    ASSERT_EQ(DosCreate(Name("KALMO.dat"), handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_EQ(ReadThrough("kalmo.dat"), "");
    struct stat st;
    EXPECT_NE(stat((root + "/KALMO.dat").c_str(), &st), 0);
    EXPECT_EQ(DosCreate(Name("nowhere\\x.cfg"), handle), DosPathNotFound);
    EXPECT_EQ(DosCreate(Name("bbs"), handle), DosAccessDenied);
}

TEST_F(DosTest, LockedRegionsExcludeOtherHandlesAndProcessesUntilUnlockedOrClosed) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    int16_t first = -1, second = -1, reader = -1;
    ASSERT_EQ(DosCreate(Name("WALL.LCK"), first), 0);
    ASSERT_EQ(DosOpen(Name("wall.lck"), DosOpenReadWrite, second), 0);
    EXPECT_EQ(DosLockRegion(first, 0, 1), 0);              // beyond the end of an empty file
    EXPECT_EQ(DosLockRegion(second, 0, 1), DosLockViolation);
    EXPECT_EQ(DosLockRegion(second, 1, 1), 0);             // a region of its own
    EXPECT_EQ(DosLockRegion(first, 1, 4), DosLockViolation);

    // Another process (another node's door) is kept out the same way.
    auto otherProcessLocks = [&](int32_t offset) {
        pid_t child = fork();
        if (child == 0) {
            int16_t handle = -1;
            if (DosOpen(Name("WALL.LCK"), DosOpenWrite, handle)) _exit(99);
            _exit(DosLockRegion(handle, offset, 1));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(otherProcessLocks(0), DosLockViolation);
    EXPECT_EQ(DosUnlockRegion(first, 0, 1), 0);
    EXPECT_EQ(otherProcessLocks(0), 0);
    EXPECT_EQ(DosLockRegion(first, 0, 1), 0);
    ASSERT_EQ(DosClose(first), 0);                          // closing drops the handle's locks
    EXPECT_EQ(DosLockRegion(second, 0, 1), 0);

    ASSERT_EQ(DosOpen(Name("WALL.LCK"), DosOpenRead, reader), 0);
    EXPECT_EQ(DosLockRegion(reader, 8, 1), DosAccessDenied);
    EXPECT_EQ(DosLockRegion(second, -1, 1), 1);
    EXPECT_EQ(DosLockRegion(second, 0, 0), 1);
    EXPECT_EQ(DosClose(reader), 0);
    EXPECT_EQ(DosClose(second), 0);
    EXPECT_EQ(DosLockRegion(second, 0, 1), DosInvalidHandle);
}

TEST_F(DosTest, CreateNewKeepsWhatIsThereAndFoldersComeAndGo) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    int16_t handle = -1;
    // Any entry of the name, under any case, is kept: files, folders.
    EXPECT_EQ(DosCreateNew(Name("kalmo.dat"), handle), DosFileExists);
    EXPECT_EQ(DosCreateNew(Name("bbs"), handle), DosFileExists);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(ReadThrough("KALMO.DAT"), "5\r\n");
    ASSERT_EQ(DosCreateNew(Name("BBS\\new.ans"), handle), 0);
    uint16_t done = 0;
    ASSERT_EQ(DosWrite(handle, "new", 3, done), 0);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_EQ(ReadThrough("bbs/NEW.ANS"), "new");
    EXPECT_EQ(DosCreateNew(Name("nowhere\\x.cfg"), handle), DosPathNotFound);

    EXPECT_EQ(DosDelete(Name("bbs\\node1")), DosAccessDenied) << "a folder is not deleted as a file";
    EXPECT_EQ(DosDelete(Name("BBS\\NEW.ANS")), 0);
    EXPECT_EQ(DosDelete(Name("BBS\\NEW.ANS")), DosFileNotFound);

    EXPECT_EQ(DosMakeDirectory(Name("Door")), 0);
    EXPECT_EQ(DosMakeDirectory(Name("door")), DosAccessDenied) << "it exists";
    EXPECT_EQ(DosMakeDirectory(Name("kalmo.dat")), DosAccessDenied);
    EXPECT_EQ(DosMakeDirectory(Name("no\\such\\door")), DosPathNotFound);
    EXPECT_EQ(DosRemoveDirectory(Name("BBS")), DosAccessDenied) << "not empty";
    EXPECT_EQ(DosRemoveDirectory(Name("DOOR")), 0);
    struct stat st;
    EXPECT_NE(stat((root + "/Door").c_str(), &st), 0);
    EXPECT_EQ(DosRemoveDirectory(Name("door")), DosPathNotFound);
}

TEST_F(DosTest, ReadOnlyFilesOpenForReadingOnly) {
    ASSERT_EQ(chmod((root + "/KALMO.DAT").c_str(), 0444), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    OrdinaryUser user(root);
    EXPECT_EQ(ReadThrough("kalmo.dat"), "5\r\n");
    int16_t handle = -1;
    EXPECT_EQ(DosOpen(Name("kalmo.dat"), DosOpenReadWrite, handle), DosAccessDenied);
    EXPECT_EQ(DosOpen(Name("kalmo.dat"), DosOpenWrite, handle), DosAccessDenied);
}

TEST_F(DosTest, CurrentDriveAndDirectoryRoundTrip) {
    EXPECT_EQ(DosGetDrive(), 2);
    DosSetDrive(3);   // D: is not mapped: nothing changes
    EXPECT_EQ(DosGetDrive(), 2);

    ShortString path;
    ASSERT_EQ(DosChangeDirectory(Name(root + "\\bbs\\node1")), 0);
    ASSERT_EQ(DosGetCurrentDirectory(0, path), 0);
    std::string expected = root + "/BBS/Node1";
    for (char& c : expected) if (c == '/') c = '\\';
    EXPECT_EQ(Text(path), expected);
    EXPECT_EQ(ReadThrough("door.sys"), "door");

    DosMapDrive('C', root.c_str());
    ASSERT_EQ(DosGetCurrentDirectory(0, path), 0);
    EXPECT_EQ(Text(path), "\\BBS\\Node1");
    ASSERT_EQ(DosChangeDirectory(Name("\\")), 0);
    ASSERT_EQ(DosGetCurrentDirectory(3, path), 0);
    EXPECT_EQ(Text(path), "\\");
    ASSERT_EQ(DosChangeDirectory(Name("C:\\bbs\\node1")), 0);   // back to where it was
    EXPECT_EQ(ReadThrough("DOOR.SYS"), "door");
    EXPECT_EQ(DosChangeDirectory(Name("\\nowhere")), DosPathNotFound);
    EXPECT_EQ(DosChangeDirectory(Name("kalmo.dat")), DosPathNotFound);
    EXPECT_EQ(ReadThrough("DOOR.SYS"), "door");   // a failed change stays where it was
}

TEST_F(DosTest, ComspecFallsBackToTheHostShell) {
    const char* keep[] = {"COMSPEC", "SHELL"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = getenv(keep[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    ShortString value;
    setenv("COMSPEC", "/usr/bin/bash", 1);
    EXPECT_TRUE(DosGetEnv("COMSPEC", value));
    EXPECT_EQ(Text(value), "/usr/bin/bash");
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/zsh", 1);
    EXPECT_TRUE(DosGetEnv("COMSPEC", value));
    EXPECT_EQ(Text(value), "/bin/zsh");
    unsetenv("SHELL");
    EXPECT_TRUE(DosGetEnv("COMSPEC", value));
    EXPECT_EQ(Text(value), "/bin/sh");
    EXPECT_FALSE(DosGetEnv("KALMO_NO_SUCH_VARIABLE", value));
    for (int i = 0; i < 2; ++i) {
        if (had[i]) setenv(keep[i], saved[i].c_str(), 1);
        else unsetenv(keep[i]);
    }
}

TEST_F(DosTest, ExecRunsTheProgramWithTheTailSplitAtBlanks) {
    Options.Console = ConsoleChoice::None;   // never the terminal the tests run in
    Write("stand-in", "#!/bin/sh\necho \"$#:$*\" > \"$(dirname \"$0\")/ran\"\n");
    ASSERT_EQ(chmod((root + "/stand-in").c_str(), 0755), 0);
    ASSERT_EQ(DosExec(Name(root + "/STAND-IN"), Name(" one  two;rm ")), 0);
    std::stringstream got;
    got << std::ifstream(root + "/ran").rdbuf();
    EXPECT_EQ(got.str(), "2:one two;rm\n");
    ASSERT_EQ(DosExec(Name(root + "/STAND-IN"), Name("\tone\ttwo three")), 0);   // a tab splits too
    std::stringstream tabs;
    tabs << std::ifstream(root + "/ran").rdbuf();
    EXPECT_EQ(tabs.str(), "3:one two three\n");

    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(DosExec(Name(root + "/no-such-program"), Name("")), DosFileNotFound);
    EXPECT_EQ(DosExec(Name("lower.txt"), Name("")), DosAccessDenied);   // not executable
    EXPECT_EQ(DosExec(Name("bbs"), Name("")), DosFileNotFound);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), root);
    EXPECT_EQ(DosGetDrive(), 2);
}

}  // namespace
