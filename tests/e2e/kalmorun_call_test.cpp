// KALMORUN end to end: a whole call with a small door program, its caller on a socket
// pair and the sysop's screen in tmux; the drop files and terminal the program gets.
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "tests/e2e/run_door.h"

namespace {

using run_e2e::Greeter;
using run_e2e::Runner;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(KalmorunCall, CallerAndSysopSeeTheProgramKeysReachItAndItsEndEndsTheCall) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Runner run;
    ASSERT_TRUE(run.Start({Greeter(), "{door32}"}));
    // The greeting, by the name of BBSDEV.DRP and of DOOR32.SYS, in colour; the box in CP437.
    ASSERT_TRUE(run.WaitCaller("Type keys, q to quit.")) << run.received;
    EXPECT_NE(run.received.find("\x1B[1;33mHello, Ann!\x1B[0m \x1B[36m(Ann Caller)"), std::string::npos);
    EXPECT_NE(run.received.find("\xC9\xCD\xCD\xBB\r\n\xC8\xCD\xCD\xBC"), std::string::npos);
    // The sysop's screen mirrors it, with the status bar below.
    ASSERT_TRUE(run.WaitScreen("Type keys, q to quit.")) << run.Screen();
    std::string screen = run.Screen();
    EXPECT_NE(screen.find("Hello, Ann! (Ann Caller)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Ann Caller"), screen.rfind("Type keys")) << screen;

    // A caller's key and a sysop's key both reach it.
    run.Send("x");
    ASSERT_TRUE(run.WaitCaller("[x]")) << run.received;
    run.Keys("-l y");
    ASSERT_TRUE(run.WaitCaller("[y]")) << run.received;
    ASSERT_TRUE(run.WaitScreen("[x][y]")) << run.Screen();

