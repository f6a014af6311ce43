// KALMO --check, the real binary: the record it prints for a drop file, and the
// drop-file messages byte for byte on standard error, always with exit code 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Check {
    int ExitCode = -1;
    std::string Out, Err;
};

// KALMO --drive=C=<scratch> [options] --check KALMO1.CFG, in the scratch folder, stdin the
// null device.
Check RunCheck(const ScratchFolder& scratch, const std::vector<std::string>& options = {}) {
    std::string binary = KALMO_BINARY_DIR "/KALMO";
    std::string drive = "--drive=C=" + scratch.Path;
    std::string out = scratch.Path + "/.stdout", err = scratch.Path + "/.stderr";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(scratch.Path.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<const char*> argv = {"KALMO", drive.c_str()};
        for (const std::string& option : options) argv.push_back(option.c_str());
        argv.insert(argv.end(), {"--check", "KALMO1.CFG", nullptr});
        execv(binary.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Check check;
    check.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    check.Out = ReadAll(out);
    check.Err = ReadAll(err);
    return check;
}

std::string Config(const std::string& type, const std::string& locked = "0") {
    return Lines({type, "C:\\BBS\\NODE1", "Kalmora Test BBS", "Sam Sysop", locked});
}

std::vector<std::string> DoorSys() {
    std::vector<std::string> lines = {"COM1:", "38400", "8", "2", "Y", "Y", "Y", "Y", "Y", "J\x94RG SMITH",
                                      "Z\x81RICH", "041-555-1234", "041-555-9876", "SECRET", "110", "42",
                                      "12/20/26", "5400", "90", "GR"};
    for (int i = 21; i <= 35; ++i) lines.push_back("0");
    lines.insert(lines.end(), {"\x01Jay\xFE", "00:05", "Y", "N"});
    return lines;
}

TEST(CheckE2E, PrintsTheRecordAsUtf8InItsOrder) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("gap", "57600"));
    scratch.Write("bbs/node1/door.sys", Lines(DoorSys()));
    Check check = RunCheck(scratch);
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_EQ(check.Out,
              "UserName: J\u00F6RG SMITH\n"
              "FirstName: J\u00F6RG\n"
              "UserAlias: \u263AJay\u25A0\n"
              "UserCity: Z\u00FCRICH\n"
              "UserPhone: 041-555-1234\n"
              "SecurityLevel: 110\n"
              "AnsiGraphics: true\n"
              "BaudRate: 38400\n"
              "LockedBaud: 57600\n"
              "TimeLimit: 90\n"
              "NodeNumber: 2\n"
              "ErrorCorrected: true\n"
              "ComPort: 1\n"
              "DropPath: C:\\BBS\\NODE1\\\n"
              "BBSName: Kalmora Test BBS\n"
              "SysopName: Sam Sysop\n"
              "DropFile: door.sys\n");
}

TEST(CheckE2E, AByteOrderMarkAndBlanksAfterTheTypeAreIgnored) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("\xEF\xBB\xBFGAP  "));
    scratch.Write("bbs/node1/door.sys", Lines(DoorSys()));
    Check check = RunCheck(scratch);
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_NE(check.Out.find("UserName: J\u00F6RG SMITH\n"), std::string::npos) << check.Out << check.Err;
    EXPECT_NE(check.Out.find("DropFile: door.sys\n"), std::string::npos) << check.Out << check.Err;
}

// One configuration for every node: the BBS names the node's drop folder and the node
// on the command line, and the door finds the drop file by itself.
TEST(CheckE2E, DropPathAndNodeFromTheCommandLine) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("AUTO"));
    // DORINFO<node>.DEF as ENiGMA½ names it for node 2 (CR LF line ends).
    scratch.Write("srv/node2/DORINFO2.DEF", Lines({"Test BBS", "SAM", "SYSOP", "COM1", "57600 BAUD,N,8,1", "0",
                                                   "ANN", "CALLER", "HERE", "1", "30", "45"}));
    Check check = RunCheck(scratch, {"--drop-path=" + scratch.Path + "/srv/node2", "--node=2"});
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_NE(check.Out.find("UserName: ANN CALLER\n"), std::string::npos) << check.Out;
    EXPECT_NE(check.Out.find("BaudRate: 57600\n"), std::string::npos) << check.Out;
    EXPECT_NE(check.Out.find("NodeNumber: 2\n"), std::string::npos) << check.Out;
    EXPECT_NE(check.Out.find("DropPath: " + scratch.Path + "/srv/node2/\n"), std::string::npos) << check.Out;
    EXPECT_TRUE(check.Out.ends_with("\nDropFile: DORINFO2.DEF\n")) << check.Out;

    // The same command line for a node whose folder holds nothing: the message names
    // the folder of --drop-path.
    scratch.Write("srv/node3/readme", "");
    check = RunCheck(scratch, {"--drop-path=" + scratch.Path + "/srv/node3", "--node=3"});
    EXPECT_EQ(check.ExitCode, 0);
    EXPECT_EQ(check.Out, "");
    EXPECT_NE(check.Err.find("\u25A0 ERROR: No drop file found in " + scratch.Path + "/srv/node3/!\n"),
              std::string::npos)
        << check.Err;

    // A bad node number is refused before anything is read.
    check = RunCheck(scratch, {"--node=0"});
    EXPECT_EQ(check.ExitCode, 2);
    EXPECT_NE(check.Err.find("--node"), std::string::npos) << check.Err;
}

