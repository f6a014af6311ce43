// KALMORUN's flow: drop files into a private folder, the program on a pty of its own,
// everything it writes through the kit's output layer (the sysop's screen and the
// caller), the caller's and the sysop's keys to it, and the kit's ends of a call.
#include "run/RunMain.h"

#include <cstdio>
#include <cstring>

#include "kit/interaction/Input.h"
#include "kit/interaction/StatusLine.h"
#include "kit/interaction/SysopKeys.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/BbsdevDrp.h"
#include "kit/session/CallEnd.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "run/DropFilesOut.h"
#include "run/RunOptions.h"
#include "runtime/Halt.h"

char ProgramName[64] = "";

namespace {
// The program's window: the caller's size when BBSDEV.DRP told it, else 80x24.
unsigned Columns = 80, Rows = 24;
void TakeCallersSize() {
    if (!Bbsdev.Read) return;
    if (Bbsdev.ScreenWidth >= 20 && Bbsdev.ScreenWidth <= 255) Columns = static_cast<unsigned>(Bbsdev.ScreenWidth);
    if (Bbsdev.ScreenHeight >= 5 && Bbsdev.ScreenHeight <= 255) Rows = static_cast<unsigned>(Bbsdev.ScreenHeight);
}
constexpr unsigned MaxArgs = 64;
constexpr uint16_t HeldKeyLookMs = 50;   // a key the program has no room for is offered again this often

char DropFolder[4096];
char DropFileEntry[4200];
const char* ProgramArgv[MaxArgs + 1];
const char* ProgramEnvironment[2];

// The program could not start: said on the sysop's screen and in the log; exit code 1.
[[noreturn]] void CannotStart(const char* why) {
    char text[256];
    std::snprintf(text, sizeof text, "\xFE ERROR: Could not start the program: %s", why);
    ShortString line(text);
    ConsoleWriteChar(7);
    ConsoleWriteLine(line);
    HostLog(line);
    NoteCallEnd(CallEndReason::StartupError);
    Halt(1);
}

// The exit handler: the program is hung up (and its end named in the end-of-call line),
// its folder removed, then the door's own ending.
void RunShutdown() {
    HostProgramStop();
    char how[64];
    HostProgramEndText(how, sizeof how);
    if (how[0]) {
        char text[160];
        std::snprintf(text, sizeof text, "; %s ended with %s", ProgramName, how);
        NoteCallEndDetail(ShortString(text));
    }
    HostPrivateFolderRemove();
    DoorShutdown();
}

void StartProgram(char* const* words, int count) {
    char error[512];
    TakeCallersSize();
    if (!HostPrivateFolder(RunOptions.DropDir, DropFolder, sizeof DropFolder, error, sizeof error)) CannotStart(error);
    if (!WriteProgramDropFiles(Columns, Rows, RunOptions.ProgramUtf8)) CannotStart("its drop files could not be written");
    RunCodes codes{DropFolder, Session.NodeNumber, MinutesLeft() < 0 ? 0 : MinutesLeft()};
    if (!BuildProgramArgs(words, count, codes, ProgramArgv, MaxArgs + 1))
        CannotStart("too many arguments, or one too long");
    std::snprintf(DropFileEntry, sizeof DropFileEntry, "BBSDEV_DRP=%s/BBSDEV.DRP", DropFolder);
    ProgramEnvironment[0] = DropFileEntry;
    ProgramEnvironment[1] = nullptr;
    HostProgramSpec spec;
    spec.Argv = ProgramArgv;
    spec.Directory = RunOptions.Directory;
    spec.Term = RunOptions.Term;
    spec.Columns = Columns;
    spec.Rows = Rows;
    spec.Environment = ProgramEnvironment;
    spec.Utf8 = RunOptions.ProgramUtf8;
    if (!HostProgramStart(spec, error, sizeof error)) CannotStart(error);
    HostLog(ShortString("\xFE Running ") + ShortString(ProgramName) + " for " + Session.UserName);
}

// The inactivity rule: the kit's quiet periods, or --idle's minutes (0: none).
struct Quiet {
    QuietWatch Watch;
    int32_t LastKey;
};
void QuietReset(Quiet& q) {
    QuietStart(q.Watch);
    q.LastKey = ClockSeconds();
}
void QuietLook(Quiet& q) {
    if (RunOptions.IdleMinutes < 0) QuietCheck(q.Watch);
    else if (RunOptions.IdleMinutes > 0 && ElapsedSeconds(q.LastKey, ClockSeconds()) >= RunOptions.IdleMinutes * 60)
        EndCall(CallEnding::Inactivity);
}
}  // namespace

void NameProgram(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::snprintf(ProgramName, sizeof ProgramName, "%s", slash ? slash + 1 : path);
}

void RunProgram(char* const* words, int count) {
    SetExitHandler(RunShutdown);
    StartProgram(words, count);

    // Read in large pieces: each read of a pty waits on the kernel's hand-over from the
    // program's side, so small reads would cap the rate. Sent in the kit's texts.
    static uint8_t output[16384];
    static uint8_t keys[256];  // the caller's keys taken from the receive ring, not yet taken by the program
    unsigned keyCount = 0, keyAt = 0;
    uint8_t held = 0;          // a sysop's key the program had no room for yet
    bool holding = false;
    int16_t shownMinute = MinutesUsed();
    Quiet quiet;
    QuietReset(quiet);
    for (;;) {
        bool remote = CallerLinked();
        if (remote && !ComCarrier()) EndCall(CallEnding::CarrierLost);
        if (CallTimeUp()) EndCall(CallEnding::TimeExpired);

        unsigned n = HostProgramRead(output, sizeof output);
        if (n) {
            for (unsigned at = 0; at < n; at += ShortString::MaxLength) {
                unsigned piece = n - at < ShortString::MaxLength ? n - at : ShortString::MaxLength;
                SendString(ShortString(output + at, piece));
            }
        } else if (HostProgramEnded()) {
            NoteCallEnd(CallEndReason::Finished);
            Halt(0);
        }

        // The caller's keys go on in runs; while the program's input is full they wait
        // here (a run at most) and then in the receive ring, which holds the caller back.
        if (keyAt == keyCount) {
            keyAt = keyCount = 0;
            while (remote && keyCount < sizeof keys && ComCharReady()) keys[keyCount++] = ComReadByte();
        }
        if (keyAt < keyCount) {
            unsigned taken = HostProgramWrite(keys + keyAt, keyCount - keyAt);
            keyAt += taken;
            if (taken) QuietReset(quiet);
        }
        if (holding) {
            if (HostProgramWrite(&held, 1) == 1) holding = false;
            else ConsoleDelay(HeldKeyLookMs);
        } else if (ConsoleKeyPressed()) {
            // The sysop's keys (F9, F10, Alt-D, ...) are the kit's; the others are the program's.
            uint8_t c = HandleSysopKey();
            QuietReset(quiet);
            if (c != 0 && HostProgramWrite(&c, 1) != 1) {
                held = c;
                holding = true;
            }
        }

        QuietLook(quiet);
        if (MinutesUsed() != shownMinute) {
            shownMinute = MinutesUsed();
            DrawStatusLine(false);
        }
    }
}
