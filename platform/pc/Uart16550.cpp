// The 16550A UART model: registers, receive FIFO, interrupt identification and the
// interrupt output, as the datasheet describes them.
#include "platform/pc/Uart16550.h"
#include "platform/Pc.h"
#include "platform/Host.h"
#include <cstdio>
#include "platform/pc/HostSide.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PortAccess.h"

using namespace uart16550;

namespace {

Uart16550 Uarts[4];

constexpr uint16_t Bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr unsigned StandardIrq[4] = {4, 3, 4, 3};

bool FifoOn(const Uart16550& u) { return (u.Fcr & FCR_FIFO_ENABLE) != 0; }
uint8_t RxCapacity(const Uart16550& u) { return FifoOn(u) ? 16 : 1; }

void ClearRx(Uart16550& u) {
    u.RxHead = 0;
    u.RxCount = 0;
    u.CharTimeout = false;
}

// One byte arrives from the line; a full FIFO (or holding register) overruns.
void RxPush(Uart16550& u, uint8_t value) {
    if (u.RxCount >= RxCapacity(u)) {
        u.Lsr |= LSR_OE;
        return;
    }
    u.Rx[(u.RxHead + u.RxCount) % 16] = value;
    ++u.RxCount;
    u.CharTimeout = false;
}

void NoteLineChange(Uart16550& u) {
    if (u.Wire.LineChanged) u.Wire.LineChanged(u.Wire.Context, u.Divisor, u.Lcr, u.Mcr);
}

void Activate(Uart16550& u) {
    if (u.Activated) return;
    u.Activated = true;
    if (u.Wire.Activate) u.Wire.Activate(u.Wire.Context);
}

// Samples the modem inputs and sets the deltas.
void SampleModemLines(Uart16550& u) {
    uint8_t lines = UartModemInputs(u);
    uint8_t old = u.Msr & MSR_LINES;
    uint8_t delta = 0;
    if ((old ^ lines) & MSR_CTS) delta |= MSR_DCTS;
    if ((old ^ lines) & MSR_DSR) delta |= MSR_DDSR;
    if ((old & MSR_RI) && !(lines & MSR_RI)) delta |= MSR_TERI;   // trailing edge of ring
    if ((old ^ lines) & MSR_DCD) delta |= MSR_DDCD;
    u.Msr = static_cast<uint8_t>(lines | (u.Msr & MSR_DELTAS) | delta);
}

// Hands a held THR byte to the wire.
void TryTransmit(Uart16550& u) {
    if (!u.ThrFull) return;
    if (u.Mcr & MCR_LOOP) {
        RxPush(u, u.Thr);
    } else if (!UartWireTake(u, u.Thr)) {
        return;
    }
    u.ThrFull = false;
    u.ThreInterrupt = true;
}

void Transmit(Uart16550& u, uint8_t value) {
    if (UartSinkTakesThr(u)) {
        UartThrToSink(u, value);
        return;
    }
    u.Thr = value;
    u.ThrFull = true;
    u.ThreInterrupt = false;
    TryTransmit(u);
}

// A program polling the same status register without a change: let the host look at
// the wire, and when it keeps spinning within one clock tick, block until the next tick
// or until the wire is ready, instead of burning the CPU. When the look itself changed
// what the register reads (the held byte went out, a byte came in, a line moved), the
// program sees that on its next read: no wait.
void NoteStatusRead(Uart16550& u, uint8_t offset, uint8_t value) {
    if (!UartCountStatusRead(u, offset, value)) return;
    UartPump(u);
    if ((offset == UartLsr ? UartLsrValue(u) : u.Msr) != value) return;
    uint32_t tick = BiosTickCount();
    if (tick == u.SpinTick) HostWaitIdle(IdleUntil::NextTick);
    u.SpinTick = tick;
}

}  // namespace

