// A caller on a socket pair, through the host's own link, on the bench's clock: a caller
// whose line takes nothing for a byte's whole send budget is gone, and the door ends as
// on a hang-up.
#include "door_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace {

// 2160 BIOS ticks of 65536/1193180 s.
constexpr uint32_t SendBudgetMs = 118638;

struct NetworkCall : DoorRun {
    int caller = -1, door = -1;
    void SetUp() override {
        DoorRun::SetUp();
        std::filesystem::create_directory(dir + "/BBS");
        Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR"));
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        caller = pair[0];
        door = pair[1];
    }
    void TearDown() override {
        close(caller);
        close(door);
        DoorRun::TearDown();
    }
    BenchResult Call() {
        BenchSetup setup;
        setup.Args = {"--drive=C=" + dir, "--com1=fd:" + std::to_string(door), "KALMO1.CFG"};
        setup.HostLinks = true;
        setup.WorkDir = dir;
        setup.TimeoutMs = 3600000;
        return RunOnBench(setup, [] {
            ConsoleStart();
            DoorStartup();
            DoorMain();
        });
    }
};

TEST_F(NetworkCall, CallerWhoStopsReadingIsGoneAfterOneSendBudget) {
    Write("1.ans", std::string(1 << 20, 'A'));
    ASSERT_EQ(write(caller, "Y\r", 2), 2);   // answers, then never reads
    BenchResult r = Call();
    ExpectShutDownOnce(r);
    EXPECT_GE(r.ElapsedMs, SendBudgetMs);
    EXPECT_LT(r.ElapsedMs, SendBudgetMs + 2000);
    EXPECT_NE(r.Log.find("taken as a hang-up"), std::string::npos) << r.Log;
}

// The same caller with a minute left: the door's last words do not wait on the full
// line, and the call ends at the time limit.
TEST_F(NetworkCall, CallerWhoStopsReadingCannotHoldTheNodePastTheTimeLimit) {
    Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "38400", "1", "GR", "1"));
    Write("1.ans", std::string(1 << 20, 'A'));
    ASSERT_EQ(write(caller, "Y\r", 2), 2);
    BenchResult r = Call();
    ExpectShutDownOnce(r);
    EXPECT_NE(RowOf(r, "Sorry, your time has expired!"), 0) << Screen(r);
    EXPECT_GE(r.ElapsedMs, 60000u);
    EXPECT_LT(r.ElapsedMs, 62500u);
}

}  // namespace
