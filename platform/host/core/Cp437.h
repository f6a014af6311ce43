#pragma once
// Code page 437: every byte's glyph as Unicode (the glyphs of 0x00-0x1F and 0x7F
// included; 0x00 shows as a blank), and UTF-8 both ways.
#include <cstddef>
#include <cstdint>

uint32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point, or -1 when code page 437 has none.
int UnicodeToCp437(uint32_t codePoint);
// Appends the UTF-8 form of a code point to out (at most 4 bytes); returns the count.
unsigned EncodeUtf8(uint32_t codePoint, char* out);
// The UTF-8 text of CP437 bytes, written to out (size bytes at most, NUL-terminated);
// returns the length written.
size_t Cp437ToUtf8(const uint8_t* bytes, size_t count, char* out, size_t size);
