// KALMO, the door: started by the BBS as "KALMO KALMO1.CFG", or by the sysop as
// "KALMO KALMO1.CFG /L" for a local logon.
#include "door/DoorMain.h"
#include <cstdio>
#include "attach/Attach.h"
#include "door/Init.h"
#include "kit/interaction/Input.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "kit/session/Check.h"
#include "kit/session/Startup.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"

namespace {

const char* const Usage =
    "Usage: KALMO [host options] <config file> [/L | IRQ]\n"
    "       KALMO --doors | --attach [NODE | SOCKET] [--take]\n"
    "  <config file>  the node's configuration file, written by KALMOSET (KALMO1.CFG for node 1)\n"
    "  /L             local logon: no BBS, no drop file; the sysop types a name\n"
    "  IRQ            a nonstandard IRQ line 0-15 for the serial port (default: the port's own)\n"
    "  --check        read the configuration and drop file, print the session record, exit\n"
    "  --init DIR     make a ready door folder at DIR: sample screens, kalmo.dat, KALMO1.CFG\n"
    "                 (files already there are kept)\n"
    "  --doors        list the doors of this user that are running (node, caller, time left)\n"
    "  --attach       this terminal becomes the sysop's console of a running door (the only\n"
    "                 one, or NODE's, or the one on SOCKET); Ctrl-] detaches, the door goes on\n"
    "  --take         only with --attach: take the console over from another attached terminal\n"
    "Example: KALMO KALMO1.CFG /L\n";

// "--drop-path=": the door reads drop files, so it takes the host options --drop-path= and --node=.
const char* const Flags[] = {"--check", "--init", "--drop-path=", "--doors", "--attach", "--take", nullptr};

// What KALMO --doors shows of this call.
void DescribeCall(char* caller, unsigned size, int* minutesLeft) {
    std::snprintf(caller, size, "%.*s", int(Session.UserName.Length), reinterpret_cast<const char*>(Session.UserName.Chars));
    *minutesLeft = MinutesLeft();
}

// The node this call is on: its number, or "local" for a local logon.
void ServeConsole() {
    char node[16];
    if (ParamCount() >= 2 && UpperCase(ParamStr(2)) == "/L") std::snprintf(node, sizeof node, "local");
    else std::snprintf(node, sizeof node, "%d", int(Session.NodeNumber));
    HostServeConsole(node, DescribeCall);
}

}  // namespace

int main(int argc, char** argv) {
    RuntimeStart(argc, argv, ProgramInfo{"KALMO", KALMO_VERSION, Usage, Flags});
    if (HostFlag("--take") && !HostFlag("--attach")) {
        std::fprintf(stderr, "KALMO: --take goes with --attach (KALMO --attach [NODE | SOCKET] --take)\n"
                             "Try 'KALMO --help'.\n");
        HostExit(2);
    }
    if (HostFlag("--doors")) HostExit(HostListDoors());
    if (HostFlag("--attach")) {
        ShortString target = ParamStr(1);
        char text[ShortString::MaxLength + 1];
        std::snprintf(text, sizeof text, "%.*s", int(target.Length), reinterpret_cast<const char*>(target.Chars));
        HostExit(HostAttach(text, HostFlag("--take")));
    }
    // The sysop's own commands and a local logon talk to no caller: what they have to
    // say goes to the sysop's terminal.
    if (HostFlag("--init") || HostFlag("--check")) HostLogToStandardError(true);
    else if (ParamCount() >= 2 && UpperCase(ParamStr(2)) == "/L") HostLogToStandardError(false);
    ConsoleStart();
    if (HostFlag("--init")) DoorInit();
    if (HostFlag("--check")) DoorCheck();
    DoorStartup();
    ServeConsole();
    DoorMain();
}
