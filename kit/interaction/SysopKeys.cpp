// The sysop's keys: every local keystroke passes here first. Ordinary keys go back to
// the wait that read them; extended keys are the sysop's commands.
#include "kit/interaction/SysopKeys.h"

#include "kit/interaction/Chat.h"
#include "kit/interaction/StatusLine.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/CallEnd.h"
#include "kit/session/Session.h"
#include "runtime/Halt.h"

namespace {

constexpr uint8_t ScanAltD = 0x20;
constexpr uint8_t ScanF6 = 0x40;
constexpr uint8_t ScanF7 = 0x41;
constexpr uint8_t ScanF9 = 0x43;
constexpr uint8_t ScanF10 = 0x44;
constexpr uint8_t ScanHome = 0x47;

// Five minutes more or less, held within the limit's 16 bits: a long run of F7 must
// never wrap round into an expired call, nor F6 into hours of extra time.
void AddMinutes(int delta) {
    int limit = Session.TimeLimit + delta;
    if (limit > INT16_MAX) limit = INT16_MAX;
    if (limit < INT16_MIN) limit = INT16_MIN;
    Session.TimeLimit = static_cast<int16_t>(limit);
}

}  // namespace

uint8_t HandleSysopKey() {
    uint8_t c = ConsoleReadKey();
    if (c != 0) return c;
    switch (ConsoleReadKey()) {
    case ScanAltD:
        DosShell();
        break;
    case ScanF6:
        AddMinutes(-5);
        DrawStatusLine(false);
        break;
    case ScanF7:
        AddMinutes(5);
        DrawStatusLine(false);
        break;
    case ScanF9:
        NoteCallEnd(CallEndReason::SysopEnded);
        Halt(0);
    case ScanF10:
        if (!InChat) ChatMode();
        break;
    case ScanHome:
        StatusHelp = !StatusHelp;
        DrawStatusLine(true);
        break;
    default:
        break;   // F8, arrows, other Alt keys: consumed, nothing done
    }
    return 0;
}