    // Its end ends the call once its last words reached the caller.
    run.Send("q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_NE(run.received.find("Bye, Ann.\r\n"), std::string::npos) << run.received;
    EXPECT_NE(run.Log().find("Ann Caller finished after 0 min; greeter ended with exit status 0"), std::string::npos)
        << run.Log();
}

TEST(KalmorunCall, ProgramGetsDropFilesEnvironmentAndATerminalOfItsOwn) {
    struct Case {
        std::vector<std::string> options;
        const char* door32Line1;
        const char* door32Line2;
    } cases[] = {{{}, "0", "0"}, {{"--door32=stdio"}, "2", "-1"}};
    for (const Case& c : cases) {
        Runner run;
        std::string dropDir = run.dir + "/drop";
        run.Options = c.options;
        run.Options.push_back("--drop-dir=" + dropDir);
        run.Options.push_back("--dir=" + run.dir + "/BBS");
        ASSERT_TRUE(run.Start({Greeter(), "{door32}", "cp437", run.dir + "/report"}, false));
        ASSERT_TRUE(run.WaitCaller("Type keys")) << run.received;

        // Descriptors 0-2 on its pty and nothing of the runner's (bash keeps its script on 255).
        pid_t program = run.Program();
        ASSERT_GT(program, 0);
        std::string fdDir = "/proc/" + std::to_string(program) + "/fd";
        std::string pty = std::filesystem::read_symlink(fdDir + "/0");
        EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
        for (auto& entry : std::filesystem::directory_iterator(fdDir)) {
            std::string target = std::filesystem::read_symlink(entry.path());
            std::string fd = entry.path().filename();
            if (fd == "0" || fd == "1" || fd == "2") EXPECT_EQ(target, pty) << fd;
            else EXPECT_EQ(target, Greeter()) << fd << " -> " << target;
        }
        // Its own session, the pty its controlling terminal, 80x24, run where --dir says.
        std::istringstream session(run.File("report/session"));
        std::string self, sid;
        session >> self >> sid;
        EXPECT_EQ(self, sid);
        EXPECT_EQ(run.File("report/tty"), "yes\n");
        EXPECT_EQ(run.File("report/size"), "24 80\n");
        EXPECT_EQ(run.File("report/pwd"), run.dir + "/BBS\n");
        std::string env = run.File("report/env");
        for (const char* wanted : {"\nTERM=pcansi\n", "\nLINES=24\n", "\nCOLUMNS=80\n",
                                   "BBSDEV_DRP=/"})
            EXPECT_NE(("\n" + env).find(wanted), std::string::npos) << wanted << "\n" << env;
        EXPECT_NE(env.find("BBSDEV_DRP=" + dropDir + "/BBSDEV.DRP\n"), std::string::npos) << env;
        EXPECT_EQ(env.find("TMUX="), std::string::npos) << env;

        // The drop folder is private; the files are the session's, CR LF, in both cases.
        struct stat st {};
        ASSERT_EQ(stat(dropDir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Each file's lines, and some of them (1-based) as they must read. The BBS software
        // they name is KALMORUN as --version names it.
        std::string software = e2e::Shell(std::string(KALMO_BINARY_DIR) + "/KALMORUN --version");
        while (!software.empty() && software.back() == '\n') software.pop_back();
        struct Expected {
            const char* file;
            size_t lines;
            std::vector<std::pair<size_t, std::string>> some;
        } files[] = {
            {"DOOR32.SYS", 11, {{1, c.door32Line1}, {2, c.door32Line2}, {3, "38400"}, {4, software}, {6, "Ann Caller"},
                                {7, "Ann"}, {8, "20"}, {9, "60"}, {10, "1"}, {11, "1"}}},
            // line 14, the password, is never passed on
            {"DOOR.SYS", 52, {{1, "COM1:"}, {2, "38400"}, {4, "1"}, {10, "Ann Caller"}, {11, "Springfield"},
                              {14, ""}, {15, "20"}, {19, "60"}, {20, "GR"}, {36, "Ann"}}},
            {"DORINFO1.DEF", 13, {{1, "The Test BBS"}, {2, "Test"}, {3, "Sysop"}, {4, "COM1"},
                                  {5, "38400 BAUD,N,8,1"}, {7, "Ann"}, {8, "Caller"}, {10, "1"}, {12, "60"}}},
            {"BBSDEV.DRP", 19, {{2, "stdio"}, {4, "Ann"}, {14, software}, {6, "80"}, {7, "24"}, {8, "Y"}, {12, "IBM437"},
                                {15, "The Test BBS"}, {16, "Test Sysop"}, {17, "20"}, {18, "1"}}},
        };
        for (const Expected& f : files) {
            auto lines = Lines(run.File(std::string("report/") + f.file));
            ASSERT_EQ(lines.size(), f.lines) << f.file;
            for (auto& [line, text] : f.some) EXPECT_EQ(lines[line - 1], text) << f.file << " line " << line;
        }
        auto door32 = Lines(run.File("report/DOOR32.SYS"));
        auto bbsdev = Lines(run.File("report/BBSDEV.DRP"));
        EXPECT_EQ(bbsdev[0].substr(0, 2), "1.");
        EXPECT_EQ(bbsdev[4], door32[4]);     // one user key in both
        EXPECT_EQ(bbsdev[10].size(), 25u) << bbsdev[10];   // 2027-01-02T04:05:06+00:00
        for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}) {
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
            EXPECT_EQ(run.File(std::string("report/") + name), run.File("report/" + lower)) << name;
        }

        run.Send("q");
        ASSERT_TRUE(run.WaitEnd()) << run.Log();
        // The folder goes at the end (one it made; the files of one named that existed stay).
        EXPECT_FALSE(std::filesystem::exists(dropDir)) << dropDir;
    }
}

// A local logon: the sysop types a name at the local console, and the program gets a
// local session (COM0, comm type 0) and the sysop's keys.
TEST(KalmorunCall, ALocalLogonRunsTheProgramForTheSysop) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Runner run;
    run.Local = true;
    ASSERT_TRUE(run.Start({Greeter(), "{door32}", "cp437", run.dir + "/report"}));
    ASSERT_TRUE(run.WaitFor([&] { return !run.Screen().empty() && run.Screen().find_first_not_of(" \n") != std::string::npos; }))
        << run.Screen();
    run.Keys("-l 'Sam Sysop'");
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitScreen("Hello, Sam Sysop! (Sam Sysop)")) << run.Screen() << run.Log();
    run.Keys("-l w");
    ASSERT_TRUE(run.WaitScreen("[w]")) << run.Screen();
    auto doorSys = Lines(run.File("report/DOOR.SYS"));
    ASSERT_EQ(doorSys.size(), 52u);
    EXPECT_EQ(doorSys[0], "COM0:");
    EXPECT_EQ(Lines(run.File("report/DOOR32.SYS"))[0], "0");
    run.Keys("-l q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(run.received, "");   // nothing went to a caller's line
}

