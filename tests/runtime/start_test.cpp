#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <signal.h>
#include "platform/Host.h"
#include "platform/pc/SafePoint.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"
#include "runtime_test_support.h"

namespace {

const char* const DoorFlags[] = {"--check", "--drop-path=", nullptr};   // a door: it reads drop files
const ProgramInfo Door{"KALMO", "1.0", "Usage: KALMO [host options] KALMO1.CFG [/L | IRQ]\n", DoorFlags};

// Runs RuntimeStart in a child with these words after the program name; when it
// returns, the child notes its parameters and ends with 42.
ChildOutcome Start(std::vector<std::string> words) {
    return RunChild([&words] {
        std::vector<char*> argv;
        static char program[] = "/bbs/doors/kalmo/KALMO";
        argv.push_back(program);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        RuntimeStart(static_cast<int>(argv.size() - 1), argv.data(), Door);
        std::string notes = std::to_string(ParamCount());
        for (int i = 0; i <= ParamCount(); ++i)
            notes += "|" + std::string(reinterpret_cast<const char*>(ParamStr(i).Chars), ParamStr(i).Length);
        notes += HostFlag("--check") ? "|check" : "";
        RuntimeTestNote(notes);
        HostExit(42);
    });
}

TEST(RuntimeStart, HostOptionsAreTakenOutOfTheParameters) {
    ChildOutcome plain = Start({"KALMO1.CFG", "/L", "extra"});
    EXPECT_EQ(plain.Code, 42);
    EXPECT_EQ(plain.Output, "3|/bbs/doors/kalmo/KALMO|KALMO1.CFG|/L|extra");

    ChildOutcome options = Start({"--console=none", "--drive=C=/tmp", "--check", "KALMO1.CFG", "--not-an-option"});
    EXPECT_EQ(options.Code, 42);
    EXPECT_EQ(options.Output, "2|/bbs/doors/kalmo/KALMO|KALMO1.CFG|--not-an-option|check");

    ChildOutcome none = Start({});
    EXPECT_EQ(none.Output, "0|/bbs/doors/kalmo/KALMO");
}

TEST(RuntimeStart, HelpVersionAndUnknownOptions) {
    ChildOutcome help = Start({"--console=none", "--help", "KALMO1.CFG"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Output.find("Usage: KALMO [host options] KALMO1.CFG [/L | IRQ]\n"), 0u) << help.Output;
    EXPECT_NE(help.Output.find("--drive"), std::string::npos) << help.Output;
    EXPECT_NE(help.Output.find("--console"), std::string::npos) << help.Output;

    ChildOutcome shortHelp = Start({"-h"});
    EXPECT_EQ(shortHelp.Code, 0);
    EXPECT_EQ(shortHelp.Output, help.Output) << "-h is --help";

    // A program that talks to no caller lists only the host options it uses.
    ChildOutcome setupHelp = RunChild([] {
        static char program[] = "KALMOSET", word[] = "--help";
        char* argv[] = {program, word, nullptr};
        RuntimeStart(2, argv, ProgramInfo{"KALMOSET", "1.0", "Usage: KALMOSET\n", nullptr});
        HostExit(42);
    });
    EXPECT_EQ(setupHelp.Code, 0);
    for (const char* used : {"--console=", "--log=", "--mode7"})
        EXPECT_NE(setupHelp.Output.find(used), std::string::npos) << used << "\n" << setupHelp.Output;
    for (const char* unused : {"--com1", "--drive", "--drop-path", "--node", "--sysop-socket"})
        EXPECT_EQ(setupHelp.Output.find(unused), std::string::npos) << unused << "\n" << setupHelp.Output;

    ChildOutcome version = Start({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Output, "KALMO 1.0\n");

    ChildOutcome unknown = Start({"--bogus", "KALMO1.CFG"});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_NE(unknown.Output.find("--bogus"), std::string::npos) << unknown.Output;
    EXPECT_NE(unknown.Output.find("KALMO --help"), std::string::npos) << unknown.Output;
}

void NoteHandler() { RuntimeTestNote("[handler]"); }

TEST(RuntimeStart, AHostStopEndsThroughTheExitHandler) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, 0}) {
        ChildOutcome outcome = RunChild([sig] {
            static char program[] = "KALMO", none[] = "--console=none";
            char* argv[] = {program, none, nullptr};
            RuntimeStart(2, argv, Door);
            SetExitHandler(NoteHandler);
            if (sig) raise(sig);
            else HostRequestStop();   // a caller's connection is gone
            HostSafePoint();
            RuntimeTestNote("[went on]");
            HostExit(42);
        });
        EXPECT_EQ(outcome.Code, 0) << sig;
        EXPECT_EQ(outcome.Output, "[handler]") << sig;
    }
}

}  // namespace
