#pragma once
// Why a call ended, for the one end-of-call line in the sysop's log
// ("\xFE Door ended on node 2: JOHN SMITH hung up after 3 min"). The caller never sees it.
#include <cstdint>
#include "runtime/ShortString.h"

enum class CallEndReason : uint8_t { None, Finished, HungUp, TimeExpired, Inactivity, SysopEnded, StartupError };

// The code that ends the call names the reason before it halts; the first one named
// stays (a hang-up during the time-out message is still a time-out).
void NoteCallEnd(CallEndReason reason);
// The session's minutes are counted from here on (the start time is taken).
void NoteCallStarted();
// The node the log's lines carry: the drop file's, when its family has one; before
// that, and for families without one, the number in the configuration file's name
// (KALMO2.CFG is node 2); else the session record's once the drop file is read.
void NoteLogNode(int16_t node);
int16_t LogNode();   // -1 while the node is not known
// Words the end-of-call line ends with (what became of a program the door ran:
// "; GAME ended with exit status 0").
void NoteCallEndDetail(const ShortString& detail);
// The end-of-call line, from what was noted, a signal or hang-up from the host, or a
// run-time error.
ShortString CallEndLine();
