// The 16550A UART model: registers, receive FIFO, interrupt identification and the
// interrupt output, as the datasheet describes them.
#include "platform/pc/Uart16550.h"
#include "platform/Pc.h"
#include "platform/host/Wait.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PortAccess.h"

namespace {

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10;
constexpr uint8_t LSR_DR = 0x01, LSR_OE = 0x02, LSR_ERRORS = 0x1E, LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint8_t MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RI = 0x40, MSR_DCD = 0x80;
constexpr uint8_t IER_RDA = 0x01, IER_THRE = 0x02, IER_RLS = 0x04, IER_MS = 0x08;
constexpr uint8_t FCR_ENABLE = 0x01, FCR_RX_RESET = 0x02;

constexpr uint8_t IIR_NONE = 0x01, IIR_MODEM = 0x00, IIR_THRE = 0x02, IIR_RX = 0x04, IIR_LINE = 0x06,
                  IIR_TIMEOUT = 0x0C, IIR_FIFO_BITS = 0xC0;

constexpr uint32_t SpinCheckEvery = UartSpinCheckEvery;

Uart16550 Uarts[4];

constexpr uint16_t Bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr unsigned StandardIrq[4] = {4, 3, 4, 3};

bool FifoOn(const Uart16550& u) { return (u.Fcr & FCR_ENABLE) != 0; }
uint8_t RxCapacity(const Uart16550& u) { return FifoOn(u) ? 16 : 1; }
uint8_t TriggerLevel(const Uart16550& u) {
    if (!FifoOn(u)) return 1;
    static constexpr uint8_t levels[4] = {1, 4, 8, 14};
    return levels[u.Fcr >> 6];
}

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

// Samples the modem inputs (the wire's, or MCR's outputs in loop mode) and sets the deltas.
void SampleModemLines(Uart16550& u) {
    uint8_t lines;
    if (u.Mcr & MCR_LOOP) {
        lines = 0;
        if (u.Mcr & MCR_RTS) lines |= MSR_CTS;
        if (u.Mcr & MCR_DTR) lines |= MSR_DSR;
        if (u.Mcr & MCR_OUT1) lines |= MSR_RI;
        if (u.Mcr & MCR_OUT2) lines |= MSR_DCD;
    } else if (u.Wire.FixedLines) {
        lines = static_cast<uint8_t>(*u.Wire.FixedLines & 0xF0);
    } else {
        lines = u.Wire.ModemLines ? static_cast<uint8_t>(u.Wire.ModemLines(u.Wire.Context) & 0xF0) : 0;
    }
    uint8_t old = u.Msr & 0xF0;
    uint8_t delta = 0;
    if ((old ^ lines) & MSR_CTS) delta |= 0x01;
    if ((old ^ lines) & MSR_DSR) delta |= 0x02;
    if ((old & MSR_RI) && !(lines & MSR_RI)) delta |= 0x04;   // trailing edge of ring
    if ((old ^ lines) & MSR_DCD) delta |= 0x08;
    u.Msr = static_cast<uint8_t>(lines | (u.Msr & 0x0F) | delta);
}

// Hands a held THR byte to the wire.
void TryTransmit(Uart16550& u) {
    if (!u.ThrFull) return;
    if (u.Mcr & MCR_LOOP) {
        RxPush(u, u.Thr);
    } else if (u.Wire.Transmit && !u.Wire.Transmit(u.Wire.Context, u.Thr)) {
        return;
    }
    u.ThrFull = false;
    u.ThreInterrupt = true;
}

void Transmit(Uart16550& u, uint8_t value) {
    u.Thr = value;
    u.ThrFull = true;
    u.ThreInterrupt = false;
    TryTransmit(u);
}

void ResetSpin(Uart16550& u) { u.SpinRegister = 0xFF; }

// A program polling the same status register without a change: let the host look at
// the wire, and when it keeps spinning within one clock tick, block until the next tick
// or until the wire is ready, instead of burning the CPU.
void NoteStatusRead(Uart16550& u, uint16_t offset, uint8_t value) {
    if (u.SpinRegister != offset || u.SpinValue != value) {
        u.SpinRegister = static_cast<uint8_t>(offset);
        u.SpinValue = value;
        u.SpinReads = 1;
        return;
    }
    if (++u.SpinReads % SpinCheckEvery != 0) return;
    UartPump(u);
    uint32_t tick = BiosTickCount();
    if (tick == u.SpinTick) HostWaitIdle(IdleUntil::NextTick);
    u.SpinTick = tick;
}

}  // namespace

