#include "runtime/Halt.h"
#include "platform/Host.h"
#include "runtime/Number.h"

namespace {
ExitHandler Handler = nullptr;
bool HandlerRan = false;
bool Reporting = false;
int ErrorInProgress = 0;
ConsoleWriter Console = nullptr;

// The exit handler runs once in the program's life: a halt from inside it (or after
// it) goes straight on to the end.
void RunExitHandlerOnce() {
    if (HandlerRan || !Handler) return;
    HandlerRan = true;
    Handler();
}
}  // namespace

void SetExitHandler(ExitHandler handler) { Handler = handler; }

void SetRuntimeConsole(ConsoleWriter writer) { Console = writer; }

void Halt(int code) {
    RunExitHandlerOnce();
    HostShutdown();
    HostExit(code);
}

int RunErrorInProgress() { return ErrorInProgress; }

void RunError(int code, const char* context) {
    if (!ErrorInProgress) ErrorInProgress = code;
    RunExitHandlerOnce();
    // A run-time error while reporting one (in the console writer) ends at once.
    if (!Reporting) {
        Reporting = true;
        ShortString line("Runtime error ");
        line.Append(NumberToText(code));
        if (context && *context) line.Append(": ").Append(context);
        if (Console) Console(line);
        HostLog(line);
    }
    HostShutdown();
    HostExit(code);
}
