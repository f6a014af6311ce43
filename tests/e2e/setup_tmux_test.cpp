// The real KALMOSET on a terminal in tmux: the sysop's answers typed as keys, the
// screens read back with their colours, the files it leaves, and the door reading them.
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using e2e::Shell;
using e2e::Quote;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A terminal cell as tmux shows it: the character (UTF-8) and the PC colour number
// (0-15) of its foreground.
struct Cell {
    std::string Text = " ";
    int Foreground = 7;
};
using Screen = std::vector<std::vector<Cell>>;   // [row 0-24][column 0-79]

// The PC colour of an ANSI colour index 0-7.
int PcColour(int ansi) {
    static const int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return table[ansi & 7];
}

// Reads `capture-pane -e` output: SGR sequences set the foreground (30-37, 90-97,
// bold as bright, 38;5;n); everything else is text, one UTF-8 character a cell.
Screen ParseCapture(const std::string& capture) {
    Screen screen(25, std::vector<Cell>(80));
    int row = 0, column = 0, base = 7;
    bool bold = false, bright = false;
    for (size_t i = 0; i < capture.size() && row < 25;) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm') {
                std::vector<int> values;
                std::string params = capture.substr(i + 2, end - i - 2);
                size_t at = 0;
                do {
                    size_t semi = params.find(';', at);
                    std::string v = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
                    values.push_back(v.empty() ? 0 : std::atoi(v.c_str()));
                    at = semi == std::string::npos ? std::string::npos : semi + 1;
                } while (at != std::string::npos);
                for (size_t k = 0; k < values.size(); ++k) {
                    int v = values[k];
                    if (v == 0) { base = 7; bold = bright = false; }
                    else if (v == 1) bold = true;
                    else if (v == 22) bold = false;
                    else if (v >= 30 && v <= 37) { base = PcColour(v - 30); bright = false; }
                    else if (v >= 90 && v <= 97) { base = PcColour(v - 90); bright = true; }
                    else if (v == 39) { base = 7; bright = false; }
                    else if (v == 38 && k + 2 < values.size() && values[k + 1] == 5) {
                        int n = values[k + 2];
                        if (n < 16) { base = PcColour(n); bright = n >= 8; }
                        k += 2;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (column < 80) {
            screen[row][column].Text = capture.substr(i, length);
            screen[row][column].Foreground = (base & 7) | ((bold || bright || base > 7) ? 8 : 0);
        }
        ++column;
        i += length;
    }
    return screen;
}

std::string RowText(const Screen& screen, int row, int from, int count) {
    std::string out;
    for (int c = from - 1; c < from - 1 + count && c < 80; ++c) out += screen[row - 1][c].Text;
    return out;
}

struct Tmux {
    std::string server, dir;
    ~Tmux() {
        if (!server.empty()) e2e::KillTmuxServer(server);
    }
    bool Start(const std::string& command) {
        server = "kalmoset-" + std::to_string(getpid());
        std::string line = "tmux -L " + server + " -f /dev/null new-session -d -s s -x 80 -y 25 -c " + Quote(dir) +
                           " " + Quote(command + "; " + e2e::KeepExitStatus(dir + "/status") + "; sleep 600");
        return std::system(line.c_str()) == 0;
    }
    std::string Capture(bool colours) const {
        return Shell("tmux -L " + server + " capture-pane -p -N " + std::string(colours ? "-e " : "") + "-t s");
    }
    // Polls the screen until it holds the text (a generous bound: the program answers
    // at once, the bound is only for a program that never does).
    bool WaitFor(const std::string& text) const { return !WaitForScreen(text).empty(); }
    // The same, returning the parsed screen that held the text (none: empty).
    Screen WaitForScreen(const std::string& text) const {
        Screen found;
        e2e::Eventually([&] {
            Screen screen = ParseCapture(Capture(true));
            for (int row = 1; row <= 25; ++row)
                if (RowText(screen, row, 1, 80).find(text) != std::string::npos) {
                    found = screen;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Types an answer and Enter. The PC's keyboard buffer holds 15 keystrokes, so a
    // long answer goes in pieces, each once the one before is echoed.
    void Type(const std::string& text) const {
        for (size_t at = 0; at < text.size(); at += 12) {
            if (at) WaitFor(text.substr(0, at));
            Shell("tmux -L " + server + " send-keys -t s -l " + Quote(text.substr(at, 12)));
        }
        Shell("tmux -L " + server + " send-keys -t s Enter");
    }
    // The program has ended and its exit status is in the file "status". What it wrote
    // last may still be on its way through tmux: a test that reads the screen after
    // the end waits for the text it looks for.
    bool Ended() const {
        return e2e::Eventually([&] { return fs::exists(dir + "/status"); });
    }
};

void ExpectFrame(const Screen& screen, const char* what) {
    std::string top = "┌", bottom = "└";
    for (int i = 0; i < 77; ++i) top += "─", bottom += "─";
    top += "┐";
    bottom += "┘";
    EXPECT_EQ(RowText(screen, 1, 1, 79), top) << what;
    EXPECT_EQ(RowText(screen, 23, 1, 79), bottom) << what;
    for (int row = 2; row <= 22; ++row) {
        EXPECT_EQ(screen[row - 1][0].Text, "│") << what << " row " << row;
        EXPECT_EQ(screen[row - 1][78].Text, "│") << what << " row " << row;
    }
    EXPECT_EQ(screen[0][0].Foreground, 7) << what;
    EXPECT_EQ(screen[22][78].Foreground, 7) << what;
}

// One node's screens: the menu answers (all but the last invalid), then the four lines.
void AnswerNode(const Tmux& tmux, int node, const std::vector<std::string>& choices, const std::string& path,
                const std::string& bbs, const std::string& sysop, const std::string& rate) {
    std::string n = std::to_string(node);
    ASSERT_TRUE(tmux.WaitFor("Creating Configuration File For Node " + n)) << tmux.Capture(false);
    for (const std::string& choice : choices) tmux.Type(choice);
    ASSERT_TRUE(tmux.WaitFor("PATH of your BBS drop file")) << tmux.Capture(false);
    tmux.Type(path);
    ASSERT_TRUE(tmux.WaitFor("Please enter your BBS name")) << tmux.Capture(false);
    tmux.Type(bbs);
    ASSERT_TRUE(tmux.WaitFor("Please enter your complete name")) << tmux.Capture(false);
    tmux.Type(sysop);
    ASSERT_TRUE(tmux.WaitFor("If node " + n + " has a locked comm prot")) << tmux.Capture(false);
    tmux.Type(rate);
}

struct SetupTmux : ::testing::Test {
    ScratchFolder scratch{"kalmoset-e2e"};   // removed after the tmux server is gone
    Tmux tmux;
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        tmux.dir = scratch.Path;
    }
};

TEST_F(SetupTmux, SysopCreatesThreeNodesAndTheDoorReadsThem) {
    ASSERT_TRUE(tmux.Start(KALMO_BINARY_DIR "/KALMOSET"));

    // The logo: shown for a second, then the program goes on by itself.
    Screen logo = tmux.WaitForScreen("Copyright (c) 2026 Brenvik");
    ASSERT_FALSE(logo.empty()) << tmux.Capture(false);
    ExpectFrame(logo, "logo");
    const char* shades[5] = {"█", "▓", "▒", "░", "░"};
    for (int top : {4, 10})
        for (int i = 0; i < 5; ++i) {
            int ink = 0;
            for (int column = 2; column <= 78; ++column) {
                const Cell& cell = logo[top + i - 1][column - 1];
                if (cell.Text == " ") continue;
                EXPECT_TRUE(column >= 5 && column <= 65) << "logo row " << top + i << " column " << column;
                EXPECT_TRUE(cell.Text == shades[i] || (i == 0 && (cell.Text == "▄" || cell.Text == "▀")))
                    << "logo row " << top + i << ": " << cell.Text;
                EXPECT_EQ(cell.Foreground, 7);
                ++ink;
            }
            EXPECT_GT(ink, 5) << "logo row " << top + i;
        }
    EXPECT_EQ(logo[15][29].Foreground, 5) << "the notice";
    EXPECT_EQ(RowText(logo, 18, 5, 20), "Please Press [ENTER]");
    EXPECT_EQ(logo[17][4].Foreground, 13);

    ASSERT_TRUE(tmux.WaitFor("READ KALMO.DOC!!!")) << tmux.Capture(false);
    tmux.Type("");

    // The node-count question.
    Screen question = tmux.WaitForScreen("Please Enter the total number of nodes");
    ASSERT_FALSE(question.empty()) << tmux.Capture(false);
    ExpectFrame(question, "node count");
    EXPECT_EQ(RowText(question, 4, 5, 54), "A configurations file will be created for each node of");
    EXPECT_EQ(question[3][4].Foreground, 4);
    EXPECT_EQ(question[9][4].Foreground, 13);
    EXPECT_EQ(RowText(question, 11, 5, 11), "Example.. 2");
    tmux.Type("3");

    std::string dosDir = tmux.dir;   // the drop path: this test's folder, as a DOS path on drive C:
    for (char& c : dosDir)
        if (c == '/') c = '\\';
    AnswerNode(tmux, 1, {"2"}, "C:" + dosDir, "Tmux Test BBS", "Test Sysop", "57600");
    AnswerNode(tmux, 2, {"x", "12"}, "C:\\PCB", "Second", "", "0");   // x: the menu again; 12 is 1
    AnswerNode(tmux, 3, {"6"}, "", "Third", "Sysop Three", "");
    ASSERT_TRUE(tmux.Ended()) << tmux.Capture(false);
    EXPECT_EQ(ReadFile(tmux.dir + "/status"), "0\n");
    EXPECT_TRUE(tmux.WaitFor("Thank you for using Brenvik's Kalmora!"))
        << "the closing line stays readable after the end:\n" << tmux.Capture(false);

    EXPECT_EQ(ReadFile(tmux.dir + "/KALMO1.CFG"), "GAP\r\nC:" + dosDir + "\r\nTmux Test BBS\r\nTest Sysop\r\n57600\r\n");
    EXPECT_EQ(ReadFile(tmux.dir + "/KALMO2.CFG"), "PCB\r\nC:\\PCB\r\nSecond\r\n\r\n0\r\n");
    EXPECT_EQ(ReadFile(tmux.dir + "/KALMO3.CFG"), "TRIBBS\r\n\r\nThird\r\nSysop Three\r\n\r\n");

    // The door reads node 1's file and takes DOOR.SYS from the drop path the sysop typed.
    {
        std::ofstream doorSys(tmux.dir + "/DOOR.SYS", std::ios::binary);
        const char* lines[] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Ann Caller", "Springfield",
                               "555-1234", "555-1234", "SECRET", "20", "5", "01/01/26", "3600", "60", "GR", "25", "N"};
        for (const char* line : lines) doorSys << line << "\r\n";
    }
    std::string check = Shell("cd " + Quote(tmux.dir) + " && " KALMO_BINARY_DIR "/KALMO --console=none --check KALMO1.CFG 2>&1");
    EXPECT_NE(check.find("BBSName: Tmux Test BBS"), std::string::npos) << check;
    EXPECT_NE(check.find("SysopName: Test Sysop"), std::string::npos) << check;
    EXPECT_NE(check.find("LockedBaud: 57600"), std::string::npos) << check;
}

TEST_F(SetupTmux, NodeCountZeroMakesNodeOneAlone) {
    ASSERT_TRUE(tmux.Start(KALMO_BINARY_DIR "/KALMOSET"));
    ASSERT_TRUE(tmux.WaitFor("READ KALMO.DOC!!!")) << tmux.Capture(false);
    tmux.Type("");
    ASSERT_TRUE(tmux.WaitFor("Please Enter the total number of nodes")) << tmux.Capture(false);
    tmux.Type("0");
    AnswerNode(tmux, 1, {"3"}, "C:\\SF\\", "Only", "One", "0");
    ASSERT_TRUE(tmux.Ended()) << tmux.Capture(false);
    EXPECT_EQ(ReadFile(tmux.dir + "/status"), "0\n");
    EXPECT_EQ(ReadFile(tmux.dir + "/KALMO1.CFG"), "SF\r\nC:\\SF\\\r\nOnly\r\nOne\r\n0\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmux.dir), fs::directory_iterator{}), 2) << "KALMO1.CFG and status";
}

TEST_F(SetupTmux, NodeCountNotANumberIsRunTimeError106) {
    ASSERT_TRUE(tmux.Start(KALMO_BINARY_DIR "/KALMOSET"));
    ASSERT_TRUE(tmux.WaitFor("READ KALMO.DOC!!!")) << tmux.Capture(false);
    tmux.Type("");
    ASSERT_TRUE(tmux.WaitFor("Please Enter the total number of nodes")) << tmux.Capture(false);
    tmux.Type("two");
    ASSERT_TRUE(tmux.Ended()) << tmux.Capture(false);
    EXPECT_EQ(ReadFile(tmux.dir + "/status"), "106\n");
    EXPECT_TRUE(tmux.WaitFor("Runtime error 106")) << tmux.Capture(false);
    EXPECT_FALSE(fs::exists(tmux.dir + "/KALMO1.CFG"));
}

}  // namespace
