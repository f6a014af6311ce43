// The frame every setup screen is drawn in, and the small writing helpers.
#include "kit/link/LocalConsole.h"
#include "setup/Setup.h"

void SetColour(uint8_t colour) {
    CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0x70) | (colour & 0x0F));
}

void WriteAt(uint8_t column, uint8_t row, const char* text) {
    GotoCursor(column, row);
    ConsoleWrite(ShortString(text));
}

void DrawFrame() {
    ClearWindow();
    SetColour(7);
    ShortString top("\xDA"), middle("\xB3"), bottom("\xC0");
    for (int i = 0; i < 77; ++i) {
        top.Append("\xC4");
        middle.Append(" ");
        bottom.Append("\xC4");
    }
    top.Append("\xBF");
    middle.Append("\xB3");
    bottom.Append("\xD9");
    GotoCursor(1, 1);
    ConsoleWriteLine(top);
    for (int row = 2; row <= 22; ++row) ConsoleWriteLine(middle);
    ConsoleWriteLine(bottom);
}