namespace {
// Moves the interrupt output to another line.
void Rewire(Uart16550& u, unsigned line) {
    if (u.IrqAsserted) PicSetIrqLine(u.Irq, false);
    u.IrqAsserted = false;
    u.Irq = line;
}

// The program opens the card's interrupt path: a card without a jumper takes the line the
// driver listens on; a jumpered one that raises another line is noted once in the log.
void MeetTheDriver(Uart16550& u) {
    int listened = InterruptsListenedIrq();
    if (listened < 0) return;
    unsigned line = listened == 2 ? 9 : static_cast<unsigned>(listened);   // the bus's IRQ 2 pin is IRQ 9 on an AT
    if (line == u.Irq) return;
    if (u.IrqFollowsDriver) {
        Rewire(u, line);
        return;
    }
    if (u.WiringNoted) return;
    u.WiringNoted = true;
    char text[160];
    unsigned port = u.Base == 0x3F8 ? 1 : u.Base == 0x2F8 ? 2 : u.Base == 0x3E8 ? 3 : 4;
    std::snprintf(text, sizeof text,
                  "\xFE COM%u: the driver listens on IRQ %d, the card raises IRQ %u (irq=%u): no byte from the "
                  "caller will be read",
                  port, listened, u.Irq, u.Irq);
    HostLog(ShortString(text));
}
}  // namespace

uint8_t UartRead(Uart16550& u, uint16_t offset) {
    Activate(u);
    uint8_t value = 0;
    // Reading IER, LCR, MCR or the scratch register changes nothing the IRQ output
    // depends on; LSR and MSR reads clear their own conditions only.
    bool update = true;
    switch (offset & 7) {
        case UartRbr:
            if (u.Lcr & LCR_DLAB) {
                value = static_cast<uint8_t>(u.Divisor & 0xFF);
            } else if (u.RxCount > 0) {
                value = u.Rx[u.RxHead];
                u.RxHead = static_cast<uint8_t>((u.RxHead + 1) % 16);
                --u.RxCount;
                u.CharTimeout = false;
            }
            break;
        case UartIer:
            value = (u.Lcr & LCR_DLAB) ? static_cast<uint8_t>(u.Divisor >> 8) : u.Ier;
            break;
        case UartIir:
            value = UartPendingId(u);
            if (value == IIR_THRE) u.ThreInterrupt = false;
            if (FifoOn(u)) value |= IIR_FIFOS;
            break;
        case UartLcr: value = u.Lcr; update = false; break;
        case UartMcr: value = u.Mcr; update = false; break;
        case UartLsr:
            value = UartLsrValue(u);
            update = (u.Lsr & LSR_ERRORS) != 0;
            u.Lsr &= static_cast<uint8_t>(~LSR_ERRORS);   // errors clear on read
            break;
        case UartMsr: {
            uint8_t before = u.Msr;
            SampleModemLines(u);
            value = u.Msr;
            u.Msr &= MSR_LINES;                            // deltas clear on read
            update = (before & MSR_DELTAS) != 0 || value != before;
            break;
        }
        case UartScr: value = u.Scr; update = false; break;
    }
    if (update) UartUpdateIrq(u);
    if ((offset & 7) == UartLsr || (offset & 7) == UartMsr)
        NoteStatusRead(u, static_cast<uint8_t>(offset & 7), value);
    else
        UartEndStatusRun(u);
    return value;
}

