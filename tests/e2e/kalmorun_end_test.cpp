// KALMORUN's ends of a call: the time running out, the caller hanging up, the sysop's
// F9, SIGTERM and SIGHUP each end the program within 2 seconds of the hang-up (a program
// that ignores SIGHUP too, by SIGKILL), with the kit's message and the right log line.
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "tests/e2e/run_door.h"

namespace {

using run_e2e::Greeter;
using run_e2e::Runner;

enum class End { TimeOut, HangUp, F9, Sigterm, Sighup };
struct Case {
    End end;
    const char* name;
    const char* why;          // in the end-of-call line
    const char* message;      // the kit's message to the caller ("" for none)
};
const Case Cases[] = {
    {End::TimeOut, "time out", "Ann Caller ran out of time", "Sorry, your time has expired!"},
    {End::HangUp, "hang-up", "Ann Caller hung up", ""},
    {End::F9, "F9", "Ann Caller was logged off by the sysop", ""},
    {End::Sigterm, "SIGTERM", "Ann Caller was stopped by SIGTERM", ""},
    {End::Sighup, "SIGHUP", "Ann Caller hung up", ""},
};

void EndEachWay(bool stubborn) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Runner run;
        run.Minutes = 3;   // one F6 (five minutes less) and the time has run out
        std::vector<std::string> program{Greeter(), "{door32}", "cp437", ""};
        if (stubborn) program.push_back("stubborn");
        ASSERT_TRUE(run.Start(program));
        ASSERT_TRUE(run.WaitCaller("Type keys")) << run.received;
        pid_t child = run.Program();
        ASSERT_GT(child, 0);
        ASSERT_TRUE(run.WaitScreen("Type keys")) << run.Screen();

        auto begun = run_e2e::Clock::now();
        switch (c.end) {
            case End::TimeOut: run.Keys("F6"); break;
            case End::HangUp: close(run.caller); run.caller = -1; break;
            case End::F9: run.Keys("F9"); break;
            case End::Sigterm: kill(run.pid, SIGTERM); break;
            case End::Sighup: kill(run.pid, SIGHUP); break;
        }
        // The runner ends once the program is gone; the program (and all of its group) is
        // gone at most 2 s after it was hung up (plus the kit's one-second message pause).
        ASSERT_TRUE(run.WaitEnd()) << run.Log();
        double seconds = std::chrono::duration<double>(run_e2e::Clock::now() - begun).count();
        EXPECT_TRUE(run_e2e::GroupGone(child));
        EXPECT_LT(seconds, (c.end == End::TimeOut ? 1.0 : 0.0) + (stubborn ? 2.0 : 0.0) + 2.0) << seconds;
        EXPECT_EQ(run.ExitCode(), 0);
        if (c.message[0]) {
            EXPECT_NE(run.received.find(c.message), std::string::npos) << run.received;
        }
        std::string signal = stubborn ? "signal 9 (SIGKILL)" : "signal 1 (SIGHUP)";
        EXPECT_NE(run.Log().find(std::string(c.why) + " after 0 min; greeter ended with " + signal), std::string::npos)
            << run.Log();
    }
}

TEST(KalmorunEnd, EveryEndHangsTheProgramUp) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    EndEachWay(false);
}

TEST(KalmorunEnd, AProgramThatIgnoresTheHangUpIsKilledTwoSecondsLater) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    EndEachWay(true);
}

// The drop folders in TMPDIR: a run that was killed (SIGKILL: no exit handler) leaves
// its folder, and the next run removes it; a folder a live run holds stays, however old,
// and so do folders of other names and one holding more than plain files.
TEST(KalmorunEnd, AKilledRunsFolderIsRemovedByTheNextRun) {
    char base[] = "/tmp/kalmo-run-tmpdir-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    for (const char* other : {"/kalmorun-mine-1/x", "/kalmorun-sysops/x", "/kalmorun-ABC123/sub/x"})
        e2e::Shell("mkdir -p " + e2e::Quote(std::string(base) + other));
    const std::string others = "kalmorun-ABC123\nkalmorun-mine-1\nkalmorun-sysops\n";
    auto folders = [&] {   // the runs' folders: all but the three others
        std::string all = e2e::Shell(std::string("ls ") + base);
        for (const char* other : {"kalmorun-ABC123\n", "kalmorun-mine-1\n", "kalmorun-sysops\n"})
            if (size_t at = all.find(other); at != std::string::npos) all.erase(at, std::strlen(other));
        return all;
    };
    auto age = [&] { e2e::Shell(std::string("touch -d '-2 minutes' ") + base + "/kalmorun-*"); };
    Runner killed, live, next;
    for (Runner* r : {&killed, &live, &next}) r->Tmpdir = base;
    ASSERT_TRUE(killed.Start({Greeter(), "{door32}"}, false));
    ASSERT_TRUE(killed.WaitCaller("Type keys")) << killed.received;
    kill(killed.pid, SIGKILL);
    ASSERT_TRUE(killed.WaitEnd());
    std::string left = folders();
    ASSERT_EQ(std::count(left.begin(), left.end(), '\n'), 1) << left;
    ASSERT_TRUE(live.Start({Greeter(), "{door32}"}, false));
    ASSERT_TRUE(live.WaitCaller("Type keys")) << live.received;
    age();
    std::string both = folders();
    ASSERT_EQ(std::count(both.begin(), both.end(), '\n'), 2) << both;

    ASSERT_TRUE(next.Start({Greeter(), "{door32}"}, false));
    ASSERT_TRUE(next.WaitCaller("Type keys")) << next.received;
    std::string now = folders();
    EXPECT_EQ(now.find(left), std::string::npos) << now;     // the killed run's is gone
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 2) << now;   // the live run's and the new one
    for (Runner* r : {&live, &next}) {
        r->Send("q");
        ASSERT_TRUE(r->WaitEnd()) << r->Log();
    }
    EXPECT_EQ(folders(), "");
    EXPECT_EQ(e2e::Shell(std::string("ls ") + base), others);   // never touched
    e2e::Shell(std::string("rm -rf ") + e2e::Quote(base));
}

// --idle=1: a minute without a key from anyone ends the call with the kit's message, a
// key before that starts the minute again. (The test waits that minute out.)
TEST(KalmorunEnd, IdleMinutesEndTheCallAfterTheLastKey) {
    Runner run;
    run.Options = {"--idle=1"};
    ASSERT_TRUE(run.Start({Greeter(), "{door32}"}, false));
    ASSERT_TRUE(run.WaitCaller("Type keys")) << run.received;
    std::this_thread::sleep_for(std::chrono::seconds(10));   // a minute from the start would end 10 s early
    run.Send("a");
    ASSERT_TRUE(run.WaitCaller("[a]")) << run.received;
    auto key = run_e2e::Clock::now();
    ASSERT_TRUE(run.WaitEnd(120)) << run.Log();
    double quiet = std::chrono::duration<double>(run_e2e::Clock::now() - key).count();
    EXPECT_GT(quiet, 58.0);
    EXPECT_LT(quiet, 66.0);
    EXPECT_NE(run.received.find("Keyboard input time has expired!"), std::string::npos) << run.received;
    EXPECT_NE(run.Log().find("Ann Caller was idle too long after 1 min; greeter ended with signal 1 (SIGHUP)"),
              std::string::npos)
        << run.Log();
}

}  // namespace
