// The eight-bytes-at-a-time tests against the plain byte tests they stand for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/ByteWords.h"

namespace {

// Every value at every place of a word among fillers that do (and do not) match
// themselves: the word tests say "some byte matches" exactly when one does, and the
// first match is found where it is.
TEST(ByteWords, WordTestsAgreeWithTheBytes) {
    for (uint8_t filler : {uint8_t{'A'}, uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x20}, uint8_t{0x00}}) {
        for (unsigned place = 0; place < 8; ++place) {
            for (unsigned value = 0; value < 256; ++value) {
                uint8_t bytes[8];
                for (uint8_t& b : bytes) b = filler;
                bytes[place] = static_cast<uint8_t>(value);
                uint64_t word = LoadByteWord(bytes);
                int firstBelow = -1, firstIs = -1;
                for (int i = 7; i >= 0; --i) {
                    if (bytes[i] < 32) firstBelow = i;
                    if (bytes[i] == 127) firstIs = i;
                }
                SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(place) + " among " + std::to_string(filler));
                uint64_t below = AnyByteBelow(word, 32), is = AnyByteIs(word, 127);
                ASSERT_EQ(below != 0, firstBelow >= 0);
                ASSERT_EQ(is != 0, firstIs >= 0);
                if (below) {
                    ASSERT_EQ(FirstFoundByte(below), static_cast<unsigned>(firstBelow));
                }
                if (below | is) {
                    int first = firstBelow < 0 ? firstIs : firstIs < 0 ? firstBelow : std::min(firstBelow, firstIs);
                    ASSERT_EQ(FirstFoundByte(below | is), static_cast<unsigned>(first));
                }
            }
        }
    }
}

TEST(ByteWords, SpreadPutsFourBytesBetweenFills) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t word = LoadByteWord(bytes);
    uint8_t cells[16];
    uint64_t spread[2] = {SpreadBytes(word, 0x1E), SpreadBytes(word >> 32, 0x1E)};
    std::memcpy(cells, spread, sizeof cells);
    const uint8_t expected[16] = {1, 0x1E, 2, 0x1E, 3, 0x1E, 4, 0x1E, 5, 0x1E, 6, 0x1E, 7, 0x1E, 8, 0x1E};
    EXPECT_EQ(std::memcmp(cells, expected, sizeof cells), 0);
}

// The sixteen-byte block: every value at every place among fillers, the first control
// character found where it is; the spread puts the bytes between fills in order.
TEST(ByteWords, BlockTestsAgreeWithTheBytes) {
    for (uint8_t filler : {uint8_t{'A'}, uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x20}, uint8_t{0x00}}) {
        for (unsigned place = 0; place < 16; ++place) {
            for (unsigned value = 0; value < 256; ++value) {
                uint8_t bytes[16];
                for (uint8_t& b : bytes) b = filler;
                bytes[place] = static_cast<uint8_t>(value);
                unsigned first = 16;
                for (unsigned i = 16; i-- > 0;)
                    if (bytes[i] < 32 || bytes[i] == 127) first = i;
                SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(place) + " among " + std::to_string(filler));
                ASSERT_EQ(FirstControlByte(LoadByteBlock(bytes)), first);
            }
        }
    }
    uint8_t bytes[16], cells[32], expected[32];
    for (unsigned i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(0xF0 + i);
        expected[2 * i] = bytes[i];
        expected[2 * i + 1] = 0x1E;
    }
    SpreadBlock(LoadByteBlock(bytes), 0x1E, cells);
    EXPECT_EQ(std::memcmp(cells, expected, sizeof cells), 0);
}

}  // namespace

namespace {

// Only the first count cells change, whatever count is: the cells after them (the rest
// of a row, or the next row's first cells) are the screen's.
TEST(ByteWords, SpreadingTheFirstBytesOfABlockKeepsTheCellsAfterThem) {
    uint8_t bytes[16];
    for (unsigned i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
    for (unsigned count = 0; count <= 16; ++count) {
        uint8_t cells[32], expected[32];
        for (unsigned i = 0; i < 32; ++i) cells[i] = expected[i] = static_cast<uint8_t>(0xC0 + i);
        for (unsigned i = 0; i < count; ++i) {
            expected[2 * i] = bytes[i];
            expected[2 * i + 1] = 0x1E;
        }
        SpreadBlockFirst(LoadByteBlock(bytes), ByteBlock{} + 0x1E, count, cells);
        EXPECT_EQ(std::memcmp(cells, expected, sizeof cells), 0) << count << " bytes";
    }
}

}  // namespace

namespace {

// Every length of a short block, at the very end of what may be read (the bytes are
// copied into a buffer of exactly that length, so a read past them is caught).
TEST(ByteWords, AShortBlockHoldsItsBytesAndZerosAfterThem) {
    for (unsigned count = 0; count <= 16; ++count) {
        std::vector<uint8_t> bytes(count);
        for (unsigned i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
        ByteBlock block = LoadByteBlockOf(bytes.data(), count);
        uint8_t got[16];
        std::memcpy(got, &block, sizeof got);
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(got[i], i < count ? 0xA0 + i : 0) << count << " bytes, place " << i;
    }
}

}  // namespace
