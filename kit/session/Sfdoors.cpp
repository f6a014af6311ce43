// SFDOORS.DAT, as Spitfire writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"

static void ReadSfdoorsLines(TextFile& file) {
    SkipLines(file, 1);                                                 // 1
    Session.UserName = ReadTextLine(file);                              // 2
    Session.UserAlias = Session.UserName;
    SkipLines(file, 2);                                                 // 3-4
    Session.BaudRate = ReadNumberLine(file);                            // 5
    Session.ComPort = Low16(ReadNumberLine(file));                      // 6
    Session.TimeLimit = Saturate16(ReadTimeLine(file));                      // 7: minutes
    SkipLines(file, 2);                                                 // 8-9
    Session.AnsiGraphics = ReadTextLine(file) == "TRUE";                // 10
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 11
    SkipLines(file, 9);                                                 // 12-20
    if (ReadTextLine(file) == "TRUE") Session.ErrorCorrected = true;    // 21
    SkipLines(file, 2);                                                 // 22-23
    Session.NodeNumber = Low16(ReadNumberLine(file));                   // 24
}

void ReadSfdoors() {
    static const DropTextFile names{"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT not found!", "SFDOORS.DAT!",
                                    DropReadFailedPrefix, "SFDOORS.DAT!"};
    ReadTextDropFile(names, ReadSfdoorsLines);
}
