// Calls from a BBS on the bench, DOOR.SYS naming COM1: the caller answers over the
// line, and the bytes the caller receives are the door's whole conversation; flow
// control and carrier as the caller experiences them.
#include "door_fixture.h"
#include "runtime/Halt.h"

#include <cstdio>
#include <filesystem>

namespace {

// The door as KALMO runs it for a BBS, drive C: the test's folder, DOOR.SYS in C:\BBS.
struct RemoteCall : DoorRun {
    void SetUp() override {
        DoorRun::SetUp();
        std::filesystem::create_directory(dir + "/BBS");
    }
    // Runs the call; the setup's Args come after the drive and the configuration.
    BenchResult RunCall(BenchSetup setup) {
        setup.Args.insert(setup.Args.begin(), {"--drive=C=" + dir, "KALMO1.CFG"});
        setup.WorkDir = dir;
        return RunOnBench(setup, [] {
            ConsoleStart();
            DoorStartup();
            DoorMain();
        });
    }
};

// DOOR.SYS lines 1-38: COM1 at 2400, node 3, ANN CALLER, level 100, 45 minutes, no
// ANSI declared.
std::string DoorSys(const std::string& port) { return DoorSysFile(port, "2400", "3", "NG"); }

struct CallRun : RemoteCall {
    void SetUp() override {
        RemoteCall::SetUp();
        Write("BBS/DOOR.SYS", DoorSys("COM1:"));
    }
    BenchResult Call(std::vector<BenchCallerBytes> caller, int32_t carrierDropAtMs = -1,
                     const std::string& irq = "", std::vector<BenchKey> keys = {}) {
        BenchSetup setup;
        setup.Keys = std::move(keys);
        if (!irq.empty()) setup.Args.push_back(irq);
        setup.Caller = std::move(caller);
        setup.CarrierDropAtMs = carrierDropAtMs;
        return RunCall(std::move(setup));
    }
    static bool NoDriver(const BenchResult& r) { return r.Log.find("no open port") != std::string::npos; }
};

TEST_F(CallRun, TheCallerReceivesTheWholeConversation) {
    BenchResult r = Call({{2000, "Y\r"}, {4000, "k"}});
    ASSERT_FALSE(NoDriver(r)) << "the serial driver opened no port\n" << r.Log;
    ExpectShutDownOnce(r);
    const std::string& c = r.Caller;
    // The banner starts with two clears around a cursor move, ANSI although DOOR.SYS said none.
    EXPECT_EQ(c.substr(0, 27), "\x1B[2J\x1B[1;10H\x1B[2J\x1B[0;1;30m\xC4\xC4\xC4");
    size_t question = c.find("\x1B[7;2H\x1B[0mWould you like to view an \x1B[35mA\x1B[31mN\x1B[36mS\x1B[1;34mI "
                             "\x1B[0mScreen? \x1B[1;31m[\x1B[37mY\x1B[31m/\x1B[37mN\x1B[31m]\x1B[0;37;40m\r\n");
    ASSERT_NE(question, std::string::npos);
    size_t echo = c.find("Y\x1B[0;37;40m\r\n", question + 1);    // the echo and the empty line
    size_t screen = c.find("\x1B[2J", echo);
    size_t art = c.find("\x1B[1;33mSCREEN ONE\x1B[0;37;40m\r\n\x1B[0;1;33;40m", screen);
    size_t prompt = c.find("\x1B[24;1H\x1B[0;1;30m\xCD\xCD\xCD\xCD\xCD) \x1B[36mPlease Press Any Key ", art);
    EXPECT_NE(echo, std::string::npos);
    EXPECT_NE(screen, std::string::npos);
    EXPECT_NE(art, std::string::npos);
    EXPECT_NE(prompt, std::string::npos);
    // The exit handler's colour reset is the last thing sent.
    EXPECT_EQ(c.substr(c.size() - 10), "\x1B[0;37;40m");
}

TEST_F(CallRun, ALongerTimeThanTheFieldHoldsIsTheLongestItHolds) {
    for (const char* minutes : {"32768", "65536", "99999"}) {
        SCOPED_TRACE(minutes);
        Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "2400", "3", "NG", minutes));
        BenchResult r = Call({{2000, "Y\r"}, {4000, "k"}});
        ASSERT_FALSE(NoDriver(r)) << "the serial driver opened no port\n" << r.Log;
        ExpectShutDownOnce(r);
        EXPECT_EQ(r.Caller.find("Sorry, your time has expired!"), std::string::npos) << r.Log;
        EXPECT_NE(r.Caller.find("SCREEN ONE"), std::string::npos);
        EXPECT_NE(r.Caller.find("Please Press Any Key"), std::string::npos);
        EXPECT_GE(r.ElapsedMs, 4000u);
    }
}

