#pragma once
// UTF-8 a program writes, turned into code page 437 for the door: a character without a
// CP437 glyph (or whose glyph is a control byte) becomes "?", and so does a broken
// sequence, whose next byte is then read afresh, never lost.
#include <cstdint>

struct Utf8Decoder {
    static constexpr unsigned MaxExtra = 1;   // output beyond the input's length at most
    uint32_t Code = 0;
    unsigned Need = 0;     // continuation bytes still to come
    unsigned Length = 0;   // the sequence's whole length
};
// Decodes count bytes into out (not in: it may need one byte more); returns the count written.
unsigned Utf8ToCp437(Utf8Decoder& decoder, const uint8_t* in, unsigned count, uint8_t* out);
// The end of the text: an unfinished sequence becomes "?" (returns 1), else 0.
unsigned Utf8Finish(Utf8Decoder& decoder, uint8_t* out);
