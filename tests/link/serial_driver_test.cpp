// The serial driver against the 16550A and 8259 models, at register level.
#include "tests/link/serial_rig.h"

#include "platform/pc/Bus.h"

namespace {

uint8_t Imr(unsigned which) { return PicGet(which).Imr; }

// ---- port table and IRQ lines ----

TEST_F(SerialRig, PortTableAndNonstandardIrqs) {
    struct Case {
        int16_t port, irq;
        unsigned uartIndex;
        uint16_t base;
        uint8_t vector, mask;
        bool slave;
    } cases[] = {
        {2, 0, 1, 0x2F8, 0x0B, 0x08, false},
        {3, 5, 2, 0x3E8, 0x0D, 0x20, false},
        {1, 10, 0, 0x3F8, 0x72, 0x04, true},
        {4, 15, 3, 0x2E8, 0x77, 0x80, true},
        {1, 0, 0, 0x3F8, 0x0C, 0x10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "COM" << c.port << " IRQ " << c.irq);
        Reset(static_cast<unsigned>(c.irq), c.uartIndex);
        // Every line masked, as a BIOS with nothing on them leaves the controllers.
        PortOut(0x21, 0xFB);
        PortOut(0xA1, 0xFF);
        Session.IrqOverride = c.irq;
        ComOpen(c.port);
        ASSERT_TRUE(PortOpen);
        EXPECT_EQ(ComBase, c.base);
        EXPECT_EQ(ComVector, c.vector);
        EXPECT_EQ(ComIrqMask, c.mask);
        EXPECT_EQ(SlavePic, c.slave);
        EXPECT_EQ(GetIntVec(c.vector), &ComInterrupt);
        if (c.slave) {
            EXPECT_EQ(Imr(1), 0xFF & ~c.mask);
            EXPECT_EQ(Imr(0), 0xFB) << "the cascade input is not touched";
        } else {
            EXPECT_EQ(Imr(0), 0xFB & ~c.mask);
            EXPECT_EQ(Imr(1), 0xFF);
        }
        // A received byte runs the handler, which acknowledges on the right controllers.
        CallerSends("A", static_cast<unsigned>(c.port));
        EXPECT_EQ(ReadAll(), "A");
        EXPECT_EQ(PicGet(0).Isr, 0) << "end of interrupt to the master";
        EXPECT_EQ(PicGet(1).Isr, 0) << "end of interrupt to the slave";
        ComClose();
        EXPECT_EQ(Imr(0), 0xFB);
        EXPECT_EQ(Imr(1), 0xFF);
        EXPECT_EQ(GetIntVec(c.vector), nullptr) << "the old vector is back";
    }
}

// A card without a jumper (no irq=N) is wired to the line the driver listens on, so any
// IRQ the door is told works as on a card jumpered to match; IRQ 2, the AT's cascade,
// arrives as IRQ 9 through the BIOS's redirection to INT 0Ah.
TEST_F(SerialRig, CardWithoutJumperFollowsTheDriversIrq) {
    for (int16_t irq = 0; irq <= 15; ++irq) {
        for (int16_t port : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "COM" << port << " IRQ " << irq);
            Reset(0);
            Session.IrqOverride = irq;
            ComOpen(port);
            unsigned expected = irq == 0 ? (port == 1 ? 4 : 3) : irq == 2 ? 9 : static_cast<unsigned>(irq);
            EXPECT_EQ(ComUart(port - 1).Irq, expected);
            CallerSends("AB", static_cast<unsigned>(port));
            EXPECT_EQ(ReadAll(), "AB");
            EXPECT_EQ(PicGet(0).Isr, 0);
            EXPECT_EQ(PicGet(1).Isr, 0);
            ComClose();
            EXPECT_EQ(GetIntVec(ComVector), irq == 9 ? GetIntVec(0x71) : nullptr) << "the BIOS's vector is back";
        }
    }
}

// A card jumpered elsewhere (irq=N) stays there: the driver hears nothing, as on real
// hardware.
TEST_F(SerialRig, JumperedCardKeepsItsLine) {
    Reset(4, 0);
    Session.IrqOverride = 5;
    ComOpen(1);
    EXPECT_EQ(ComUart(0).Irq, 4u);
    EXPECT_TRUE(ComUart(0).WiringNoted) << "the log says which line each side uses";
    CallerSends("A", 1);
    EXPECT_EQ(ReadAll(), "");
}

std::string SpyWrites;

