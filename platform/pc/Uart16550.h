#pragma once
// A 16550A UART as its datasheet describes it: eight registers, a 16-byte receive FIFO
// with trigger levels, and one interrupt output. Its serial side is a wire: whatever a
// host link (or the test bench) plugs into the virtual COM port.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "platform/pc/Bus.h"

// What the UART's serial side is plugged into. Every function may be left null.
struct UartWire {
    void* Context = nullptr;
    // The port is used for the first time (the wire may claim a terminal or accept a caller).
    void (*Activate)(void* context) = nullptr;
    // Looks at the host without blocking (reads what arrived, flushes what is pending).
    void (*Poll)(void* context) = nullptr;
    // Takes up to room received bytes into out; returns how many.
    size_t (*Receive)(void* context, uint8_t* out, size_t room) = nullptr;
    // Takes one byte to send; false when the wire cannot take more now.
    bool (*Transmit)(void* context, uint8_t value) = nullptr;
    // The modem's lines as MSR bits: CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80.
    uint8_t (*ModemLines)(void* context) = nullptr;
    // Optional: the modem lines live in *FixedLines (the wire changes them there), so
    // reading them needs no call.
    const uint8_t* FixedLines = nullptr;
    // Optional: while *SinkOpen, a sent byte may be stored at Sink[*SinkLength] (and the
    // length counted up) when *SinkLength < SinkRoom, instead of a call to Transmit.
    uint8_t* Sink = nullptr;
    size_t* SinkLength = nullptr;
    size_t SinkRoom = 0;
    const bool* SinkOpen = nullptr;
    // The line settings changed: divisor latch, LCR and MCR as the UART holds them.
    void (*LineChanged)(void* context, uint16_t divisor, uint8_t lcr, uint8_t mcr) = nullptr;
};

struct Uart16550 {
    // Registers.
    uint8_t Ier = 0;         // interrupt enable (bits 0-3)
    uint8_t Fcr = 0;         // FIFO control as written (bit 0 FIFO on, bits 6-7 trigger)
    uint8_t Lcr = 0;         // line control (bit 7 DLAB)
    uint8_t Mcr = 0;         // modem control (bits 0-4)
    uint8_t Lsr = 0x60;      // line status: the error bits are held here until read
    uint8_t Msr = 0;         // modem status: deltas in bits 0-3, lines in bits 4-7
    uint8_t Scr = 0;         // scratch
    uint16_t Divisor = 0;    // DLM:DLL
    // Receive FIFO (one byte deep when the FIFO is off).
    uint8_t Rx[16] = {};
    uint8_t RxHead = 0, RxCount = 0;
    // Transmit holding register: a byte the wire has not taken yet.
    uint8_t Thr = 0;
    bool ThrFull = false;
    bool ThreInterrupt = false;  // THR-empty interrupt pending (cleared by IIR read or THR write)
    bool CharTimeout = false;    // bytes below the trigger level and nothing more arriving
    // Wiring.
    uint16_t Base = 0;
    unsigned Irq = 4;
    bool IrqFollowsDriver = true;   // no jumper set: wired to the line the driver listens on
    bool WiringNoted = false;       // a jumper that differs from the driver's line was logged
    bool IrqAsserted = false;
    bool Activated = false;
    UartWire Wire;
    // Spin detection: a program polling LSR or MSR without anything changing.
    uint8_t SpinRegister = 0xFF, SpinValue = 0;
    uint32_t SpinReads = 0, SpinTick = 0;
};

// A program that reads LSR or MSR this often without a change is spinning on it.
constexpr uint32_t UartSpinCheckEvery = 32;

// Register offsets.
enum : uint16_t { UartRbr = 0, UartIer = 1, UartIir = 2, UartLcr = 3, UartMcr = 4, UartLsr = 5, UartMsr = 6, UartScr = 7 };

