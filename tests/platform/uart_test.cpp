// The 16550A model against what its datasheet promises, register by register.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/pc/PcTest.h"
#include "platform/pc/Uart16550.h"

namespace {

struct Line {
    std::deque<uint8_t> In;
    std::string Out;
    uint8_t Lines = 0;
    bool Accept = true;
};

struct UartFixture : ::testing::Test {
    Uart16550 u;
    Line line;
    void SetUp() override {
        PcReset();
        u.Irq = 4;
        u.Wire.Context = &line;
        u.Wire.Receive = [](void* c, uint8_t* out, size_t room) {
            auto& l = *static_cast<Line*>(c);
            size_t n = 0;
            for (; n < room && !l.In.empty(); ++n) {
                out[n] = l.In.front();
                l.In.pop_front();
            }
            return n;
        };
        u.Wire.Transmit = [](void* c, uint8_t v) {
            auto& l = *static_cast<Line*>(c);
            if (l.Accept) l.Out.push_back(static_cast<char>(v));
            return l.Accept;
        };
        u.Wire.ModemLines = [](void* c) { return static_cast<Line*>(c)->Lines; };
        UartReset(u);
    }
    void Arrive(const std::string& bytes) {
        for (char c : bytes) line.In.push_back(static_cast<uint8_t>(c));
        UartPump(u);
    }
    uint8_t R(uint16_t reg) { return UartRead(u, reg); }
    void W(uint16_t reg, uint8_t v) { UartWrite(u, reg, v); }
};

TEST_F(UartFixture, DivisorLatchSharesOffsetsZeroAndOneUnderDlab) {
    W(UartIer, 0x05);
    W(UartLcr, 0x83);
    W(0, 0x80);
    W(1, 0x01);
    EXPECT_EQ(u.Divisor, 384);
    EXPECT_EQ(R(0), 0x80);
    EXPECT_EQ(R(1), 0x01);
    W(UartLcr, 0x03);
    EXPECT_EQ(R(UartIer), 0x05) << "IER untouched by the latch writes";
    EXPECT_EQ(line.Out, "") << "a latch write is not a transmitted byte";
}

TEST_F(UartFixture, FifoTriggerLevelsAndTimeout) {
    struct { uint8_t fcr, level; } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    for (auto c : cases) {
        SCOPED_TRACE(c.level);
        UartReset(u);
        W(UartIer, 0x01);
        W(UartIir, c.fcr);
        if (c.level > 1) {
            Arrive(std::string(c.level - 1, 'x'));
            // Below the trigger: nothing yet while bytes keep coming ...
            EXPECT_EQ(R(UartIir), 0xC1);
            // ... and a character time-out once the line is quiet.
            UartPump(u);
            EXPECT_EQ(R(UartIir), 0xCC);
            for (int i = 0; i < c.level - 1; ++i) R(UartRbr);
        }
        Arrive(std::string(c.level, 'y'));
        EXPECT_EQ(R(UartIir), 0xC4);
        EXPECT_EQ(R(UartLsr) & 0x01, 0x01);
        for (int i = 0; i < c.level; ++i) EXPECT_EQ(R(UartRbr), 'y');
        EXPECT_EQ(R(UartLsr) & 0x01, 0x00);
        EXPECT_EQ(R(UartIir), 0xC1);
    }
}

TEST_F(UartFixture, WithoutFifoOneByteHoldsAndTheNextOverruns) {
    W(UartIer, 0x01);
    Arrive("ab");
    EXPECT_EQ(R(UartIir), 0x04) << "no FIFO bits, received data";
    EXPECT_EQ(R(UartRbr), 'a');
    UartPump(u);
    EXPECT_EQ(R(UartRbr), 'b');
    // Loop mode pushes THR into the one-byte holding register: the second overruns.
    W(UartMcr, 0x10);
    W(UartRbr, '1');
    W(UartRbr, '2');
    EXPECT_EQ(R(UartLsr) & 0x03, 0x03);
    EXPECT_EQ(R(UartLsr) & 0x02, 0x00) << "OE clears on read";
    EXPECT_EQ(R(UartRbr), '1');
}

TEST_F(UartFixture, IrqNeedsOut2AndAnEnabledCondition) {
    Arrive("z");
    EXPECT_FALSE(u.IrqAsserted) << "IER clear";
    W(UartIer, 0x01);
    EXPECT_FALSE(u.IrqAsserted) << "OUT2 clear";
    W(UartMcr, 0x08);
    EXPECT_TRUE(u.IrqAsserted);
    EXPECT_EQ(PicGet(0).Irr & 0x10, 0x10);
    R(UartRbr);
    EXPECT_FALSE(u.IrqAsserted);
    EXPECT_EQ(PicGet(0).Irr & 0x10, 0x00);
}

TEST_F(UartFixture, InterruptPrioritiesAndThre) {
    W(UartMcr, 0x08);
    W(UartIer, 0x0F);
    EXPECT_EQ(R(UartIir), 0x02) << "THR empty on enabling";
    EXPECT_EQ(R(UartIir), 0x01) << "reading IIR cleared it";
    line.Lines = 0x80;
    UartPump(u);
    EXPECT_EQ(R(UartIir), 0x00) << "modem status (DCD changed)";
    Arrive("q");
    EXPECT_EQ(R(UartIir), 0x04) << "received data ranks above modem status";
    R(UartRbr);
    R(UartMsr);
    EXPECT_EQ(R(UartIir), 0x01);
}

TEST_F(UartFixture, ModemStatusLinesAndDeltas) {
    line.Lines = 0x90;   // DCD, CTS
    EXPECT_EQ(R(UartMsr), 0x99) << "lines and their deltas";
    EXPECT_EQ(R(UartMsr), 0x90) << "deltas clear on read";
    line.Lines = 0x40;
    EXPECT_EQ(R(UartMsr), 0x49);
    line.Lines = 0x00;
    EXPECT_EQ(R(UartMsr), 0x04) << "trailing edge of ring";
    // Loop mode: CTS = RTS, DSR = DTR, RI = OUT1, DCD = OUT2; THR comes back on RBR.
    W(UartMcr, 0x10 | 0x0F);
    EXPECT_EQ(R(UartMsr) & 0xF0, 0xF0);
    W(UartRbr, 'L');
    EXPECT_EQ(R(UartRbr), 'L');
    EXPECT_EQ(line.Out, "");
}

TEST_F(UartFixture, FullLineHoldsThrUntilTheWireTakesIt) {
    line.Accept = false;
    W(UartRbr, 'k');
    EXPECT_EQ(R(UartLsr) & 0x60, 0x00) << "THRE and TEMT clear while the byte waits";
    line.Accept = true;
    UartPump(u);
    EXPECT_EQ(R(UartLsr) & 0x60, 0x60);
    EXPECT_EQ(line.Out, "k");
}

TEST_F(UartFixture, FifoResetAndScratch) {
    W(UartIir, 0x01);
    Arrive("abc");
    W(UartIir, 0x03);
    EXPECT_EQ(R(UartLsr) & 0x01, 0x00) << "receive FIFO reset";
    W(UartScr, 0x5A);
    EXPECT_EQ(R(UartScr), 0x5A);
    W(UartIir, 0x00);
    EXPECT_EQ(R(UartIir) & 0xC0, 0x00) << "FIFO off: no FIFO bits";
}

}  // namespace
