// ansiview on a real terminal (tmux): the art's glyphs and colours reach the sysop's
// screen, a lone ESC is a key, and the screen stays as drawn after the program ends.
#include "tests/e2e/shell_util.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Shell;
using e2e::Quote;
using e2e::HaveTmux;

// One glyph of a captured line and the SGR state it was drawn in.
struct Cell {
    std::string glyph;   // UTF-8
    bool bold = false, blink = false, reverse = false, underline = false;
    int fg = -1, bg = -1;   // 0-7, or 8-15 for the bright forms 90-97 / 100-107; -1 default
    bool Bright() const { return bold || fg >= 8; }
    int Fg() const { return fg < 0 ? -1 : fg & 7; }
};

// Splits a line of `capture-pane -e` into glyphs with their attributes.
std::vector<Cell> Cells(const std::string& line) {
    std::vector<Cell> cells;
    Cell state;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
            size_t end = line.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') {
                std::vector<int> params;
                std::stringstream list(line.substr(i + 2, end - i - 2));
                std::string item;
                while (std::getline(list, item, ';')) params.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
                if (params.empty()) params.push_back(0);
                for (size_t k = 0; k < params.size(); ++k) {
                    int p = params[k];
                    if (p == 0) state = Cell{};
                    else if (p == 1) state.bold = true;
                    else if (p == 22) state.bold = false;
                    else if (p == 5) state.blink = true;
                    else if (p == 25) state.blink = false;
                    else if (p == 7) state.reverse = true;
                    else if (p == 27) state.reverse = false;
                    else if (p == 4) state.underline = true;
                    else if (p == 24) state.underline = false;
                    else if (p >= 30 && p <= 37) state.fg = p - 30;
                    else if (p >= 90 && p <= 97) state.fg = p - 90 + 8;
                    else if (p == 39) state.fg = -1;
                    else if (p >= 40 && p <= 47) state.bg = p - 40;
                    else if (p >= 100 && p <= 107) state.bg = p - 100 + 8;
                    else if (p == 49) state.bg = -1;
                    else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                        (p == 38 ? state.fg : state.bg) = params[k + 2] < 16 ? params[k + 2] : -2;
                        k += 2;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        Cell cell = state;
        cell.glyph = line.substr(i, length);
        cells.push_back(cell);
        i += length;
    }
    return cells;
}

struct View {
    std::unique_ptr<ScratchFolder> scratch;
    std::string dir, server;

    // environment: words put before the program, such as "TERM=xterm".
    bool Start(const std::string& art, const std::string& options = "", const std::string& environment = "") {
        scratch = std::make_unique<ScratchFolder>("kalmo-term-e2e");
        dir = scratch->Path;
        server = "kalmo-term-" + std::to_string(getpid()) + "-" + dir.substr(dir.size() - 6);
        std::ofstream(dir + "/art.ans", std::ios::binary) << art;
        std::string command = "env " + environment + " " + Quote(std::string(KALMO_BINARY_DIR) + "/tools/ansiview") + " " + options +
                              " " + Quote(dir + "/art.ans") + "; echo \"exit $?\" > " + Quote(dir + "/exit") +
                              "; sleep 600";
        return std::system(("tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s view " +
                            Quote(command)).c_str()) == 0;
    }
    ~View() {
        if (!server.empty()) e2e::KillTmuxServer(server);
    }
    std::string Capture(bool colours) const {
        return Shell("tmux -L " + server + " capture-pane -p " + (colours ? "-e " : "") + "-t view");
    }
    std::string Line(int row) const {   // 1-based, with colours
        std::istringstream lines(Capture(true));
        std::string line;
        for (int r = 1; r <= row && std::getline(lines, line); ++r) {}
        return line;
    }
    void Keys(const std::string& keys) const { std::system(("tmux -L " + server + " send-keys -t view " + keys).c_str()); }
    std::string ExitLine() const {
        std::ifstream in(dir + "/exit");
        std::string line;
        std::getline(in, line);
        return line;
    }
    // Waits (up to 20 s of real time, polling) until the condition holds.
    template <class F> bool WaitFor(F condition) const {
        for (int i = 0; i < 400; ++i) {
            if (condition()) return true;
            usleep(50000);
        }
        return condition();
    }
};

