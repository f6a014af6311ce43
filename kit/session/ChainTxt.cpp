// CHAIN.TXT, as WWIV writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"

static void ReadChainTxtLines(TextFile& file) {
    SkipLines(file, 1);                                                 // 1
    Session.UserAlias = ReadTextLine(file);                             // 2
    Session.UserName = ReadTextLine(file);                              // 3
    SkipLines(file, 7);                                                 // 4-10
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 11
    SkipLines(file, 2);                                                 // 12-13
    Session.AnsiGraphics = ReadTextLine(file) == "1";                   // 14
    SkipLines(file, 1);                                                 // 15
    Session.TimeLimit = Low16(ReadNumberLine(file) / 60);               // 16: seconds left, truncated to minutes
    SkipLines(file, 3);                                                 // 17-19
    Session.BaudRate = ReadNumberLine(file);                            // 20
    Session.ComPort = Low16(ReadNumberLine(file));                      // 21
}

void ReadChainTxt() {
    static const DropTextFile names{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT not found!", "CHAIN.TXT!",
                                    DropReadFailedPrefix, "CHAIN.TXT!"};
    ReadTextDropFile(names, ReadChainTxtLines);
}
