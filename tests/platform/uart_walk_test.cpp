// A seeded random walk over a UART's registers, applied to two UARTs of the virtual PC
// at once: COM1 through the ports' inline path and the transmit window, COM2 (the
// reference) through the bus's register handlers only. After every access the two
// must have read the same value, put the same bytes on their wires, and show the same
// IRQ output and the same request in the PIC. The walk covers DLAB on and off, loop
// mode, the FIFO on and off with its trigger levels, every IER bit, modem line
// changes, overruns and line errors, a wire whose sink is full or closed and a line
// that takes nothing, runs of more than 32 status reads, and runs of sent bytes.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "platform/Pc.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Uart16550.h"
#include "tests/support/FakeWire.h"

namespace {

using namespace uart16550;

// Lines that drain their sink before a byte handed to them, as a host link does.
FakeWire Wires[2];

FakeWire DrainingWire() {
    FakeWire w;
    w.Lines = MSR_CTS | MSR_DSR | MSR_DCD;
    w.DrainsSink = true;
    return w;
}

struct Walk {
    Uart16550& Fast = ComUart(0);   // COM1, IRQ 4: PortIn, PortOut, the window
    Uart16550& Ref = ComUart(1);    // COM2, IRQ 3: UartRead, UartWrite
    std::mt19937 Random;
    unsigned Step = 0;
    unsigned QuietAccesses = 0;     // accesses made while the inline path could serve them
    unsigned WindowBytes = 0;       // bytes committed through the window

    explicit Walk(unsigned seed) : Random(seed) {}

    unsigned Pick(unsigned n) { return static_cast<unsigned>(Random() % n); }

    uint8_t Read(unsigned offset, uint8_t& reference) {
        if (UartFastBase == Fast.Base && HostSafePointQuiet()) ++QuietAccesses;
        uint8_t fast = PortIn(static_cast<uint16_t>(Fast.Base + offset));
        reference = UartRead(Ref, static_cast<uint16_t>(offset));
        EXPECT_EQ(fast, reference) << "value read from offset " << offset;
        Compare("read of offset " + std::to_string(offset));
        return fast;
    }
    uint8_t Read(unsigned offset) {
        uint8_t reference;
        return Read(offset, reference);
    }
    void Write(unsigned offset, uint8_t value) {
        if (UartFastBase == Fast.Base && HostSafePointQuiet()) ++QuietAccesses;
        PortOut(static_cast<uint16_t>(Fast.Base + offset), value);
        UartWrite(Ref, static_cast<uint16_t>(offset), value);
        Compare("write of " + std::to_string(value) + " to offset " + std::to_string(offset));
    }

    // Both UARTs and their wires hold the same state.
    void Compare(const std::string& what) {
        SCOPED_TRACE("step " + std::to_string(Step) + ": " + what);
        EXPECT_EQ(Wires[0].Sent(), Wires[1].Sent()) << "bytes on the wire";
        EXPECT_EQ(Fast.IrqAsserted, Ref.IrqAsserted) << "IRQ output";
        PicState pic = PicGet(0);
        EXPECT_EQ((pic.Irr >> 4) & 1, (pic.Irr >> 3) & 1) << "PIC request register";
        EXPECT_EQ(Fast.Ier, Ref.Ier);
        EXPECT_EQ(Fast.Lcr, Ref.Lcr);
        EXPECT_EQ(Fast.Mcr, Ref.Mcr);
        EXPECT_EQ(Fast.Lsr, Ref.Lsr) << "pending line status";
        EXPECT_EQ(Fast.Msr, Ref.Msr);
        EXPECT_EQ(Fast.Divisor, Ref.Divisor);
        EXPECT_EQ(Fast.Thr, Ref.Thr);
        EXPECT_EQ(Fast.ThrFull, Ref.ThrFull);
        EXPECT_EQ(Fast.ThreInterrupt, Ref.ThreInterrupt);
        EXPECT_EQ(Fast.RxCount, Ref.RxCount);
        EXPECT_EQ(Fast.SpinRegister, Ref.SpinRegister);
        if (Fast.SpinRegister != 0xFF) {
            EXPECT_EQ(Fast.SpinReads, Ref.SpinReads) << "status read run";
        }
    }

    void BothWires(void (*change)(FakeWire&, unsigned), unsigned value) {
        change(Wires[0], value);
        change(Wires[1], value);
    }

    // A run of bytes sent as the serial driver sends them when it need not wait: MCR
    // read and raised again, MSR read for CTS, LSR read for THRE, THR written, STI.
    // COM1 takes the window where it is offered; COM2 goes byte by byte.
    void SendRun(unsigned count) {
        uint8_t text[64];
        for (unsigned i = 0; i < count; ++i) text[i] = static_cast<uint8_t>('A' + Pick(26));
        unsigned i = 0;
        while (i < count) {
            PortSendWindow w;
            if (PortSendWindowOpen(Fast.Base, w) && (w.Mcr | 0x0B) == w.Mcr && (w.Msr & MSR_CTS) &&
                (w.Lsr & LSR_THRE)) {
                uint32_t n = count - i;
                if (n > w.Room) n = w.Room;
                if (w.Calls < 6) n = 0;
                else if (n > static_cast<uint32_t>(w.Calls / 6)) n = static_cast<uint32_t>(w.Calls / 6);
                if (n > 0) {
                    PortSendWindowCommit(text + i, n, 6);
                    DisableInterrupts();   // the walk keeps interrupts off: nothing is delivered
                    for (uint32_t k = 0; k < n; ++k) {
                        uint8_t mcr = UartRead(Ref, UartMcr);
                        EXPECT_EQ(mcr, w.Mcr);
                        UartWrite(Ref, UartMcr, mcr | 0x0B);
                        EXPECT_EQ(UartRead(Ref, UartMsr), w.Msr) << "MSR as the window said";
                        EXPECT_EQ(UartRead(Ref, UartLsr), w.Lsr) << "LSR as the window said";
                        UartWrite(Ref, UartRbr, text[i + k]);
                    }
                    WindowBytes += n;
                    i += n;
                    Compare("window of " + std::to_string(n) + " bytes");
                    continue;
                }
            }
            uint8_t mcr = Read(UartMcr);
            Write(UartMcr, mcr | 0x0B);
            if (!(Read(UartMsr) & MSR_CTS)) return;
            if (!(Read(UartLsr) & LSR_THRE)) return;
            Write(UartRbr, text[i++]);
            HostSafePoint();   // the STI after the THR write
        }
    }

