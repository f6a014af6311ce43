// The door from start to end on the bench: the answer, the screen of the day, the key
// prompt, and every way the call can end.
#include "door_fixture.h"

#include <sys/stat.h>

#include "kit/link/LocalConsole.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

namespace {

const char* const KeyPrompt = "Please Press Any Key";

TEST_F(DoorRun, YesShowsTheScreenAndThePrompt) {
    for (const char* answer : {"Y\r", "y\r"}) {
        BenchResult r = Run(std::string(answer) + "k");
        ExpectShutDownOnce(r);
        EXPECT_EQ(r.Row(1).substr(0, 10), "SCREEN ONE") << answer;
        EXPECT_EQ(r.Attr(1, 1), 0x0E);
        // The caller's cursor goes to row 24; the local one stays below the screen.
        ASSERT_EQ(RowOf(r, KeyPrompt), 2) << answer;
        EXPECT_EQ(r.Row(2).substr(0, 7), "\xCD\xCD\xCD\xCD\xCD) ");
        EXPECT_EQ(r.Attr(8, 2), 0x0B);   // the words in cyan, still bright from the rule
    }
}

TEST_F(DoorRun, AnythingElseEndsAfterTheQuestion) {
    for (const char* answer : {"N\r", "n\r", "x\r", "\r", "nY\r"}) {
        BenchResult r = Run(answer);
        ExpectShutDownOnce(r);
        EXPECT_EQ(RowOf(r, KeyPrompt), 0) << answer;
        EXPECT_EQ(RowOf(r, "SCREEN ONE"), 0) << answer;
        // The banner and the question are still there.
        EXPECT_EQ(r.Row(2).substr(6, 7), "Kalmora") << answer;
        EXPECT_EQ(r.Row(3).substr(39, 15), "Version Number:");
        EXPECT_EQ(r.Row(4).substr(39, 3), "1.0");
        EXPECT_EQ(r.Attr(40, 4), 0x0C);
        EXPECT_EQ(r.Row(7).substr(1, 44), "Would you like to view an ANSI Screen? [Y/N]");
    }
}

TEST_F(DoorRun, BannerRowsAndColours) {
    BenchResult r = Run("N\r");
    ExpectShutDownOnce(r);
    EXPECT_EQ(r.Row(1).substr(0, 27), std::string(26, '\xC4') + " ");
    EXPECT_EQ(r.Attr(1, 1), 0x08);
    const uint8_t titleColours[] = {0x01, 0x02, 0x03, 0x04, 0x01, 0x0F, 0x0F};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.Attr(7 + i, 2), titleColours[i]) << i;
    EXPECT_EQ(r.Row(5).substr(0, 27), std::string(26, '\xC4') + " ");
    EXPECT_EQ(r.Attr(1, 5), 0x08);
    EXPECT_EQ(r.Attr(7, 4), 0x0D);   // the maker's name in bright magenta
    EXPECT_EQ(r.Attr(9, 3), 0x04);
}

TEST_F(DoorRun, MissingScreenFileStillPrompts) {
    Write("kalmo.dat", "1\r\n");
    Remove("1.ans");
    BenchResult r = Run("Y\rk");
    ExpectShutDownOnce(r);
    EXPECT_EQ(RowOf(r, KeyPrompt), 1);
}

TEST_F(DoorRun, MissingScreenListGoesOnToThePromptAndSaysWhy) {
    Remove("kalmo.dat");
    BenchResult r = Run("Y\rk");
    ExpectShutDownOnce(r);
    EXPECT_EQ(RowOf(r, "SCREEN ONE"), 0);
    EXPECT_EQ(RowOf(r, KeyPrompt), 1);
    EXPECT_NE(r.Log.find("kalmo.dat"), std::string::npos) << r.Log;
}

