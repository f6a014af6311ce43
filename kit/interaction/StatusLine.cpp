// The sysop's status bar on rows 24-25 of the local screen: the caller, the time on
// and left, the security level and the link; or, in the help variant, the sysop keys.
// Drawn on the local screen only; the caller never sees it.
#include "kit/interaction/StatusLine.h"

#include "kit/interaction/Input.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Session.h"
#include "platform/Pc.h"
#include "runtime/Number.h"

bool StatusHelp = false;
uint16_t SavedCursorShape = 0xFFFF;

namespace {

constexpr uint8_t BarAttribute = 0x70;   // black on light grey
constexpr uint8_t BarTop = 24, BarBottom = 25;
constexpr uint16_t HiddenCursor = 0x2000;
constexpr uint16_t UnreadShape = 0xFFFF;

// Writes a field at (column, row) of the bar, cut so that it never runs past the
// bar's right edge (on the last row not into its last cell): a teletype write there
// would wrap or scroll the bar.
void WriteField(uint8_t column, uint8_t row, const ShortString& text, unsigned lastColumn = 80) {
    if (row == 2 && lastColumn > 79) lastColumn = 79;
    if (column < 1 || column > lastColumn) return;
    GotoCursor(column, row);
    ConsoleWrite(text.Copy(1, lastColumn - column + 1));
}

// "Time Left :" in column 66 and the minutes left in the three columns after it; a
// wider number moves the field left so that it still ends in column 79, whole (32767
// minutes must not read as 327). The columns a wider one may take are blanked first,
// so a refresh after it narrows leaves nothing of it.
void WriteTimeLeft() {
    constexpr unsigned LastColumn = 79, Widest = 17;   // "Time Left :-32768"
    ShortString field = ShortString("Time Left :") + NumberToText(MinutesLeft(), 3);
    ShortString padded;
    while (padded.Length + field.Length < Widest) padded += ' ';
    WriteField(LastColumn - Widest + 1, 2, padded + field);
}

void WriteNormal() {
    WriteField(2, 1, Session.UserName + " ", 65);   // a long name stops short of "Time On"
    WriteField(66, 1, ShortString("Time On  : ") + NumberToText(MinutesUsed(), 3));
    WriteField(2, 2, ShortString("Security Level: ") + NumberToText(Session.SecurityLevel));
    WriteField(33, 2, "[HOME] For Help");
    ShortString link = Session.BaudRate == 0 ? ShortString("(LOCAL)")
                                             : ShortString("(") + NumberToText(Session.BaudRate) + ")";
    WriteField(static_cast<uint8_t>(55 - link.Length / 2), 2, link);
    WriteTimeLeft();
}

void WriteHelp() {
    WriteField(2, 1, "[F6] Take 5 Minutes");
    WriteField(30, 1, "[ALT]+[D] Drop To DOS");
    WriteField(65, 1, "[F9] Quit Door");
    WriteField(2, 2, "[F7] Give 5 Minutes");
    WriteField(30, 2, "[F10] Chat Mode");
}

void ReadShapeOnce() {
    if (SavedCursorShape == UnreadShape) SavedCursorShape = BiosGetCursorShape();
}

}  // namespace

void HideCursor() {
    ReadShapeOnce();
    BiosSetCursorShape(HiddenCursor);
}

void RestoreCursor() {
    ReadShapeOnce();
    BiosSetCursorShape(SavedCursorShape);
}

void DrawStatusLine(bool clearFirst) {
    HideCursor();
    uint8_t column = WhereX(), row = WhereY();
    uint8_t attribute = CurrentAttribute;

    SetWindow(1, BarTop, 80, BarBottom);
    CurrentAttribute = BarAttribute;
    if (clearFirst) ClearWindow();
    if (StatusHelp)
        WriteHelp();
    else
        WriteNormal();

    SetWindow(1, 1, 80, 23);
    GotoCursor(column, row);
    CurrentAttribute = attribute;
    RestoreCursor();
}
