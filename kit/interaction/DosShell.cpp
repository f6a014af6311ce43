// The drop to DOS: the command interpreter named by COMSPEC runs on the sysop's
// terminal in the middle of a call; the caller is told and waits. Afterwards both
// screens are rebuilt from the image saved before the message.
#include "kit/interaction/SysopKeys.h"

#include "kit/interaction/Input.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/ScreenMemory.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Halt.h"

namespace {
ScreenImage DosScreen;   // the whole local screen as it was before the shell
}

void DosShell() {
    uint8_t column = WhereX();
    uint8_t row = WhereY();
    uint8_t foreground = GetForeground();
    uint8_t background = GetBackground();
    ReadScreenRegion(1, 1, 80, 25, DosScreen);

    SetColor(14, 0);
    SendLine("");
    SendLine("Your sysop has dropped to DOS.....");

    uint8_t drive = DosGetDrive();
    ShortString directory;
    bool haveDirectory = DosGetCurrentDirectory(0, directory) == 0;

    CurrentAttribute = 7;
    ClearWindow();
    ConsoleWriteLine("Type EXIT to return to the door.....");

    // Nothing is reported when there is no interpreter or it cannot be started: the
    // door simply goes on.
    ShortString comspec;
    if (DosGetEnv("COMSPEC", comspec) && !comspec.Empty()) {
        SwapVectors();
        HostNoteCallTimeLeft(SecondsLeft());   // told on the sysop's terminal when it runs out meanwhile
        DosExec(comspec, ShortString());
        SwapVectors();
    }

    DosSetDrive(drive);
    if (haveDirectory) {
        if (directory.Empty()) directory = "\\";
        uint16_t error = DosChangeDirectory(directory);
        if (error != 0) RunError(error, "cannot return to the door's directory");
    }

    WriteScreenRegion(1, 1, 80, 25, DosScreen);
    GotoCursor(column, row);
    SetColor(foreground, background);
    ClearScreen();
    RepaintSavedScreen(DosScreen);
    SetColor(foreground, background);
    SendString(" \b");
    GotoXY(column, row);
}