TEST_F(DoorRun, AScreenListOrScreenThatIsNoPlainFileCountsAsMissing) {
    struct Case { const char* what; const char* name; std::function<void(const std::string&)> make; };
    const Case cases[] = {
        {"a folder", "kalmo.dat", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a pipe", "kalmo.dat", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"an endless device", "kalmo.dat",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a folder", "1.ans", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a pipe", "1.ans", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + c.what);
        Write("kalmo.dat", "1\r\n");
        Remove(c.name);
        c.make(dir + "/" + c.name);
        BenchResult r = Run("Y\rk");
        ExpectShutDownOnce(r);
        EXPECT_EQ(r.ExitCode, 0) << r.Log;
        EXPECT_EQ(RowOf(r, "SCREEN ONE"), 0);
        EXPECT_EQ(RowOf(r, KeyPrompt), 1) << Screen(r);
        EXPECT_NE(r.Log.find(std::string("\"") + c.name + "\" is not a plain file"), std::string::npos) << r.Log;
        Remove(c.name);
        Write("1.ans", "\x1B[1;33mSCREEN ONE");
    }
}

// The message of a call that ended by itself: written at row 23 in yellow; its own
// line end scrolls it up one row of the door's window.
void ExpectEndMessage(const BenchResult& r, const std::string& message) {
    int row = DoorRun::RowOf(r, message);
    ASSERT_EQ(row, 22) << r.Log;
    EXPECT_EQ(r.Row(22).substr(0, message.size()), message);
    EXPECT_EQ(r.Attr(1, 22), 0x0E);
    EXPECT_NE(r.Log.find(message), std::string::npos) << r.Log;
}

TEST_F(DoorRun, SilenceEndsTheCallAtTheThirdQuietMinute) {
    BenchResult r = Run("");
    ExpectShutDownOnce(r);
    ExpectEndMessage(r, "Keyboard input time has expired!");
    // Three periods of more than 60 seconds, then the one-second pause.
    EXPECT_GE(r.ElapsedMs, 183000u);
    EXPECT_LT(r.ElapsedMs, 186000u);
}

TEST_F(DoorRun, TimeLimitEndsTheCallWhileWaiting) {
    struct {
        int16_t limit;
        const char* keys;
        uint32_t fromMs, toMs;
        bool atPrompt;
    } cases[] = {
        {1, "", 60000, 62500, false},       // at the question, before the first quiet minute ends
        {0, "", 0, 2500, false},            // nothing left: at the first wait
        {-4, "", 0, 2500, false},           // F6 pressed past zero
        {2, "Y\r", 120000, 122500, true},   // at the key prompt
    };
    // A screen of four rows: the end message's two line ends leave the key prompt in view.
    Write("1.ans", "SCREEN ONE\r\n\r\n\r\n\r\n");
    for (auto c : cases) {
        BenchResult r = Run(c.keys, {"KALMO1.CFG", "/L"}, [=] { Session.TimeLimit = c.limit; });
        ExpectShutDownOnce(r);
        ExpectEndMessage(r, "Sorry, your time has expired!");
        EXPECT_GE(r.ElapsedMs, c.fromMs) << c.limit;
        EXPECT_LT(r.ElapsedMs, c.toMs) << c.limit;
        EXPECT_EQ(RowOf(r, KeyPrompt) != 0, c.atPrompt) << c.limit << "\n" << Screen(r);
    }
}

// A daylight-saving switch during the call, either way, changes nothing of its time: a
// five-minute call ends after five minutes, not at once nor a day later.
TEST_F(DoorRun, TimeLimitHoldsAcrossADaylightSavingSwitch) {
    for (int64_t at : {int64_t(1806195480), int64_t(1824944280)}) {   // Berlin 2027-03-28 01:58, 10-31 02:58
        BenchSetup setup;
        setup.Args = {"KALMO1.CFG", "/L"};
        setup.WorkDir = dir;
        setup.Env = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
        setup.WallClock = at;
        setup.Keys = Typed("SYSOP\r");
        for (uint32_t ms = 50000; ms < 400000; ms += 50000) setup.Keys.push_back(Key(ms, 'x'));  // never quiet
        BenchResult r = RunOnBench(setup, [] {
            ConsoleStart();
            DoorStartup();
            Session.TimeLimit = 5;
            DoorMain();
        });
        ExpectShutDownOnce(r);
        ExpectEndMessage(r, "Sorry, your time has expired!");
        EXPECT_GE(r.ElapsedMs, 300000u) << at;
        EXPECT_LT(r.ElapsedMs, 302500u) << at;
        EXPECT_NE(r.Log.find("ran out of time after 5 min"), std::string::npos) << r.Log;
    }
}

// Calls (and nodes) share one --log: each appends its lines after what is there.
TEST_F(DoorRun, TwoCallsIntoOneLogKeepEveryLine) {
    std::string log = dir + "/door.log";
    Write("door.log", "2027-01-01 00:00:00 node 2 an earlier line\n");
    for (int call = 0; call < 2; ++call) ExpectShutDownOnce(Run("N\r", {"--log=" + log, "KALMO1.CFG", "/L"}));
    std::string text = FileText(log);
    EXPECT_EQ(text.rfind("2027-01-01 00:00:00 node 2 an earlier line\n", 0), 0u) << text;
    EXPECT_EQ(CountOf(text, "Door ended on node 1: SYSOP finished"), 2) << text;
}

// A log file that takes nothing (a full disk) is said once on standard error, and the
// end-of-call line counts the lines it lost.
TEST_F(DoorRun, ALogFileThatFailsIsSaidOnceAndCounted) {
    // A word after /L logs a line before the end.
    BenchResult r = Run("N\r", {"--log=/dev/full", "KALMO1.CFG", "/L", "extra"});
    ExpectShutDownOnce(r);
    EXPECT_EQ(CountOf(r.Stderr, "cannot write the log file /dev/full: No space left on device"), 1) << r.Stderr;
    EXPECT_EQ(CountOf(r.Stderr, "\n"), 1) << r.Stderr;
    int lost = CountOf(r.Log, "\n") - 1;   // every line before the end-of-call line
    ASSERT_GE(lost, 1) << r.Log;
    EXPECT_NE(r.Log.find("finished after 0 min (" + std::to_string(lost) + (lost == 1 ? " log line lost)\n" : " log lines lost)\n")),
              std::string::npos)
        << r.Log;
}

TEST_F(DoorRun, StartUpErrorsShutDownToo) {
    struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "\xFE ERROR: Config file name not specified on command line!"},
        {{"NONE.CFG", "/L"}, "\xFE ERROR: Unable to open file 'NONE.CFG'!"},
        {{"KALMO1.CFG", "16"}, nullptr},   // the drop file's message comes first: no DOOR.SYS here
    };
    for (auto& c : cases) {
        BenchResult r = Run("", c.args);
        ExpectShutDownOnce(r);
        if (c.message) {
            EXPECT_EQ(r.Row(1).substr(0, std::string(c.message).size()), c.message);
            EXPECT_EQ(r.Row(1).find('\a'), std::string::npos);   // the BELs ring, they show nothing
        }
    }
}