void UartWrite(Uart16550& u, uint16_t offset, uint8_t value) {
    Activate(u);
    UartEndStatusRun(u);
    switch (offset & 7) {
        case UartRbr:
            if (u.Lcr & LCR_DLAB) {
                u.Divisor = static_cast<uint16_t>((u.Divisor & 0xFF00) | value);
                NoteLineChange(u);
            } else {
                Transmit(u, value);
            }
            break;
        case UartIer:
            if (u.Lcr & LCR_DLAB) {
                u.Divisor = static_cast<uint16_t>((u.Divisor & 0x00FF) | (value << 8));
                NoteLineChange(u);
            } else {
                // Enabling the THRE interrupt while THR is empty raises it at once.
                if ((value & IER_ETBEI) && !(u.Ier & IER_ETBEI) && !u.ThrFull) u.ThreInterrupt = true;
                if (!u.Ier && (value & 0x0F)) MeetTheDriver(u);
                u.Ier = value & 0x0F;
            }
            break;
        case UartIir: {   // FIFO control
            bool wasOn = FifoOn(u);
            u.Fcr = value & (FCR_TRIGGER | FCR_FIFO_ENABLE);
            if (wasOn != FifoOn(u) || (value & FCR_RCVR_RESET)) ClearRx(u);
            break;
        }
        case UartLcr:
            u.Lcr = value;
            NoteLineChange(u);
            break;
        case UartMcr: {
            // Raising lines that are already up (the driver does it before every byte)
            // changes nothing on the wire.
            if (UartMcrUnchanged(u, value)) return;
            if (!(u.Mcr & MCR_OUT2) && (value & MCR_OUT2)) MeetTheDriver(u);
            u.Mcr = value & MCR_BITS;
            SampleModemLines(u);
            NoteLineChange(u);
            break;
        }
        case UartLsr:
        case UartMsr:
            break;   // factory test registers: writes have no defined effect
        case UartScr: u.Scr = value; break;
    }
    UartUpdateIrq(u);
}

void UartPump(Uart16550& u) {
    if (u.Wire.Poll) u.Wire.Poll(u.Wire.Context);
    TryTransmit(u);
    if (!(u.Mcr & MCR_LOOP) && u.Wire.Receive) {
        uint8_t room = static_cast<uint8_t>(RxCapacity(u) - u.RxCount);
        if (room > 0) {
            uint8_t bytes[16];
            size_t got = u.Wire.Receive(u.Wire.Context, bytes, room);
            for (size_t i = 0; i < got; ++i) RxPush(u, bytes[i]);
            if (got > 0) HostNoteInput(static_cast<unsigned>(got));
            // Below the trigger level with nothing more on the line: character time-out.
            if (got == 0 && u.RxCount > 0) u.CharTimeout = true;
        } else if (u.RxCount > 0) {
            u.CharTimeout = true;
        }
    }
    SampleModemLines(u);
    UartUpdateIrq(u);
}

void UartReset(Uart16550& u) {
    u.Ier = 0;
    u.Fcr = 0;
    u.Lcr = 0;
    u.Mcr = 0;
    u.Lsr = LSR_THRE | LSR_TEMT;
    u.Msr = 0;
    u.Scr = 0;
    u.Divisor = 0;
    ClearRx(u);
    u.ThrFull = false;
    u.ThreInterrupt = false;
    UartEndStatusRun(u);
    UartUpdateIrq(u);
}

Uart16550& ComUart(unsigned index) { return Uarts[index & 3]; }

uint8_t UartBusRead(void* device, uint16_t offset) { return UartRead(*static_cast<Uart16550*>(device), offset); }

void UartBusWrite(void* device, uint16_t offset, uint8_t value) {
    UartWrite(*static_cast<Uart16550*>(device), offset, value);
}

void UartsInstall() {
    // The bus keeps one entry per device and place, so mapping again (after a bus reset) is safe.
    for (unsigned i = 0; i < 4; ++i) {
        Uart16550& u = Uarts[i];
        if (u.Base == 0) u.Irq = StandardIrq[i];   // first time: the standard jumper
        u.Base = Bases[i];
        BusMap(u.Base, 8, &u, UartBusRead, UartBusWrite);
        BusAddPump(&u, [](void* device) { UartPump(*static_cast<Uart16550*>(device)); });
    }
}

void UartPlug(unsigned index, const UartWire& wire, unsigned irq) {
    UartsInstall();
    Uart16550& u = Uarts[index & 3];
    unsigned line = (irq >= 1 && irq <= 15) ? irq : StandardIrq[index & 3];
    if (line != u.Irq) Rewire(u, line);
    u.IrqFollowsDriver = !(irq >= 1 && irq <= 15);
    u.WiringNoted = false;
    u.Wire = wire;
    u.Activated = false;
    if (UartFast == &u) UartFastBase = 1;   // served by the bus until it is active again
    SampleModemLines(u);
    u.Msr &= MSR_LINES;   // plugging in is not a change the program saw
    UartUpdateIrq(u);
}