TEST_F(CallRun, HangingUpAtTheKeyPromptEndsTheDoor) {
    BenchResult r = Call({{2000, "Y\r"}}, 10000);
    ASSERT_FALSE(NoDriver(r)) << "the serial driver opened no port\n" << r.Log;
    ExpectShutDownOnce(r);
    EXPECT_LT(r.ElapsedMs, 15000u);
}

TEST_F(CallRun, IrqParameter) {
    struct {
        const char* irq;
        bool error;
    } cases[] = {{"5", false}, {"word", false}, {"16", true}, {"-1", true}};
    for (auto c : cases) {
        BenchResult r = Call({{2000, "N\r"}}, -1, c.irq);
        ExpectShutDownOnce(r);
        int row = RowOf(r, "\xFE ERROR: Invalid Nonstandard IRQ!");
        EXPECT_EQ(row != 0, c.error) << c.irq;
        EXPECT_EQ(r.Log.find("Invalid Nonstandard IRQ") != std::string::npos, c.error) << c.irq;
    }
}

// The key prompt keeps the inactivity rule of every other wait: a caller who has gone
// without a hang-up reaching the door is dropped after the third quiet minute.
TEST_F(CallRun, KeyPromptEndsOnInactivity) {
    BenchResult r = Call({{2000, "Y\r"}});
    ExpectShutDownOnce(r);
    ASSERT_NE(r.Caller.find("Please Press Any Key"), std::string::npos);
    EXPECT_NE(r.Caller.find("Keyboard input time has expired!", r.Caller.find("Please Press Any Key")),
              std::string::npos);
    // Written at row 23; its line end scrolls the window up one row.
    EXPECT_EQ(RowOf(r, "Keyboard input time has expired!"), 22) << Screen(r);
    EXPECT_GT(r.ElapsedMs, 180000u);
    EXPECT_LT(r.ElapsedMs, 190000u);
}

// The one end-of-call line in the log: node, caller, why, minutes used; the caller
// never sees it.
TEST_F(CallRun, EndOfCallLine) {
    struct Case {
        const char* Name;
        std::vector<BenchCallerBytes> Caller;
        int32_t CarrierDropAtMs;
        std::vector<BenchKey> Keys;
        const char* MinutesLeft;   // DOOR.SYS line 19
        const char* Line;
    } cases[] = {
        {"normal end", {{2000, "N\r"}}, -1, {}, "45", "\xE2\x96\xA0 Door ended on node 3: ANN CALLER finished after 0 min\n"},
        {"normal end after the screen", {{2000, "Y\r"}, {70000, "k"}}, -1, {}, "45",
         "\xE2\x96\xA0 Door ended on node 3: ANN CALLER finished after 1 min\n"},
        {"hang-up at the prompt", {{2000, "Y\r"}}, 130000, {}, "45",
         "\xE2\x96\xA0 Door ended on node 3: ANN CALLER hung up after 2 min\n"},
        {"time expired", {}, -1, {}, "2", "\xE2\x96\xA0 Door ended on node 3: ANN CALLER ran out of time after 2 min\n"},
        {"inactivity", {{2000, "Y\r"}}, -1, {}, "45",
         "\xE2\x96\xA0 Door ended on node 3: ANN CALLER was idle too long after 3 min\n"},
        {"sysop's F9", {}, -1, {ExtendedKey(3000, 0x43)}, "45",
         "\xE2\x96\xA0 Door ended on node 3: ANN CALLER was logged off by the sysop after 0 min\n"},
    };
    for (const Case& c : cases) {
        std::string doorSys = DoorSys("COM1:");
        doorSys.replace(doorSys.find("\r\n45\r\n"), 6, std::string("\r\n") + c.MinutesLeft + "\r\n");
        Write("BBS/DOOR.SYS", doorSys);
        BenchResult r = Call(c.Caller, c.CarrierDropAtMs, "", c.Keys);
        ExpectShutDownOnce(r);
        EXPECT_NE(r.Log.find(c.Line), std::string::npos) << c.Name << "\n" << r.Log;
        EXPECT_EQ(r.Caller.find("Door ended"), std::string::npos) << c.Name;
    }
    // A run-time error during the call.
    Write("BBS/DOOR.SYS", DoorSys("COM1:"));
    BenchSetup setup;
    setup.Args = {"--drive=C=" + dir, "KALMO1.CFG"};
    setup.WorkDir = dir;
    BenchResult error = RunOnBench(setup, [] {
        ConsoleStart();
        DoorStartup();
        RunError(106);
    });
    EXPECT_EQ(error.ExitCode, 106) << error.Log;
    EXPECT_NE(error.Log.find("\xE2\x96\xA0 Door ended on node 3: ANN CALLER hit run-time error 106 after 0 min\n"),
              std::string::npos)
        << error.Log;
    Remove("BBS/DOOR.SYS");
    BenchResult missing = Call({});
    EXPECT_NE(missing.Log.find("\xE2\x96\xA0 Door ended on node 1: start-up error\n"), std::string::npos) << missing.Log;
}