// A master IRQ's handler writes its end of interrupt to 0x20 only: a spy in place of
// the slave controller sees nothing.
TEST_F(SerialRig, MasterIrqAcknowledgesOnlyTheMaster) {
    ComOpen(2);
    SpyWrites.clear();
    BusMap(0xA0, 2, &SpyWrites, [](void*, uint16_t) -> uint8_t { return 0; },
           [](void* d, uint16_t offset, uint8_t v) {
               *static_cast<std::string*>(d) += std::to_string(offset) + ":" + std::to_string(v) + " ";
           });
    CallerSends("xy", 2);
    EXPECT_EQ(ReadAll(), "xy");
    EXPECT_EQ(SpyWrites, "");
    EXPECT_EQ(PicGet(0).Isr, 0);
}

// ---- open, close, line settings ----

TEST_F(SerialRig, OpenAndCloseProgramTheUart) {
    Uart16550& u = ComUart(0);
    ComOpen(1);
    EXPECT_EQ(u.Mcr & 0x0B, 0x0B) << "DTR, RTS and OUT2 raised";
    EXPECT_EQ(u.Ier, 0x01) << "received data only";
    EXPECT_EQ(u.Fcr, 0xC1) << "FIFO on at 14 bytes";
    ComOpen(2);
    EXPECT_EQ(ComBase, 0x3F8) << "a second open does nothing";
    ComClose();
    EXPECT_FALSE(PortOpen);
    EXPECT_EQ(u.Mcr & 0x01, 0x01) << "DTR stays raised so the BBS keeps the caller";
    EXPECT_EQ(u.Mcr & 0x0A, 0x00) << "RTS and OUT2 dropped";
    EXPECT_EQ(u.Ier, 0x00);
    EXPECT_EQ(u.Fcr & 0x01, 0x00) << "FIFO off";
    EXPECT_FALSE(u.IrqAsserted);
}

TEST_F(SerialRig, PortsOutsideOneToFourOpenNothing) {
    for (int16_t port : {0, 5, -1}) {
        ComOpen(port);
        EXPECT_FALSE(PortOpen) << port;
        ComSetLine(38400, 8, 0, 1);
    }
    EXPECT_EQ(ComUart(0).Divisor, 0);
}

TEST_F(SerialRig, RateTableGivesTheDivisorLatch) {
    struct { int32_t rate; uint16_t divisor; } cases[] = {
        {300, 384}, {2400, 48}, {14400, 8}, {16800, 6}, {19200, 6}, {38400, 3}, {115200, 1},
    };
    ComOpen(2);
    Uart16550& u = ComUart(1);
    for (auto c : cases) {
        PortOut(0x2FB, 0x1A);   // a format to keep
        ComSetRate(c.rate);
        EXPECT_EQ(u.Divisor, c.divisor) << c.rate;
        EXPECT_EQ(u.Lcr, 0x1A) << "line control back as it was, DLAB clear";
    }
    // 300 bit/s: low byte 0x80, high byte 0x01, as the latch reads back under DLAB.
    ComSetRate(300);
    PortOut(0x2FB, 0x80);
    EXPECT_EQ(PortIn(0x2F8), 0x80);
    EXPECT_EQ(PortIn(0x2F9), 0x01);
    PortOut(0x2FB, 0x03);
    // Rate 0 and rates whose divisor would be 0 leave the divisor alone.
    ComSetRate(38400);
    for (int32_t rate : {0, 230400, -9600}) {
        ComSetRate(rate);
        EXPECT_EQ(u.Divisor, 3) << rate;
    }
}

TEST_F(SerialRig, FormatTableGivesLineControl) {
    struct { int16_t data, parity, stop; int lcr; } cases[] = {
        {8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 1, 0x00}, {6, 2, 1, 0x09},
        {9, 0, 1, -1},   {8, 3, 1, -1},   {8, 0, 3, -1},   {4, 0, 1, -1},   {8, -1, 1, -1},
    };
    ComOpen(1);
    for (auto c : cases) {
        PortOut(0x3FB, 0x55);
        ComSetFormat(c.data, c.parity, c.stop);
        EXPECT_EQ(ComUart(0).Lcr, c.lcr < 0 ? 0x55 : c.lcr) << c.data << "," << c.parity << "," << c.stop;
    }
}

TEST_F(SerialRig, SetLineProgramsRateThenFormat) {
    ComOpen(1);
    PortOut(0x3FB, 0x80);   // DLAB left set by someone else
    ComSetLine(38400, 8, 0, 1);
    EXPECT_EQ(ComUart(0).Divisor, 3);
    EXPECT_EQ(ComUart(0).Lcr, 0x03);
}

// ---- receiving ----

