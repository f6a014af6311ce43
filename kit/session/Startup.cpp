// Door start-up and the exit handler: the configuration and drop file, the port,
// the start time and the local screen's layout; and the one exit handler that gives
// the BBS its line and its screen back.
#include "kit/session/Startup.h"

#include "kit/interaction/Input.h"
#include "kit/interaction/StatusLine.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/ScreenMemory.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/CallEnd.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "runtime/Params.h"

namespace {
constexpr uint8_t Bel = 7;
constexpr uint8_t MonochromeMode = 7;
constexpr uint16_t MonochromeSegment = 0xB000;
constexpr int16_t HighestIrq = 15;

// The command line after the configuration and the IRQ: "/L" or any word that is not a
// number gives the standard IRQ (0); a BBS may append words of its own (MagickaBBS: the
// node and the socket), which are logged. Not inlined, so that its texts are not on the
// stack while the configuration and the drop file are read.
[[gnu::noinline]] void ReadIrqAndTheRest() {
    if (ParamCount() >= 2) {
        Session.IrqOverride = static_cast<int16_t>(static_cast<uint16_t>(TextToNumber(ParamStr(2))));
        if (Session.IrqOverride < 0 || Session.IrqOverride > HighestIrq)
            StartupError("\xFE ERROR: Invalid Nonstandard IRQ!");
    }
    if (ParamCount() >= 3) {
        ShortString ignored("\xFE Ignored on the command line:");
        for (int i = 3; i <= ParamCount(); ++i) ignored += ShortString(" ") + ParamStr(i);
        HostLog(ignored);
    }
}
}  // namespace

void DeriveFirstName() {
    unsigned blank = Session.UserName.Pos(' ');
    Session.FirstName = blank ? Session.UserName.Copy(1, blank - 1) : Session.UserName;
}

void StartupError(const ShortString& text, const ShortString& hint) {
    ConsoleWriteChar(Bel);
    ConsoleWriteChar(Bel);
    ConsoleWriteLine(text);
    HostLog(text);
    if (!hint.Empty()) {
        ConsoleWriteLine(hint);
        HostLog(hint);
    }
    NoteCallEnd(CallEndReason::StartupError);
    Halt(0);
}

void DoorStartup() {
    SetExitHandler(DoorShutdown);
    if (ConsoleVideoMode() == MonochromeMode) VideoSegment = MonochromeSegment;

    ReadConfiguration();
    DeriveFirstName();
    HostLogCallerPort(Session.ComPort);   // whose terminal standard error is, if in doubt

    ReadIrqAndTheRest();

    ComCallOver = CallTimeUp;   // a send that waits on the caller ends with the call's time
    ComOpen(Session.ComPort);
    ComSetLine(Session.LockedBaud != 0 ? Session.LockedBaud : Session.BaudRate, 8, 0, 1);

    DosTime now = DosGetTime();
    Session.StartTime = {now.Hour, now.Minute, now.Second, now.Hundredths};
    Session.StartTicks = BiosTickCount();
    NoteCallStarted();

    SnowCheck = false;
    CurrentAttribute = 7;
    SetWindow(1, 1, 80, 25);
    ClearWindow();
    SetWindow(1, 1, 80, 23);
    DrawStatusLine(true);
}

void DoorShutdown() {
    ComEnding = true;   // the last words wait on nobody: the BBS wants its line back
    SetColor(7, 0);
    ComClose();
    CurrentAttribute = 7;
    SetWindow(1, 24, 80, 25);
    ClearWindow();
    HostLog(CallEndLine());
}
