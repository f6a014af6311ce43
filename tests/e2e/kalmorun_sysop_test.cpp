// KALMORUN and the sysop's half: chat holds the program's output (nothing lost, nothing
// shown meanwhile, all of it after ESC), KALMO --doors lists the call with the program's
// name and KALMO --attach joins it; and the program's character set.
#include "tests/e2e/run_door.h"

namespace {

using run_e2e::Greeter;
using run_e2e::Runner;

// Where each "tick NNN" line is, in order; empty when one is missing, doubled or out of order.
std::vector<size_t> TickPlaces(const std::string& text, size_t from) {
    std::vector<size_t> places;
    for (int i = 1; i <= 300; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "tick %03d\r\n", i);
        size_t at = text.find(line, from);
        if (at == std::string::npos || text.find(line, at + 1) != std::string::npos) return {};
        places.push_back(at);
        from = at;
    }
    return places;
}

TEST(KalmorunSysop, ChatHoldsTheProgramsOutputAndEscapeReleasesAllOfIt) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Runner run;
    ASSERT_TRUE(run.Start({Greeter(), "{door32}", "cp437", "", "ticker"}));
    ASSERT_TRUE(run.WaitCaller("tick 001")) << run.received;
    run.Keys("F10");
    ASSERT_TRUE(run.WaitCaller(" Chat Mode ")) << run.received;
    ASSERT_TRUE(run.WaitScreen("[ Chat Mode ]")) << run.Screen();
    size_t chatStart = run.received.find(" Chat Mode ");
    // The program goes on writing (or waits on its full terminal); none of it shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.Drain();
    EXPECT_EQ(run.received.find("tick", chatStart), std::string::npos) << run.received.substr(chatStart);
    EXPECT_EQ(run.Screen().find("tick"), std::string::npos) << run.Screen();
    run.Send("hi sysop");
    ASSERT_TRUE(run.WaitCaller("hi sysop", chatStart)) << run.received;

    run.Keys("Escape");
    ASSERT_TRUE(run.WaitCaller("ticks done", chatStart)) << run.received.substr(chatStart);
    // Every line once, in order; the ones written during chat after the chat's end.
    size_t chatEnd = run.received.rfind("\x1B[2J");
    ASSERT_GT(chatEnd, chatStart);
    std::vector<size_t> places = TickPlaces(run.received, 0);
    ASSERT_EQ(places.size(), 300u) << run.received;
    for (size_t at : places) EXPECT_TRUE(at < chatStart || at > chatEnd) << at;
    EXPECT_GT(places.back(), chatEnd);
    // The sysop's screen is rebuilt and follows again; the chat's words never reached the program.
    ASSERT_TRUE(run.WaitScreen("ticks done")) << run.Screen();
    EXPECT_EQ(run.Screen().find("Chat Mode"), std::string::npos) << run.Screen();
    run.Send("z");
    ASSERT_TRUE(run.WaitCaller("[z]", chatEnd)) << run.received.substr(chatEnd);
    EXPECT_EQ(run.received.find("[h]"), std::string::npos);
    run.Send("q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 0);
}

// Alt-D: the sysop's shell runs on the sysop's screen while the program waits; after
// "exit" both screens are rebuilt and the program answers again.
TEST(KalmorunSysop, TheSysopsShellAndBack) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Runner run;
    ASSERT_TRUE(run.Start({Greeter(), "{door32}"}));
    ASSERT_TRUE(run.WaitScreen("Type keys")) << run.Screen();
    run.Keys("M-d");
    ASSERT_TRUE(run.WaitCaller("Your sysop has dropped to DOS")) << run.received;
    ASSERT_TRUE(run.WaitScreen("shell$")) << run.Screen();
    run.Keys("-l 'echo from the shell'");
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitScreen("from the shell\n")) << run.Screen();
    run.Keys("-l exit");
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitFor([&] {
        std::string screen = run.Screen();
        return screen.find("Hello, Ann!") != std::string::npos && screen.find("shell$") == std::string::npos;
    })) << run.Screen();
    size_t back = run.received.size();
    run.Send("v");
    ASSERT_TRUE(run.WaitCaller("[v]", back)) << run.received.substr(back);
    ASSERT_TRUE(run.WaitScreen("[v]")) << run.Screen();
    run.Send("q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST(KalmorunSysop, DoorsListsTheCallAndAttachJoinsIt) {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Runner run;
    ASSERT_TRUE(run.Start({Greeter(), "{door32}"}, false));
    ASSERT_TRUE(run.WaitCaller("Type keys")) << run.received;
    std::string kalmo = "XDG_RUNTIME_DIR=" + e2e::Quote(run.Runtime()) + " " + KALMO_BINARY_DIR + "/KALMO";
    std::string doors;
    ASSERT_TRUE(run.WaitFor([&] {
        doors = e2e::Shell(kalmo + " --doors 2>&1");
        return doors.find("Ann Caller (greeter)") != std::string::npos;
    })) << doors;

    // The sysop's console on a terminal of tmux, attached to the running call.
    run.server = "kalmorun-attach-" + std::to_string(getpid());
    std::string attach = kalmo + " --attach 1; sleep 600";
    ASSERT_EQ(std::system(("tmux -L " + run.server + " -f /dev/null new-session -d -x 80 -y 25 -s door " +
                           e2e::Quote(attach)).c_str()),
              0);
    ASSERT_TRUE(run.WaitScreen("Hello, Ann! (Ann Caller)")) << run.Screen();
    EXPECT_NE(run.Screen().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << run.Screen();
    // Keys at the attached console reach the program; its answer reaches both.
    run.Keys("-l k");
    ASSERT_TRUE(run.WaitCaller("[k]")) << run.received;
    ASSERT_TRUE(run.WaitScreen("[k]")) << run.Screen();
    run.Send("q");
    ASSERT_TRUE(run.WaitEnd()) << run.Log();
}

// A program that writes UTF-8: a CP437 caller gets CP437, a utf8 caller UTF-8, and a
// caller's CP437 key reaches the program as UTF-8 (its echo comes back the same way).
TEST(KalmorunSysop, AUtf8ProgramReachesEachCallerInItsOwnCharacterSet) {
    const std::string utf8Box = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97";
    struct Case {
        const char* link;
        std::string box;
        std::string key;      // the caller's "é"
    } cases[] = {{"", "\xC9\xCD\xCD\xBB", "\x82"}, {",utf8", utf8Box, "\xC3\xA9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Runner run;
        run.LinkOptions = c.link;
        run.Options = {"--door-charset=utf8"};
        ASSERT_TRUE(run.Start({Greeter(), "{door32}", "utf8", run.dir + "/report"}, false));
        ASSERT_TRUE(run.WaitCaller("Type keys")) << run.received;
        EXPECT_NE(run.received.find(c.box + "\r\n"), std::string::npos) << run.received;
        run.Send(c.key);
        ASSERT_TRUE(run.WaitCaller("[" + c.key + "]")) << run.received;
        EXPECT_NE(run.File("report/BBSDEV.DRP").find("\r\nUTF-8\r\n"), std::string::npos);
        run.Send("q");
        ASSERT_TRUE(run.WaitEnd()) << run.Log();
    }
}

}  // namespace