// Register bits, by their datasheet names (in their own namespace: a program's
// source that includes the platform keeps its own names for them).
namespace uart16550 {
constexpr uint8_t IER_ERBFI = 0x01;   // received data available interrupt
constexpr uint8_t IER_ETBEI = 0x02;   // transmitter holding register empty interrupt
constexpr uint8_t IER_ELSI = 0x04;    // receiver line status interrupt
constexpr uint8_t IER_EDSSI = 0x08;   // modem status interrupt
constexpr uint8_t IIR_NO_INT = 0x01;  // no interrupt pending
constexpr uint8_t IIR_MS = 0x00, IIR_THRE = 0x02, IIR_RDA = 0x04, IIR_RLS = 0x06,
                  IIR_CTI = 0x0C;     // character time-out indication
constexpr uint8_t IIR_FIFOS = 0xC0;   // FIFOs enabled
constexpr uint8_t FCR_FIFO_ENABLE = 0x01, FCR_RCVR_RESET = 0x02, FCR_TRIGGER = 0xC0;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10,
                  MCR_BITS = 0x1F;
constexpr uint8_t LSR_DR = 0x01, LSR_OE = 0x02, LSR_PE = 0x04, LSR_FE = 0x08, LSR_BI = 0x10,
                  LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;   // cleared by an LSR read
constexpr uint8_t MSR_DCTS = 0x01, MSR_DDSR = 0x02, MSR_TERI = 0x04, MSR_DDCD = 0x08,
                  MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RI = 0x40, MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = 0x0F, MSR_LINES = 0xF0;

// ---- register effects, inline: the bus's handlers and the ports' inline path share them ----

// The value an LSR read returns (before the read clears the error bits).
inline uint8_t UartLsrValue(const Uart16550& u) {
    uint8_t value = static_cast<uint8_t>(u.Lsr & LSR_ERRORS);
    if (u.RxCount > 0) value |= LSR_DR;
    if (!u.ThrFull) value |= LSR_THRE | LSR_TEMT;
    return value;
}

// The modem inputs as MSR bits 4-7: the wire's lines, or MCR's outputs in loop mode.
inline uint8_t UartModemInputs(const Uart16550& u) {
    if (u.Mcr & MCR_LOOP) {
        uint8_t inputs = 0;
        if (u.Mcr & MCR_RTS) inputs |= MSR_CTS;
        if (u.Mcr & MCR_DTR) inputs |= MSR_DSR;
        if (u.Mcr & MCR_OUT1) inputs |= MSR_RI;
        if (u.Mcr & MCR_OUT2) inputs |= MSR_DCD;
        return inputs;
    }
    if (u.Wire.FixedLines) return static_cast<uint8_t>(*u.Wire.FixedLines & MSR_LINES);
    return u.Wire.ModemLines ? static_cast<uint8_t>(u.Wire.ModemLines(u.Wire.Context) & MSR_LINES) : 0;
}

// An MSR read with nothing to report: no delta pending and the inputs as MSR last saw them.
inline bool UartMsrSteady(const Uart16550& u) {
    return (u.Msr & MSR_DELTAS) == 0 && UartModemInputs(u) == u.Msr;
}

// An MCR write that leaves the register as it is (the driver raises its lines before every byte).
inline bool UartMcrUnchanged(const Uart16550& u, uint8_t value) { return u.Mcr == (value & MCR_BITS); }

// Any access but a status read ends a run of status reads.
inline void UartEndStatusRun(Uart16550& u) { u.SpinRegister = 0xFF; }

// True when a status read of this value is due for the spin check (the next of a run
// of equal reads that reaches UartSpinCheckEvery).
inline bool UartSpinCheckDue(const Uart16550& u, uint8_t offset, uint8_t value) {
    return u.SpinRegister == offset && u.SpinValue == value && (u.SpinReads + 1) % UartSpinCheckEvery == 0;
}

// Counts a status read (LSR or MSR) into its run; true when the run reached the spin check.
inline bool UartCountStatusRead(Uart16550& u, uint8_t offset, uint8_t value) {
    if (u.SpinRegister != offset || u.SpinValue != value) {
        u.SpinRegister = offset;
        u.SpinValue = value;
        u.SpinReads = 1;
        return false;
    }
    return ++u.SpinReads % UartSpinCheckEvery == 0;
}

// The wire takes a byte: into its sink while that is open and has room, else by a call.
// False when the wire cannot take it now.
inline bool UartWireTake(Uart16550& u, uint8_t value) {
    const UartWire& w = u.Wire;
    if (w.Sink && *w.SinkOpen && *w.SinkLength < w.SinkRoom) {
        w.Sink[(*w.SinkLength)++] = value;
        return true;
    }
    return !w.Transmit || w.Transmit(w.Context, value);
}

// True when a THR byte would go straight into the wire's sink (not loop mode, THR empty).
inline bool UartSinkTakesThr(const Uart16550& u) {
    const UartWire& w = u.Wire;
    return !(u.Mcr & MCR_LOOP) && !u.ThrFull && w.Sink && *w.SinkOpen && *w.SinkLength < w.SinkRoom;
}

// THR writes of count bytes (at least 1) that the sink takes (UartSinkTakesThr, with
// room for them all): each byte is on the wire at once, THR is empty again after each
// and its interrupt condition is set.
inline void UartThrRunToSink(Uart16550& u, const uint8_t* bytes, size_t count) {
    const UartWire& w = u.Wire;
    std::memcpy(w.Sink + *w.SinkLength, bytes, count);
    *w.SinkLength += count;
    u.Thr = bytes[count - 1];
    u.ThrFull = false;
    u.ThreInterrupt = true;
}
inline void UartThrToSink(Uart16550& u, uint8_t value) { UartThrRunToSink(u, &value, 1); }

// The receive FIFO's trigger level (1 with the FIFO off).
inline uint8_t UartTriggerLevel(const Uart16550& u) {
    if (!(u.Fcr & FCR_FIFO_ENABLE)) return 1;
    constexpr uint8_t levels[4] = {1, 4, 8, 14};
    return levels[u.Fcr >> 6];
}

// The interrupt identification the IIR would read now (without the read's side effects).
inline uint8_t UartPendingId(const Uart16550& u) {
    if ((u.Ier & IER_ELSI) && (u.Lsr & LSR_ERRORS)) return IIR_RLS;
    if (u.Ier & IER_ERBFI) {
        if (u.RxCount >= UartTriggerLevel(u)) return IIR_RDA;
        if ((u.Fcr & FCR_FIFO_ENABLE) && u.RxCount > 0 && u.CharTimeout) return IIR_CTI;
    }
    if ((u.Ier & IER_ETBEI) && u.ThreInterrupt && !u.ThrFull) return IIR_THRE;
    if ((u.Ier & IER_EDSSI) && (u.Msr & MSR_DELTAS)) return IIR_MS;
    return IIR_NO_INT;
}

// Recomputes the interrupt output and drives the IRQ line. The pin reaches the bus
// through OUT2; in loop mode the outputs are disconnected.
inline void UartUpdateIrq(Uart16550& u) {
    bool asserted = (u.Mcr & MCR_OUT2) && !(u.Mcr & MCR_LOOP) && u.Ier && UartPendingId(u) != IIR_NO_INT;
    if (asserted == u.IrqAsserted) return;
    u.IrqAsserted = asserted;
    PicSetIrqLine(u.Irq, asserted);
}

}  // namespace uart16550
using uart16550::UartLsrValue, uart16550::UartModemInputs, uart16550::UartMsrSteady, uart16550::UartMcrUnchanged,
    uart16550::UartEndStatusRun, uart16550::UartSpinCheckDue, uart16550::UartCountStatusRead,
    uart16550::UartWireTake, uart16550::UartSinkTakesThr, uart16550::UartThrRunToSink, uart16550::UartThrToSink,
    uart16550::UartTriggerLevel, uart16550::UartPendingId, uart16550::UartUpdateIrq;