// WWIV 5's temp folder as a chain sees it: every drop file, door32.sys with the time
// left in seconds on line 9 (LF only, comm type 0, "WWIV 5.9.0"): --check shows minutes.
TEST(CheckE2E, WwivsDoor32SysShowsMinutes) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("AUTO"));
    std::string temp = scratch.Path + "/wwiv/e/1/temp";
    scratch.Write("wwiv/e/1/temp/door32.sys",
                  "0\n7\n38400\nWWIV 5.9.0\n1\nAnn Caller\nAnn\n50\n15060\n1\n1\n");
    scratch.Write("wwiv/e/1/temp/dorinfo1.def", Lines({"WWIV", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0",
                                                       "ANN", "CALLER", "HERE", "1", "50", "251"}));
    Check check = RunCheck(scratch, {"--drop-path=" + temp + "/", "--node=1"});
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_NE(check.Out.find("TimeLimit: 251\n"), std::string::npos) << check.Out;
    EXPECT_TRUE(check.Out.ends_with("\nDropFile: door32.sys\n")) << check.Out;
}

// A --drop-path as long as a DOS path can hold with the longest drop file name in it
// is read; one character longer is refused, not cut short to some other folder.
TEST(CheckE2E, DropPathTooLongForADosPathIsRefused) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("AUTO"));
    std::string longest = scratch.Path + "/node";
    while (longest.size() < 242) longest += longest.size() % 60 ? 'x' : '/';
    ASSERT_EQ(longest.size(), 242u);
    fs::create_directories(longest);
    std::ofstream(longest + "/DORINFO1.DEF") << Lines({"Test BBS", "SAM", "SYSOP", "COM1", "57600 BAUD,N,8,1", "0",
                                                        "ANN", "CALLER", "HERE", "1", "30", "45"});
    Check check = RunCheck(scratch, {"--drop-path=" + longest});
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_NE(check.Out.find("UserName: ANN CALLER\n"), std::string::npos) << check.Err;

    // The same folder's name one longer: its first 242 characters are the folder above.
    fs::create_directories(longest + "0");
    check = RunCheck(scratch, {"--drop-path=" + longest + "0"});
    EXPECT_EQ(check.ExitCode, 2);
    EXPECT_EQ(check.Out, "");
    EXPECT_NE(check.Err.find("bad --drop-path value: longer than 242 characters"), std::string::npos) << check.Err;
}

