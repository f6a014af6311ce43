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

const ShortString LineEnd("\r\n");

// The local side of a colour change. The interpreter reads a colour text as exactly
// its attribute, so between two sequences the attribute is taken at once; inside one
// (a screen line that ended in the middle of a sequence) the text goes on with it.
void LocalColour(uint8_t attribute) {
    if (AnsiState.Length != 0) {
        LocalAnsiWrite(ColourTextOf(attribute));
        return;
    }
    CurrentAttribute = attribute;
    ConsoleSyncCursor();
}
}  // namespace

void SendString(const ShortString& text) {
    LocalAnsiWrite(text);
    SendRemote(text);
}

// The text, white on black for the line end, then the text's colour again; the caller
// gets the line's bytes in one send.
void SendLine(const ShortString& text) {
    LocalAnsiWrite(text);
    uint8_t remembered = CurrentAttribute;
    uint8_t line[ShortString::MaxLength + 2 * 16 + 2];
    std::memcpy(line, text.Chars, text.Length);
    unsigned length = text.Length;
    auto append = [&](const ShortString& more) {
        std::memcpy(line + length, more.Chars, more.Length);
        length += more.Length;
    };
    if (Session.AnsiGraphics) {
        LocalColour(7);
        append(ColourTextOf(7));
    }
    LocalAnsiWrite(LineEnd);
    append(LineEnd);
    if (Session.AnsiGraphics) {
        LocalColour(remembered);
        append(ColourTextOf(remembered));
    }
    if (CallerLinked()) ComSendBytes(line, length);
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
