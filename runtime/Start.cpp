#include <cstdio>
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"

namespace {
constexpr int MaxFlags = 30;
constexpr int MaxWords = 64;
const char* Flags[MaxFlags + 3];
const char* Words[MaxWords + 1];

void StopRequested() { Halt(HostStopExitCode()); }

void EndStart(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    HostShutdown();
    HostExit(code);
}
}  // namespace

void RuntimeStart(int argc, char** argv, const ProgramInfo& program) {
    // The program's own flags, and the two every program answers.
    int flags = 0;
    for (const char* const* f = program.Flags; f && *f && flags < MaxFlags; ++f) Flags[flags++] = *f;
    Flags[flags++] = "--help";
    Flags[flags++] = "--version";
    Flags[flags] = nullptr;

    char error[256] = "";
    HostSetLogIdent(program.Name);
    int first = HostStart(argc, argv, Flags, error, sizeof error);
    if (first < 0) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.Name, error[0] ? error : "bad option",
                     program.Name);
        EndStart(2);
    }
    if (HostFlag("--help")) {
        std::fputs(program.Usage ? program.Usage : "", stdout);
        std::fputs("\nHost options:\n", stdout);
        std::fputs(HostOptionsHelp(), stdout);
        std::fputs("\n  --help                        show this help and exit\n"
                   "  --version                     show the version and exit\n",
                   stdout);
        EndStart(0);
    }
    if (HostFlag("--version")) {
        std::printf("%s %s\n", program.Name, program.Version ? program.Version : "");
        EndStart(0);
    }

    int count = 0;
    Words[0] = argc > 0 ? argv[0] : program.Name;
    for (int i = first; i < argc && count < MaxWords; ++i) Words[++count] = argv[i];
    SetParams(count, Words);
    SetHostStopHandler(StopRequested);
    if (program.NoKeyboard) HostNeedKeyboard(program.NoKeyboard);
}
