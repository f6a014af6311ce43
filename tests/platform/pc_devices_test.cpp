// The BIOS side of the virtual PC: data area, cursor, CGA ports, keyboard buffer.
#include <gtest/gtest.h>
#include "platform/Pc.h"
#include "platform/pc/Keyboard.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Video.h"

namespace {
TEST(Video, ModesSetSegmentCursorAndDataArea) {
    struct { uint8_t mode; uint16_t shape; } cases[] = {{3, 0x0607}, {7, 0x0B0C}};
    for (auto c : cases) {
        PcReset(c.mode);
        EXPECT_EQ(BiosVideoMode(), c.mode);
        EXPECT_EQ(BiosDataByte(0x49), c.mode);
        EXPECT_EQ(BiosDataByte(0x65), 0x29);
        EXPECT_EQ(BiosGetCursorShape(), c.shape);
        uint8_t* screen = VideoMemory(c.mode == 7 ? 0xB000 : 0xB800);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen, VideoActiveScreen());
        EXPECT_EQ(screen[0], ' ');
        EXPECT_EQ(screen[3999], 0x07);
    }
    EXPECT_EQ(VideoMemory(0xA000), nullptr);
    PcReset();
}

// A mode set blanks all 16 KB of the mode's memory, whatever was drawn where (a glyph
// alone, an attribute alone, both); the other adapter's is blanked when first asked for.
TEST(Video, AModeSetBlanksEveryCellDrawnOn) {
    auto blank = [](const uint8_t* memory) {
        for (unsigned i = 0; i < 16384; i += 2)
            if (memory[i] != ' ' || memory[i + 1] != 0x07) return testing::AssertionFailure() << "cell at " << i;
        return testing::AssertionSuccess();
    };
    auto draw = [](uint8_t* memory) {
        const unsigned cells[] = {0, 1998, 2000, 4094, 8190, 12000, 16382};
        for (unsigned at : cells) {
            memory[at] = 'A';
            memory[at + 1] = 0x1E;
        }
        memory[6000] = 'B';       // a glyph on the blank attribute
        memory[6003] = 0x70;      // an attribute under a blank glyph
    };
    for (uint8_t mode : {3, 7}) {
        SCOPED_TRACE(mode);
        uint8_t* colour = VideoMemory(0xB800);
        uint8_t* mono = VideoMemory(0xB000);
        draw(colour);
        draw(mono);
        PcReset(mode);
        EXPECT_TRUE(blank(mode == 7 ? mono : colour));
        EXPECT_TRUE(blank(VideoMemory(mode == 7 ? 0xB800 : 0xB000)));
    }
    PcReset();
}

TEST(Video, CursorShapeAndPositionKeptInDataArea) {
    PcReset();
    BiosSetCursorShape(0x2000);
    EXPECT_EQ(BiosGetCursorShape(), 0x2000);
    EXPECT_EQ(BiosDataByte(0x61), 0x20);
    BiosSetCursorPosition(79, 24);
    EXPECT_EQ(BiosDataByte(0x50), 79);
    EXPECT_EQ(BiosDataByte(0x51), 24);
    PcReset();
}

TEST(Video, RetraceReallyTogglesAndModeControlIsRecorded) {
    PcReset();
    bool seenOn = false, seenOff = false, seenEnable = false;
    for (int i = 0; i < 4; ++i) {
        uint8_t status = PortIn(0x3DA);
        (status & 0x08 ? seenOn : seenOff) = true;
        if (status & 0x01) seenEnable = true;
    }
    EXPECT_TRUE(seenOn && seenOff && seenEnable);
    PortOut(0x3D8, 0x21);     // video off, as a snow-free copy does
    EXPECT_EQ(VideoModeControl(), 0x21);
    PortOut(0x3D8, BiosDataByte(0x65));
    EXPECT_EQ(VideoModeControl(), 0x29);
}

TEST(Keyboard, FifteenKeystrokesInOrderThenDropped) {
    PcReset();
    for (int i = 0; i < 16; ++i) KeyboardPush(static_cast<uint8_t>('a' + i), static_cast<uint8_t>(0x10 + i));
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(BiosKeyWaiting()) << i;
        EXPECT_EQ(BiosReadKey(), (0x10 + i) << 8 | ('a' + i)) << i;
    }
    EXPECT_TRUE(KeyboardEmpty()) << "the sixteenth keystroke does not fit";
    KeyboardPush(0, 0x44);    // F10: character 0, scan code above it
    EXPECT_EQ(BiosReadKey(), 0x4400);
}

TEST(Ticks, TickCountFollowsTimeOfDayInDataArea) {
    uint32_t ticks = BiosTickCount();
    EXPECT_LT(ticks, 1573040u);
    uint32_t fromData = BiosDataByte(0x6C) | BiosDataByte(0x6D) << 8 | BiosDataByte(0x6E) << 16 |
                        static_cast<uint32_t>(BiosDataByte(0x6F)) << 24;
    EXPECT_LE(fromData - ticks, 2u);
}
}  // namespace
