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

// Sixteen bytes at a time: a block of text in the compiler's vector type (one vector
// register where the machine has them), for the same scan and spread as above.
using ByteBlock = uint8_t __attribute__((vector_size(16)));

inline ByteBlock LoadByteBlock(const uint8_t* bytes) {
    ByteBlock block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}
// The first count (0-16) bytes as a block, zeros after them; reads only those bytes
// (with loads that overlap, never a byte past them).
inline ByteBlock LoadByteBlockOf(const uint8_t* bytes, unsigned count) {
    uint64_t halves[2] = {0, 0};
    if (count >= 8) {
        halves[0] = LoadByteWord(bytes);
        if (count > 8) halves[1] = LoadByteWord(bytes + count - 8) >> (8 * (16 - count));
    } else if (count >= 4) {
        uint32_t first, last;
        std::memcpy(&first, bytes, sizeof first);
        std::memcpy(&last, bytes + count - 4, sizeof last);
        halves[0] = first | static_cast<uint64_t>(last) << (8 * (count - 4));
    } else if (count) {
        halves[0] = bytes[0] | static_cast<uint64_t>(bytes[count / 2]) << (8 * (count / 2)) |
                    static_cast<uint64_t>(bytes[count - 1]) << (8 * (count - 1));
    }
    ByteBlock block;
    std::memcpy(&block, halves, sizeof block);
    return block;
}
// What a comparison of blocks gives: every byte 0, or all ones where it holds.
using ByteMask = int8_t __attribute__((vector_size(16)));
inline bool AnyByteFound(ByteMask found) {
    uint64_t halves[2];
    std::memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}
// The place (0-15) of the first byte where found holds; 16 when it holds nowhere.
inline unsigned FirstFoundByte(ByteMask found) {
    uint64_t halves[2];
    std::memcpy(halves, &found, sizeof halves);
    if (halves[0]) return FirstFoundByte(halves[0]);
    if (halves[1]) return 8 + FirstFoundByte(halves[1]);
    return 16;
}
// The place (0-15) of the first control character (below 32, or DEL) in block; 16 when
// it has none.
inline unsigned FirstControlByte(ByteBlock block) { return FirstFoundByte((block < 32) | (block == 127)); }
// The sixteen bytes of block spread to every other byte of the 32 at cells, with fill
// in the bytes between: the cells "b0 fill b1 fill ... b15 fill" (fills: the fill in every byte).
inline void SpreadBlock(ByteBlock block, ByteBlock fills, uint8_t* cells) {
    ByteBlock low = __builtin_shufflevector(block, fills, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    ByteBlock high =
        __builtin_shufflevector(block, fills, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(cells, &low, sizeof low);
    std::memcpy(cells + sizeof low, &high, sizeof high);
}
inline void SpreadBlock(ByteBlock block, uint8_t fill, uint8_t* cells) { SpreadBlock(block, ByteBlock{} + fill, cells); }
// The first count (0-16) bytes of block spread to cells as SpreadBlock does; the cells
// after them keep what they held (all 32 bytes at cells are read and written back).
inline void SpreadBlockFirst(ByteBlock block, ByteBlock fills, unsigned count, uint8_t* cells) {
    constexpr ByteBlock places = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const ByteBlock taken = reinterpret_cast<ByteBlock>(places < static_cast<uint8_t>(count));
    ByteBlock low = __builtin_shufflevector(block, fills, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    ByteBlock high =
        __builtin_shufflevector(block, fills, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    ByteBlock lowTaken = __builtin_shufflevector(taken, taken, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    ByteBlock highTaken =
        __builtin_shufflevector(taken, taken, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    ByteBlock oldLow = LoadByteBlock(cells), oldHigh = LoadByteBlock(cells + 16);
    low = (low & lowTaken) | (oldLow & ~lowTaken);
    high = (high & highTaken) | (oldHigh & ~highTaken);
    std::memcpy(cells, &low, sizeof low);
    std::memcpy(cells + sizeof low, &high, sizeof high);
}