const char Art[] =
    "\x1B[2J\x1B[1;1H"
    "\x1B[0;1;33;44m\xDB\x01"       // bright yellow on blue: full block, smiley
    "\x1B[0;31;40mAB"               // red on black
    "\x1B[0;36;45mC"                // cyan on magenta
    "\x1B[0;5;32;40mX"              // blinking green
    "\x1B[0m\r\n"
    "\x1B[3;5Hplain \xB0\xB1\xB2 text\x1A"
    "SAUCE00 hidden after the end of file";

TEST(TerminalRender, AnsiviewShowsGlyphsAndColoursOnTheSysopsTerminal) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    View view;
    ASSERT_TRUE(view.Start(Art));
    ASSERT_TRUE(view.WaitFor([&] { return view.Capture(false).find("text") != std::string::npos; }))
        << view.Capture(true);

    std::vector<Cell> cells = Cells(view.Line(1));
    ASSERT_GE(cells.size(), 6u) << view.Line(1);
    struct Expect { const char* glyph; int fg, bg; bool bright, blink; } expected[] = {
        {"\xE2\x96\x88", 3, 4, true, false},    // U+2588 full block, yellow on blue
        {"\xE2\x98\xBA", 3, 4, true, false},    // U+263A smiley
        {"A", 1, 0, false, false},              // red: PC colour 4 is ANSI 1
        {"B", 1, 0, false, false},
        {"C", 6, 5, false, false},              // cyan (PC 3) on magenta (PC 5)
        {"X", 2, 0, false, true},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Cell& c = cells[i];
        const Expect& e = expected[i];
        EXPECT_EQ(c.glyph, e.glyph) << "cell " << i;
        EXPECT_EQ(c.Fg(), e.fg) << "cell " << i;
        EXPECT_EQ(c.bg, e.bg) << "cell " << i;
        EXPECT_EQ(c.Bright(), e.bright) << "cell " << i;
        EXPECT_EQ(c.blink, e.blink) << "cell " << i;
    }
    std::string text = view.Capture(false);
    EXPECT_NE(text.find("    plain \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 text"), std::string::npos) << text;
    EXPECT_EQ(text.find("SAUCE"), std::string::npos) << "bytes after Ctrl-Z were drawn";

    // A lone ESC is a key (settled after its short pause), and it ends the viewer.
    view.Keys("Escape");
    ASSERT_TRUE(view.WaitFor([&] { return !view.ExitLine().empty(); })) << view.Capture(false);
    EXPECT_EQ(view.ExitLine(), "exit 0");
    // No alternate screen: what the program drew is still there after it ended.
    std::string after = view.Capture(false);
    EXPECT_NE(after.find("\xE2\x96\x88\xE2\x98\xBA" "ABCX"), std::string::npos) << after;
    EXPECT_NE(after.find("plain"), std::string::npos) << after;
}

TEST(TerminalRender, MonochromeModeDrawsTheAdaptersAttributes) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    View view;
    // Attributes 0x70 reverse, 0x01 underline, 0x0F bright, 0x00 invisible, 0x07 normal, 0x87 blinking.
    ASSERT_TRUE(view.Start("\x1B[2J\x1B[1;1H\x1B[0;30;47mR\x1B[0;34;40mU\x1B[0;1;37;40mB"
                           "\x1B[0;30;40mI\x1B[0;37;40mN\x1B[0;5;37;40mK\x1B[0m",
                           "--mode7"));
    ASSERT_TRUE(view.WaitFor([&] { return view.Capture(false).find("RUB NK") != std::string::npos; }))
        << view.Capture(false);
    std::vector<Cell> cells = Cells(view.Line(1));
    ASSERT_GE(cells.size(), 6u) << view.Line(1);
    struct Expect { const char* glyph; bool reverse, underline, bold, blink; } expected[] = {
        {"R", true, false, false, false}, {"U", false, true, false, false}, {"B", false, false, true, false},
        {" ", false, false, false, false}, {"N", false, false, false, false}, {"K", false, false, false, true},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(cells[i].glyph, expected[i].glyph) << "cell " << i;
        EXPECT_EQ(cells[i].reverse, expected[i].reverse) << "cell " << i;
        EXPECT_EQ(cells[i].underline, expected[i].underline) << "cell " << i;
        EXPECT_EQ(cells[i].bold, expected[i].bold) << "cell " << i;
        EXPECT_EQ(cells[i].blink, expected[i].blink) << "cell " << i;
    }
    view.Keys("q");
    EXPECT_TRUE(view.WaitFor([&] { return view.ExitLine() == "exit 0"; }));
}

