// The interrupt path of the virtual PC: the 8259 pair, the vector table, the
// interrupt flag and delivery at the program's platform calls.
#include <gtest/gtest.h>
#include <string>
#include "platform/Pc.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"

namespace {
std::string Trace;      // what the handlers saw, in order
unsigned Depth = 0, MaxDepth = 0;

void Enter(char name) {
    Trace += name;
    ++Depth;
    if (Depth > MaxDepth) MaxDepth = Depth;
}

// IRQ 4's handler: takes its request away and acknowledges it, as a UART's would.
void Irq4() {
    Enter('4');
    Trace += InterruptsEnabled() ? "+" : "-";
    PicSetIrqLine(4, false);
    PortOut(0x20, 0x20);
    --Depth;
}
// IRQ 3's handler leaves its level in service (no EOI).
void Irq3NoEoi() {
    Enter('3');
    PicSetIrqLine(3, false);
    --Depth;
}
void Irq1() {
    Enter('1');
    PicSetIrqLine(1, false);
    PortOut(0x20, 0x20);
    --Depth;
}
// IRQ 10: the slave's EOI only; the master's IRQ 2 stays in service.
void Irq10SlaveEoiOnly() {
    Enter('A');
    PortOut(0xA0, 0x20);
    --Depth;
}
// A handler that makes a platform call while a higher-priority request is pending.
void Irq4RaisesIrq3() {
    Enter('4');
    PicSetIrqLine(3, true);
    PortIn(0x3DA);
    PicSetIrqLine(4, false);
    PortOut(0x20, 0x20);
    --Depth;
}
void Irq3() {
    Enter('3');
    PicSetIrqLine(3, false);
    PortOut(0x20, 0x20);
    --Depth;
}

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override {
        PcReset();
        Trace.clear();
        Depth = MaxDepth = 0;
    }
    void TearDown() override {
        for (unsigned irq = 0; irq < 16; ++irq) PicSetIrqLine(irq, false);
        PcReset();
    }
    static void Open(unsigned irq) {
        if (irq < 8) {
            PortOut(0x21, PortIn(0x21) & ~(1u << irq));
        } else {
            PortOut(0xA1, PortIn(0xA1) & ~(1u << (irq - 8)));
            PortOut(0x21, PortIn(0x21) & ~0x04);
        }
    }
};

TEST_F(Interrupts, ResetMasksAndDriverWritesReadBack) {
    EXPECT_EQ(PortIn(0x21), 0xB8);
    EXPECT_EQ(PortIn(0xA1), 0x9D);
    EXPECT_EQ(PicGet(0).VectorBase, 0x08);
    EXPECT_EQ(PicGet(1).VectorBase, 0x70);
    PortOut(0x21, 0xB8 & ~0x08);   // the driver opens COM2's IRQ 3
    PortOut(0xA1, 0x9D | 0x02);
    EXPECT_EQ(PortIn(0x21), 0xB0);
    EXPECT_EQ(PortIn(0xA1), 0x9F);
    EXPECT_EQ(PortIn(0x2E0), 0xFF) << "an unmapped port floats high";
}

TEST_F(Interrupts, VectorRunsAtNextPlatformCallWithIfClearedAndRestored) {
    SetIntVec(0x0C, Irq4);
    EXPECT_EQ(GetIntVec(0x0C), Irq4);
    PicSetIrqLine(4, true);
    PortIn(0x3DA);
    EXPECT_EQ(Trace, "") << "IRQ 4 is masked after reset";
    EXPECT_EQ(PicGet(0).Irr & 0x10, 0x10) << "but requested";
    Open(4);                  // the mask write itself is a delivery point
    EXPECT_EQ(Trace, "4-");
    EXPECT_TRUE(InterruptsEnabled()) << "IRET restores the flag";
    EXPECT_EQ(PicGet(0).Isr, 0);
}

TEST_F(Interrupts, InterruptFlagGatesDelivery) {
    SetIntVec(0x0C, Irq4);
    Open(4);
    DisableInterrupts();
    PicSetIrqLine(4, true);
    PortIn(0x3DA);
    BiosTickCount();
    EXPECT_EQ(Trace, "");
    EnableInterrupts();
    EXPECT_EQ(Trace, "4-") << "STI delivers before it returns";
}

TEST_F(Interrupts, PriorityAndInServiceBlocking) {
    SetIntVec(0x0B, Irq3NoEoi);
    SetIntVec(0x0C, Irq4);
    SetIntVec(0x09, Irq1);
    Open(3);
    Open(4);
    DisableInterrupts();
    PicSetIrqLine(4, true);
    PicSetIrqLine(3, true);
    EnableInterrupts();
    EXPECT_EQ(Trace, "3") << "IRQ 3 first; IRQ 4 waits behind IRQ 3 in service";
    EXPECT_EQ(PicGet(0).Isr, 0x08);
    PicSetIrqLine(1, true);
    PortIn(0x3DA);
    EXPECT_EQ(Trace, "31") << "a higher priority passes the in-service IRQ 3";
    PortOut(0x20, 0x20);      // non-specific EOI ends IRQ 3
    EXPECT_EQ(Trace, "314-");
    EXPECT_EQ(PicGet(0).Isr, 0);
}

TEST_F(Interrupts, SlaveCascadesThroughMasterIrq2) {
    SetIntVec(0x72, Irq10SlaveEoiOnly);
    PortOut(0xA1, PortIn(0xA1) & ~0x04);
    PortOut(0x21, PortIn(0x21) | 0x04);
    PicSetIrqLine(10, true);
    PortIn(0x3DA);
    EXPECT_EQ(Trace, "") << "the cascade is masked on the master";
    PortOut(0x21, PortIn(0x21) & ~0x04);
    EXPECT_EQ(Trace, "A");
    EXPECT_EQ(PicGet(0).Isr, 0x04) << "the master's IRQ 2 is still in service";
    EXPECT_EQ(PicGet(1).Isr, 0x00);
    PortIn(0x3DA);
    EXPECT_EQ(Trace, "A") << "the line is still up, but the master blocks it";
    PortOut(0x20, 0x20);
    EXPECT_EQ(Trace, "AA");
    PicSetIrqLine(10, false);
}

TEST_F(Interrupts, HandlersDoNotNest) {
    SetIntVec(0x0C, Irq4RaisesIrq3);
    SetIntVec(0x0B, Irq3);
    Open(3);
    Open(4);
    PicSetIrqLine(4, true);
    PortIn(0x3DA);
    EXPECT_EQ(Trace, "43") << "IRQ 3 runs after IRQ 4's handler returned";
    EXPECT_EQ(MaxDepth, 1u);
}

TEST_F(Interrupts, UnexpectedInterruptIsMaskedNotStormed) {
    Open(5);
    PicSetIrqLine(5, true);   // no handler installed at vector 0x0D
    PortIn(0x3DA);
    EXPECT_EQ(PortIn(0x21) & 0x20, 0x20);
    EXPECT_EQ(PicGet(0).Isr, 0);
    PicSetIrqLine(5, false);
}
}  // namespace
