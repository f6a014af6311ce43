// Sends a text file (an ANSI screen, most often) to the caller and the local screen
// line by line, optionally stopping every 24 lines with a more-prompt.
//
// Lines end at CR, CR LF or a lone LF; Ctrl-Z ends the file. A line is sent whole
// however long it is: ANSI art often has lines of thousands of bytes (or none at
// all), so a line longer than a short string goes out in pieces of 255 bytes and
// the line end follows the last piece. However large the file, the call's time and
// carrier hold: the display stops between two pieces when the time has run out or
// carrier is gone, and the call ends as it ends at a key wait.
#include "kit/interaction/ShowFile.h"

#include <cstring>

#include "kit/interaction/Input.h"
#include "kit/link/AnsiInterpreter.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "platform/Dos.h"
#include "runtime/Halt.h"

namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CtrlZ = 26;
constexpr uint16_t PageLines = 24;
constexpr int PromptLength = 38;
const char* const Prompt = "<S>top, <N>onstop, <ENTER> to continue";

// Room before the read buffer for the piece a read cuts short, so that every piece
// lies in one place of Bytes (a piece and the CR after it: a short string and one).
constexpr unsigned Carry = ShortString::MaxLength + 1;
constexpr unsigned ReadSize = 16384;

struct ScreenFile {
    int16_t Handle = -1;
    uint16_t Position = 0;   // the next byte to take, in Bytes
    uint16_t End = 0;        // after the last byte read
    uint16_t Piece = 0;      // the piece being taken starts here: a read keeps it
    uint8_t Bytes[Carry + ReadSize];
};

ScreenFile File;   // global: the door's memory is fixed at start

// Reads the next part of the file: the piece being taken (from File.Piece on) is moved
// in front of what it reads. The next byte, or -1 at the physical end.
[[gnu::noinline]] int ReadOn() {
    unsigned kept = File.End - File.Piece;
    std::memmove(File.Bytes + Carry - kept, File.Bytes + File.Piece, kept);
    File.Piece = static_cast<uint16_t>(Carry - kept);
    File.Position = File.End = Carry;
    uint16_t done = 0;
    if (DosRead(File.Handle, File.Bytes + Carry, ReadSize, done) != 0) {
        DosClose(File.Handle);
        RunError(ErrorDiskRead, "reading a screen file");
    }
    File.End = static_cast<uint16_t>(Carry + done);
    return done ? File.Bytes[File.Position] : -1;
}

// The next byte without taking it; -1 at the physical end.
inline int Peek() { return File.Position != File.End ? File.Bytes[File.Position] : ReadOn(); }

bool AtEnd() {
    File.Piece = File.Position;   // between lines: nothing to keep
    int c = Peek();
    return c < 0 || c == CtrlZ;
}

// Takes the run of line bytes at the file's position into the piece, as far as the
// piece has room (a short string's worth from File.Piece), and shows it on the local
// screen as it goes: the interpreter stops at a line end or Ctrl-Z. The bytes stay
// where they are read, for the caller.
void TakeRun() {
    unsigned room = File.Piece + ShortString::MaxLength;
    unsigned limit = File.End < room ? File.End : room;
    unsigned taken = LocalAnsiPutLine(File.Bytes + File.Position, limit - File.Position);
    File.Position = static_cast<uint16_t>(File.Position + taken);
}

void CloseFile();

// Bytes sent since the call's time and carrier were last looked at: they are looked at
// between two pieces once a kilobyte has gone (a fraction of a second on a modem line),
// not at every short line.
constexpr uint16_t CheckEvery = 1024;
uint16_t SentSinceCheck = 0;

// Between two pieces of the file: a call whose time has run out or whose carrier is gone
// ends here, as at a key wait.
void EndIfCallOver(uint16_t sent) {
    SentSinceCheck = static_cast<uint16_t>(SentSinceCheck + sent);
    if (SentSinceCheck < CheckEvery) return;
    SentSinceCheck = 0;
    bool carrierLost = CallerLinked() && !ComCarrier();
    if (!carrierLost && !CallTimeUp()) return;
    CloseFile();
    if (carrierLost) EndCall(CallEnding::CarrierLost);
    EndCall(CallEnding::TimeExpired);
}

// Sends one line and its line end. The bytes between line ends are taken (and shown) a
// run at a time, as much as the piece still holds, and sent from where they were read.
void SendFileLine() {
    File.Piece = File.Position;
    unsigned length = 0;   // of the piece, once the line has ended
    for (;;) {
        int c = Peek();
        length = File.Position - File.Piece;
        if (c < 0 || c == CtrlZ) break;
        if (c == CarriageReturn || c == LineFeed) {
            ++File.Position;
            if (c == CarriageReturn && Peek() == LineFeed) ++File.Position;
            break;
        }
        if (length == ShortString::MaxLength) {
            SendShownBytes(File.Bytes + File.Piece, length);
            EndIfCallOver(static_cast<uint16_t>(length));
            File.Piece = File.Position;
        }
        TakeRun();
    }
    // A read after the CR moved the piece: it ends where its bytes now end.
    SendShownLine(File.Bytes + File.Piece, length);
    EndIfCallOver(static_cast<uint16_t>(length + 2));
}

// The more-prompt; false when the caller chose to stop.
bool MorePrompt(bool& nonstop) {
    uint8_t foreground = GetForeground(), background = GetBackground();
    SetColor(15, 0);
    SendString(Prompt);
    SetColor(foreground, background);
    for (;;) {
        uint8_t key = GetKey();
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
        if (key == 'S') return false;
        if (key == 'N' || key == CarriageReturn) {
            if (key == 'N') nonstop = true;
            for (int i = 0; i < PromptLength; ++i) SendString("\b \b");
            return true;
        }
    }
}

void CloseFile() {
    if (DosClose(File.Handle) != 0) RunError(ErrorDiskRead, "closing a screen file");
    File.Handle = -1;
}

}  // namespace

void ShowFile(const ShortString& fileName, bool pauseEvery24) {
    ShortString name = fileName;
    if (DosOpen(name, DosOpenRead, File.Handle) != 0) return;
    File.Piece = File.Position = File.End = Carry;
    SentSinceCheck = CheckEvery;   // the first line already looks

    uint16_t lines = 0;
    bool nonstop = false;
    do {
        SendFileLine();
        ++lines;
        if (pauseEvery24 && lines >= PageLines && !nonstop) {
            lines = 0;
            if (!MorePrompt(nonstop)) break;
        }
    } while (!AtEnd());
    CloseFile();
}
