#include "tests/session/DropFixtures.h"
#include <cstdlib>
#include "tests/session/DropBench.h"

namespace {
void FillDoorSys(SessionRecord& r) {
    r.ComPort = 2;
    r.BaudRate = 38400;
    r.NodeNumber = 3;
    r.UserName = "JOHN SMITH";
    r.UserCity = "SPRINGFIELD, IL";
    r.UserPhone = "217-555-1234";
    r.SecurityLevel = 110;
    r.TimeLimit = 90;
    r.AnsiGraphics = true;
    r.UserAlias = "Johnny";
    r.ErrorCorrected = true;
}
void FillDorinfo(SessionRecord& r) {
    r.ComPort = 1;
    r.BaudRate = 38400;
    r.UserName = "JOHN SMITH";
    r.UserAlias = "JOHN SMITH";
    r.UserCity = "SPRINGFIELD, IL";
    r.AnsiGraphics = true;
    r.SecurityLevel = 110;
    r.TimeLimit = 90;
}
void FillCallinfo(SessionRecord& r) {
    r.UserName = "JOHN SMITH";
    r.UserAlias = "JOHN SMITH";
    r.BaudRate = 9600;
    r.UserCity = "SPRINGFIELD, IL";
    r.SecurityLevel = 110;
    r.TimeLimit = 90;
    r.AnsiGraphics = true;
    r.UserPhone = "217-555-1234";
    r.ComPort = 2;
    r.ErrorCorrected = true;
    r.NodeNumber = 3;
}
void FillSfdoors(SessionRecord& r) {
    r.UserName = "JOHN SMITH";
    r.UserAlias = "JOHN SMITH";
    r.BaudRate = 19200;
    r.ComPort = 2;
    r.TimeLimit = 90;
    r.AnsiGraphics = true;
    r.SecurityLevel = 110;
    r.ErrorCorrected = true;
    r.NodeNumber = 3;
}
void FillChainTxt(SessionRecord& r) {
    r.UserAlias = "JOHNNY";
    r.UserName = "JOHN SMITH";
    r.SecurityLevel = 110;
    r.AnsiGraphics = true;
    r.TimeLimit = 90;
    r.BaudRate = 38400;
    r.ComPort = 2;
}
void FillTribbsSys(SessionRecord& r) {
    r.UserName = "JOHN SMITH";
    r.SecurityLevel = 110;
    r.AnsiGraphics = true;
    r.TimeLimit = 90;
    r.NodeNumber = 3;
    r.ComPort = 2;
    r.BaudRate = 38400;
    r.ErrorCorrected = true;
    r.UserAlias = "Johnny";
}
}  // namespace

const std::vector<DropFamily>& TextFamilies() {
    static const std::vector<DropFamily> families = {
        {"GAP", "DOOR.SYS",
         {"COM2:", "38400", "8", "3", "Y", "Y", "Y", "Y", "Y", "JOHN SMITH", "SPRINGFIELD, IL", "217-555-1234",
          "217-555-9876", "SECRET", "110", "42", "12/20/26", "5400", "90", "GR", "24", "N", "1,2,3,4,5,6,7", "1",
          "12/31/27", "17", "X", "10", "250", "1024", "10000", "N", "A", "C:\\GAP\\FILES", "F", "Johnny", "00:05",
          "Y", "N", "Y", "7", "0", "12/19/26", "10:15", "20:30", "32768", "0", "0", "0", "None", "0", "0"},
         FillDoorSys, 2},
        {"RBBS", "DORINFO1.DEF",
         {"KALMORA TEST BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH", "SPRINGFIELD, IL",
          "1", "110", "90", "-1"},
         FillDorinfo, 5},
        {"WC", "CALLINFO.BBS",
         {"JOHN SMITH", "3", "SPRINGFIELD, IL", "110", "90", "COLOR", "SECRET", "17", "42", "12/20/26", "10:15",
          "N", "Y", "N", "0", "0", "217-555-1234", "10:15", "20:30", "X", "1", "0", "0", "0", "0", "0", "0", "25",
          "COM2", "12/20/26", "0", "0", "MNP/V42bis", "0", "3", "8"},
         FillCallinfo, 4},
        {"SF", "SFDOORS.DAT",
         {"1", "JOHN SMITH", "SECRET", "JOHN", "19200", "2", "90", "36000", "C:\\SF\\", "TRUE", "110", "0", "1",
          "FALSE", "0", "0", "0", "0", "FALSE", "0", "TRUE", "0", "0", "3", "0"},
         FillSfdoors, 5},
        {"WWIV", "chain.txt",
         {"1", "JOHNNY", "JOHN SMITH", "", "32", "M", "1024", "12/20/26", "80", "25", "110", "1", "0", "1", "1",
          "5400", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "CHAIN.LOG", "38400", "2", "Kalmora Test BBS",
          "Sam Sysop", "0", "0", "0", "0", "0", "0"},
         FillChainTxt, 11},
        {"TRIBBS", "TRIBBS.SYS",
         {"1", "JOHN SMITH", "SECRET", "110", "Y", "Y", "90", "217-555-1234", "SPRINGFIELD, IL", "12/31/27", "3",
          "2", "38400", "38400", "Y", "Y", "Kalmora Test BBS", "Sam Sysop", "Johnny"},
         FillTribbsSys, 4},
    };
    return families;
}

const DropFamily& TextFamily(const std::string& type) {
    for (const DropFamily& family : TextFamilies())
        if (type == family.Type) return family;
    std::abort();
}

SessionRecord Expected(const DropFamily& family, const std::string& dropPath) {
    SessionRecord record = Configured(dropPath);
    family.Fill(record);
    return record;
}
