// The end-of-call line: node, caller, why the call ended and the minutes used.
#include "kit/session/CallEnd.h"

#include "kit/interaction/Input.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

namespace {
CallEndReason Noted = CallEndReason::None;
bool Started = false;
int16_t Node = -1;
ShortString Detail;

const char* ReasonText(CallEndReason reason) {
    switch (reason) {
        case CallEndReason::HungUp: return "hung up";
        case CallEndReason::TimeExpired: return "ran out of time";
        case CallEndReason::Inactivity: return "was idle too long";
        case CallEndReason::SysopEnded: return "was logged off by the sysop";
        case CallEndReason::StartupError: return "start-up error";
        default: return "finished";
    }
}
}  // namespace

void NoteCallEnd(CallEndReason reason) {
    if (Noted == CallEndReason::None) Noted = reason;
}

void NoteCallStarted() { Started = true; }

void NoteCallEndDetail(const ShortString& detail) { Detail = detail; }

void NoteLogNode(int16_t node) {
    Node = node;
    HostLogNode(node);
}

int16_t LogNode() { return Node; }

namespace {
// The log lines a full disk took, in the line that sums the call up.
ShortString LostLines() {
    unsigned lost = HostLogLinesLost();
    if (lost == 0) return ShortString();
    return ShortString(" (") + NumberToText(int32_t(lost)) + (lost == 1 ? " log line lost)" : " log lines lost)");
}
}  // namespace

ShortString CallEndLine() {
    // A node not known yet is "-", as the log's other lines have it: never a guess.
    ShortString line("\xFE Door ended on node ");
    line += Node >= 0 ? NumberToText(Node) : ShortString("-");
    line += ": ";
    if (Noted == CallEndReason::StartupError) return line + ReasonText(Noted) + Detail + LostLines();
    // What the door needed and did not get (the caller's link, the sysop's terminal) is
    // no hang-up of the caller's.
    if (const char* failed = HostStartFailure())
        return line + ReasonText(CallEndReason::StartupError) + " (" + failed + ")" + Detail + LostLines();
    line += Session.UserName.Empty() ? ShortString("the caller") : Session.UserName;
    line += ' ';
    if (Noted != CallEndReason::None) {
        line += ReasonText(Noted);
    } else if (int error = RunErrorInProgress()) {
        line += "hit run-time error ";
        line += NumberToText(error);
    } else {
        switch (HostStopReason()) {
            case HostStopCause::HangUp: line += ReasonText(CallEndReason::HungUp); break;
            case HostStopCause::Terminate: line += "was stopped by SIGTERM"; break;
            case HostStopCause::Interrupt: line += "was stopped by SIGINT"; break;
            case HostStopCause::Quit: line += "was stopped by SIGQUIT"; break;
            default: line += ReasonText(CallEndReason::Finished); break;
        }
    }
    if (!Started) return line + " during start-up" + Detail + LostLines();
    return line + " after " + NumberToText(MinutesUsed()) + " min" + Detail + LostLines();
}