// ---- COM1 at 38400, node 1, ANSI: the serial line ----

std::string DoorSysCom1() { return DoorSysFile("COM1:", "38400", "1", "GR"); }

struct SerialCall : RemoteCall {
    void SetUp() override {
        RemoteCall::SetUp();
        Write("BBS/DOOR.SYS", DoorSysCom1());
    }
    BenchResult Call(std::vector<BenchCallerBytes> caller, int32_t carrierDropAtMs = -1,
                     std::vector<BenchKey> keys = {}, uint32_t lineBytesPerSecond = 0) {
        BenchSetup setup;
        setup.TimeoutMs = 3600000;
        setup.LineBytesPerSecond = lineBytesPerSecond;
        setup.Caller = std::move(caller);
        setup.CarrierDropAtMs = carrierDropAtMs;
        setup.Keys = std::move(keys);
        return RunCall(std::move(setup));
    }
};

const std::string Question =
    "\x1B[7;2H\x1B[0mWould you like to view an \x1B[35mA\x1B[31mN\x1B[36mS\x1B[1;34mI \x1B[0mScreen? "
    "\x1B[1;31m[\x1B[37mY\x1B[31m/\x1B[37mN\x1B[31m]\x1B[0;37;40m\r\n\x1B[0;1;31;40m";

// "N": after the question the caller sees the echo, the line end framed by the two
// colour texts, and the exit handler's colour reset; nothing else.
TEST_F(SerialCall, AnswerNoEndsAfterTheEcho) {
    BenchResult r = Call({{2000, "N\r\n"}});   // a terminal's CR LF is one Enter
    ExpectShutDownOnce(r);
    size_t question = r.Caller.find(Question);
    ASSERT_NE(question, std::string::npos);
    EXPECT_EQ(r.Caller.substr(question + Question.size()),
              "N\x1B[0;37;40m\r\n\x1B[0;1;31;40m"
              "\x1B[0;37;40m");
}

// XOFF from the caller holds every byte until XON; then the same conversation goes on,
// byte for byte, and neither control byte reaches the door's input.
TEST_F(SerialCall, XoffPausesAndXonResumes) {
    BenchResult plain = Call({{2000, "Y\r"}, {4000, "k"}});
    ExpectShutDownOnce(plain);
    BenchResult held = Call({{2000, "Y\r\x13"}, {30000, "\x11"}, {31000, "k"}});
    ExpectShutDownOnce(held);
    EXPECT_EQ(held.Caller, plain.Caller);
    EXPECT_GE(held.ElapsedMs, 30000u) << "the screen waited for XON";
    EXPECT_LT(plain.ElapsedMs, 5000u);
}

// Carrier gone while XOFF holds the sender: the wait ends, and the next key wait finds
// the carrier gone and says so, with no pause.
TEST_F(SerialCall, CarrierLossEndsAnXoffWait) {
    BenchResult r = Call({{2000, "Y\r\x13"}}, 6000);
    ExpectShutDownOnce(r);
    EXPECT_NE(RowOf(r, "Loss of Carrier Detected!  Returning to BBS!"), 0) << Screen(r);
    EXPECT_LT(r.ElapsedMs, 7000u) << "no one-second pause after the carrier message";
}

