// The drop file of whatever BBS wrote one: the first kind found in the drop folder,
// in the order below, is read by its own reader.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "platform/Host.h"

namespace {

// DORINFO1.DEF or the node's own; several DORINFO?.DEF without --node are none.
bool DorinfoPresent() {
    ShortString name, seen;
    return FindDorinfo(name, seen) == DorinfoSearch::Found;
}

struct DropKind {
    const char* Name;        // tested in DropPath, whatever its case
    bool (*Present)();       // instead of the name, when the kind has several names
    void (*Read)();
};

constexpr DropKind Kinds[] = {
    {"door32.sys", nullptr, ReadDoor32Sys},  {"door.sys", nullptr, ReadDoorSys},
    {nullptr, DorinfoPresent, ReadDorinfo},  {"CHAIN.TXT", nullptr, ReadChainTxt},
    {"callinfo.bbs", nullptr, ReadCallinfo}, {"sfdoors.dat", nullptr, ReadSfdoors},
    {"pcboard.sys", nullptr, ReadPcboardSys}, {"tribbs.sys", nullptr, ReadTribbsSys},
};

}  // namespace

void ReadAnyDropFile() {
    for (const DropKind& kind : Kinds) {
        if (kind.Present ? kind.Present() : FileExists(DropFileName(kind.Name))) {
            kind.Read();
            return;
        }
    }
    ShortString name, seen;
    if (FindDorinfo(name, seen) == DorinfoSearch::Several)
        HostLog(ShortString("\xFE The drop folder holds ") + seen + ": name the node with --node=N");
    DropFileError("\xFE ERROR: No drop file found in ", "!");
}
