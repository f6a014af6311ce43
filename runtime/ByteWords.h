#pragma once
// Eight bytes at a time: tests on a 64-bit word that holds eight bytes of text, for
// scans that look for a few byte values in long runs of it. Each test is nonzero
// exactly when some byte of the word matches (which byte is not said).
#include <bit>
#include <cstdint>
#include <cstring>

inline uint64_t LoadByteWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
constexpr uint64_t EveryByte(uint8_t value) { return 0x0101010101010101ull * value; }
// Some byte of word is below limit (1-128).
constexpr uint64_t AnyByteBelow(uint64_t word, uint8_t limit) {
    return (word - EveryByte(limit)) & ~word & EveryByte(0x80);
}
// Some byte of word is value.
constexpr uint64_t AnyByteIs(uint64_t word, uint8_t value) { return AnyByteBelow(word ^ EveryByte(value), 1); }
// Of a nonzero result of the tests above (or of several, or-ed), the first matching
// byte (0-7, counted from the word's first byte): the tests are exact up to the first
// match, a borrow can only mark bytes after it.
inline unsigned FirstFoundByte(uint64_t found) {
    static_assert(std::endian::native == std::endian::little, "byte order of the word tests");
    return static_cast<unsigned>(std::countr_zero(found)) / 8;
}

// Four bytes (the low half of word, first byte lowest) spread to every other byte of
// a word, with fill in the bytes between: the cells "c0 fill c1 fill c2 fill c3 fill".
inline uint64_t SpreadBytes(uint64_t word, uint8_t fill) {
    static_assert(std::endian::native == std::endian::little, "byte order of the word tests");
    uint64_t x = word & 0xFFFFFFFFull;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    return x | (EveryByte(fill) & 0xFF00FF00FF00FF00ull);
}
