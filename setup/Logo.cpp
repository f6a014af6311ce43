// The opening screen: "BRENVIK'S" over "KALMORA" in five-row block letters, shaded
// from full blocks at the top to light shade at the bottom.
#include "kit/link/LocalConsole.h"
#include "setup/Setup.h"

namespace {

// Five rows of five cells a letter; '#' is ink.
struct Glyph {
    char Letter;
    const char* Rows[5];
};

const Glyph Font[] = {
    {'A', {".###.", "#...#", "#####", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "####.", "#...#", "####."}},
    {'E', {"#####", "#....", "####.", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "###..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "####.", "#..#.", "#...#"}},
    {'S', {".####", "#....", ".###.", "....#", "####."}},
    {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'\'', {"#", "#", ".", ".", "."}},
};

// The shade of each row of a block.
const uint8_t Shade[5] = {0xDB, 0xB2, 0xB1, 0xB0, 0xB0};

const Glyph* Find(char letter) {
    for (const Glyph& g : Font)
        if (g.Letter == letter) return &g;
    return nullptr;
}

// A word in block letters, one blank between letters, rows `top` to `top` + 4.
void BlockWord(const char* word, uint8_t column, uint8_t top) {
    for (int row = 0; row < 5; ++row) {
        ShortString line;
        for (const char* w = word; *w; ++w) {
            const Glyph* g = Find(*w);
            if (!g) continue;
            if (w != word) line.Append(" ");
            for (const char* p = g->Rows[row]; *p; ++p) line.Append(*p == '#' ? Shade[row] : static_cast<uint8_t>(' '));
        }
        GotoCursor(column, static_cast<uint8_t>(top + row));
        ConsoleWrite(line);
    }
}

}  // namespace

void ShowLogo() {
    SetColour(7);
    BlockWord("BRENVIK'S", 5, 4);
    BlockWord("KALMORA", 5, 10);
    SetColour(5);
    WriteAt(30, 16, "Copyright (c) 2026 Brenvik");
    SetColour(13);
    WriteAt(5, 18, "Please Press [ENTER]");
    ConsoleDelay(1000);
}
