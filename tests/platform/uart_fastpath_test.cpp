// The inline port path against the bus's: the same accesses to a UART whose wire
// offers a byte sink and fixed modem lines, and to one whose wire offers only calls,
// read the same values, send the same bytes and raise the same interrupts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Pc.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Uart16550.h"
#include "tests/support/FakeWire.h"

namespace {

// Wires whose sink (4 bytes) is never emptied: what it holds came first, Record
// (the bytes taken by Transmit) after.
FakeWire Wires[2];

FakeWire SmallSink() {
    FakeWire w;
    w.SinkRoom = 4;
    return w;
}

// What a program saw and sent through one UART.
struct Trace {
    std::vector<int> Reads;
    std::string Sent;
    uint8_t Spin = 0;
};

// The serial driver's send loop and the events around it: through PortIn/PortOut, or
// (the reference) straight through the UART's own register handlers.
Trace Drive(unsigned index, bool ports) {
    FakeWire& w = Wires[index];
    Uart16550& u = ComUart(index);
    Trace t;
    auto read = [&](uint16_t offset) -> uint8_t {
        return ports ? PortIn(static_cast<uint16_t>(u.Base + offset)) : UartRead(u, offset);
    };
    auto write = [&](uint16_t offset, uint8_t value) {
        if (ports)
            PortOut(static_cast<uint16_t>(u.Base + offset), value);
        else
            UartWrite(u, offset, value);
    };
    auto in = [&](uint16_t offset) { t.Reads.push_back(read(offset)); };
    in(UartRbr);                                   // first access: the port comes alive
    write(UartMcr, 0x0B);
    for (int i = 0; i < 10; ++i) {
        write(UartMcr, read(UartMcr) | 0x0B);
        in(UartMsr);
        in(UartLsr);
        write(UartRbr, static_cast<uint8_t>('a' + i));
        if (i == 0 && ports) {
            EXPECT_EQ(UartFastBase, u.Base) << "the inline path serves this UART";
        }
        if (i == 3) w.Lines = 0x30;                // carrier lost: a delta, then the new lines
        if (i == 5) w.SinkOpen = false;            // the link stops taking bytes directly
        if (i == 6) w.SinkOpen = true;
    }
    in(UartMsr);
    write(UartIer, 0x02);                          // THRE interrupt on: raised at once
    in(UartIir);
    write(UartRbr, 'z');
    in(UartIir);
    in(UartIir);
    for (int i = 0; i < 20; ++i) in(UartLsr);    // a run of equal status reads is counted
    t.Spin = static_cast<uint8_t>(ComUart(index).SpinReads);
    t.Sent = std::string(reinterpret_cast<char*>(w.Sink), w.SinkLength) + w.Record;
    return t;
}

TEST(UartInlinePath, SameRegistersBytesAndInterruptsAsTheBus) {
    PcReset();
    Wires[0] = SmallSink();
    Wires[1] = SmallSink();
    UartPlug(0, WireOf(Wires[0], true), 0);
    UartPlug(1, WireOf(Wires[1], false), 0);
    Trace fast = Drive(0, true);
    Trace slow = Drive(1, false);
    EXPECT_EQ(fast.Reads, slow.Reads);
    EXPECT_EQ(fast.Sent, slow.Sent);
    EXPECT_EQ(slow.Sent, "abcdefghijz");
    EXPECT_EQ(fast.Spin, slow.Spin);
    EXPECT_EQ(Wires[0].SinkLength, 4u) << "the sink took bytes until it was full";
    EXPECT_EQ(fast.Reads[2] & 0x0F, 0) << "no delta before the line change";
}

TEST(UartInlinePath, ForgetsTheUartWhenTheBusChanges) {
    PcReset();
    Wires[0] = SmallSink();
    UartPlug(0, WireOf(Wires[0], true), 0);
    PortIn(0x3F8);
    PortOut(0x3FC, 0x0B);
    // Another device mapped over the port now answers it, not the UART.
    static uint8_t answer = 0x5A;
    BusMap(0x3F8, 8, &answer, [](void* d, uint16_t) { return *static_cast<uint8_t*>(d); }, nullptr);
    EXPECT_EQ(PortIn(0x3FC), 0x5A);
    PortOut(0x3F8, 'x');
    EXPECT_EQ(Wires[0].SinkLength, 0u);
    EXPECT_EQ(Wires[0].Record, "");
}

// A request for the full safe point made while an inline access is in progress (a
// signal handler's stop lands between the access's look at the countdown and its
// count) is not lost: the next platform call runs the full safe point.
TEST(UartInlinePath, ARequestMadeDuringAnAccessIsKept) {
    PcReset();
    static bool askOnce;
    UartWire wire;
    wire.ModemLines = [](void*) -> uint8_t {
        if (askOnce) {
            askOnce = false;
            HostSafePointSoon();   // what the signal handler does
        }
        return 0xB0;
    };
    UartPlug(0, wire, 0);
    PortIn(0x3FE);   // the port comes alive; the bus hands it to the inline path
    PortIn(0x3FE);
    for (int i = 0; i < 3; ++i) HostSafePoint();
    ASSERT_EQ(UartFastBase, 0x3F8);
    ASSERT_GT(SafePointCountdown, 100) << "no full safe point due by the count";
    askOnce = true;
    PortIn(0x3FE);   // served inline; the request arrives inside it
    EXPECT_FALSE(askOnce);
    EXPECT_FALSE(HostSafePointQuiet()) << "the next call is due for the full safe point";
    HostSafePoint();
    EXPECT_FALSE(SafePointRequested) << "and it ran";
}

}  // namespace
