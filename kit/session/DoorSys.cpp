// DOOR.SYS, as GAP, Renegade, Telegard and Nexus write it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"

static void ReadDoorSysLines(TextFile& file) {
    Session.ComPort = PortFromLine(ReadTextLine(file));                 // 1: COM2:
    if (Session.ComPort != 0) {
        Session.BaudRate = ReadNumberLine(file);                        // 2: connect rate
    } else {
        SkipLines(file, 1);                                             // port 0: a local session
        Session.BaudRate = 0;
    }
    SkipLines(file, 1);                                                 // 3
    Session.NodeNumber = Low16(ReadNumberLine(file));                   // 4
    SkipLines(file, 5);                                                 // 5-9
    Session.UserName = ReadTextLine(file);                              // 10
    Session.UserCity = ReadTextLine(file);                              // 11
    Session.UserPhone = ReadTextLine(file);                             // 12
    SkipLines(file, 2);                                                 // 13-14
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 15
    SkipLines(file, 3);                                                 // 16-18
    Session.TimeLimit = Saturate16(ReadTimeLine(file));                      // 19: minutes
    Session.AnsiGraphics = ReadTextLine(file) == "GR";                  // 20
    SkipLines(file, 15);                                                // 21-35
    Session.UserAlias = ReadTextLine(file);                             // 36
    SkipLines(file, 1);                                                 // 37
    if (ReadTextLine(file) == "Y") Session.ErrorCorrected = true;       // 38
}

void ReadDoorSys() {
    static const DropTextFile names{"door.sys", "door.sys", "DOOR.SYS not found!", "DOOR.SYS!",
                                    "\xFE ERROR: Could not read from file: ", "DOOR.SYS"};
    ReadTextDropFile(names, ReadDoorSysLines);
}