TEST_F(SerialRig, EmptyRingReadsAs255AndMovesNothing) {
    ComOpen(1);
    EXPECT_FALSE(ComCharReady());
    EXPECT_EQ(ComReadByte(), 255);
    EXPECT_EQ(RxRead, 0);
    EXPECT_EQ(RxWrite, 0);
    // A received 255 reads the same; ComCharReady tells them apart.
    CallerSends("\xFF", 1);
    EXPECT_TRUE(ComCharReady());
    EXPECT_EQ(ComReadByte(), 255);
    EXPECT_FALSE(ComCharReady());
}

TEST_F(SerialRig, RingWrapsAfterIndex1023) {
    ComOpen(1);
    RxRead = 1023;
    RxWrite = 1023;
    CallerSends("ab", 1);
    EXPECT_EQ(RxBuffer[1023], 'a');
    EXPECT_EQ(RxWrite, 1);
    EXPECT_EQ(ComReadByte(), 'a');
    EXPECT_EQ(RxRead, 0);
    EXPECT_EQ(ComReadByte(), 'b');
}

// A full ring drops nothing: the receive interrupt stops, the bytes wait in the UART and
// on the line, and reading brings them all, in order.
TEST_F(SerialRig, FullRingHoldsTheCallerBackAndDropsNothing) {
    ComOpen(1);
    std::string sent;
    for (int i = 0; i < 3000; ++i) sent.push_back(static_cast<char>('a' + i % 26));
    CallerSends(sent, 1);
    EXPECT_EQ((RxWrite - RxRead + 1024) % 1024, 1023) << "the ring is full";
    EXPECT_FALSE(TheWire.Incoming.empty()) << "the rest waits on the line";
    std::string got;
    for (int round = 0; round < 1000 && got.size() < sent.size(); ++round) {
        got += ReadAll();
        CallerSends("", 1);   // the line goes on delivering
    }
    EXPECT_EQ(got, sent);
    EXPECT_FALSE(ComUart(0).Lsr & 0x02) << "no overrun";
}

TEST_F(SerialRig, DrainLoopTakesTheWholeFifoInOneInterrupt) {
    ComOpen(1);
    for (char c : std::string("0123456789ABCDEF")) TheWire.Incoming.push_back(static_cast<uint8_t>(c));
    UartPump(ComUart(0));        // 16 bytes in the FIFO, above the 14-byte trigger
    EXPECT_EQ(ComUart(0).RxCount, 16);
    EnableInterrupts();
    EXPECT_EQ(ComUart(0).RxCount, 0);
    EXPECT_EQ(ReadAll(), "0123456789ABCDEF");
}

TEST_F(SerialRig, XonXoffAreNeverStored) {
    ComOpen(1);
    CallerSends("\x13", 1);
    EXPECT_TRUE(XoffHeld);
    EXPECT_FALSE(ComCharReady());
    CallerSends("\x41", 1);
    EXPECT_FALSE(XoffHeld) << "any byte releases the sender";
    EXPECT_EQ(ReadAll(), "A");
    CallerSends("\x13\x11z", 1);
    EXPECT_FALSE(XoffHeld);
    EXPECT_EQ(ReadAll(), "z");
    // Without XON/XOFF they are ordinary bytes.
    Session.XonXoff = false;
    CallerSends("\x13\x11", 1);
    EXPECT_FALSE(XoffHeld);
    EXPECT_EQ(ReadAll(), "\x13\x11");
}

// ---- sending and carrier ----

TEST_F(SerialRig, SendStringPutsEveryByteOnTheLine) {
    ComOpen(3);
    ComSendString(ShortString("\x1B[0;37;40mHi\r\n"));
    EXPECT_EQ(TheWire.Record, "\x1B[0;37;40mHi\r\n");
    EXPECT_EQ(ComUart(2).Mcr & 0x0B, 0x0B);
}

TEST_F(SerialRig, CarrierIsTheModemStatusBit) {
    ComOpen(1);
    EXPECT_TRUE(ComCarrier());
    TheWire.Lines = 0x30;
    EXPECT_FALSE(ComCarrier());
}

// Without an open port the driver has no address: it sends nothing and touches no port.
TEST_F(SerialRig, NoPortTouchesNoPort) {
    std::string spy;
    BusMap(0, 8, &spy, [](void* d, uint16_t) -> uint8_t { *static_cast<std::string*>(d) += "r"; return 0; },
           [](void* d, uint16_t, uint8_t) { *static_cast<std::string*>(d) += "w"; });
    ComOpen(0);
    ComSendString(ShortString("hello"));
    EXPECT_TRUE(ComCarrier());
    EXPECT_EQ(spy, "");
    EXPECT_EQ(TheWire.Record, "");
}

}  // namespace