// An XOFF that never sees its XON holds the sender no longer than the call's time: at
// the time limit the held bytes go and the call ends as at a wait.
TEST_F(SerialCall, XoffHeldPastTheTimeLimitEndsTheCall) {
    Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR", "1"));
    BenchResult r = Call({{2000, "Y\r\x13"}});
    ExpectShutDownOnce(r);
    EXPECT_NE(RowOf(r, "Sorry, your time has expired!"), 0) << Screen(r);
    EXPECT_NE(r.Caller.find("Sorry, your time has expired!"), std::string::npos);
    EXPECT_GE(r.ElapsedMs, 60000u);
    EXPECT_LT(r.ElapsedMs, 63000u);
}

// The sysop's F9 while the caller holds XOFF: the exit handler's words do not wait on it.
TEST_F(SerialCall, QuitKeyWhileXoffHeldEndsAtOnce) {
    BenchResult r = Call({{2000, "\x13"}}, -1, {ExtendedKey(3000, 0x43)});   // F9
    ExpectShutDownOnce(r);
    EXPECT_LT(r.ElapsedMs, 3500u);
    EXPECT_NE(r.Caller.find("\x1B[0;37;40m", r.Caller.find(Question) + Question.size()), std::string::npos)
        << "the held colour reset still goes";
}

// A screen that takes minutes to send at 38400 bit/s stops at the time limit, between
// two lines, and the call ends as at a wait; so does a screen of one endless line.
TEST_F(SerialCall, LargeScreenStopsAtTheTimeLimit) {
    Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR", "1"));
    std::string line(78, 'A');
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += line + "\r\n";   // 400 KB: 104 s of sending
    for (const std::string& screen : {lines, std::string(400000, 'B')}) {
        Write("1.ans", screen);
        BenchResult r = Call({{2000, "Y\r"}}, -1, {}, 3840);
        ExpectShutDownOnce(r);
        EXPECT_NE(RowOf(r, "Sorry, your time has expired!"), 0) << Screen(r);
        EXPECT_NE(r.Caller.find("Sorry, your time has expired!"), std::string::npos) << "the message reaches the caller";
        EXPECT_GE(r.ElapsedMs, 60000u);
        EXPECT_LT(r.ElapsedMs, 63000u);
        EXPECT_LT(r.Caller.size(), 240000u);
        if (screen == lines) {
            size_t last = r.Caller.rfind(line);
            ASSERT_NE(last, std::string::npos);
            EXPECT_EQ(r.Caller.compare(last + line.size(), 2, "\x1B["), 0) << "a whole line, then the end";
        }
    }
}

// Carrier lost while such a screen goes out ends the call there too, between two
// pieces, with the carrier message: for lines and for one endless line alike, the rest
// of the screen is not shown (nor is the key prompt waited at).
TEST_F(SerialCall, LargeScreenStopsWhenCarrierIsLost) {
    std::string line(78, 'A');
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += line + "\r\n";
    for (const std::string& screen : {lines, std::string(400000, 'B')}) {
        Write("1.ans", screen + "THE END");   // the endless line goes on into it
        BenchResult r = Call({{2000, "Y\r"}}, 10000, {}, 3840);
        ExpectShutDownOnce(r);
        EXPECT_NE(RowOf(r, "Loss of Carrier Detected!  Returning to BBS!"), 0) << Screen(r);
        EXPECT_EQ(RowOf(r, "THE END"), 0) << Screen(r);
        EXPECT_GE(r.ElapsedMs, 10000u);
        EXPECT_LT(r.ElapsedMs, 11500u);
        EXPECT_LT(r.Caller.size(), 40000u);
    }
}

// Carrier lost while the door waits for the answer's Enter is noticed at the start of the
// next key cycle (here after a sysop key): the exact message on both sides, in yellow.
TEST_F(SerialCall, LostCarrierAtTheStartOfACycle) {
    BenchResult r = Call({{2000, "Y"}}, 5000, {ExtendedKey(8000, 0x40)});   // F6
    ExpectShutDownOnce(r);
    EXPECT_NE(RowOf(r, "Loss of Carrier Detected!  Returning to BBS!"), 0) << Screen(r);
    EXPECT_NE(r.Caller.find("\x1B[0;1;33;40mLoss of Carrier Detected!  Returning to BBS!"), std::string::npos);
    EXPECT_GE(r.ElapsedMs, 8000u);
    EXPECT_LT(r.ElapsedMs, 8900u);
}

}  // namespace
