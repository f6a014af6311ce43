// KALMO, the door: started by the BBS as "KALMO KALMO1.CFG", or by the sysop as
// "KALMO KALMO1.CFG /L" for a local logon.
#include "door/DoorMain.h"
#include <cstdio>
#include "attach/Attach.h"
#include "door/Init.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/StartDoor.h"
#include "platform/Host.h"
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

const char* const Flags[] = {"--init", "--doors", "--attach", "--take", nullptr};

// KALMO's own commands, which run instead of a call: the sysop's console client and --init.
void OwnFlags() {
    if (HostFlag("--take") && !HostFlag("--attach")) {
        std::fprintf(stderr, "KALMO: --take goes with --attach (KALMO --attach [NODE | SOCKET] --take)\n"
                             "Try 'KALMO --help'.\n");
        HostExit(2);
    }
    if (HostFlag("--doors")) HostExit(HostListDoors());
    if (HostFlag("--attach")) {
        // --take before or after the node: KALMO --attach --take 1, KALMO --attach 1 --take.
        bool take = HostFlag("--take");
        char text[ShortString::MaxLength + 1] = "";
        for (int i = 1; i <= ParamCount(); ++i) {
            ShortString word = ParamStr(i);
            if (word == "--take") take = true;
            else if (!text[0])
                std::snprintf(text, sizeof text, "%.*s", int(word.Length), reinterpret_cast<const char*>(word.Chars));
        }
        HostExit(HostAttach(text, take));
    }
    if (HostFlag("--init")) {
        HostLogToStandardError(true);   // its messages are for the sysop who ran it
        ConsoleStart();
        DoorInit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartDoor(argc, argv, DoorProgram{"KALMO", KALMO_VERSION, Usage, Flags, OwnFlags});
    DoorMain();
}
