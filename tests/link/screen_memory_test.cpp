// Rectangles copied between video memory and cell buffers.
#include "screen_fixture.h"

#include <vector>

#include "kit/link/ScreenMemory.h"
#include "platform/Bench.h"
#include "platform/pc/Bus.h"
#include "runtime/Halt.h"

namespace {

struct ScreenMemory : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        VideoSegment = 0xB800;
        uint8_t* video = Video();
        for (int i = 0; i < 4000; ++i) video[i] = static_cast<uint8_t>(i * 7 + i / 160);
    }
};

TEST(ScreenOffsetTest, RowMajorTwoBytesACell) {
    EXPECT_EQ(ScreenOffset(1, 1), 0);
    EXPECT_EQ(ScreenOffset(80, 25), 3998);
    EXPECT_EQ(ScreenOffset(1, 24), 3680);
    EXPECT_EQ(ScreenOffset(3, 2), 164);
}

TEST_F(ScreenMemory, FullScreenRoundTrip) {
    std::vector<uint8_t> before(Video(), Video() + 4000);
    ScreenImage image;
    SetWindow(10, 5, 20, 8);   // the window and cursor play no part
    ReadScreenRegion(1, 1, 80, 25, image);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image));
    SetWindow(1, 1, 80, 25);
    ClearWindow();
    WriteScreenRegion(1, 1, 80, 25, image);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Video()));
}

TEST_F(ScreenMemory, PartialRowsAndRectangles) {
    uint8_t row[158 + 4];
    std::memset(row, 0xEE, sizeof row);
    ReadScreenRegion(1, 5, 79, 5, row);
    EXPECT_EQ(std::memcmp(row, Video() + ScreenOffset(1, 5), 158), 0);
    EXPECT_EQ(row[158], 0xEE) << "nothing past the region's bytes";

    // A 3x2 rectangle: rows packed with no gap.
    uint8_t cells[12] = {'a', 1, 'b', 2, 'c', 3, 'd', 4, 'e', 5, 'f', 6};
    std::vector<uint8_t> before(Video(), Video() + 4000);
    WriteScreenRegion(78, 24, 80, 25, cells);
    EXPECT_EQ(CharAt(78, 24), 'a');
    EXPECT_EQ(AttrAt(80, 24), 3);
    EXPECT_EQ(CharAt(78, 25), 'd');
    EXPECT_EQ(AttrAt(80, 25), 6);
    EXPECT_EQ(std::memcmp(Video(), before.data(), ScreenOffset(78, 24)), 0);
    EXPECT_EQ(Video()[ScreenOffset(77, 25)], before[ScreenOffset(77, 25)]);
}

TEST_F(ScreenMemory, OutsideTheContractCopiesNothing) {
    struct { uint16_t x1, y1, x2, y2; } cases[] = {
        {0, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 81, 1}, {1, 0, 1, 1}, {1, 3, 1, 2}, {1, 25, 1, 26}, {65535, 1, 65535, 1},
    };
    std::vector<uint8_t> before(Video(), Video() + 4000);
    for (auto c : cases) {
        uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        ReadScreenRegion(c.x1, c.y1, c.x2, c.y2, buffer);
        EXPECT_EQ(buffer[0], 0xEE);
        WriteScreenRegion(c.x1, c.y1, c.x2, c.y2, buffer);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Video()));
}

TEST_F(ScreenMemory, MonochromeSegment) {
    uint8_t* mono = VideoMemory(0xB000);
    ASSERT_NE(mono, nullptr);
    mono[ScreenOffset(2, 3)] = 'M';
    VideoSegment = 0xB000;
    uint8_t cell[2];
    ReadScreenRegion(2, 3, 2, 3, cell);
    EXPECT_EQ(cell[0], 'M');
    cell[0] = 'W';
    WriteScreenRegion(5, 5, 5, 5, cell);
    EXPECT_EQ(mono[ScreenOffset(5, 5)], 'W');
    EXPECT_NE(Video()[ScreenOffset(5, 5)], 'W');
    VideoSegment = 0xB800;
}

// A stand-in CGA on ports 0x3D8-0x3DA, mapped inside a bench child so that the
// process's own bus stays as it was. Records every access.
struct CgaSpy {
    std::vector<std::pair<char, uint8_t>> log;   // 'r' status read, 'w' mode write
    unsigned statusReads = 0;
};
CgaSpy Spy;
uint8_t SpyRead(void*, uint16_t offset) {
    if (offset == 2) {
        Spy.log.push_back({'r', 0});
        return ++Spy.statusReads >= 3 ? 0x08 : 0x00;   // retrace on the third look
    }
    return 0xFF;
}
void SpyWrite(void*, uint16_t offset, uint8_t value) {
    if (offset == 0) Spy.log.push_back({'w', value});
}

TEST(ScreenMemorySnow, PortsOnlyWithSnowCheck) {
    BenchResult result = RunOnBench(BenchSetup{}, [] {
        BusMap(0x3D8, 3, nullptr, SpyRead, SpyWrite);
        uint8_t image[4000];
        SnowCheck = false;
        ReadScreenRegion(1, 1, 80, 25, image);
        WriteScreenRegion(1, 1, 80, 25, image);
        if (!Spy.log.empty()) Halt(1);

        SnowCheck = true;
        ReadScreenRegion(1, 1, 80, 1, image);
        // three status reads until retrace, display off, then the BIOS's mode value back
        std::vector<std::pair<char, uint8_t>> want = {
            {'r', 0}, {'r', 0}, {'r', 0}, {'w', 0x25}, {'w', BiosDataByte(0x65)}};
        Halt(Spy.log == want ? 0 : 2);
    });
    EXPECT_EQ(result.ExitCode, 0);
}

}  // namespace
