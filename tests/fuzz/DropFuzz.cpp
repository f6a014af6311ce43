// libFuzzer target: any bytes as a drop file of any of the ten families, with
// injected read, open and close faults. A reader must return or report, never crash,
// hang, leak a handle or report in the middle of a file.
//
// Input: byte 0 picks the reader (mod 11; 8 and 10 read the file as the first kind it
// is found as, named DORINFO2.DEF or BBSDEV.DRP); byte 1 the faults (low nibble: which DosRead
// call fails, 0 none; 0x10 close fails; 0x20 opening for reading fails; 0x40 the drop
// file is missing); for PCBOARD.SYS byte 2 is the length of PCBOARD.SYS and the rest
// is USERS; for the text files the rest is the file.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include "kit/session/DropFiles.h"
#include "kit/session/Session.h"
#include "tests/fuzz/DropFuzzPlatform.h"

namespace {
struct Family {
    void (*Read)();
    const char* FileName;
};
const Family Families[] = {
    {ReadDoorSys, "DOOR.SYS"},   {ReadDorinfo, "DORINFO1.DEF"}, {ReadCallinfo, "CALLINFO.BBS"},
    {ReadSfdoors, "SFDOORS.DAT"}, {ReadPcboardSys, "PCBOARD.SYS"}, {ReadChainTxt, "CHAIN.TXT"},
    {ReadTribbsSys, "TRIBBS.SYS"}, {ReadDoor32Sys, "door32.sys"}, {ReadAnyDropFile, "DORINFO2.DEF"},
    {ReadBbsdevDrp, "bbsdev.drp"}, {ReadAnyDropFile, "BBSDEV.DRP"},
};
constexpr size_t FamilyCount = sizeof Families / sizeof Families[0];
std::string UpperName(const char* name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Family& family = Families[data[0] % FamilyCount];
    uint8_t faults = data[1];
    data += 2;
    size -= 2;

    FuzzReset();
    FuzzFault = FuzzFaults{static_cast<unsigned>(faults & 0x0F), (faults & 0x10) != 0};
    std::memset(FuzzFiles, 0, sizeof FuzzFiles);
    bool readOnlyFails = (faults & 0x20) != 0;
    bool present = (faults & 0x40) == 0;
    if (family.Read == ReadPcboardSys) {
        size_t pcboard = size ? data[0] : 0;
        if (size) { ++data; --size; }
        if (pcboard > size) pcboard = size;
        FuzzFiles[0] = FuzzFile{"PCBOARD.SYS", data, pcboard, readOnlyFails, present};
        FuzzFiles[1] = FuzzFile{"USERS", data + pcboard, size - pcboard, false, true};
    } else {
        FuzzFiles[0] = FuzzFile{family.FileName, data, size, readOnlyFails, present};
    }

    // Where the outcome is known in advance, the message is known byte for byte.
    bool text = family.Read != ReadPcboardSys;
    std::string expected;
    if (!present && family.Read == ReadAnyDropFile) expected = "\xFE ERROR: No drop file found in C:\\DROP\\!";
    else if (!present && family.Read == ReadDorinfo) expected = "\xFE ERROR: C:\\DROP\\DORINFO1.DEF not found!";
    else if (!present) expected = std::string("\xFE ERROR: C:\\DROP\\") + UpperName(family.FileName) + " not found!";
    else if (family.Read == ReadAnyDropFile) expected = "";
    else if (readOnlyFails && text && !FuzzFault.CloseFails) expected = std::string("\xFE ERROR opening file:  C:\\DROP\\") + UpperName(family.FileName) + "!";

    Session = SessionRecord{};
    Session.DropPath = "c:\\drop\\";
    if (setjmp(FuzzEscape) == 0) {
        family.Read();
        // Returned: the file was found, opened, read and closed without error.
        if (!expected.empty() || FuzzLastError[0]) std::abort();
    } else {
        // Reported: the message names the drop path in capitals, and comes after the close.
        if (std::strstr(FuzzLastError, "C:\\DROP\\") == nullptr) std::abort();
        if (!expected.empty() && expected != FuzzLastError) std::abort();
    }
    if (FuzzOpenHandles != 0) std::abort();   // every file is closed on every way out
    if (!(Session.DropPath == "c:\\drop\\")) std::abort();
    return 0;
}
