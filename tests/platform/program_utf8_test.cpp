// A program's UTF-8 output turned into code page 437: glyphs, "?" where CP437 has none
// (or only a control byte), and broken sequences that never take the next byte along,
// also when a sequence is split between two reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/link/ProgramUtf8.h"

namespace {

std::string Decode(const std::string& text, unsigned split) {
    Utf8Decoder d;
    uint8_t out[64];
    auto in = reinterpret_cast<const uint8_t*>(text.data());
    unsigned first = split < text.size() ? split : static_cast<unsigned>(text.size());
    unsigned n = Utf8ToCp437(d, in, first, out);
    n += Utf8ToCp437(d, in + first, static_cast<unsigned>(text.size()) - first, out + n);
    n += Utf8Finish(d, out + n);
    return std::string(reinterpret_cast<char*>(out), n);
}

TEST(ProgramUtf8, GlyphsQuestionMarksAndBrokenSequences) {
    struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ASCII and controls pass", "a\r\n\x1B[1m", "a\r\n\x1B[1m"},
        {"box drawing", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},
        {"latin", "\xC3\xA9\xC3\xBC", "\x82\x81"},
        {"no glyph", "\xE2\x82\xAC!", "?!"},                      // the euro sign
        {"glyph among the controls", "\xE2\x98\xBA", "?"},       // the smiley is byte 1
        {"lone continuation", "\x80x", "?x"},
        {"lead then ASCII", "\xC3x", "?x"},
        {"lead then lead", "\xE2\xC3\xA9", "?\x82"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", "???"},
        {"surrogate", "\xED\xA0\x80y", "?y"},
        {"cut at the end", "ab\xE2\x95", "ab?"},
    };
    for (auto& c : cases)
        for (unsigned split = 0; split <= c.in.size(); ++split)
            EXPECT_EQ(Decode(c.in, split), c.out) << c.name << ", split at " << split;
}

}  // namespace
