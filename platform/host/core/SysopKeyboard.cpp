// Whether anybody can type on the sysop's keyboard, and what a program does without one.
#include "platform/Host.h"
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/core/HostState.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/pc/HostSide.h"

namespace {
const char* NeedKeyboard = nullptr;
}  // namespace

void HostNeedKeyboard(const char* message) { NeedKeyboard = message; }

// Nobody can type a key: no sysop's terminal (headless, or it went away) and no sysop's
// console attached.
bool HostNoSysopKeyboard(bool read) {
    if (TerminalActive() || ConsoleAttached() || BenchActive()) return false;
    if (NeedKeyboard) {
        HostLog(NeedKeyboard);
        HostStopWithCode(1);
        HostCheckStop();
    } else if (read) {
        HostLog("\xFE No sysop keyboard: a local logon needs a terminal (or --console=/dev/pts/N)");
        HostNoteStartFailure("no sysop's terminal for a local logon");
        HostRequestStop();
        HostCheckStop();
    }
    return true;
}
