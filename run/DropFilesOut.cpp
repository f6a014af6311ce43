// Drop files for a program of the door's own, written from the session record.
#include "run/DropFilesOut.h"

#include <cstdio>

#include "kit/interaction/Input.h"
#include "kit/session/BbsdevDrp.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "run/RunOptions.h"
#include "runtime/Number.h"

const char* RunnerVersion = "";

namespace {

ShortString Software() { return ShortString("KALMORUN ") + RunnerVersion; }

struct DropText {
    uint8_t Bytes[4096];
    unsigned Length = 0;
};

void Line(DropText& t, const ShortString& text) {
    for (unsigned i = 0; i < text.Length && t.Length < sizeof t.Bytes - 2; ++i) t.Bytes[t.Length++] = text.Chars[i];
    if (t.Length <= sizeof t.Bytes - 2) {
        t.Bytes[t.Length++] = '\r';
        t.Bytes[t.Length++] = '\n';
    }
}
void Line(DropText& t, const char* text) { Line(t, ShortString(text)); }
void Line(DropText& t, int32_t number) { Line(t, NumberToText(number)); }

// The caller, and the sysop, as names: an alias stands in for a missing name.
const ShortString& RealName() { return Session.UserName.Empty() ? Session.UserAlias : Session.UserName; }
const ShortString& Alias() { return Session.UserAlias.Empty() ? Session.UserName : Session.UserAlias; }
int32_t Minutes() { int16_t m = MinutesLeft(); return m < 0 ? 0 : m; }
bool Remote() { return Session.BaudRate != 0; }

// First word, and the rest after the first blank.
ShortString FirstWord(const ShortString& name) {
    unsigned blank = name.Pos(' ');
    return blank ? name.Copy(1, blank - 1) : name;
}
ShortString AfterFirstWord(const ShortString& name) {
    unsigned blank = name.Pos(' ');
    return blank ? name.Copy(blank + 1, 255) : ShortString();
}

ShortString TwoDigits(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02u", value % 100);
    return ShortString(text);
}
ShortString Today() {
    HostDate d = HostToday();
    return TwoDigits(d.Month) + "/" + TwoDigits(d.Day) + "/" + TwoDigits(d.Year);
}
ShortString StartClock() { return TwoDigits(Session.StartTime.Hour) + ":" + TwoDigits(Session.StartTime.Minute); }

bool Save(const char* upper, const char* lower, const DropText& t) {
    bool ok = HostPrivateFolderWrite(upper, t.Bytes, t.Length, false);
    return (lower ? HostPrivateFolderWrite(lower, t.Bytes, t.Length, false) : true) && ok;
}

bool WriteDoor32() {
    DropText t;
    bool stdio = RunOptions.Door32 == Door32Mode::Stdio;
    Line(t, stdio ? 2 : 0);                          // 1: comm type; 0 with the pty as the program's terminal
    Line(t, stdio ? -1 : 0);                         // 2: handle; -1: standard input/output
    Line(t, Session.BaudRate);                       // 3
    Line(t, Software());                             // 4: the BBS software
    Line(t, UserKey());                              // 5: user record
    Line(t, RealName());                             // 6
    Line(t, Alias());                                // 7
    Line(t, Session.SecurityLevel);                  // 8
    Line(t, Minutes());                              // 9
    Line(t, Session.AnsiGraphics ? 1 : 0);           // 10: emulation
    Line(t, Session.NodeNumber);                     // 11
    return Save("DOOR32.SYS", "door32.sys", t);
}

bool WriteDoorSys() {
    DropText t;
    int32_t rate = Session.BaudRate;
    Line(t, Remote() ? "COM1:" : "COM0:");           // 1
    Line(t, rate);                                   // 2
    Line(t, 8);                                      // 3: data bits
    Line(t, Session.NodeNumber);                     // 4
    Line(t, Session.LockedBaud ? Session.LockedBaud : rate);   // 5: DTE rate
    Line(t, "Y");                                    // 6: screen display
    Line(t, "N");                                    // 7: printer
    Line(t, "Y");                                    // 8: page bell
    Line(t, "Y");                                    // 9: caller alarm
    Line(t, RealName());                             // 10
    Line(t, Session.UserCity);                       // 11
    Line(t, Session.UserPhone);                      // 12: home phone
    Line(t, Session.UserPhone);                      // 13: data phone
    Line(t, "");                                     // 14: password: never passed on
    Line(t, Session.SecurityLevel);                  // 15
    Line(t, 1);                                      // 16: times on
    Line(t, Today());                                // 17: last date called
    Line(t, Minutes() * 60);                         // 18: seconds left
    Line(t, Minutes());                              // 19: minutes left
    Line(t, Session.AnsiGraphics ? "GR" : "NG");     // 20
    Line(t, 23);                                     // 21: page length
    Line(t, "N");                                    // 22: expert mode
    Line(t, "");                                     // 23: conferences
    Line(t, "");                                     // 24: conference exited from
    Line(t, "00/00/00");                             // 25: expiration: none
    Line(t, UserKey());                              // 26: user record
    Line(t, "Z");                                    // 27: protocol
    for (int i = 28; i <= 31; ++i) Line(t, 0);       // 28-31: uploads, downloads, daily K
    Line(t, "00/00/00");                             // 32: birth date
    Line(t, "");                                     // 33: main folder
    Line(t, "");                                     // 34: gen folder
    Line(t, Session.SysopName);                      // 35
    Line(t, Alias());                                // 36
    Line(t, "00:00");                                // 37: event time
    Line(t, Session.ErrorCorrected ? "Y" : "N");     // 38
    Line(t, "N");                                    // 39: ANSI in NG mode
    Line(t, "Y");                                    // 40: record locking
    Line(t, 7);                                      // 41: default colour
    Line(t, 0);                                      // 42: time credits
    Line(t, Today());                                // 43: last new-files scan
    Line(t, StartClock());                           // 44: time of this call
    Line(t, StartClock());                           // 45: time of last call
    Line(t, 0);                                      // 46: files a day
    Line(t, 0);                                      // 47: files today
    Line(t, 0);                                      // 48: K up
    Line(t, 0);                                      // 49: K down
    Line(t, "");                                     // 50: comment
    Line(t, 0);                                      // 51: doors opened
    Line(t, 0);                                      // 52: messages left
    return Save("DOOR.SYS", "door.sys", t);
}

bool WriteDorinfo() {
    DropText t;
    Line(t, Session.BBSName);                        // 1
    Line(t, FirstWord(Session.SysopName));           // 2
    Line(t, AfterFirstWord(Session.SysopName));      // 3
    Line(t, Remote() ? "COM1" : "COM0");             // 4
    Line(t, NumberToText(Session.BaudRate) + " BAUD,N,8,1");   // 5
    Line(t, 0);                                      // 6: networked
    Line(t, FirstWord(RealName()));                  // 7
    Line(t, AfterFirstWord(RealName()));             // 8
    Line(t, Session.UserCity);                       // 9
    Line(t, Session.AnsiGraphics ? 1 : 0);           // 10
    Line(t, Session.SecurityLevel);                  // 11
    Line(t, Minutes());                              // 12
    Line(t, -1);                                     // 13: a FOSSIL
    return Save("DORINFO1.DEF", "dorinfo1.def", t);
}

// A field of the BBS's own BBSDEV.DRP that is passed on as it is (plain ASCII: the file
// is written from code page 437).
bool Given(const ShortString& field) {
    if (!Bbsdev.Read || field.Empty()) return false;
    for (unsigned i = 0; i < field.Length; ++i)
        if (field.Chars[i] >= 0x80 || field.Chars[i] < 0x20) return false;
    return true;
}

bool WriteBbsdev(unsigned columns, unsigned rows, bool utf8) {
    DropText t;
    char logoff[48];
    HostTimeStamp(Minutes() * 60, logoff, sizeof logoff);
    Line(t, "1.0");                                  // 1: version
    Line(t, "stdio");                                // 2: comm type
    Line(t, "");                                     // 3: its parameter
    Line(t, Alias());                                // 4
    if (Given(Bbsdev.UserKey)) Line(t, Bbsdev.UserKey);   // 5: the BBS's own user key
    else Line(t, UserKey());
    Line(t, static_cast<int32_t>(columns));          // 6
    Line(t, static_cast<int32_t>(rows));             // 7
    Line(t, Session.AnsiGraphics ? "Y" : "N");       // 8
    Line(t, "N");                                    // 9: RIP
    Line(t, "");                                     // 10: CTerm version
    Line(t, logoff);                                 // 11: time of logoff
    Line(t, utf8 ? "UTF-8" : "IBM437");              // 12: what the program writes
    if (Given(Bbsdev.Language)) Line(t, Bbsdev.Language);   // 13
    else Line(t, "en");
    Line(t, Software());                             // 14
    Line(t, Session.BBSName);                        // 15
    Line(t, Session.SysopName);                      // 16
    Line(t, Session.SecurityLevel);                  // 17
    Line(t, Session.NodeNumber);                     // 18
    Line(t, "N");                                    // 19: no display of its own
    return HostPrivateFolderWrite("BBSDEV.DRP", t.Bytes, t.Length, true);
}

}  // namespace

// FNV-1a of the name's upper-case letters, folded into 1-32767.
int32_t UserKey() {
    uint32_t hash = 2166136261u;
    ShortString name = UpperCase(RealName());
    for (unsigned i = 0; i < name.Length; ++i) hash = (hash ^ name.Chars[i]) * 16777619u;
    return static_cast<int32_t>(hash % 32767u) + 1;
}

bool WriteProgramDropFiles(unsigned columns, unsigned rows, bool programUtf8) {
    bool ok = WriteDoor32();
    ok = WriteDoorSys() && ok;
    ok = WriteDorinfo() && ok;
    return WriteBbsdev(columns, rows, programUtf8) && ok;
}
