// CHAIN.TXT, as WWIV writes it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "runtime/Number.h"

// Seconds left: WWIV 5 and Telegard write them with a fraction ("2700.00"); the
// whole seconds are taken, the fraction dropped.
static int32_t ReadSecondsLine(TextFile& file) {
    ShortString word = ReadWordLine(file);
    if (word.Empty()) return 0;   // the end of the text: 0, as for every number
    bool ok = true;
    if (unsigned point = word.Pos('.')) {
        for (unsigned i = point + 1; i <= word.Length; ++i)
            if (word.At(i) < '0' || word.At(i) > '9') ok = false;
        word = word.Copy(1, point - 1);
    }
    if (!ok) FailReading(file);
    return ok ? TimeNumber(file, word) : 0;
}

// The connect rate; a local session at WWIV writes "KB" (the keyboard) there.
static int32_t ReadRateLine(TextFile& file) {
    ShortString word = ReadWordLine(file);
    if (word.Empty() || word == "KB") return 0;
    bool ok = true;
    int32_t rate = TextToNumber(word, &ok);
    if (!ok) FailReading(file);
    return ok ? rate : 0;
}

static void ReadChainTxtLines(TextFile& file) {
    SkipLines(file, 1);                                                 // 1
    Session.UserAlias = ReadTextLine(file);                             // 2
    Session.UserName = ReadTextLine(file);                              // 3
    SkipLines(file, 7);                                                 // 4-10
    Session.SecurityLevel = Low16(ReadNumberLine(file));                // 11
    SkipLines(file, 2);                                                 // 12-13
    Session.AnsiGraphics = ReadTextLine(file) == "1";                   // 14
    SkipLines(file, 1);                                                 // 15
    Session.TimeLimit = Saturate16(ReadSecondsLine(file) / 60);              // 16: seconds left, truncated to minutes
    SkipLines(file, 3);                                                 // 17-19
    Session.BaudRate = ReadRateLine(file);                              // 20: a rate, or KB (local)
    Session.ComPort = Low16(ReadNumberLine(file));                      // 21
}

void ReadChainTxt() {
    static const DropTextFile names{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT not found!", "CHAIN.TXT!",
                                    DropReadFailedPrefix, "CHAIN.TXT!"};
    ReadTextDropFile(names, ReadChainTxtLines);
}
