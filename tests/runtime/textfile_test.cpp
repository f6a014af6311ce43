#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>
#include "runtime/Halt.h"
#include "runtime/TextFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Text.h"

namespace {

using Lines = std::vector<std::string>;

class TextFileTest : public ::testing::Test {
protected:
    ScratchFolder scratch{"kalmo-text"};
    const std::string folder = scratch.Path;

    // Writes bytes to a file and opens it; returns its name.
    void Open(const std::string& bytes) {
        std::string name = folder + "/file.txt";
        std::ofstream(name, std::ios::binary) << bytes;
        ASSERT_EQ(TextOpen(file, ShortString(name.c_str())), 0);
    }
    // Every line up to the end of the text.
    std::vector<std::string> ReadAll() {
        std::vector<std::string> lines;
        for (int guard = 0; !TextEnd(file) && guard < 100000; ++guard) {
            ShortString line;
            TextReadLine(file, line);
            lines.push_back(Text(line));
        }
        return lines;
    }

    TextFile file;
};


TEST_F(TextFileTest, LineEndsCrLfLfOnlyCrOnlyAndMixed) {
    struct Case { std::string bytes; Lines lines; } cases[] = {
        {"GAP\r\nC:\\BBS\r\n", {"GAP", "C:\\BBS"}},
        {"GAP\nC:\\BBS\n", {"GAP", "C:\\BBS"}},
        {"GAP\rC:\\BBS\r", {"GAP", "C:\\BBS"}},
        {"a\r\nb\nc\r\r\nd", {"a", "b", "c", "", "d"}},   // CR CR LF: an empty line between
        {"a\n\rb", {"a", "", "b"}},                       // LF CR is two line ends
        {"a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        {"", {}},
        {"no end", {"no end"}},
        {" keep  blanks \t\r\n", {" keep  blanks \t"}},
    };
    for (const Case& c : cases) {
        Open(c.bytes);
        EXPECT_EQ(ReadAll(), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_EQ(TextClose(file), 0);
    }
}

TEST_F(TextFileTest, CtrlZEndsTheTextAndLaterReadsAreEmpty) {
    Open("a\r\nb\x1A" "c\r\nd\r\n");
    EXPECT_EQ(ReadAll(), (Lines{"a", "b"}));
    ShortString line("x");
    TextReadLine(file, line);
    EXPECT_TRUE(line.Empty());
    int32_t value = 9;
    TextReadNumber(file, value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TextClose(file), 0);
}

TEST_F(TextFileTest, LongLinesAreCutAt255AndTheRestSkipped) {
    Open(std::string(300, 'x') + "\r\nnext\r\n" + std::string(10000, 'y') + "\nlast");
    Lines lines = ReadAll();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], std::string(255, 'y'));
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(TextClose(file), 0);
}

TEST_F(TextFileTest, CrLfSplitAcrossTheBufferIsOneLineEnd) {
    // The CR is the last byte of the first 4096-byte read, the LF the first of the next.
    std::string first(4095, 'a');
    Open(first + "\r\nb\r\n");
    EXPECT_EQ(ReadAll(), (Lines{std::string(255, 'a'), "b"}));
    Open(std::string(4094, ' ') + "7\r\nnext");   // a number ending at the buffer's edge
    int32_t value = 0;
    TextReadNumber(file, value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ReadAll(), (Lines{"next"}));
    EXPECT_EQ(TextClose(file), 0);
}

TEST_F(TextFileTest, NumbersSkipBlanksAcrossLinesThenTheRestOfTheirLine) {
    struct Case { std::string bytes; int32_t value; std::string after; } cases[] = {
        {"38400\r\nnext", 38400, "next"},
        {"38400 BAUD,N,8,1\r\nnext", 38400, "next"},
        {"\r\n\r\n  \t19200\nnext", 19200, "next"},   // empty lines before the number
        {"5\nnext", 5, "next"},                       // an LF-only end is not skipped twice
        {"5\rnext", 5, "next"},
        {"$1F\r\nnext", 31, "next"},
        {"-3\r\nnext", -3, "next"},
        {"7", 7, ""},
        {"7\x1A" "8", 7, ""},
        {"", 0, ""},                                  // at the end: 0 and no error
        {"  \r\n\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        Open(c.bytes);
        int32_t value = -99;
        TextReadNumber(file, value);
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.bytes);
        ShortString line;
        TextReadLine(file, line);
        EXPECT_EQ(Text(line), c.after) << testing::PrintToString(c.bytes);
        EXPECT_EQ(TextClose(file), 0) << testing::PrintToString(c.bytes);
    }
}

TEST_F(TextFileTest, AnInvalidNumberIsAStickyError) {
    for (const char* bytes : {"12,5\r\nnext\r\n", "word\r\nnext\r\n", "2147483648\r\nnext\r\n", "1.5\r\n7\r\n"}) {
        Open(bytes);
        int32_t value = -99;
        TextReadNumber(file, value);
        EXPECT_EQ(value, 0) << bytes;
        ShortString line("x");
        TextReadLine(file, line);
        EXPECT_TRUE(line.Empty()) << bytes;
        TextReadNumber(file, value);
        EXPECT_EQ(value, 0) << bytes;
        EXPECT_TRUE(TextEnd(file));
        EXPECT_EQ(TextClose(file), ErrorInvalidNumber) << bytes;
    }
}

TEST_F(TextFileTest, SkipLineMovesPastOneLineEnd) {
    Open("one\r\ntwo\nthree\rfour");
    TextSkipLine(file);
    TextSkipLine(file);
    EXPECT_EQ(ReadAll(), (Lines{"three", "four"}));
    TextSkipLine(file);   // at the end: nothing happens
    EXPECT_EQ(TextClose(file), 0);
}

TEST_F(TextFileTest, OpenFailuresStickUntilClose) {
    struct Case { std::string name; uint16_t error; } cases[] = {
        {folder + "/missing.txt", ErrorFileNotFound},
        {folder + "/no/such/file.txt", ErrorPathNotFound},
        {folder, ErrorAccessDenied},   // a directory is no text file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOpen(file, ShortString(c.name.c_str())), c.error) << c.name;
        ShortString line("x");
        TextReadLine(file, line);
        EXPECT_TRUE(line.Empty());
        EXPECT_TRUE(TextEnd(file));
        EXPECT_EQ(TextClose(file), c.error) << c.name;
    }
    TextFile never;
    int32_t value = 5;
    TextReadNumber(never, value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TextClose(never), ErrorFileNotOpen);
}

}  // namespace