// A BBS that wrote BBSDEV.DRP tells the caller's size and its own user key: the
// program's window and the BBSDEV.DRP it gets follow them.
TEST(KalmorunCall, TheCallersSizeFromTheBbssBbsdevDrp) {
    Runner run;
    run.Write("KALMO1.CFG", "BBSDEV\r\nC:\\BBS\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n");
    const char* lines[] = {"1.0", "stdio", "", "ann", "user-42", "100", "30", "Y", "N", "", "", "IBM437",
                           "de-CH", "Some BBS 1.0", "Board", "sysop", "20", "1", "N"};
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    run.Write("BBS/BBSDEV.DRP", text);
    ASSERT_TRUE(run.Start({Greeter(), "{door32}", "cp437", run.dir + "/report"}, false));
    ASSERT_TRUE(run.WaitCaller("Hello, ann!")) << run.received << run.Log();
    EXPECT_EQ(run.File("report/size"), "30 100\n");
    std::string env = "\n" + run.File("report/env");
    EXPECT_NE(env.find("\nLINES=30\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nCOLUMNS=100\n"), std::string::npos) << env;
    auto bbsdev = Lines(run.File("report/BBSDEV.DRP"));
    ASSERT_EQ(bbsdev.size(), 19u);
    EXPECT_EQ(bbsdev[4], "user-42");
    EXPECT_EQ(bbsdev[5], "100");
    EXPECT_EQ(bbsdev[6], "30");
    EXPECT_EQ(bbsdev[12], "de-CH");
    run.Send("q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
}

TEST(KalmorunCall, ProgramThatCannotStartIsSaidAndExitsOne) {
    Runner run;
    ASSERT_TRUE(run.Start({run.dir + "/no-such-program", "x"}, false));
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 1);
    EXPECT_NE(run.Log().find("Could not start the program: " + run.dir + "/no-such-program: No such file or directory"),
              std::string::npos)
        << run.Log();
    EXPECT_NE(run.Log().find("start-up error"), std::string::npos) << run.Log();
}

}  // namespace

namespace {

// A command line KALMORUN cannot use: one line that says why, exit code 2, nothing run.
TEST(KalmorunCall, BadCommandLinesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--door32=socket", "KALMO1.CFG", "--", "/bin/true"}, "bad --door32 value 'socket' (local or stdio)"},
        {{"--door-charset=latin1", "KALMO1.CFG", "/bin/true"}, "bad --door-charset value 'latin1' (cp437 or utf8)"},
        {{"--idle=-1", "KALMO1.CFG", "/bin/true"}, "bad --idle value '-1' (minutes 0-1440)"},
        {{"--idle=5m", "KALMO1.CFG", "/bin/true"}, "bad --idle value '5m'"},
        {{"--term=../x", "KALMO1.CFG", "/bin/true"}, "bad --term value '../x' (a terminfo name)"},
        {{"--drop-dir=", "KALMO1.CFG", "/bin/true"}, "bad --drop-dir value '' (a folder)"},
        {{"KALMO1.CFG"}, "no program given"},
        {{"KALMO1.CFG", "/L", "--"}, "no program given"},
        {{"--frobnicate", "KALMO1.CFG", "/bin/true"}, "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        std::string line = e2e::Quote(std::string(KALMO_BINARY_DIR) + "/KALMORUN");
        for (const std::string& w : c.words) line += " " + e2e::Quote(w);
        std::string out = e2e::Shell("cd /tmp && " + line + " 2>&1; echo \"exit $?\"");
        EXPECT_NE(out.find(std::string("KALMORUN: ") + c.message), std::string::npos) << line << "\n" << out;
        EXPECT_NE(out.find("exit 2\n"), std::string::npos) << line << "\n" << out;
    }
}

}  // namespace
