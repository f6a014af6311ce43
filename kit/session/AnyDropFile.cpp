// The drop file of whatever BBS wrote one: the BBSDEV.DRP that BBSDEV_DRP names, else
// the newest kind found in the drop folder (the order below among those written
// together), read by its own reader.
#include "kit/session/BbsdevDrp.h"
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "kit/session/Configuration.h"
#include "platform/Host.h"

namespace {

// DORINFO1.DEF or the node's own; several DORINFO?.DEF without --node are none.
bool DorinfoPresent(ShortString& name) {
    ShortString seen;
    return FindDorinfo(name, seen) == DorinfoSearch::Found;
}

struct DropKind {
    const char* Name;        // tested in DropPath, whatever its case
    bool (*Present)(ShortString& name);   // instead of the name, when the kind has several names
    void (*Read)();
};

constexpr DropKind Kinds[] = {
    {"BBSDEV.DRP", nullptr, ReadBbsdevDrpInFolder},
    {"door32.sys", nullptr, ReadDoor32Sys},  {"door.sys", nullptr, ReadDoorSys},
    {nullptr, DorinfoPresent, ReadDorinfo},  {"CHAIN.TXT", nullptr, ReadChainTxt},
    {"callinfo.bbs", nullptr, ReadCallinfo}, {"sfdoors.dat", nullptr, ReadSfdoors},
    {"pcboard.sys", nullptr, ReadPcboardSys}, {"tribbs.sys", nullptr, ReadTribbsSys},
};
constexpr unsigned KindCount = sizeof Kinds / sizeof Kinds[0];

}  // namespace

void ReadAnyDropFile() {
    ShortString named;
    if (BbsdevNamedFile(named)) {
        if (FileExists(named)) return ReadBbsdevDrpAt(named);
        HostLog(ShortString("\xFE BBSDEV_DRP names ") + named + ", which is not there: the drop folder is searched");
    }
    // Every kind present, with the time it was written. A folder the BBS never clears
    // keeps the files of earlier calls: the newest kind wins, and kinds written within a
    // minute of it (one call's files) keep the order above.
    bool present[KindCount] = {};
    int64_t written[KindCount] = {};
    static ShortString names[KindCount];
    bool any = false, timed = false;
    int64_t newest = 0;
    for (unsigned i = 0; i < KindCount; ++i) {
        names[i] = Kinds[i].Name ? ShortString(Kinds[i].Name) : ShortString();
        present[i] = Kinds[i].Present ? Kinds[i].Present(names[i]) : FileExists(DropFileName(Kinds[i].Name));
        if (!present[i]) continue;
        bool known = DropFileWritten(Session.DropPath + names[i], written[i]);
        if (known && (!timed || written[i] > newest)) newest = written[i];
        timed = timed || known;
        any = true;
    }
    if (any) {
        unsigned chosen = KindCount;
        for (unsigned i = 0; i < KindCount && chosen == KindCount; ++i)
            if (present[i] && (!timed || newest - written[i] <= WrittenTogetherSeconds)) chosen = i;
        ShortString passed;
        for (unsigned i = 0; i < chosen; ++i) {
            if (!present[i]) continue;
            if (!passed.Empty()) passed += " ";
            passed += UpperCase(names[i]);
        }
        if (!passed.Empty())
            HostLog(ShortString("\xFE ") + UpperCase(names[chosen]) + " is the newest drop file; older ones passed over: " +
                    passed);
        Kinds[chosen].Read();
        return;
    }
    ShortString name, seen;
    if (FindDorinfo(name, seen) == DorinfoSearch::Several)
        HostLog(ShortString("\xFE The drop folder holds ") + seen + ": name the node with --node=N");
    DropFileError("\xFE ERROR: No drop file found in ", "!");
}
