// DORINFO1.DEF, as RBBS writes it; and DORINFO<n>.DEF, named after the node, as
// ENiGMA½, x/84 and Synchronet write it.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "platform/Dos.h"
#include "platform/Host.h"

namespace {

constexpr int16_t MaxDorinfoNode = 36;
constexpr unsigned MaxDorinfoFiles = 64;   // DORINFO?.DEF in one folder: 36 names, in any case

void ReadDorinfoLines(TextFile& file) {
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
    Session.TimeLimit = Saturate16(ReadTimeLine(file));                      // 12: minutes
}

// The character a node puts in the name: 1-9, 0 for node 10, then a-z; 0 for none.
char DorinfoCharacter(int node) {
    if (node >= 1 && node <= 9) return static_cast<char>('0' + node);
    if (node == 10) return '0';
    if (node > 10 && node <= MaxDorinfoNode) return static_cast<char>('a' + node - 11);
    return 0;
}


// The DORINFO?.DEF files of the drop folder, as it holds them: the first one in
// `first`, all of them (blank-separated) in `all`; returns how many there are.
unsigned DorinfoFilesInFolder(ShortString& first, ShortString& all) {
    unsigned count = 0;
    DosFound found;
    for (uint16_t error = DosFindFirst(DropFileName("DORINFO?.DEF"), 0, &found); error == 0;
         error = DosFindNext(found)) {
        if (count++ == 0) first = found.Name;
        if (!all.Empty()) all += " ";
        all += found.Name;
    }
    return count;
}

}  // namespace

DorinfoSearch FindDorinfo(ShortString& name, ShortString& seen) {
    name = "dorinfo1.def";
    seen.Clear();
    bool first = FileExists(DropFileName("dorinfo1.def"));
    if (int node = HostNode()) {
        // The node's own file wins: DORINFO1.DEF may be another node's, or stale.
        char c = DorinfoCharacter(node);
        if (c && c != '1') {
            ShortString own("dorinfo");
            own += c;
            own += ".def";
            if (FileExists(Session.DropPath + own)) {
                name = own;
                return DorinfoSearch::Found;
            }
            if (!first) name = own;
        }
        return first ? DorinfoSearch::Found : DorinfoSearch::None;
    }
    ShortString only;
    unsigned count = DorinfoFilesInFolder(only, seen);
    if (first) {
        // Another DORINFO?.DEF written after DORINFO1.DEF is this call's.
        int64_t newest = 0;
        if (count < 2 || !DropFileWritten(DropFileName("dorinfo1.def"), newest)) return DorinfoSearch::Found;
        static ShortString names[MaxDorinfoFiles];
        unsigned listed = 0;
        DosFound found;
        for (uint16_t error = DosFindFirst(DropFileName("DORINFO?.DEF"), 0, &found);
             error == 0 && listed < MaxDorinfoFiles; error = DosFindNext(found))
            names[listed++] = found.Name;
        ShortString chosen = name;
        for (unsigned i = 0; i < listed; ++i) {
            int64_t written = 0;
            if (UpperCase(names[i]) == "DORINFO1.DEF") continue;
            if (DropFileWritten(Session.DropPath + names[i], written) && written > newest &&
                FileExists(Session.DropPath + names[i])) {
                newest = written;
                chosen = names[i];
            }
        }
        static bool logged = false;   // AUTO looks before the reader reads
        if (!(chosen == name)) {
            if (!logged) HostLog(ShortString("\xFE ") + UpperCase(chosen) + " is newer than DORINFO1.DEF: it is read");
            logged = true;
            name = chosen;
        }
        return DorinfoSearch::Found;
    }
    if (count == 1 && FileExists(Session.DropPath + only)) {
        name = only;
        return DorinfoSearch::Found;
    }
    return count > 1 ? DorinfoSearch::Several : DorinfoSearch::None;
}

void ReadDorinfo() {
    ShortString name, seen;
    DorinfoSearch search = FindDorinfo(name, seen);
    if (search == DorinfoSearch::Several)
        HostLog(ShortString("\xFE DORINFO1.DEF is missing and the drop folder holds ") + seen +
                ": name the node with --node=N");
    else if (search == DorinfoSearch::None && HostNode() && !(name == "dorinfo1.def"))
        HostLog(ShortString("\xFE Neither DORINFO1.DEF nor ") + UpperCase(name) + " is in the drop folder");
    if (search != DorinfoSearch::Found) DropFileError(DropNotFoundPrefix, "DORINFO1.DEF not found!");

    // The messages name the file read: DORINFO1.DEF, or the node's own.
    static char tested[ShortString::MaxLength + 1], openFailed[ShortString::MaxLength + 2],
        readFailed[ShortString::MaxLength + 1];
    ShortString upper = UpperCase(name);
    for (unsigned i = 0; i < name.Length; ++i) tested[i] = static_cast<char>(name.Chars[i]);
    tested[name.Length] = 0;
    for (unsigned i = 0; i < upper.Length; ++i) openFailed[i] = readFailed[i] = static_cast<char>(upper.Chars[i]);
    openFailed[upper.Length] = '!';
    openFailed[upper.Length + 1] = 0;
    readFailed[upper.Length] = 0;
    const DropTextFile names{tested, tested, "DORINFO1.DEF not found!", openFailed, DropReadFailedPrefix, readFailed};
    ReadTextDropFile(names, ReadDorinfoLines);
}
