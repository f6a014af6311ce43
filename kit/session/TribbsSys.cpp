// TRIBBS.SYS, as TriBBS writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"

static void ReadTribbsSysLines(TextFile& file) {
    SkipLines(file, 1);                                                 // 1
    Session.UserName = ReadTextLine(file);                              // 2
    SkipLines(file, 1);                                                 // 3
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 4
    SkipLines(file, 1);                                                 // 5
    Session.AnsiGraphics = ReadTextLine(file) == "Y";                   // 6
    Session.TimeLimit = Saturate16(ReadTimeLine(file));                      // 7: minutes
    SkipLines(file, 3);                                                 // 8-10
    Session.NodeNumber = Low16(ReadNumberLine(file));                   // 11
    Session.ComPort = Low16(ReadNumberLine(file));                      // 12
    Session.BaudRate = ReadNumberLine(file);                            // 13
    SkipLines(file, 2);                                                 // 14-15
    if (ReadTextLine(file) == "Y") Session.ErrorCorrected = true;       // 16
    SkipLines(file, 2);                                                 // 17-18
    Session.UserAlias = ReadTextLine(file);                             // 19
}

void ReadTribbsSys() {
    static const DropTextFile names{"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS not found!", "TRIBBS.SYS!",
                                    DropReadFailedPrefix, "TRIBBS.SYS!"};
    ReadTextDropFile(names, ReadTribbsSysLines);
}
