// Rebuilds rows 1-23 of a saved screen image on both sides, after both screens were
// cleared with the cursor at the top left. No cursor positioning is sent: the
// terminal's wrap at column 80 carries the text from row to row, which is why the
// last two cells of row 23 are left out (writing them would scroll the caller's screen).
#include "kit/interaction/SysopKeys.h"

#include "kit/link/Output.h"
#include "kit/session/Session.h"

void RepaintSavedScreen(const uint8_t* image) {
    uint8_t lastAttribute = 0;
    ShortString run;   // characters of one attribute, sent together
    for (unsigned row = 1; row <= 23; ++row) {
        unsigned lastColumn = row == 23 ? 78 : 80;
        for (unsigned column = 1; column <= lastColumn; ++column) {
            const uint8_t* cell = image + ((row - 1) * 80 + (column - 1)) * 2;
            uint8_t attribute = cell[1];
            if (Session.AnsiGraphics && attribute != lastAttribute) {
                if (!run.Empty()) SendString(run);
                run.Clear();
                lastAttribute = attribute;
                SendString(AttrToAnsi(attribute));
            }
            if (run.Length == ShortString::MaxLength) {
                SendString(run);
                run.Clear();
            }
            run.Append(cell[0]);
        }
    }
    if (!run.Empty()) SendString(run);
}
