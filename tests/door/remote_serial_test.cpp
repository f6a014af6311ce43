// A caller on the serial line of the bench: flow control and carrier as the caller
// experiences them, with DOOR.SYS naming COM1.
#include "door_fixture.h"

#include <cstdio>
#include <filesystem>

namespace {

std::string DoorSysCom1() { return DoorSysFile("COM1:", "38400", "1", "GR"); }

struct SerialCall : DoorRun {
    void SetUp() override {
        DoorRun::SetUp();
        std::filesystem::create_directory(dir + "/BBS");
        Write("BBS/DOOR.SYS", DoorSysCom1());
    }
    BenchResult Call(std::vector<BenchCallerBytes> caller, int32_t carrierDropAtMs = -1,
                     std::vector<BenchKey> keys = {}, uint32_t lineBytesPerSecond = 0) {
        BenchSetup setup;
        setup.TimeoutMs = 3600000;
        setup.LineBytesPerSecond = lineBytesPerSecond;
        setup.Args = {"--drive=C=" + dir, "KALMO1.CFG"};
        setup.WorkDir = dir;
        setup.Caller = std::move(caller);
        setup.CarrierDropAtMs = carrierDropAtMs;
        setup.Keys = std::move(keys);
        return RunOnBench(setup, [] {
            ConsoleStart();
            DoorStartup();
            DoorMain();
        });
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