    void Once() {
        ++Step;
        unsigned choice = Pick(100);
        if (choice < 30) {
            Read(Pick(8));
        } else if (choice < 45) {
            unsigned offset = Pick(8);
            uint8_t value = static_cast<uint8_t>(Random());
            if (offset == UartLcr && Pick(3)) value &= 0x7F;        // DLAB off two times in three
            if (offset == UartMcr && Pick(2)) value = static_cast<uint8_t>((value | 0x0B) & ~0x10);
            if (offset == UartIer && Pick(2)) value &= ~IER_ETBEI;
            Write(offset, value);
        } else if (choice < 60) {
            SendRun(1 + Pick(40));
        } else if (choice < 64) {
            // A send loop polling status: more than 32 equal reads now and then.
            unsigned offset = Pick(2) ? UartLsr : UartMsr;
            unsigned reads = Pick(40) == 0 ? 33 + Pick(40) : 1 + Pick(8);
            for (unsigned k = 0; k < reads; ++k) Read(offset);
        } else if (choice < 70) {
            BothWires([](FakeWire& w, unsigned v) { w.Lines = static_cast<uint8_t>(v & 0xF0); }, Random());
            Compare("modem lines change");
        } else if (choice < 76) {
            // Bytes arrive (a full FIFO overruns); the pumps take them.
            unsigned n = 1 + Pick(20);
            for (unsigned k = 0; k < n; ++k) {
                uint8_t b = static_cast<uint8_t>(Random());
                Wires[0].Incoming.push_back(b);
                Wires[1].Incoming.push_back(b);
            }
            UartPump(Fast);
            UartPump(Ref);
            Compare("bytes arrive");
        } else if (choice < 80) {
            // A parity or framing error, or a break, on the line.
            static constexpr uint8_t errors[3] = {LSR_PE, LSR_FE, LSR_BI};
            uint8_t bit = errors[Pick(3)];
            Fast.Lsr |= bit;
            Ref.Lsr |= bit;
            UartUpdateIrq(Fast);
            UartUpdateIrq(Ref);
            Compare("line error");
        } else if (choice < 86) {
            BothWires([](FakeWire& w, unsigned) { w.EmptySink(); }, 0);
            Compare("sink emptied");
        } else if (choice < 90) {
            BothWires([](FakeWire& w, unsigned v) { w.SinkOpen = v % 4 != 0; }, Random());
            Compare("sink opened or closed");
        } else if (choice < 94) {
            BothWires([](FakeWire& w, unsigned v) { w.Accept = v % 3 != 0; }, Random());
            Compare("line takes bytes or not");
        } else if (choice < 97) {
            UartPump(Fast);
            UartPump(Ref);
            Compare("pump");
        } else {
            // FIFO on or off, a trigger level, a receive reset.
            static constexpr uint8_t fcr[6] = {0x00, 0x01, 0x41, 0x81, 0xC1, 0xC3};
            Write(UartIir, fcr[Pick(6)]);
        }
    }
};

TEST(UartRandomWalk, InlinePathAndWindowMatchTheBusAfterEveryAccess) {
    unsigned quiet = 0, windowed = 0;
    for (unsigned seed = 1; seed <= 16 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        PcReset();
        Wires[0] = DrainingWire();
        Wires[1] = DrainingWire();
        UartReset(ComUart(0));
        UartReset(ComUart(1));
        UartPlug(0, WireOf(Wires[0], true), 0);
        UartPlug(1, WireOf(Wires[1], true), 0);
        // The two UARTs on the bus without their pumps: an idle wait (the spin check's)
        // must not pump one of them between two accesses of the other.
        BusReset();
        BusMap(0x3F8, 8, &ComUart(0), UartBusRead, UartBusWrite);
        BusMap(0x2F8, 8, &ComUart(1), UartBusRead, UartBusWrite);
        DisableInterrupts();   // requests show in the PIC; no handler runs
        Walk walk(seed);
        walk.Read(UartRbr);    // first access: the port comes alive, the bus hands it to the inline path
        walk.Write(UartMcr, 0x0B);
        for (unsigned i = 0; i < 3000 && !HasFailure(); ++i) walk.Once();
        quiet += walk.QuietAccesses;
        windowed += walk.WindowBytes;
    }
    EnableInterrupts();
    // The walk is only worth something if the inline path and the window did the work.
    EXPECT_GT(quiet, 10000u);
    EXPECT_GT(windowed, 2000u);
}

}  // namespace
