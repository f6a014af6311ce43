// Output and colour: one call writes a text to the local screen through the ANSI
// interpreter and then, in a remote session, to the caller, so both screens follow
// the same bytes.
#include "kit/link/Output.h"

#include <cstring>

#include "kit/interaction/StatusLine.h"
#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "runtime/Number.h"

namespace {

// PC colour number (bits 0-2) to ANSI colour digit: bits 0 and 2 swapped.
constexpr char AnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
bool ToldNoPort = false;

void SendRemote(const ShortString& text) {
    if (CallerLinked()) ComSendString(text);
}

}  // namespace

bool CallerLinked() {
    if (Session.BaudRate == 0) return false;
    if (PortOpen) return true;
    // Said once, of a call that goes on without its port; not at the end of one that
    // stopped before the port was opened (a start-up error).
    if (!ToldNoPort && !ComEnding) {
        ToldNoPort = true;
        HostLog(ShortString("\xFE The session has a rate of ") + NumberToText(Session.BaudRate) +
                " but no open port (COM" + NumberToText(Session.ComPort) +
                "): the caller is sent nothing, the local screen shows all");
    }
    return false;
}

namespace {
// The colour texts of the attributes asked for so far: a screen's lines ask for the
// same few colours again and again. A text once made never changes.
constinit ShortString Colours[256];   // empty: not made yet

const ShortString& ColourTextOf(uint8_t attribute) {
    ShortString& text = Colours[attribute];
    if (text.Length) return text;
    text = "\x1B[0";
    if (attribute & 0x80) text += ";5";
    if (attribute & 0x08) text += ";1";
    text += ";3";
    text += AnsiDigit[attribute & 0x07];
    text += ";4";
    text += AnsiDigit[(attribute >> 4) & 0x07];
    text += "m";
    return text;
}

// The local side of a colour change. The interpreter reads a colour text as exactly
// its attribute, so between two sequences the attribute is taken at once; inside one
// (a screen line that ended in the middle of a sequence) the text goes on with it.
// Either way the BIOS cursor is left where it was (ConsoleSyncCursor after).
void PutLocalColour(uint8_t attribute) {
    if (AnsiState.Length != 0) {
        const ShortString& text = ColourTextOf(attribute);
        LocalAnsiPutBytes(text.Chars, text.Length);
        return;
    }
    CurrentAttribute = attribute;
}

void LocalColour(uint8_t attribute) {
    PutLocalColour(attribute);
    ConsoleSyncCursor();
}

// A colour text (at most 14 bytes) to at: sixteen bytes copied, the text's length counted.
unsigned AppendColourText(uint8_t* at, uint8_t attribute) {
    const ShortString& text = ColourTextOf(attribute);
    static_assert(sizeof text.Chars >= 16);
    std::memcpy(at, text.Chars, 16);
    return text.Length;
}

}  // namespace

void SendString(const ShortString& text) { SendBytes(text.Chars, text.Length); }

void SendBytes(const uint8_t* bytes, unsigned count) {
    LocalAnsiPutBytes(bytes, count);
    SendShownBytes(bytes, count);
}

void SendShownBytes(const uint8_t* bytes, unsigned count) {
    ConsoleSyncCursor();
    if (CallerLinked()) ComSendBytes(bytes, count);
}

void SendLine(const ShortString& text) { SendLineBytes(text.Chars, text.Length); }

void SendLineBytes(const uint8_t* bytes, unsigned count) {
    LocalAnsiPutBytes(bytes, count);
    SendShownLine(bytes, count);
}

// The text, white on black for the line end, then the text's colour again. The caller
// gets the text and the line end in one send, the text from where it lies; the local
// screen's BIOS cursor moves once, after the line end.
void SendShownLine(const uint8_t* bytes, unsigned count) {
    uint8_t remembered = CurrentAttribute;
    bool ansi = Session.AnsiGraphics;
    if (AnsiState.Length == 0) {
        // Between sequences: the colours are taken at once and the line end is CR LF.
        if (ansi) CurrentAttribute = 7;
        ConsolePutChar('\r');
        ConsolePutChar('\n');
        if (ansi) CurrentAttribute = remembered;
    } else {
        if (ansi) PutLocalColour(7);
        static constexpr uint8_t crLf[2] = {'\r', '\n'};
        LocalAnsiPutBytes(crLf, 2);
        if (ansi) PutLocalColour(remembered);
    }
    ConsoleSyncCursor();
    if (!CallerLinked()) return;
    uint8_t end[2 * 16 + 2];
    unsigned length = 0;
    if (ansi) length += AppendColourText(end, 7);
    end[length++] = '\r';
    end[length++] = '\n';
    if (ansi) length += AppendColourText(end + length, remembered);
    ComSendBytes(bytes, count, end, length);
}

ShortString AttrToAnsi(uint8_t attribute) { return ColourTextOf(attribute); }

void LocalSetColor(uint16_t foreground, uint16_t background) {
    LocalColour(static_cast<uint8_t>(background * 16 | foreground));
}

void SetColor(uint16_t foreground, uint16_t background) {
    if (!Session.AnsiGraphics) return;
    uint8_t attribute = static_cast<uint8_t>(background * 16 | foreground);
    LocalColour(attribute);
    SendRemote(ColourTextOf(attribute));
}

uint8_t GetForeground() { return CurrentAttribute & 0x0F; }
uint8_t GetBackground() { return CurrentAttribute >> 4; }

void GotoXY(uint16_t column, uint16_t row) {
    if (!Session.AnsiGraphics) return;
    SendString(ShortString("\x1B[") + NumberToText(row) + ";" + NumberToText(column) + "H");
}

void ClearScreen() {
    SendString(Session.AnsiGraphics ? "\x1B[2J" : "\f");
    DrawStatusLine(false);
}
