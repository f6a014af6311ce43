// KALMORUN: any program that talks on its standard input and output, run as the door.
// Started by the BBS as "KALMORUN KALMO1.CFG -- /opt/doors/game {door32}": the call
// starts as KALMO's does, then the program runs on a terminal of its own.
#include <cstdio>
#include <cstring>

#include "kit/interaction/Input.h"
#include "kit/session/Session.h"
#include "kit/session/StartDoor.h"
#include "platform/Host.h"
#include "run/DropFilesOut.h"
#include "run/RunMain.h"
#include "run/RunOptions.h"
#include "runtime/Params.h"

namespace {

const char* const Usage =
    "Usage: KALMORUN [host options] [run options] <config file> [/L] [--] PROGRAM [ARGS...]\n"
    "  <config file>  the node's configuration file, written by KALMOSET (KALMO1.CFG for node 1)\n"
    "  /L             local logon: no BBS, no drop file; the sysop types a name\n"
    "  PROGRAM ARGS   the program to run as the door (no shell: searched for in PATH when it\n"
    "                 has no slash), and its arguments; in them {dropdir} {door32} {doorsys}\n"
    "                 {dorinfo} {bbsdev} are the program's drop folder and files, {node} the\n"
    "                 node and {minutes} the minutes left\n"
    "  --check        read the configuration and drop file, print the session record, exit\n"
    "Run options (before the config file):\n"
    "  --door32=local|stdio          DOOR32.SYS comm type 0 (default) or 2 with handle -1\n"
    "  --door-charset=cp437|utf8     what the program writes and reads (default cp437)\n"
    "  --idle=MINUTES                end the call after this many minutes without a key\n"
    "                                (0: never; default: the third quiet minute)\n"
    "  --term=NAME                   the program's TERM (default pcansi)\n"
    "  --dir=DIR                     the program's folder (default: this one)\n"
    "  --drop-dir=DIR                the program's drop folder (default: a new one in TMPDIR)\n"
    "Example: KALMORUN KALMO1.CFG -- /usr/games/robots\n";

int Argc = 0;
char** Argv = nullptr;
int ProgramAt = 0;   // argv's index of the program

void DescribeCall(char* caller, unsigned size, int* minutesLeft) {
    std::snprintf(caller, size, "%.*s (%s)", int(Session.UserName.Length),
                  reinterpret_cast<const char*>(Session.UserName.Chars), ProgramName);
    *minutesLeft = MinutesLeft();
}

bool IsLocal(const char* word) { return word[0] == '/' && (word[1] == 'L' || word[1] == 'l') && !word[2]; }

[[noreturn]] void UsageError(const char* text) {
    std::fprintf(stderr, "KALMORUN: %s\nTry 'KALMORUN --help'.\n", text);
    HostExit(2);
}

// After the host options: the configuration, /L, "--", then the program and its words.
// The kit's start-up sees only the door's own command line (the configuration and /L).
void TakeProgramWords() {
    int count = ParamCount();
    if (count >= 64) UsageError("too many words on the command line");
    if (HostFlag("--check")) return;
    if (count < 1) UsageError("no configuration file given");
    int first = Argc - count;
    int at = first + 1;
    bool local = at < Argc && IsLocal(Argv[at]);
    if (local) ++at;
    if (at < Argc && std::strcmp(Argv[at], "--") == 0) ++at;
    if (at >= Argc) UsageError("no program given (KALMORUN <config file> [/L] [--] PROGRAM [ARGS...])");
    ProgramAt = at;
    NameProgram(Argv[at]);
    static const char* doorWords[3];
    doorWords[0] = Argv[0];
    doorWords[1] = Argv[first];
    doorWords[2] = local ? "/L" : nullptr;
    SetParams(local ? 2 : 1, doorWords);
}

}  // namespace

int main(int argc, char** argv) {
    char error[256];
    Argc = TakeRunOptions(argc, argv, error, sizeof error);
    if (Argc < 0) {
        std::fprintf(stderr, "KALMORUN: %s\nTry 'KALMORUN --help'.\n", error);
        return 2;
    }
    Argv = argv;
    RunnerVersion = KALMO_VERSION;
    DoorProgram program{"KALMORUN", KALMO_VERSION, Usage, nullptr, TakeProgramWords};
    program.Describe = DescribeCall;
    StartDoor(Argc, Argv, program);
    RunProgram(Argv + ProgramAt, Argc - ProgramAt);
}
