// The sysop's check: reads the configuration and the drop file as start-up does,
// then shows what the session record holds.
#include "kit/session/Check.h"
#include "kit/session/BbsdevDrp.h"
#include "kit/session/Configuration.h"
#include "kit/session/DropFiles.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

static void PrintField(const char* name, const ShortString& value) {
    uint8_t line[64 + ShortString::MaxLength];
    unsigned length = 0;
    for (const char* c = name; *c && length < 60; ++c) line[length++] = static_cast<uint8_t>(*c);
    line[length++] = ':';
    line[length++] = ' ';
    for (unsigned i = 0; i < value.Length; ++i) line[length++] = value.Chars[i];
    HostPrint(line, length);
}

static void PrintField(const char* name, int32_t value) { PrintField(name, NumberToText(value)); }
static void PrintField(const char* name, bool value) { PrintField(name, ShortString(value ? "true" : "false")); }

void DoorCheck() {
    ReadConfiguration();   // the same messages and halts as the door's start-up
    DeriveFirstName();
    PrintField("UserName", Session.UserName);
    PrintField("FirstName", Session.FirstName);
    PrintField("UserAlias", Session.UserAlias);
    PrintField("UserCity", Session.UserCity);
    PrintField("UserPhone", Session.UserPhone);
    PrintField("SecurityLevel", static_cast<int32_t>(Session.SecurityLevel));
    PrintField("AnsiGraphics", Session.AnsiGraphics);
    PrintField("BaudRate", Session.BaudRate);
    PrintField("LockedBaud", Session.LockedBaud);
    PrintField("TimeLimit", static_cast<int32_t>(Session.TimeLimit));
    PrintField("NodeNumber", static_cast<int32_t>(Session.NodeNumber));
    PrintField("ErrorCorrected", Session.ErrorCorrected);
    PrintField("ComPort", static_cast<int32_t>(Session.ComPort));
    // A Linux path without the backslash a DOS path gets; a DOS path as the door holds it.
    PrintField("DropPath", IsLinuxPath(Session.DropPath) ? ShownDropPath(Session.DropPath) : Session.DropPath);
    PrintField("BBSName", Session.BBSName);
    PrintField("SysopName", Session.SysopName);
    if (Bbsdev.Read) {   // what only BBSDEV.DRP tells
        PrintField("ScreenWidth", Bbsdev.ScreenWidth);
        PrintField("ScreenHeight", Bbsdev.ScreenHeight);
        PrintField("Encoding", HostUtf8ToCp437(Bbsdev.Encoding));
    }
    if (!DropFileFound.Empty()) PrintField("DropFile", DropFileFound);   // none at a local logon
    Halt(0);
}
