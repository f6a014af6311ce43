#pragma once
// Halt with exit handler, run-time errors, and the program's start.
#include <cstdint>
#include "runtime/ShortString.h"

using ExitHandler = void (*)();

struct ProgramInfo {
    const char* Name;              // "KALMO"
    const char* Version;           // printed by --version
    const char* Usage;             // printed by --help, before the host options
    const char* const* Flags;      // the program's own "--" flags (nullptr-terminated), e.g. "--check"
    // A program that cannot go on without the sysop's keyboard: the message it ends with
    // (exit code 1) when it looks for a key and there is none. nullptr: keys are optional.
    const char* NoKeyboard = nullptr;
};

// Starts the runtime: hands the host options (those starting with "--", before the
// program's own parameters) to the platform and keeps the rest as the command tail.
// Returns normally when the program should run; ends the program (exit code 0) after
// --help or --version, and with a message (exit code 2) on an unknown option.
void RuntimeStart(int argc, char** argv, const ProgramInfo& program);

// Installs the program's one exit handler (replacing any earlier one).
void SetExitHandler(ExitHandler handler);

// Ends the program with an exit code. The exit handler runs exactly once, whatever
// path led here (also a halt from inside the exit handler itself).
[[noreturn]] void Halt(int code);

// A run-time error: the exit handler runs, then "Runtime error N" (and the context,
// when given) is reported on the local console and the host log; the exit code is N.
[[noreturn]] void RunError(int code, const char* context = nullptr);

// The number of the run-time error whose exit handler is running; 0 otherwise.
int RunErrorInProgress();

// Where runtime messages are written on the local console (the console installs
// itself here when it starts; until then they go to the host log only).
using ConsoleWriter = void (*)(const ShortString& line);
void SetRuntimeConsole(ConsoleWriter writer);

// Run-time error numbers the door uses.
constexpr int ErrorFileNotFound = 2;
constexpr int ErrorPathNotFound = 3;
constexpr int ErrorAccessDenied = 5;
constexpr int ErrorInvalidHandle = 6;
constexpr int ErrorDiskRead = 100;
constexpr int ErrorDiskWrite = 101;
constexpr int ErrorFileNotOpen = 103;
constexpr int ErrorInvalidNumber = 106;
