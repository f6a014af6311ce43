#pragma once
// A 16550A UART as its datasheet describes it: eight registers, a 16-byte receive FIFO
// with trigger levels, and one interrupt output. Its serial side is a wire: whatever a
// host link (or the test bench) plugs into the virtual COM port.
#include <cstddef>
#include <cstdint>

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
    uint8_t Mcr = 0;         // modem control: DTR 0x01, RTS 0x02, OUT1 0x04, OUT2 0x08, loop 0x10
    uint8_t Lsr = 0x60;      // line status: DR 0x01, OE 0x02, THRE 0x20, TEMT 0x40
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

// The bus's handlers of a UART's eight ports (device is the Uart16550).
uint8_t UartBusRead(void* device, uint16_t offset);
void UartBusWrite(void* device, uint16_t offset, uint8_t value);
// The register access handlers (offset 0-7), as the bus calls them.
uint8_t UartRead(Uart16550& uart, uint16_t offset);
void UartWrite(Uart16550& uart, uint16_t offset, uint8_t value);
// Recomputes the interrupt output (OUT2 and an enabled, pending condition) and drives the IRQ line.
void UartUpdateIrq(Uart16550& uart);
// The interrupt identification the IIR would read now (without the read's side effects).
uint8_t UartPendingId(const Uart16550& uart);
// Pulls what the wire has into the receive FIFO, hands it a held THR byte, and samples the
// modem lines (the bus pump).
void UartPump(Uart16550& uart);
// Resets the registers to their power-on values (the wire and IRQ stay).
void UartReset(Uart16550& uart);

// The four COM ports of the virtual PC (index 0 = COM1 at 0x3F8).
Uart16550& ComUart(unsigned index);
// Maps the four UARTs on the bus and registers their pumps; safe to repeat (after a bus reset).
void UartsInstall();
// Wires COM(index+1) to a host link and an IRQ line (0 = the standard one: 4 for COM1/COM3, 3 for COM2/COM4).
void UartPlug(unsigned index, const UartWire& wire, unsigned irq);