// The bus's handlers of a UART's eight ports (device is the Uart16550).
uint8_t UartBusRead(void* device, uint16_t offset);
void UartBusWrite(void* device, uint16_t offset, uint8_t value);
// The register access handlers (offset 0-7), as the bus calls them.
uint8_t UartRead(Uart16550& uart, uint16_t offset);
void UartWrite(Uart16550& uart, uint16_t offset, uint8_t value);
// Pulls what the wire has into the receive FIFO, hands it a held THR byte, and samples the
// modem lines (the bus pump).
void UartPump(Uart16550& uart);
// Resets the registers to their power-on values (the wire and IRQ stay).
void UartReset(Uart16550& uart);

// The four COM ports of the virtual PC (index 0 = COM1 at 0x3F8).
Uart16550& ComUart(unsigned index);
// Maps the four UARTs on the bus and registers their pumps; safe to repeat (after a bus reset).
void UartsInstall();
// Wires COM(index+1) to a host link and an IRQ line. irq 0: no jumper set; the card starts
// on the standard line (4 for COM1/COM3, 3 for COM2/COM4) and, when the program raises its
// interrupt output (OUT2) or enables an interrupt, moves to the line the program's driver
// listens on, as a card jumpered to match. irq 1-15: jumpered there, whatever the driver does.
void UartPlug(unsigned index, const UartWire& wire, unsigned irq);
