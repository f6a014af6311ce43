// Paged file display: how a screen file's bytes are split into lines and sent, and
// the more-prompt every 24 lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/interaction/ShowFile.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Pc.h"
#include "platform/Bench.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string Prompt = "<S>top, <N>onstop, <ENTER> to continue";

struct ShowFileTest : ::testing::Test {
    ScratchFolder scratch{"kalmo-showfile"};
    const std::string dir = scratch.Path;
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    // ShowFile of `name` on the bench; logs the cursor at the end.
    BenchResult Show(const std::string& name, bool pause, const std::string& keys = "") {
        BenchSetup setup;
        setup.WorkDir = dir;
        for (char c : keys) setup.Keys.push_back(Key(1000, c));
        return RunOnBench(setup, [=] {
            ConsoleStart();
            Session.StartTime = {12, 0, 0, 0};
            Session.StartTicks = BiosTickCount();
            SetWindow(1, 1, 80, 23);
            ClearWindow();
            ShowFile(ShortString(name.c_str()), pause);
            HostLog(ShortString("at ") + NumberToText(WhereX()) + "," + NumberToText(WhereY()));
            Halt(0);
        });
    }
};

std::string Lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(ShowFileTest, LongLineIsSentWhole) {
    // 600 bytes without a line end, a colour change straddling the 255th byte.
    std::string line = std::string(252, 'a') + "\x1B[31m" + std::string(343, 'b');
    Write("long.ans", line);
    BenchResult r = Show("long.ans", false);
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(1), std::string(80, 'a'));
    EXPECT_EQ(r.Row(4).substr(0, 12), "aaaaaaaaaaaa");
    EXPECT_EQ(r.Row(4).substr(12), std::string(68, 'b'));   // the escape sequence shows no glyph
    EXPECT_EQ(r.Attr(13, 4), 0x04);
    EXPECT_EQ(r.Row(8), Padded(std::string(35, 'b')));      // 252 + 343 = 595 glyphs: the last on row 8
    EXPECT_NE(r.Log.find("at 1,9\n"), std::string::npos) << r.Log;
}

TEST_F(ShowFileTest, LineEndsAndCtrlZ) {
    struct {
        const char* bytes;
        std::vector<std::string> rows;
        const char* cursor;
    } cases[] = {
        {"A\nB\r\nC\rD", {"A", "B", "C", "D"}, "at 1,5\n"},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}, "at 1,4\n"},
        {"A\r\nB\x1A" "C\r\nD", {"A", "B", ""}, "at 1,3\n"},
        {"\x1A" "after", {""}, "at 1,2\n"},
        {"", {""}, "at 1,2\n"},   // an empty file writes one empty line
        // Line ends and Ctrl-Z well inside runs that are taken many bytes at a time.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\x1A" "after the end of the file\r\n", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", ""}, "at 1,2\n"},
        {"0123456789abcdefghij\n0123456789ABCDEFGHIJKLMNOPQRSTU\rVWXYZ\r\nlast line of the file",
         {"0123456789abcdefghij", "0123456789ABCDEFGHIJKLMNOPQRSTU", "VWXYZ", "last line of the file"}, "at 1,5\n"},
    };
    for (auto& c : cases) {
        Write("case.ans", c.bytes);
        BenchResult r = Show("case.ans", false);
        ASSERT_EQ(r.ExitCode, 0);
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(r.Row(int(i) + 1), Padded(c.rows[i])) << c.bytes;
        EXPECT_NE(r.Log.find(c.cursor), std::string::npos) << c.bytes << "\n" << r.Log;
    }
}

TEST_F(ShowFileTest, NothingForAMissingFileOrADirectory) {
    fs::create_directory(dir + "/7.ans");
    for (const char* name : {"7.ans", "none.ans"}) {
        BenchResult r = Show(name, false);
        ASSERT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Row(1), std::string(80, ' ')) << name;
        EXPECT_NE(r.Log.find("at 1,1\n"), std::string::npos) << name << "\n" << r.Log;
    }
}

