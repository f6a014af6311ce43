// WALL: a one-liner wall that every node of the BBS shares (MIT licence). The caller
// sees the last 10 lines, may add one, and sees the wall again. The lines are kept in
// WALL.TXT in the door's folder, the last 100 of them; a caller's line is added under
// a lock on WALL.LCK, and the new wall replaces the old one in one step, so a door on
// another node reads the old wall or the new one, never half of either.
// Run it from the door's folder: "wall --drop-path=/bbs/node2 --node=2 WALL.CFG".
#include <kalmora/kalmora.h>

namespace {
const char* const WallFile = "WALL.TXT";
const char* const LockFile = "WALL.LCK";
constexpr unsigned Shown = 10;        // lines a caller sees
constexpr unsigned Kept = 100;        // lines the wall keeps
constexpr int16_t LineLength = 60;    // what a caller may type
constexpr int LockTries = 100;        // 100 tries 50 ms apart: 5 s
constexpr uint16_t LockPauseMs = 50;

// The wall's last lines, oldest first, as a ring; and the text file it is read through.
ShortString Lines[Kept];
unsigned First = 0, Count = 0;
TextFile Wall;

void Keep(const ShortString& line) {
    if (Count < Kept) {
        Lines[(First + Count++) % Kept] = line;
    } else {
        Lines[First] = line;
        First = (First + 1) % Kept;
    }
}
const ShortString& Line(unsigned index) { return Lines[(First + index) % Kept]; }

// Reads the wall's last lines; a wall that is not there yet is empty. False when it
// could not be read.
bool ReadWall() {
    First = Count = 0;
    uint16_t error = TextOpen(Wall, WallFile);
    if (error == DosFileNotFound) return true;
    while (!error && !TextEnd(Wall)) {
        ShortString line;
        TextReadLine(Wall, line);
        Keep(line);
    }
    return TextClose(Wall) == 0 && !error;
}

void ShowWall() {
    ClearScreen();
    SetColor(11, 0);
    SendLine(ShortString("The wall of ") + Session.BBSName);
    SendLine("");
    unsigned from = Count > Shown ? Count - Shown : 0;
    if (Count == 0) SendLine("Nobody has written on the wall yet.");
    for (unsigned i = from; i < Count; ++i) {
        SetColor(i + 1 == Count ? 15 : 7, 0);
        SendLine(Line(i));
    }
    SetColor(7, 0);
    SendLine("");
}

// Writes the kept lines to a new file beside the wall and puts it in the wall's place.
uint16_t ReplaceWall() {
    ShortString temporary;
    int16_t handle = -1;
    uint16_t error = DosCreateTemp("", temporary, handle);
    if (error) return error;
    for (unsigned i = 0; i < Count && !error; ++i) {
        ShortString line = Line(i);
        line += "\r\n";
        uint16_t done = 0;
        error = DosWrite(handle, line.Chars, line.Length, done);
        if (!error && done != line.Length) error = ErrorDiskWrite;
    }
    if (!error) error = DosCommit(handle);
    uint16_t closed = DosClose(handle);
    if (!error) error = closed;
    if (!error) error = DosRename(temporary, WallFile);
    if (error) DosDelete(temporary);
    return error;
}

// Opens the lock file (made when missing) and takes its one-byte lock, trying for 5 s.
// -1 when it cannot be had.
int16_t Lock() {
    int16_t handle = -1;
    uint16_t error = DosOpen(LockFile, DosOpenReadWrite, handle);
    if (error == DosFileNotFound) error = DosCreateNew(LockFile, handle);
    if (error == DosFileExists) error = DosOpen(LockFile, DosOpenReadWrite, handle);   // another node made it
    if (error) return -1;
    for (int attempt = 0; attempt < LockTries; ++attempt) {
        error = DosLockRegion(handle, 0, 1);
        if (error != DosLockViolation) break;
        DosDelay(LockPauseMs);
    }
    if (error) {
        DosClose(handle);
        return -1;
    }
    return handle;
}

void Unlock(int16_t handle) {
    DosUnlockRegion(handle, 0, 1);
    DosClose(handle);
}

// The caller's line as the wall keeps it: the name, then what was typed without control
// characters (no colour or cursor move reaches the next caller's screen).
ShortString WallLine(const ShortString& typed) {
    ShortString line = Session.UserName;
    line += ": ";
    for (unsigned i = 1; i <= typed.Length; ++i)
        if (typed.At(i) >= 32 && typed.At(i) != 127) line.Append(typed.At(i));
    return line;
}

// Adds the line under the lock: the wall is read again there, so a line another node
// added meanwhile is kept.
const char* AddLine(const ShortString& line) {
    int16_t lock = Lock();
    if (lock < 0) return "The wall is busy; please try again later.";
    const char* failure = nullptr;
    if (!ReadWall()) failure = "The wall cannot be read.";
    if (!failure) {
        Keep(line);
        if (ReplaceWall()) failure = "The wall cannot be written.";
    }
    Unlock(lock);
    return failure;
}
}  // namespace

int main(int argc, char** argv) {
    StartDoor(argc, argv, DoorProgram{"WALL", "1.0"});
    if (!ReadWall()) StartupError("\xFE The wall cannot be read.");
    ShowWall();
    SendString("Your line (Enter for none): ");
    ShortString typed;
    InputLine(typed, LineLength);
    ShortString line = WallLine(typed);
    if (line.Length > Session.UserName.Length + 2) {
        const char* failure = AddLine(line);
        if (failure) {
            SetColor(12, 0);
            SendLine(failure);
        } else {
            ReadWall();
            ShowWall();
        }
    }
    SetColor(7, 0);
    SendString("Press any key...");
    GetKey();
    return 0;   // as Halt(0): the kit ends the call
}
