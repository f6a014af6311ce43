// DOOR32.SYS, the drop file today's BBSes write for native doors: eleven lines, the
// first two saying how the caller is linked and by which handle.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "runtime/Number.h"

namespace {

constexpr int32_t CommLocal = 0, CommSerial = 1, CommTelnet = 2;
constexpr int16_t Door32Port = 1;            // DOOR32.SYS names no port: the caller is on COM1
constexpr int32_t RateWhenNoneGiven = 38400;  // a remote caller whose file gives no rate

int32_t CommType = CommLocal;
int32_t CommHandle = -1;

// WWIV writes the time left on line 9 in seconds, against the format (its DOOR.SYS says
// the same time in minutes on line 19). Only that BBS: its id on line 4 is "WWIV" and a
// version ("WWIV 5.9.0").
bool WrittenByWwiv(const ShortString& bbsId) {
    return bbsId.Length >= 4 && bbsId.Copy(1, 4) == "WWIV" && (bbsId.Length == 4 || bbsId.At(5) == ' ');
}

// Every line of DOOR32.SYS is needed: a number line at the end of the text (a short
// file) fails the reading, as one that is not a number does.
int32_t ReadNeededNumberLine(TextFile& file) {
    ShortString word = ReadWordLine(file);
    bool ok = !word.Empty();
    int32_t value = ok ? TextToNumber(word, &ok) : 0;
    if (!ok) FailReading(file);
    return ok ? value : 0;
}

void ReadDoor32SysLines(TextFile& file) {
    CommType = ReadNeededNumberLine(file);                              // 1: 0 local, 1 serial, 2 telnet
    CommHandle = ReadNeededNumberLine(file);                            // 2: comm or socket handle
    int32_t rate = ReadNeededNumberLine(file);                          // 3
    ShortString bbsId = ReadTextLine(file);                             // 4: the BBS's name and version
    SkipLines(file, 1);                                                 // 5: user record
    ShortString realName = ReadTextLine(file);                          // 6
    Session.UserAlias = ReadTextLine(file);                             // 7
    Session.UserName = realName.Empty() ? Session.UserAlias : realName;
    Session.SecurityLevel = Low16(ReadNeededNumberLine(file));          // 8
    int32_t timeLeft = ReadTimeLine(file, true);                        // 9: minutes (WWIV: seconds)
    Session.TimeLimit = Saturate16(WrittenByWwiv(bbsId) ? timeLeft / 60 : timeLeft);
    Session.AnsiGraphics = ReadNeededNumberLine(file) != 0;             // 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max
    Session.NodeNumber = Low16(ReadNeededNumberLine(file));             // 11

    // Serial and telnet callers are remote; so is a "local" one (WWIV on Linux and x/84
    // write 0 for every caller) when the sysop has said what COM1 is plugged into, and
    // one on a terminal the BBS made for this call (Synchronet's and Mystic's stdio
    // programs: comm type 0, or a handle of -1): the caller is on standard input/output.
    bool linkNamed = false;
    for (int port = 1; port <= 4; ++port) linkNamed = linkNamed || HostComLinkNamed(port);
    bool onCallerTerminal = HostCallerTerminal() && (CommType == CommLocal || CommHandle == -1);
    bool remote = CommType == CommSerial || CommType == CommTelnet || linkNamed || onCallerTerminal;
    Session.ComPort = remote ? Door32Port : 0;
    Session.BaudRate = remote ? rate : 0;
    if (remote && rate <= 0) Session.BaudRate = RateWhenNoneGiven;   // 0 would be a local session
}

}  // namespace

void ReadDoor32Sys() {
    static const DropTextFile names{"door32.sys", "door32.sys", "DOOR32.SYS not found!", "DOOR32.SYS!",
                                    DropReadFailedPrefix, "DOOR32.SYS!"};
    CommType = CommLocal;
    CommHandle = -1;
    ReadTextDropFile(names, ReadDoor32SysLines);

    // A telnet caller's handle is the caller's own socket.
    if (CommType == CommTelnet && CommHandle >= 0) PlugCallerSocket("DOOR32.SYS", CommHandle);
}