// Each message is the line the console shows (without its two bells), as UTF-8.
TEST(CheckE2E, DropFileMessagesByteForByte) {
    std::string pcboard(128, ' ');
    pcboard[23] = 1;   // record 1
    std::string users(400, ' ');
    struct Case {
        const char* Name;
        const char* Type;
        std::vector<std::pair<std::string, std::string>> Files;   // name in bbs/node1, bytes ("/" ends a folder)
        const char* Message;
    } cases[] = {
        {"DOOR.SYS missing", "GAP", {}, "\u25A0 ERROR: C:\\BBS\\NODE1\\DOOR.SYS not found!\n"},
        {"DOOR.SYS bad rate", "GAP", {{"DOOR.SYS", Lines({"COM1:", "38400,N,8,1"})}},
         "\u25A0 ERROR: Could not read from file: C:\\BBS\\NODE1\\DOOR.SYS\n"},
        {"DORINFO1.DEF missing", "RBBS", {}, "\u25A0 ERROR: C:\\BBS\\NODE1\\DORINFO1.DEF not found!\n"},
        {"DORINFO1.DEF bad rate", "RBBS", {{"DORINFO1.DEF", Lines({"BBS", "SAM", "SYSOP", "COM1", "2400.0"})}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\DORINFO1.DEF\n"},
        {"CALLINFO.BBS bad level", "WC", {{"callinfo.bbs", Lines({"JOHN", "3", "CITY", "high"})}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\CALLINFO.BBS!\n"},
        {"SFDOORS.DAT missing", "SF", {}, "\u25A0 ERROR: C:\\BBS\\NODE1\\SFDOORS.DAT not found!\n"},
        {"PCBOARD.SYS missing", "PCB", {{"USERS", users}}, "\u25A0 ERROR: C:\\BBS\\NODE1\\PCBOARD.SYS not found!\n"},
        {"USERS missing", "PCB", {{"PCBOARD.SYS", pcboard}}, "\u25A0 ERROR: C:\\BBS\\NODE1\\USERS not found!\n"},
        {"PCBOARD.SYS short", "PCB", {{"PCBOARD.SYS", pcboard.substr(0, 100)}, {"USERS", users}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\PCBOARD.SYS!\n"},
        {"USERS opens as a folder", "PCB", {{"pcboard.sys", pcboard}, {"USERS", users}, {"users/", ""}},
         "\u25A0 ERROR opening file:  C:\\BBS\\NODE1\\USERS!\n"},
        {"USERS short", "PCB", {{"PCBOARD.SYS", pcboard}, {"USERS", users.substr(0, 399)}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\USERS!\n"},
        {"CHAIN.TXT missing", "WWIV", {}, "\u25A0 ERROR: C:\\BBS\\NODE1\\CHAIN.TXT not found!\n"},
        {"CHAIN.TXT bad seconds", "WWIV",
         {{"chain.txt", Lines({"1", "J", "J", "", "", "", "", "", "", "", "10", "", "", "1", "", "60,5"})}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\CHAIN.TXT!\n"},
        {"TRIBBS.SYS missing", "TRIBBS", {}, "\u25A0 ERROR: C:\\BBS\\NODE1\\TRIBBS.SYS not found!\n"},
        {"TRIBBS.SYS opens as a folder", "TRIBBS", {{"tribbs.sys", Lines({"1", "J"})}, {"TRIBBS.SYS/", ""}},
         "\u25A0 ERROR opening file:  C:\\BBS\\NODE1\\TRIBBS.SYS!\n"},
        {"TRIBBS.SYS bad rate", "TRIBBS", {{"TRIBBS.SYS", Lines({"1", "J", "", "10", "", "Y", "60", "", "", "", "1", "1", "x"})}},
         "\u25A0 ERROR reading from file: C:\\BBS\\NODE1\\TRIBBS.SYS!\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch{"kalmo-check"};
        scratch.Write("KALMO1.CFG", Config(c.Type));
        scratch.Folder("bbs/node1");
        for (const auto& [name, bytes] : c.Files) {
            if (name.ends_with("/")) {
                scratch.Folder("bbs/node1/" + name);
            } else {
                scratch.Write("bbs/node1/" + name, bytes);
            }
        }
        Check check = RunCheck(scratch);
        EXPECT_EQ(check.ExitCode, 0) << c.Name;
        EXPECT_EQ(check.Out, "") << c.Name;
        EXPECT_NE(check.Err.find(c.Message), std::string::npos) << c.Name << "\n" << check.Err;
        size_t at = check.Err.find(c.Message);
        if (at != std::string::npos) {
            EXPECT_TRUE(at == 0 || check.Err[at - 1] == '\n') << c.Name << "\n" << check.Err;   // a whole line
        }
    }
}

// A Linux drop path is shown as written: in the record and in the message.
TEST(CheckE2E, LinuxDropPathAsWritten) {
    ScratchFolder scratch{"kalmo-check"};
    std::string node = scratch.Path + "/Srv/node1";
    scratch.Write("KALMO1.CFG", Lines({"WWIV", node + "/", "BBS", "Sam", "0"}));
    Check missing = RunCheck(scratch);
    EXPECT_NE(missing.Err.find("\u25A0 ERROR: " + node + "/CHAIN.TXT not found!\n"), std::string::npos) << missing.Err;
    scratch.Write("Srv/node1/chain.txt", Lines({"1", "J", "JOHN SMITH", "", "", "", "", "", "", "", "10", "", "", "1",
                                                "", "600", "", "", "", "2400", "1"}));
    Check found = RunCheck(scratch);
    EXPECT_NE(found.Out.find("\nDropPath: " + node + "/\n"), std::string::npos) << found.Out << found.Err;
}

// BBSDEV.DRP named by BBSDEV_DRP: what only it tells (screen size, encoding) beside the
// record, and the file read.
TEST(CheckE2E, BbsdevDrpShowsScreenSizeAndEncoding) {
    ScratchFolder scratch{"kalmo-check"};
    scratch.Write("KALMO1.CFG", Config("BBSDEV"));
    std::string drop = scratch.Write("run/node7.drp", "1.0\nstdio\n\nJ\u00FCrgen\nkey-7\n132\n37\nY\nN\n\n\nUTF-8\nde-DE\n"
                                                      "ENiGMA 1/2 0.3\nB\u00E4r BBS\nsysop\n250\n7\nN\n");
    setenv("BBSDEV_DRP", drop.c_str(), 1);
    Check check = RunCheck(scratch);
    unsetenv("BBSDEV_DRP");
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_EQ(check.Out,
              "UserName: J\u00FCrgen\n"
              "FirstName: J\u00FCrgen\n"
              "UserAlias: J\u00FCrgen\n"
              "UserCity: \n"
              "UserPhone: \n"
              "SecurityLevel: 250\n"
              "AnsiGraphics: true\n"
              "BaudRate: 38400\n"
              "LockedBaud: 0\n"
              "TimeLimit: 60\n"
              "NodeNumber: 7\n"
              "ErrorCorrected: false\n"
              "ComPort: 1\n"
              "DropPath: C:\\BBS\\NODE1\\\n"
              "BBSName: B\u00E4r BBS\n"
              "SysopName: Sam Sysop\n"
              "ScreenWidth: 132\n"
              "ScreenHeight: 37\n"
              "Encoding: UTF-8\n"
              "DropFile: " + drop + "\n");
}

}  // namespace
