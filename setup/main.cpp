// KALMOSET, the setup utility: run by the sysop once, at the local console, in the
// folder where the door's configuration files belong.
#include "kit/link/LocalConsole.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "setup/Setup.h"

namespace {
const char* const Usage =
    "Usage: KALMOSET [host options]\n"
    "  Asks for the number of nodes and, for each node, the BBS type, the drop-file\n"
    "  path, the BBS name, the sysop's name and the locked port rate, and writes\n"
    "  KALMO1.CFG, KALMO2.CFG ... in the current directory (an existing file is replaced).\n"
    "  Then run the door locally with: KALMO KALMO1.CFG /L\n";
}  // namespace

int main(int argc, char** argv) {
    RuntimeStart(argc, argv,
                 ProgramInfo{"KALMOSET", KALMO_VERSION, Usage, nullptr,
                             "\xFE KALMOSET stopped: it needs the sysop's terminal (standard input is not a "
                             "terminal, or the terminal went away); the files already written are kept"});
    HostLogToStandardError(false);   // no caller is ever on its terminal
    ConsoleStart();
    SetupMain();
    Halt(0);
}
