// The one start-up call of a door program: what KALMO's main did, for every door on the kit.
#include "kit/session/StartDoor.h"
#include <cstdio>
#include <cstdlib>
#include "kit/interaction/Input.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Check.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"

namespace {
// The kit's own flags; "--drop-path=" also admits --node=.
const char* const KitFlags[] = {"--check", "--drop-path=", nullptr};
constexpr int MaxFlags = 24;
const char* Flags[MaxFlags + 1];
char Usage[1024];

const char* const* AllFlags(const char* const* own) {
    int count = 0;
    for (const char* const* f = KitFlags; *f; ++f) Flags[count++] = *f;
    for (const char* const* f = own; f && *f && count < MaxFlags; ++f) Flags[count++] = *f;
    Flags[count] = nullptr;
    return Flags;
}

const char* KitUsage(const char* name) {
    std::snprintf(Usage, sizeof Usage,
                  "Usage: %s [host options] <config file> [/L | IRQ]\n"
                  "  <config file>  the node's configuration file (KALMO1.CFG's five lines)\n"
                  "  /L             local logon: no BBS, no drop file; the sysop types a name\n"
                  "  IRQ            a nonstandard IRQ line 0-15 for the serial port (default: the port's own)\n"
                  "  --check        read the configuration and drop file, print the session record, exit\n",
                  name);
    return Usage;
}

bool LocalLogon() { return ParamCount() >= 2 && UpperCase(ParamStr(2)) == "/L"; }

// What KALMO --doors shows of this call.
void DescribeCall(char* caller, unsigned size, int* minutesLeft) {
    std::snprintf(caller, size, "%.*s", int(Session.UserName.Length), reinterpret_cast<const char*>(Session.UserName.Chars));
    *minutesLeft = MinutesLeft();
}

// The node this call is on: its number, or "local" for a local logon.
void ServeConsole(HostDescribe describe) {
    char node[16];
    if (LocalLogon()) std::snprintf(node, sizeof node, "local");
    else std::snprintf(node, sizeof node, "%d", int(Session.NodeNumber));
    HostServeConsole(node, describe ? describe : DescribeCall);
}

// A door that returns from main (or calls exit) ends its call as Halt(0) does: the exit
// handler gives the BBS its line back and the sysop's terminal is restored.
void EndOnReturn() { Halt(0); }

// Options go before the configuration file: one after it would be taken as the IRQ or
// ignored, and the door would run without what it asks for (its log, a link).
void RefuseOptionsAfterTheConfiguration(const char* name) {
    for (int i = 2; i <= ParamCount(); ++i) {
        ShortString word = ParamStr(i);
        if (word.Length < 2 || word.At(1) != '-' || word.At(2) != '-') continue;
        std::fprintf(stderr,
                     "%s: %.*s after the configuration file: options go before it\n"
                     "Usage: %s [host options] <config file> [/L | IRQ]\n"
                     "Try '%s --help'.\n",
                     name, int(word.Length), reinterpret_cast<const char*>(word.Chars), name, name);
        HostExit(2);
    }
}
}  // namespace

void StartDoor(int argc, char** argv, const DoorProgram& program) {
    const char* usage = program.Usage ? program.Usage : KitUsage(program.Name);
    RuntimeStart(argc, argv, ProgramInfo{program.Name, program.Version, usage, AllFlags(program.Flags)});
    // The sysop's check and a local logon talk to no caller: what they have to say goes
    // to the sysop's terminal.
    if (HostFlag("--check")) HostLogToStandardError(true);
    else if (LocalLogon()) HostLogToStandardError(false);
    if (program.OwnFlags) program.OwnFlags();
    RefuseOptionsAfterTheConfiguration(program.Name);
    ConsoleStart();
    if (HostFlag("--check")) DoorCheck();
    DoorStartup();
    std::atexit(EndOnReturn);
    ServeConsole(program.Describe);
}