TEST_F(ShowFileTest, LowerCaseNameFindsTheFile) {
    Write("3.ANS", "THREE");
    BenchResult r = Show("3.ans", false);
    EXPECT_EQ(r.Row(1), Padded("THREE"));
}

TEST_F(ShowFileTest, PromptAfter24LinesStopsOnS) {
    Write("page.txt", Lines(1, 30));
    BenchResult r = Show("page.txt", true, "x s");   // x and space are ignored
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(22), Padded("line 24"));
    EXPECT_EQ(r.Row(23), Padded(Prompt));               // left standing, cursor after it
    EXPECT_NE(r.Log.find("at 39,23\n"), std::string::npos) << r.Log;
    EXPECT_EQ(r.Attr(1, 23), 0x0F);
}

TEST_F(ShowFileTest, EnterErasesThePromptAndPromptsAgainAt48) {
    Write("page.txt", Lines(1, 50));
    BenchResult r = Show("page.txt", true, "\rS");
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(22), Padded("line 48"));
    EXPECT_EQ(r.Row(23), Padded(Prompt));
    for (int row = 1; row <= 21; ++row) EXPECT_EQ(r.Row(row).find("<S>"), std::string::npos) << row;
}

TEST_F(ShowFileTest, NonstopShowsTheRestWithoutPrompts) {
    Write("page.txt", Lines(1, 60));
    BenchResult r = Show("page.txt", true, "n");
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(22), Padded("line 60"));
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(r.Row(row).find("<S>"), std::string::npos) << row;
}

TEST_F(ShowFileTest, ExactlyOnePageShowsThePromptOnceAtTheEnd) {
    Write("page.txt", Lines(1, 24));
    BenchResult r = Show("page.txt", true, "\r");
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(22), Padded("line 24"));
    EXPECT_EQ(r.Row(23), std::string(80, ' '));   // erased: "\b \b" back to column 1
    EXPECT_NE(r.Log.find("at 1,23\n"), std::string::npos) << r.Log;
}

// Real ANSI art, most of it with lines far longer than 255 bytes: the caller receives
// every byte of every line up to the Ctrl-Z, each line end framed by the two colours.
TEST_F(ShowFileTest, CorpusScreensReachTheCallerWhole) {
    fs::path corpus(KALMO_CORPUS_DIR);
    ASSERT_TRUE(fs::is_directory(corpus)) << "no ANSI corpus at " << corpus;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".ans") continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string text = bytes.substr(0, bytes.find('\x1A')), expected;
        for (char c : text)
            if (c != '\r' && c != '\n') expected += c;
        Write("art.ans", bytes);

        BenchSetup setup;
        setup.WorkDir = dir;
        BenchResult r = RunOnBench(setup, [] {
            ConsoleStart();
            Session.BaudRate = 38400;
            Session.ComPort = 1;
            Session.StartTime = {12, 0, 0, 0};
            Session.StartTicks = BiosTickCount();   // the call has its time
            ComOpen(1);
            ComSetLine(38400, 8, 0, 1);
            SetWindow(1, 1, 80, 23);
            ShowFile("art.ans", false);
            Halt(0);
        });
        ASSERT_EQ(r.ExitCode, 0) << entry.path();
        // Undo the framing: "\x1B[0;37;40m" before and the restored colour after each "\r\n".
        std::string received, rest = r.Caller;
        const std::string grey = "\x1B[0;37;40m";
        for (size_t end; (end = rest.find("\r\n")) != std::string::npos;) {
            ASSERT_GE(end, grey.size()) << entry.path();
            ASSERT_EQ(rest.substr(end - grey.size(), grey.size()), grey) << entry.path();
            received += rest.substr(0, end - grey.size());
            size_t colour = rest.find('m', end + 2);
            ASSERT_EQ(rest.compare(end + 2, 4, "\x1B[0;"), 0) << entry.path();
            rest = rest.substr(colour + 1);
        }
        EXPECT_EQ(rest, "") << entry.path();
        EXPECT_EQ(received.size(), expected.size()) << entry.path();
        EXPECT_TRUE(received == expected) << entry.path();
    }
    EXPECT_GT(files, 0);
}

}  // namespace
