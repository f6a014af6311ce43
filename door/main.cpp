// KALMO, the door: started by the BBS as "KALMO KALMO1.CFG", or by the sysop as
// "KALMO KALMO1.CFG /L" for a local logon.
#include "door/DoorMain.h"
#include "door/Init.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Check.h"
#include "kit/session/Startup.h"
#include "platform/Host.h"
#include "runtime/Halt.h"

namespace {

const char* const Usage =
    "Usage: KALMO [host options] <config file> [/L | IRQ]\n"
    "  <config file>  the node's configuration file, written by KALMOSET (KALMO1.CFG for node 1)\n"
    "  /L             local logon: no BBS, no drop file; the sysop types a name\n"
    "  IRQ            a nonstandard IRQ line 0-15 for the serial port (default: the port's own)\n"
    "  --check        read the configuration and drop file, print the session record, exit\n"
    "  --init DIR     make a ready door folder at DIR: sample screens, kalmo.dat, KALMO1.CFG\n"
    "                 (files already there are kept)\n"
    "Example: KALMO KALMO1.CFG /L\n";

// "--drop-path=": the door reads drop files, so it takes the host options --drop-path= and --node=.
const char* const Flags[] = {"--check", "--init", "--drop-path=", nullptr};

}  // namespace

int main(int argc, char** argv) {
    RuntimeStart(argc, argv, ProgramInfo{"KALMO", KALMO_VERSION, Usage, Flags});
    ConsoleStart();
    if (HostFlag("--init")) DoorInit();
    if (HostFlag("--check")) DoorCheck();
    DoorStartup();
    DoorMain();
}
