// The code page 437 table against the C library's own (iconv's IBM437), both ways: every
// printable byte's glyph, and every glyph back to its byte.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>

#include "platform/host/core/Cp437.h"

namespace {

// iconv's code point for a CP437 byte (-1 when it has none).
long IconvCodePoint(iconv_t cd, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    uint32_t out = 0;
    char* from = in;
    char* to = reinterpret_cast<char*>(&out);
    size_t left = 1, room = sizeof out;
    if (iconv(cd, &from, &left, &to, &room) == size_t(-1) || room != 0) return -1;
    return long(out);
}

TEST(Cp437Table, MatchesIconvBothWays) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, iconv_t(-1)) << "the C library has no IBM437";
    for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;   // DEL: a control to iconv, the house glyph here
        long expected = IconvCodePoint(cd, uint8_t(byte));
        ASSERT_GE(expected, 0) << byte;
        EXPECT_EQ(long(Cp437ToUnicode(uint8_t(byte))), expected) << "byte " << byte;
        EXPECT_EQ(UnicodeToCp437(uint32_t(expected)), int(byte)) << "code point " << expected;
    }
    iconv_close(cd);
    // The controls' glyphs (which iconv keeps as controls) come back to their bytes too.
    for (unsigned byte = 1; byte < 0x20; ++byte) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(byte))), int(byte)) << byte;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0x7F)), 0x7F);
}

}  // namespace
