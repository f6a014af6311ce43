// Paged file display: how a screen file's bytes are split into lines and sent, and
// the more-prompt every 24 lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/interaction/ShowFile.h"
#include "kit/link/AnsiInterpreter.h"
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

// The lines ShowFile makes of a file's bytes: up to a Ctrl-Z, ended by CR, LF or CR LF;
// a last line without an end counts, an empty file is one empty line.
std::vector<std::string> ScreenLines(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        size_t end = text.find_first_of("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        if (at == text.size()) break;
    }
    return lines;
}

// The colour text of a PC attribute, as the caller gets it after a line end.
std::string ColourText(uint8_t attribute) {
    static const char digit[] = "04261537";
    std::string text = "\x1B[0";
    if (attribute & 0x80) text += ";5";
    if (attribute & 0x08) text += ";1";
    return text + ";3" + digit[attribute & 7] + ";4" + digit[(attribute >> 4) & 7] + "m";
}

// Lines of every length around a short string's (and long ones), with colours, cursor
// moves and sequences cut by a line end, every kind of line end, from a fixed seed:
// pieces and line ends fall on every side of the 16 KB reads.
std::string MixedScreen(unsigned seed, size_t size) {
    const char* parts[] = {"\x1B[1;33m", "\x1B[0m", "\x1B[5;44;31m", "\x1B[2C", "\x1B[s", "\x1B[u", "\x1B[;m",
                           "\x1B[", "\x1B[3", "\x1B", "\xDB\xDB\xDB\xDB", "text ", "\t", "\x1B[40", ";1m"};
    const char* ends[] = {"\r\n", "\r", "\n", "\n\r"};
    const unsigned lengths[] = {0, 1, 15, 16, 17, 79, 80, 254, 255, 256, 300, 509, 510, 511, 1200};
    std::string bytes;
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        unsigned length = lengths[(seed >> 16) % 15];
        std::string line;
        while (line.size() < length) {
            seed = seed * 1103515245u + 12345u;
            unsigned pick = (seed >> 16) % 24;
            line += pick < 15 ? parts[pick] : std::string(pick - 14, static_cast<char>('a' + pick));
        }
        line.resize(length);
        seed = seed * 1103515245u + 12345u;
        bytes += line + ends[(seed >> 16) % 4];
    }
    return bytes;
}

// What the caller receives and the sysop's screen shows for a whole file, against the
// same lines written a byte at a time through the interpreter, each line end (the two
// colours and CR LF) taken by the interpreter too and sent as it is: the local screen
// follows exactly the caller's bytes. With and without ANSI, for real art and for
// files whose lines and pieces straddle the reads.
TEST_F(ShowFileTest, EveryFileReachesBothScreensAsItsLinesByteByByte) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(KALMO_CORPUS_DIR)) {
        if (entry.path().extension() != ".ans") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ASSERT_FALSE(files.empty()) << "no ANSI corpus at " KALMO_CORPUS_DIR;
    for (unsigned seed = 1; seed <= 6; ++seed) files.emplace_back("mixed " + std::to_string(seed), MixedScreen(seed, 70000));
    // A CR as the last byte of a read, its LF the first of the next; a full piece up to it.
    std::string straddle = std::string(16383 - 300, 'x') + "\r\n" + std::string(298 - 255, 'y');
    files.emplace_back("CR LF across a read", straddle + std::string(255, 'z') + "\r\n" + MixedScreen(7, 20000));
    files.emplace_back("line of 1 MB", std::string(1 << 20, 'w') + "\x1B[31m" + std::string(1000, 'v'));

    for (bool ansi : {true, false}) {
        for (const auto& [name, bytes] : files) {
            Write("art.ans", bytes);
            auto start = [ansi] {
                ConsoleStart();
                Session.AnsiGraphics = ansi;
                Session.BaudRate = 38400;
                Session.ComPort = 1;
                Session.StartTime = {12, 0, 0, 0};
                Session.StartTicks = BiosTickCount();
                ComOpen(1);
                ComSetLine(38400, 8, 0, 1);
                SetWindow(1, 1, 80, 23);
                ClearWindow();
            };
            auto end = [] {
                HostLog(ShortString("at ") + NumberToText(WhereX()) + "," + NumberToText(WhereY()) + " in " +
                        NumberToText(CurrentAttribute) + ", " + NumberToText(AnsiState.Length) + " of a sequence");
                Halt(0);
            };
            BenchSetup setup;
            setup.WorkDir = dir;
            BenchResult shown = RunOnBench(setup, [&] {
                start();
                ShowFile("art.ans", false);
                end();
            });
            std::vector<std::string> lines = ScreenLines(bytes);
            BenchResult expected = RunOnBench(setup, [&] {
                start();
                for (const std::string& line : lines) {
                    for (char c : line) LocalAnsiChar(static_cast<uint8_t>(c));
                    std::string sent = line + (ansi ? "\x1B[0;37;40m\r\n" + ColourText(CurrentAttribute) : "\r\n");
                    for (size_t i = line.size(); i < sent.size(); ++i) LocalAnsiChar(static_cast<uint8_t>(sent[i]));
                    ComSendBytes(reinterpret_cast<const uint8_t*>(sent.data()), static_cast<unsigned>(sent.size()));
                }
                end();
            });
            std::string what = name + (ansi ? "" : " without ANSI");
            ASSERT_EQ(shown.ExitCode, 0) << what;
            ASSERT_EQ(expected.ExitCode, 0) << what;
            EXPECT_EQ(shown.Caller.size(), expected.Caller.size()) << what;
            EXPECT_TRUE(shown.Caller == expected.Caller) << what;
            EXPECT_EQ(std::memcmp(shown.Screen, expected.Screen, sizeof shown.Screen), 0) << what;
            EXPECT_EQ(shown.Log, expected.Log) << what;
            EXPECT_EQ(shown.CursorColumn, expected.CursorColumn) << what;
            EXPECT_EQ(shown.CursorRow, expected.CursorRow) << what;
        }
    }
}

}  // namespace
