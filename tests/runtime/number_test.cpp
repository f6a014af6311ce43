#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "runtime/Number.h"
#include "tests/support/Text.h"

TEST(TextToNumber, WholeTextRules) {
    struct Case { const char* text; int32_t value; bool ok; } cases[] = {
        {"70000", 70000, true},       {" 7", 7, true},            {"  7", 7, true},
        {"007", 7, true},             {"+3", 3, true},            {"-3", -3, true},
        {"$1F", 31, true},            {"$1f", 31, true},          {"-$10", -16, true},
        {"$FFFFFFFF", -1, true},      {"2147483647", INT_MAX, true}, {"-2147483648", INT_MIN, true},
        // invalid: 0 and not ok
        {"5 ", 0, false},             {"", 0, false},             {"   ", 0, false},
        {"word", 0, false},           {"5x", 0, false},           {"1.5", 0, false},
        {"$", 0, false},              {"-", 0, false},            {"+-3", 0, false},
        {"3-", 0, false},             {"$G", 0, false},           {"2147483648", 0, false},
        {"-2147483649", 0, false},    {"$100000000", 0, false},   {"99999999999999999999", 0, false},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(TextToNumber(ShortString(c.text), &ok), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(NumberToText, DecimalAndRightAligned) {
    EXPECT_EQ(Text(NumberToText(0)), "0");
    EXPECT_EQ(Text(NumberToText(38400)), "38400");
    EXPECT_EQ(Text(NumberToText(-5)), "-5");
    EXPECT_EQ(Text(NumberToText(INT_MIN)), "-2147483648");
    EXPECT_EQ(Text(NumberToText(42, 5)), "   42");
    EXPECT_EQ(Text(NumberToText(-7, 3)), " -7");
    EXPECT_EQ(Text(NumberToText(123456, 3)), "123456");
}

TEST(ShortString, EveryAssignmentAndConcatenationCutsAt255) {
    std::string long300(300, 'x');
    ShortString s(long300.c_str());
    EXPECT_EQ(s.Length, 255);
    ShortString half(std::string(200, 'a').c_str());
    ShortString joined = half + half;
    EXPECT_EQ(joined.Length, 255);
    EXPECT_EQ(joined.At(255), 'a');
    half += half;
    EXPECT_EQ(half.Length, 255);
    half.Append('z');
    EXPECT_EQ(half.Last(), 'a');
}