TEST_F(DoorRun, LocalLogonRepeatsThePromptForAnEmptyName) {
    // The logon alone: start-up would clear what it shows a moment later.
    BenchSetup setup;
    setup.Args = {"KALMO1.CFG", "/l"};
    setup.WorkDir = dir;
    setup.Keys = Typed("\r\rANN SMITH\r");
    BenchResult r = RunOnBench(setup, [] {
        ConsoleStart();
        ReadConfiguration();
        HostLog(ShortString("[") + Session.UserName + "] " + NumberToText(Session.BaudRate) + " " +
                NumberToText(Session.ComPort) + " " + NumberToText(Session.TimeLimit) + " " + Session.DropPath);
        Halt(0);
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(1), std::string("\xFE Local Logon") + std::string(67, ' '));
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(r.Row(row).substr(0, 26), "\xFE Please enter your name: ") << row;
    EXPECT_EQ(r.Row(4).substr(26, 10), "ANN SMITH ");
    // A local session; the drop path is kept as written.
    EXPECT_NE(r.Log.find("[ANN SMITH] 0 0 60 C:\\BBS\\\n"), std::string::npos) << r.Log;
}

TEST_F(DoorRun, StartUpLaysOutTheWorkAreaAndTheBar) {
    BenchResult r = Run("N\r", {"KALMO1.CFG", "/L"}, [] {
        const uint8_t* video = VideoMemory(0xB800);
        std::string bar;
        for (int cell = 23 * 80; cell < 25 * 80; ++cell) bar += char(video[cell * 2]);
        HostLog(ShortString(bar.substr(0, 80).c_str()));
        HostLog(ShortString(bar.substr(80).c_str()));
        uint8_t x1, y1, x2, y2;
        GetWindow(x1, y1, x2, y2);
        HostLog(ShortString("window ") + NumberToText(y1) + "-" + NumberToText(y2) + " first " + Session.FirstName +
                " attr " + NumberToText(CurrentAttribute));
    });
    ExpectShutDownOnce(r);
    EXPECT_NE(r.Log.find(" SYSOP "), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("(LOCAL)"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("Time Left : 60"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("window 1-23 first SYSOP attr 7\n"), std::string::npos) << r.Log;
}

}  // namespace
