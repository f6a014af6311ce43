#pragma once
// One drop file per BBS family, written the way that BBS writes it, and the session
// record it must give (every other field left as configuration left it).
#include <ostream>
#include <string>
#include <vector>
#include "kit/session/Session.h"

struct DropFamily {
    const char* Type;                 // configuration line 1
    const char* FileName;             // as the BBS names it
    std::vector<std::string> Lines;   // the file, line by line
    void (*Fill)(SessionRecord& record);   // what the reader assigns
    unsigned FirstNumberLine;         // 1-based line of the first number the reader takes
};

inline void PrintTo(const DropFamily& family, std::ostream* out) { *out << family.FileName; }

// DOOR.SYS, DORINFO1.DEF, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, TRIBBS.SYS.
const std::vector<DropFamily>& TextFamilies();
const DropFamily& TextFamily(const std::string& type);

// The record a family's fixture gives with this drop path.
SessionRecord Expected(const DropFamily& family, const std::string& dropPath);
