#include "runtime/TextFile.h"
#include "platform/Dos.h"
#include "runtime/Halt.h"
#include "runtime/NumberScan.h"

namespace {

constexpr uint8_t CtrlZ = 26;
constexpr int EndOfText = -1;

// True while the file can still be read: open and without error.
bool Usable(TextFile& file) {
    if (file.Error) return false;
    if (!file.Open) {
        file.Error = ErrorFileNotOpen;
        return false;
    }
    return true;
}

// The next byte without taking it, or EndOfText at Ctrl-Z, the physical end or an error.
int Peek(TextFile& file) {
    if (file.Ended || file.Error) return EndOfText;
    if (file.Position >= file.Count) {
        uint16_t done = 0;
        uint16_t error = DosRead(file.Handle, file.Buffer, sizeof file.Buffer, done);
        if (error) {
            file.Error = error;
            return EndOfText;
        }
        file.Position = 0;
        file.Count = done;
        if (done == 0) {
            file.Ended = true;
            return EndOfText;
        }
    }
    uint8_t c = file.Buffer[file.Position];
    if (c == CtrlZ) {
        file.Ended = true;
        return EndOfText;
    }
    return c;
}

// Takes the bytes of the current line, handing each to keep (when given), and its
// line end: CR, CR LF or a lone LF.
template <typename Keep>
void TakeLine(TextFile& file, Keep keep) {
    for (;;) {
        int c = Peek(file);
        if (c == EndOfText) return;
        ++file.Position;
        if (c == '\r') {
            if (Peek(file) == '\n') ++file.Position;
            return;
        }
        if (c == '\n') return;
        keep(static_cast<uint8_t>(c));
    }
}

}  // namespace

uint16_t TextOpen(TextFile& file, const ShortString& name) {
    if (file.Open) DosClose(file.Handle);
    file.Handle = -1;
    file.Error = 0;
    file.Open = false;
    file.Ended = false;
    file.Position = 0;
    file.Count = 0;
    int16_t handle = -1;
    uint16_t error = DosOpen(name, DosOpenRead, handle);
    if (error) {
        file.Error = error;
        return error;
    }
    file.Handle = handle;
    file.Open = true;
    return 0;
}

void TextReadLine(TextFile& file, ShortString& line) {
    line.Clear();
    if (!Usable(file)) return;
    TakeLine(file, [&line](uint8_t c) {
        if (line.Length < ShortString::MaxLength) line.Append(c);
    });
}

void TextSkipLine(TextFile& file) {
    if (!Usable(file)) return;
    TakeLine(file, [](uint8_t) {});
}

void TextReadNumber(TextFile& file, int32_t& value) {
    value = 0;
    if (!Usable(file)) return;
    int c = Peek(file);
    while (c != EndOfText && c <= ' ') {
        ++file.Position;
        c = Peek(file);
    }
    if (c == EndOfText) return;   // at the end of the text: 0, no error
    NumberScan scan;
    while (c != EndOfText && c > ' ') {
        ScanByte(scan, static_cast<uint8_t>(c));
        ++file.Position;
        c = Peek(file);
    }
    if (file.Error) return;
    TakeLine(file, [](uint8_t) {});
    if (!ScanResult(scan, value) && !file.Error) file.Error = ErrorInvalidNumber;
}

void TextReadWord(TextFile& file, ShortString& word) {
    word.Clear();
    if (!Usable(file)) return;
    int c = Peek(file);
    while (c != EndOfText && c <= ' ') {
        ++file.Position;
        c = Peek(file);
    }
    if (c == EndOfText) return;
    while (c != EndOfText && c > ' ') {
        if (word.Length < ShortString::MaxLength) word.Append(static_cast<uint8_t>(c));
        ++file.Position;
        c = Peek(file);
    }
    if (file.Error) {
        word.Clear();
        return;
    }
    TakeLine(file, [](uint8_t) {});
}

bool TextEnd(TextFile& file) {
    if (!Usable(file)) return true;
    return Peek(file) == EndOfText;
}

uint16_t TextClose(TextFile& file) {
    if (file.Open) {
        uint16_t error = DosClose(file.Handle);
        if (error && !file.Error) file.Error = error;
    } else if (!file.Error) {
        file.Error = ErrorFileNotOpen;
    }
    file.Open = false;
    file.Handle = -1;
    return file.Error;
}
