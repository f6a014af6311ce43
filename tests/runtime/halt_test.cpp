#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include "runtime/Halt.h"
#include "runtime_test_support.h"

namespace {

struct Outcome { int code; std::string notes; };

// Runs body in a forked child; collects its exit code and what the stand-ins noted.
Outcome RunChild(const std::function<void()>& body) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        RuntimeTestFd = pipeFds[1];
        body();
        _exit(99);   // not reached when body halts
    }
    close(pipeFds[1]);
    Outcome outcome{-1, ""};
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.notes.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

void NoteHandler() { RuntimeTestNote("[handler]"); }
void HaltingHandler() {
    RuntimeTestNote("[handler]");
    Halt(7);
}
void FailingHandler() {
    RuntimeTestNote("[handler]");
    RunError(101);
}
void Console(const ShortString& line) {
    RuntimeTestNote("[console:" + std::string(reinterpret_cast<const char*>(line.Chars), line.Length) + "]");
}

TEST(Halt, ExitHandlerRunsOnceOnEveryWayOut) {
    struct Case { const char* name; ExitHandler handler; std::function<void()> body; int code; const char* notes; } cases[] = {
        {"halt", NoteHandler, [] { Halt(3); }, 3, "[handler][shutdown]"},
        {"halt twice", NoteHandler, [] { Halt(0); }, 0, "[handler][shutdown]"},
        {"halt inside the handler", HaltingHandler, [] { Halt(0); }, 7, "[handler][shutdown]"},
        {"run-time error inside the handler", FailingHandler, [] { Halt(0); }, 101,
         "[handler][console:Runtime error 101][log:Runtime error 101][shutdown]"},
        {"run-time error", NoteHandler, [] { RunError(106, "kalmo.dat"); }, 106,
         "[handler][console:Runtime error 106: kalmo.dat][log:Runtime error 106: kalmo.dat][shutdown]"},
        {"no handler", nullptr, [] { RunError(2); }, 2, "[console:Runtime error 2][log:Runtime error 2][shutdown]"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunChild([&c] {
            SetExitHandler(c.handler);
            SetRuntimeConsole(Console);
            c.body();
        });
        EXPECT_EQ(outcome.code, c.code) << c.name;
        EXPECT_EQ(outcome.notes, c.notes) << c.name;
    }
}

TEST(Halt, RunErrorWithoutConsoleGoesToTheLogOnly) {
    Outcome outcome = RunChild([] {
        SetRuntimeConsole(nullptr);
        RunError(100, "DOOR.SYS");
    });
    EXPECT_EQ(outcome.code, 100);
    EXPECT_EQ(outcome.notes, "[log:Runtime error 100: DOOR.SYS][shutdown]");
}

}  // namespace