// The ANSI colour number of a PC colour (blue 1 is ANSI 4, red 4 is ANSI 1).
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// Every PC attribute 0x00-0x7F once: row 1 + background, three cells per foreground:
// a double line, the foreground's and the background's hex digit.
std::string AllCombinations() {
    std::string art = "\x1B[2J";
    for (int bg = 0; bg < 8; ++bg) {
        art += "\x1B[" + std::to_string(bg + 1) + ";1H";
        for (int fg = 0; fg < 16; ++fg) {
            art += "\x1B[0;" + std::string(fg & 8 ? "1;" : "") + "3" + std::to_string(AnsiColour(fg & 7)) + ";4" +
                   std::to_string(AnsiColour(bg)) + "m\xCD" + "0123456789ABCDEF"[fg] + "0123456789ABCDEF"[bg];
        }
    }
    return art + "\x1B[0m\x1B[10;1Hdone";
}

// The glyphs of a background's row as capture-pane -p shows them: black on black is blank.
std::string ExpectedRow(int bg) {
    std::string row;
    for (int fg = 0; fg < 16; ++fg) {
        if (fg == 0 && bg == 0) row += "   ";
        else row += std::string("\xE2\x95\x90") + "0123456789ABCDEF"[fg] + "0123456789ABCDEF"[bg];
    }
    return row;
}

TEST(TerminalRender, EverySixteenByEightColourIsDistinctOnEveryTerminalType) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    const std::string art = AllCombinations();
    struct Case { const char* term; bool colour; } cases[] = {
        {"xterm", true}, {"screen", true}, {"linux", true}, {"xterm-256color", true},
        {"screen-256color", true}, {"tmux-256color", true}, {"vt100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        View view;
        ASSERT_TRUE(view.Start(art, "", std::string("TERM=") + c.term));
        ASSERT_TRUE(view.WaitFor([&] { return view.Capture(false).find("done") != std::string::npos; }))
            << view.Capture(false);
        std::istringstream text(view.Capture(false));
        std::string line;
        for (int bg = 0; bg < 8; ++bg) {
            std::getline(text, line);
            EXPECT_EQ(line, ExpectedRow(bg)) << "background " << bg;
        }
        for (int bg = 0; bg < 8; ++bg) {
            std::vector<Cell> cells = Cells(view.Line(bg + 1));
            ASSERT_GE(cells.size(), 48u) << view.Line(bg + 1);
            for (int fg = 0; fg < 16; ++fg) {
                if (fg == 0 && bg == 0) continue;
                const Cell& cell = cells[fg * 3 + 1];
                SCOPED_TRACE("foreground " + std::to_string(fg) + " on " + std::to_string(bg));
                EXPECT_EQ(cell.Bright(), (fg & 8) != 0);
                EXPECT_FALSE(cell.blink);
                if (c.colour) {
                    // Dark grey on black included: bold (or bright) black, never a blank.
                    EXPECT_EQ(cell.Fg(), AnsiColour(fg & 7));
                    EXPECT_EQ(cell.bg, AnsiColour(bg));
                    EXPECT_FALSE(cell.reverse);
                } else {
                    EXPECT_EQ(cell.reverse, bg != 0);
                }
            }
        }
        view.Keys("q");
        EXPECT_TRUE(view.WaitFor([&] { return view.ExitLine() == "exit 0"; }));
    }
}

}  // namespace