namespace {
inline uint8_t PendingId(const Uart16550& u) {
    if ((u.Ier & IER_RLS) && (u.Lsr & LSR_ERRORS)) return IIR_LINE;
    if (u.Ier & IER_RDA) {
        if (u.RxCount >= TriggerLevel(u)) return IIR_RX;
        if (FifoOn(u) && u.RxCount > 0 && u.CharTimeout) return IIR_TIMEOUT;
    }
    if ((u.Ier & IER_THRE) && u.ThreInterrupt && !u.ThrFull) return IIR_THRE;
    if ((u.Ier & IER_MS) && (u.Msr & 0x0F)) return IIR_MODEM;
    return IIR_NONE;
}
}  // namespace

uint8_t UartPendingId(const Uart16550& u) { return PendingId(u); }

void UartUpdateIrq(Uart16550& u) {
    // The IRQ pin reaches the bus through OUT2; in loop mode the outputs are disconnected.
    bool asserted = (u.Mcr & MCR_OUT2) && !(u.Mcr & MCR_LOOP) && u.Ier && PendingId(u) != IIR_NONE;
    if (asserted == u.IrqAsserted) return;
    u.IrqAsserted = asserted;
    PicSetIrqLine(u.Irq, asserted);
}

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
            if (FifoOn(u)) value |= IIR_FIFO_BITS;
            break;
        case UartLcr: value = u.Lcr; update = false; break;
        case UartMcr: value = u.Mcr; update = false; break;
        case UartLsr:
            value = static_cast<uint8_t>(u.Lsr & LSR_ERRORS);
            if (u.RxCount > 0) value |= LSR_DR;
            if (!u.ThrFull) value |= LSR_THRE | LSR_TEMT;
            update = (u.Lsr & LSR_ERRORS) != 0;
            u.Lsr &= static_cast<uint8_t>(~LSR_ERRORS);   // errors clear on read
            break;
        case UartMsr: {
            uint8_t before = u.Msr;
            SampleModemLines(u);
            value = u.Msr;
            u.Msr &= 0xF0;                                 // deltas clear on read
            update = (before & 0x0F) != 0 || value != before;
            break;
        }
        case UartScr: value = u.Scr; update = false; break;
    }
    if (update) UartUpdateIrq(u);
    if ((offset & 7) == UartLsr || (offset & 7) == UartMsr)
        NoteStatusRead(u, offset & 7, value);
    else
        ResetSpin(u);
    return value;
}

void UartWrite(Uart16550& u, uint16_t offset, uint8_t value) {
    Activate(u);
    ResetSpin(u);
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
                if ((value & IER_THRE) && !(u.Ier & IER_THRE) && !u.ThrFull) u.ThreInterrupt = true;
                u.Ier = value & 0x0F;
            }
            break;
        case UartIir: {   // FIFO control
            bool wasOn = FifoOn(u);
            u.Fcr = value & 0xC1;
            if (wasOn != FifoOn(u) || (value & FCR_RX_RESET)) ClearRx(u);
            break;
        }
        case UartLcr:
            u.Lcr = value;
            NoteLineChange(u);
            break;
        case UartMcr: {
            // Raising lines that are already up (the driver does it before every byte)
            // changes nothing on the wire.
            if (u.Mcr == (value & 0x1F)) return;
            u.Mcr = value & 0x1F;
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
            if (got > 0) HostNoteActivity();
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
    ResetSpin(u);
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
    if (u.IrqAsserted && line != u.Irq) {
        PicSetIrqLine(u.Irq, false);
        u.IrqAsserted = false;
    }
    u.Irq = line;
    u.Wire = wire;
    u.Activated = false;
    if (UartFast == &u) UartFastBase = 1;   // served by the bus until it is active again
    SampleModemLines(u);
    u.Msr &= 0xF0;   // plugging in is not a change the program saw
    UartUpdateIrq(u);
}
