// DORINFO1.DEF, as RBBS writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"

static void ReadDorinfoLines(TextFile& file) {
    SkipLines(file, 3);                                                 // 1-3
    Session.ComPort = PortFromLine(ReadTextLine(file));                 // 4: COM1
    Session.BaudRate = ReadNumberLine(file);                            // 5: "38400 BAUD,N,8,1"
    SkipLines(file, 1);                                                 // 6
    ShortString first = ReadTextLine(file);                             // 7
    ShortString last = ReadTextLine(file);                              // 8
    Session.UserName = first + " " + last;                              // the blank even when last is empty
    Session.UserAlias = Session.UserName;
    Session.UserCity = ReadTextLine(file);                              // 9
    Session.AnsiGraphics = ReadTextLine(file) == "1";                   // 10
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 11
    Session.TimeLimit = Low16(ReadNumberLine(file));                    // 12: minutes
}

void ReadDorinfo() {
    static const DropTextFile names{"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF not found!", "DORINFO1.DEF!",
                                    DropReadFailedPrefix, "DORINFO1.DEF"};
    ReadTextDropFile(names, ReadDorinfoLines);
}
