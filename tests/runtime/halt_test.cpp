#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "runtime/Halt.h"
#include "runtime_test_support.h"

namespace {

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
    struct Case {
        const char* name;
        ExitHandler handler;
        ConsoleWriter console;
        std::function<void()> body;
        int code;
        const char* output;
    } cases[] = {
        {"halt", NoteHandler, Console, [] { Halt(3); }, 3, "[handler]"},
        {"halt inside the handler", HaltingHandler, Console, [] { Halt(0); }, 7, "[handler]"},
        {"run-time error", NoteHandler, Console, [] { RunError(106, "kalmo.dat"); }, 106,
         "[handler][console:Runtime error 106: kalmo.dat]Runtime error 106: kalmo.dat\n"},
        {"run-time error inside the handler", FailingHandler, Console, [] { Halt(0); }, 101,
         "[handler][console:Runtime error 101]Runtime error 101\n"},
        {"no handler", nullptr, Console, [] { RunError(2); }, 2, "[console:Runtime error 2]Runtime error 2\n"},
        {"no console yet", NoteHandler, nullptr, [] { RunError(100, "DOOR.SYS"); }, 100,
         "[handler]Runtime error 100: DOOR.SYS\n"},
    };
    for (const Case& c : cases) {
        ChildOutcome outcome = RunChild([&c] {
            SetExitHandler(c.handler);
            SetRuntimeConsole(c.console);
            c.body();
        });
        EXPECT_EQ(outcome.Code, c.code) << c.name;
        EXPECT_EQ(outcome.Output, c.output) << c.name;
    }
}

}  // namespace
