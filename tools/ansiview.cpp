// ansiview, installed as kalmo-view: renders an ANSI screen file through the local ANSI
// interpreter onto the local screen (the sysop's terminal when there is one), waits
// for a key and ends.
// The file is shown as DOS's TYPE showed it: up to its first Ctrl-Z, so that a
// SAUCE record after the art stays out of sight.
#include <cstdio>
#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"

namespace {

const char* const Usage =
    "Usage: kalmo-view [host options] <file>\n"
    "  Draws the ANSI screen file (code page 437, up to its first Ctrl-Z) on this\n"
    "  terminal as the door's sysop screen shows it, waits for a key and ends.\n"
    "Example: kalmo-view 3.ans\n";

void Say(const char* text) { ConsoleWriteLine(ShortString(text)); }

}  // namespace

int main(int argc, char** argv) {
    RuntimeStart(argc, argv, ProgramInfo{"kalmo-view", KALMO_VERSION, Usage, nullptr});
    ConsoleStart();
    SetWindow(1, 1, 80, 25);
    if (ParamCount() < 1) {
        Say("Usage: kalmo-view <file> (kalmo-view --help)");
        Halt(2);
    }
    ShortString name = ParamStr(1);
    char path[ShortString::MaxLength + 1];
    for (unsigned i = 0; i < name.Length; ++i) path[i] = static_cast<char>(name.Chars[i]);
    path[name.Length] = '\0';

    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        ShortString line("Cannot open ");
        line += name;
        ConsoleWriteLine(line);
        Halt(2);
    }
    uint8_t buffer[4096];
    bool ended = false;
    while (!ended) {
        size_t count = std::fread(buffer, 1, sizeof buffer, file);
        if (count == 0) break;
        for (size_t i = 0; i < count; ++i)
            if (buffer[i] == 0x1A) {
                count = i;
                ended = true;
            }
        LocalAnsiWriteBytes(buffer, static_cast<unsigned>(count));
    }
    std::fclose(file);

    if (ConsoleReadKey() == 0) ConsoleReadKey();   // an extended key's second half
    Halt(0);
}
