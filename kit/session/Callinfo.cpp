// CALLINFO.BBS, as Wildcat writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "runtime/Number.h"

// Line 2 holds a code for the connect rate (Wildcat; Synchronet adds 6 for 38400), or
// the rate written out (x/84 writes 57600).
static void SetRateFromCode(const ShortString& line) {
    constexpr int32_t LowestRate = 300;
    int32_t code = TextToNumber(line);   // empty or invalid counts as 0
    if (code >= LowestRate) {
        Session.BaudRate = code;
        return;
    }
    switch (code) {
    case 0: Session.BaudRate = 2400; break;
    case 1: Session.BaudRate = 300; break;
    case 2: Session.BaudRate = 1200; break;
    case 3: Session.BaudRate = 9600; break;
    case 4: Session.BaudRate = 19200; break;
    case 5: Session.BaudRate = 0; break;   // local
    case 6: Session.BaudRate = 38400; break;
    default: break;                        // unknown code: the rate stays as it is
    }
}

static void ReadCallinfoLines(TextFile& file) {
    Session.UserName = ReadTextLine(file);                              // 1
    Session.UserAlias = Session.UserName;
    SetRateFromCode(ReadTextLine(file));                                // 2
    Session.UserCity = ReadTextLine(file);                              // 3
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 4
    Session.TimeLimit = Saturate16(ReadTimeLine(file));                      // 5: minutes
    Session.AnsiGraphics = ReadTextLine(file) == "COLOR";               // 6
    SkipLines(file, 10);                                                // 7-16
    Session.UserPhone = ReadTextLine(file);                             // 17
    SkipLines(file, 11);                                                // 18-28
    Session.ComPort = PortFromLine(ReadTextLine(file));                 // 29
    SkipLines(file, 3);                                                 // 30-32
    if (!(ReadTextLine(file) == "Normal Connection")) Session.ErrorCorrected = true;   // 33
    SkipLines(file, 1);                                                 // 34
    Session.NodeNumber = Low16(ReadNumberLine(file));                   // 35
}

void ReadCallinfo() {
    static const DropTextFile names{"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS not found!", "CALLINFO.BBS!",
                                    DropReadFailedPrefix, "CALLINFO.BBS!"};
    ReadTextDropFile(names, ReadCallinfoLines);
}
