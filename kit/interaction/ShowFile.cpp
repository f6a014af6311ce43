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
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "platform/Dos.h"
#include "runtime/ByteWords.h"
#include "runtime/Halt.h"

namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CtrlZ = 26;
constexpr uint16_t PageLines = 24;
constexpr int PromptLength = 38;
const char* const Prompt = "<S>top, <N>onstop, <ENTER> to continue";

struct ScreenFile {
    int16_t Handle = -1;
    uint16_t Position = 0;
    uint16_t Count = 0;
    uint8_t Buffer[16384];
};

ScreenFile File;   // global: the door's memory is fixed at start

// The next byte without taking it; -1 at the physical end.
int Peek() {
    if (File.Position == File.Count) {
        uint16_t done = 0;
        if (DosRead(File.Handle, File.Buffer, sizeof File.Buffer, done) != 0) {
            DosClose(File.Handle);
            RunError(ErrorDiskRead, "reading a screen file");
        }
        File.Position = 0;
        File.Count = done;
        if (done == 0) return -1;
    }
    return File.Buffer[File.Position];
}

bool AtEnd() {
    int c = Peek();
    return c < 0 || c == CtrlZ;
}

bool EndsRun(uint8_t c) { return c == CarriageReturn || c == LineFeed || c == CtrlZ; }
// Line ends and Ctrl-Z are all control characters: a word without any (most of a
// screen's text) is passed at once, one with one is looked at closer.
bool EndsRunIn(uint64_t word) {
    if (!AnyByteBelow(word, 32)) return false;
    return (AnyByteIs(word, CarriageReturn) | AnyByteIs(word, LineFeed) | AnyByteIs(word, CtrlZ)) != 0;
}

bool EndsRunIn(ByteBlock block) {
    return AnyByteFound((block == CarriageReturn) | (block == LineFeed) | (block == CtrlZ));
}

// Takes the run of line bytes at the file's position into piece, as much as piece has
// room for: sixteen bytes at a time while no line end or Ctrl-Z is among them, then
// eight, then byte by byte.
void TakeRun(ShortString& piece) {
    unsigned start = File.Position;
    unsigned room = ShortString::MaxLength - piece.Length;
    unsigned limit = File.Count - start < room ? File.Count : start + room;
    unsigned end = start;
    uint8_t* to = piece.Chars + piece.Length - start;   // where the byte at end goes: to + end
    for (; limit - end >= 16; end += 16) {
        ByteBlock block = LoadByteBlock(File.Buffer + end);
        if (EndsRunIn(block)) break;
        std::memcpy(to + end, &block, sizeof block);
    }
    for (; limit - end >= 8; end += 8) {
        uint64_t word = LoadByteWord(File.Buffer + end);
        if (EndsRunIn(word)) break;
        std::memcpy(to + end, &word, sizeof word);
    }
    for (; end < limit && !EndsRun(File.Buffer[end]); ++end) to[end] = File.Buffer[end];
    piece.Length = static_cast<uint8_t>(piece.Length + (end - start));
    File.Position = static_cast<uint16_t>(end);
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

// Sends one line and its line end. The bytes between line ends are taken a run at a
// time, as much as the piece still holds.
void SendFileLine() {
    ShortString piece;
    for (;;) {
        int c = Peek();
        if (c < 0 || c == CtrlZ) break;
        if (c == CarriageReturn || c == LineFeed) {
            ++File.Position;
            if (c == CarriageReturn && Peek() == LineFeed) ++File.Position;
            break;
        }
        if (piece.Length == ShortString::MaxLength) {
            SendString(piece);
            EndIfCallOver(piece.Length);
            piece.Clear();
        }
        TakeRun(piece);
    }
    SendLine(piece);
    EndIfCallOver(static_cast<uint16_t>(piece.Length + 2));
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
    File.Position = File.Count = 0;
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
