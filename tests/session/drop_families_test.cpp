// Every text drop-file family read through the door's start-up: the fixture gives
// exactly its record, whatever line ends the BBS wrote, and every way the reading
// fails ends in that family's own message.
#include <gtest/gtest.h>
#include "tests/session/DropBench.h"
#include "tests/session/DropFixtures.h"

namespace {

DropRun ReadFamily(const ScratchFolder& folder, const DropFamily& family, const std::string& bytes) {
    folder.Write("KALMO1.CFG", Configuration(family.Type, "node1"));
    folder.Write(std::string("node1/") + family.FileName, bytes);
    return ReadDrop(folder.Path);
}

std::string Families(const testing::TestParamInfo<DropFamily>& info) { return info.param.Type; }

class EachTextFamily : public testing::TestWithParam<DropFamily> {};

TEST_P(EachTextFamily, FixtureFillsExactlyItsFields) {
    const DropFamily& family = GetParam();
    ScratchFolder folder;
    DropRun run = ReadFamily(folder, family, Lines(family.Lines));
    ASSERT_TRUE(run.Returned) << run.Message();
    EXPECT_EQ(run.Result.ExitCode, 0);
    EXPECT_EQ(Describe(run.Record), Describe(Expected(family, "node1")));
    EXPECT_EQ(run.Message(), "");
}

// Synchronet writes LF alone for native doors, WWIV mixes LF and CR LF, a DOS BBS
// ends the file with Ctrl-Z: all read like CR LF.
TEST_P(EachTextFamily, LineEndsOfEveryBbsReadAlike) {
    const DropFamily& family = GetParam();
    std::string mixed;
    for (size_t i = 0; i < family.Lines.size(); ++i) mixed += family.Lines[i] + (i % 2 ? "\n" : "\r\n");
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"LF", Lines(family.Lines, "\n")},
        {"mixed", mixed},
        {"CR", Lines(family.Lines, "\r")},
        {"Ctrl-Z after the last line", Lines(family.Lines) + "\x1A"},
        {"no line end after the last line", Lines(family.Lines).substr(0, Lines(family.Lines).size() - 2)},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadFamily(folder, family, c.Bytes);
        ASSERT_TRUE(run.Returned) << c.Name << ": " << run.Message();
        EXPECT_EQ(Describe(run.Record), Describe(Expected(family, "node1"))) << c.Name;
    }
}

// A number is looked for across empty and blank lines, and the rest of its own line
// is skipped, so the whole table after it is read further down.
TEST_P(EachTextFamily, EmptyLinesBeforeANumberShiftTheTable) {
    const DropFamily& family = GetParam();
    for (std::vector<std::string> filler : {std::vector<std::string>{""}, {"", " \t", ""}}) {
        std::vector<std::string> lines = family.Lines;
        lines.insert(lines.begin() + (family.FirstNumberLine - 1), filler.begin(), filler.end());
        ScratchFolder folder;
        DropRun run = ReadFamily(folder, family, Lines(lines));
        ASSERT_TRUE(run.Returned) << run.Message();
        EXPECT_EQ(Describe(run.Record), Describe(Expected(family, "node1"))) << filler.size() << " lines";
    }
}

TEST_P(EachTextFamily, MissingFileIsReportedWithTheDropPathInCapitals) {
    const DropFamily& family = GetParam();
    ScratchFolder folder;
    folder.Write("KALMO1.CFG", Configuration(family.Type, "node1"));
    folder.Folder("node1");
    DropRun run = ReadDrop(folder.Path);
    EXPECT_FALSE(run.Returned);
    EXPECT_EQ(run.Result.ExitCode, 0);
    std::string upper = family.FileName;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run.Message(), "\xFE ERROR: NODE1\\" + upper + " not found!");
}

INSTANTIATE_TEST_SUITE_P(Drop, EachTextFamily, testing::ValuesIn(TextFamilies()), Families);

// A number line that is not a whole integer stops the reading; the family's read
// message follows the close, and nothing after it is taken.
TEST(TextDropFiles, BadNumberIsAReadFailure) {
    struct Case {
        const char* Type;
        unsigned Line;
        const char* Text;
        const char* Message;
    } cases[] = {
        {"GAP", 2, "38400,N,8,1", "\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS"},
        {"GAP", 19, "90.5", "\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS"},
        {"GAP", 2, "4294967296", "\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS"},
        {"RBBS", 5, "38400,N,8,1", "\xFE ERROR reading from file: NODE1\\DORINFO1.DEF"},
        {"RBBS", 12, "ninety", "\xFE ERROR reading from file: NODE1\\DORINFO1.DEF"},
        {"WC", 4, "1l0", "\xFE ERROR reading from file: NODE1\\CALLINFO.BBS!"},
        {"SF", 5, "19200.0", "\xFE ERROR reading from file: NODE1\\SFDOORS.DAT!"},
        {"WWIV", 16, "5400,00", "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
        {"WWIV", 16, "5400.0s", "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
        {"WWIV", 16, ".5", "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
        {"WWIV", 16, "54.00.00", "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
        {"WWIV", 20, "KBD", "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
        {"TRIBBS", 13, "38400bps", "\xFE ERROR reading from file: NODE1\\TRIBBS.SYS!"},
    };
    for (const Case& c : cases) {
        const DropFamily& family = TextFamily(c.Type);
        std::vector<std::string> lines = family.Lines;
        lines[c.Line - 1] = c.Text;
        ScratchFolder folder;
        DropRun run = ReadFamily(folder, family, Lines(lines));
        EXPECT_FALSE(run.Returned) << c.Type << " line " << c.Line;
        EXPECT_EQ(run.Result.ExitCode, 0);
        EXPECT_EQ(run.Message(), c.Message) << c.Type << " line " << c.Line;
    }
}

// A file that ends early is no failure: what is missing reads as empty and 0.
TEST(TextDropFiles, EarlyEndLeavesEmptyTextsAndZeros) {
    ScratchFolder folder;
    const DropFamily& doorSys = TextFamily("GAP");
    DropRun run = ReadFamily(folder, doorSys, "COM2:\r\n");
    ASSERT_TRUE(run.Returned) << run.Message();
    SessionRecord expected = Configured("node1");
    expected.ComPort = 2;          // the rate line is missing: BaudRate 0, a local session
    expected.NodeNumber = 0;
    expected.TimeLimit = 0;
    expected.AnsiGraphics = false;
    EXPECT_EQ(Describe(run.Record), Describe(expected));

    ScratchFolder empty;
    run = ReadFamily(empty, TextFamily("TRIBBS"), "");
    ASSERT_TRUE(run.Returned) << run.Message();
    expected = Configured("node1");
    expected.NodeNumber = 0;
    expected.TimeLimit = 0;
    expected.AnsiGraphics = false;
    EXPECT_EQ(Describe(run.Record), Describe(expected));
}

}  // namespace
