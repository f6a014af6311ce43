// The lines of the text drop files whose reading has rules of its own: ports from
// the fourth character, exact words, rates with trailing text, rate codes, seconds
// to minutes and 16-bit fields.
#include <gtest/gtest.h>
#include <functional>
#include "tests/session/DropBench.h"
#include "tests/session/DropFixtures.h"

namespace {

struct LineCase {
    const char* Type;
    unsigned Line;             // 1-based line of the fixture replaced
    std::string Text;          // its new text
    std::function<void(SessionRecord&)> Change;   // the fixture's record, changed so
};

void RunCases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        const DropFamily& family = TextFamily(c.Type);
        std::vector<std::string> lines = family.Lines;
        lines[c.Line - 1] = c.Text;
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration(family.Type, "node1"));
        folder.Write(std::string("node1/") + family.FileName, Lines(lines));
        DropRun run = ReadDrop(folder.Path);
        SCOPED_TRACE(std::string(c.Type) + " line " + std::to_string(c.Line) + " \"" + c.Text + "\"");
        ASSERT_TRUE(run.Returned) << run.Message();
        SessionRecord expected = Expected(family, "node1");
        c.Change(expected);
        EXPECT_EQ(Describe(run.Record), Describe(expected));
    }
}

TEST(DoorSys, PortRateAndWords) {
    RunCases({
        {"GAP", 1, "COM2", [](SessionRecord&) {}},
        {"GAP", 1, "COM4:", [](SessionRecord& r) { r.ComPort = 4; }},
        // Port 0 is a local session whatever the rate line says.
        {"GAP", 1, "COM0:", [](SessionRecord& r) { r.ComPort = 0; r.BaudRate = 0; }},
        {"GAP", 1, "COM0", [](SessionRecord& r) { r.ComPort = 0; r.BaudRate = 0; }},
        {"GAP", 1, "LOCAL", [](SessionRecord& r) { r.ComPort = 0; r.BaudRate = 0; }},
        {"GAP", 1, "COM", [](SessionRecord& r) { r.ComPort = 0; r.BaudRate = 0; }},
        {"GAP", 1, "COM12:", [](SessionRecord& r) { r.ComPort = 1; }},
        {"GAP", 2, "57600 BAUD", [](SessionRecord& r) { r.BaudRate = 57600; }},
        {"GAP", 20, "gr", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"GAP", 20, "GR ", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"GAP", 20, "NG", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"GAP", 38, "N", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"GAP", 38, "y", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"GAP", 38, "Y ", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        // 16-bit codes and numbers keep the low 16 bits, a time holds at the ends of its
        // range; 32-bit rates keep everything.
        {"GAP", 15, "65646", [](SessionRecord& r) { r.SecurityLevel = 110; }},
        {"GAP", 4, "-1", [](SessionRecord& r) { r.NodeNumber = -1; }},
        {"GAP", 4, "65538", [](SessionRecord& r) { r.NodeNumber = 2; }},
        {"GAP", 19, "98304", [](SessionRecord& r) { r.TimeLimit = 32767; }},
        {"GAP", 19, "$5A", [](SessionRecord& r) { r.TimeLimit = 90; }},
        {"GAP", 2, "115200", [](SessionRecord& r) { r.BaudRate = 115200; }},
    });
}

TEST(Dorinfo, NamesPortAndRate) {
    RunCases({
        {"RBBS", 8, "", [](SessionRecord& r) { r.UserName = r.UserAlias = "JOHN "; }},
        {"RBBS", 7, "", [](SessionRecord& r) { r.UserName = r.UserAlias = " SMITH"; }},
        {"RBBS", 7, std::string(252, 'J'),   // cut at 255 characters
         [](SessionRecord& r) { r.UserName = r.UserAlias = (std::string(252, 'J') + " SM").c_str(); }},
        {"RBBS", 4, "COM0", [](SessionRecord& r) { r.ComPort = 0; }},   // the rate stays: no port-0 rule here
        {"RBBS", 4, "COM3:", [](SessionRecord& r) { r.ComPort = 3; }},
        {"RBBS", 5, "38400", [](SessionRecord&) {}},
        {"RBBS", 5, "2400 BPS", [](SessionRecord& r) { r.BaudRate = 2400; }},
        {"RBBS", 10, "0", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"RBBS", 10, "1 ", [](SessionRecord& r) { r.AnsiGraphics = false; }},
    });
}

TEST(Callinfo, RateCodes) {
    auto rate = [](int32_t value) { return [value](SessionRecord& r) { r.BaudRate = value; }; };
    RunCases({
        {"WC", 2, "0", rate(2400)},
        {"WC", 2, "1", rate(300)},
        {"WC", 2, "2", rate(1200)},
        {"WC", 2, "3", rate(9600)},
        {"WC", 2, "4", rate(19200)},
        {"WC", 2, "5", rate(0)},          // local
        {"WC", 2, "7", rate(0)},          // unknown: left as it was
        {"WC", 2, "-1", rate(0)},
        {"WC", 2, "", rate(2400)},        // empty, a word or trailing text count as code 0
        {"WC", 2, "FAST", rate(2400)},
        {"WC", 2, "3 ", rate(2400)},
        {"WC", 2, "  3", rate(9600)},     // leading blanks are skipped
        {"WC", 2, "6", rate(38400)},      // Synchronet's code for 38400
        {"WC", 2, "57600", rate(57600)},  // x/84 writes the rate itself
        {"WC", 2, "300", rate(300)},
        {"WC", 2, "299", rate(0)},        // neither a code nor a rate: left as it was
    });
}

TEST(Callinfo, ConnectionLineAndPort) {
    RunCases({
        {"WC", 33, "Normal Connection", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"WC", 33, "", [](SessionRecord&) {}},
        {"WC", 33, "normal connection", [](SessionRecord&) {}},
        {"WC", 33, "Normal Connection ", [](SessionRecord&) {}},
        {"WC", 29, "COM0", [](SessionRecord& r) { r.ComPort = 0; }},
        {"WC", 6, "MONO", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"WC", 6, "Color", [](SessionRecord& r) { r.AnsiGraphics = false; }},
    });
}

TEST(Sfdoors, Words) {
    RunCases({
        {"SF", 10, "FALSE", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"SF", 10, "True", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"SF", 21, "FALSE", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"SF", 6, "0", [](SessionRecord& r) { r.ComPort = 0; }},   // the rate stays as read
    });
}

TEST(ChainTxt, SecondsBecomeWholeMinutes) {
    auto minutes = [](int16_t value) { return [value](SessionRecord& r) { r.TimeLimit = value; }; };
    RunCases({
        {"WWIV", 16, "3600", minutes(60)},
        {"WWIV", 16, "119", minutes(1)},
        {"WWIV", 16, "59", minutes(0)},
        {"WWIV", 16, "36000", minutes(600)},     // ten hours: divided before the 16-bit store
        {"WWIV", 16, "-61", minutes(-1)},        // truncated toward zero
        {"WWIV", 16, "2400000", minutes(32767)},    // 40000 minutes: as many as the field holds
        // WWIV 5 and Telegard 2 write the seconds with a fraction: the whole seconds count.
        {"WWIV", 16, "    2700.00", minutes(45)},
        {"WWIV", 16, "2225.78", minutes(37)},
        {"WWIV", 16, "5400.", minutes(90)},
        {"WWIV", 16, "-90.5", minutes(-1)},
        // WWIV's local sessions write KB (the local keyboard) for the rate.
        {"WWIV", 20, "KB", [](SessionRecord& r) { r.BaudRate = 0; }},
        {"WWIV", 20, "  KB  ", [](SessionRecord& r) { r.BaudRate = 0; }},
        {"WWIV", 14, "0", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"WWIV", 21, "0", [](SessionRecord& r) { r.ComPort = 0; }},
    });
}

TEST(DropFiles, TimeLimitsHoldAtTheEndsOfTheirSixteenBits) {
    struct Family { const char* type; unsigned line; int32_t unit; } families[] = {
        {"GAP", 19, 1}, {"RBBS", 12, 1}, {"WC", 5, 1}, {"SF", 7, 1}, {"TRIBBS", 7, 1}, {"WWIV", 16, 60},
    };
    struct Value { int32_t minutes; int16_t held; } values[] = {
        {32767, 32767}, {32768, 32767}, {40000, 32767}, {65535, 32767}, {65536, 32767},
        {99999, 32767}, {-32768, -32768}, {-32769, -32768}, {-70000, -32768},
    };
    // Past 32 bits too: a time that long is as long as the field holds, no reading error.
    struct Text { const char* text; int16_t held; } texts[] = {
        {"1000000000000", 32767}, {"2147483648", 32767}, {"+99999999999999999999999999", 32767},
        {"-1000000000000", -32768}, {"-2147483649", -32768},
    };
    for (const Family& f : families) {
        for (const Value& v : values) {
            int16_t held = v.held;
            RunCases({{f.type, f.line, std::to_string(v.minutes * f.unit),
                       [held](SessionRecord& r) { r.TimeLimit = held; }}});
        }
        for (const Text& t : texts) {
            int16_t held = t.held;
            RunCases({{f.type, f.line, t.text, [held](SessionRecord& r) { r.TimeLimit = held; }}});
        }
    }
}

TEST(TribbsSys, Words) {
    RunCases({
        {"TRIBBS", 6, "N", [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"TRIBBS", 16, "N", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"TRIBBS", 16, "y", [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"TRIBBS", 12, "65537", [](SessionRecord& r) { r.ComPort = 1; }},
    });
}

}  // namespace
