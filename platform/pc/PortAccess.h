#pragma once
// Port accesses and the interrupt flag, inline. The UART the program talks to is
// served here for the accesses its send loop makes (MCR, LSR and MSR reads, an
// unchanged MCR write, a THR byte that a plain link takes): the same register
// effects as the UART model's handlers, without the bus's table and an indirect
// call. Everything else, and every access that is due for the full safe point,
// goes through the bus (PortInSlow, PortOutSlow).
#include <cstdint>
#include "platform/host/SafePoint.h"
#include "platform/pc/Uart16550.h"

uint8_t PortInSlow(uint16_t port);
void PortOutSlow(uint16_t port, uint8_t value);
void DeliverInterrupts();

// The UART the bus last served at its own base (UartFastBase is never 8-aligned when
// there is none); the bus forgets it whenever its table changes.
extern uint16_t UartFastBase;
extern Uart16550* UartFast;
// The interrupt flag and the PIC's "any request line up" (Interrupts.cpp, Pic8259.cpp).
extern bool CpuInterruptFlag;
extern bool PicLinesUp;
// The idle rules' note that the program works (Wait.cpp takes it before it looks).
extern bool IdleWorkNoted;

namespace port_access {
// The common status-register read: a new register or value starts a run; a run that
// reaches the spin check goes the slow way.
inline bool NoteStatus(Uart16550& u, uint8_t offset, uint8_t value) {
    if (u.SpinRegister != offset || u.SpinValue != value) {
        u.SpinRegister = offset;
        u.SpinValue = value;
        u.SpinReads = 1;
        return true;
    }
    if ((u.SpinReads + 1) % UartSpinCheckEvery == 0) return false;
    ++u.SpinReads;
    return true;
}

inline bool Read(Uart16550& u, uint16_t offset, uint8_t& value) {
    switch (offset) {
        case UartMcr:
            value = u.Mcr;
            u.SpinRegister = 0xFF;
            return true;
        case UartLsr:
            if (u.Lsr & 0x1E) return false;                 // errors to report and clear
            value = static_cast<uint8_t>((u.RxCount > 0 ? 0x01 : 0) | (u.ThrFull ? 0 : 0x60));
            return NoteStatus(u, UartLsr, value);
        case UartMsr: {
            if (u.Msr & 0x0F || u.Mcr & 0x10) return false;  // deltas to clear, or loop mode
            uint8_t onWire = u.Wire.FixedLines ? *u.Wire.FixedLines
                            : u.Wire.ModemLines ? u.Wire.ModemLines(u.Wire.Context) : 0;
            if ((onWire & 0xF0) != u.Msr) return false;      // a line changed
            value = u.Msr;
            return NoteStatus(u, UartMsr, value);
        }
        default:
            return false;
    }
}

inline bool Write(Uart16550& u, uint16_t offset, uint8_t value) {
    if (offset == UartMcr) {
        if (u.Mcr != (value & 0x1F)) return false;
        u.SpinRegister = 0xFF;
        return true;
    }
    if (offset != UartRbr || u.Lcr & 0x80 || u.Mcr & 0x10 || u.ThrFull || u.Ier & 0x02) return false;
    const UartWire& w = u.Wire;
    if (!w.Sink || !*w.SinkOpen || *w.SinkLength >= w.SinkRoom) return false;
    // THR to the wire at once: THRE stays set, and with its interrupt off the IRQ
    // output cannot change.
    w.Sink[(*w.SinkLength)++] = value;
    u.Thr = value;
    u.ThreInterrupt = true;
    u.SpinRegister = 0xFF;
    return true;
}
}  // namespace port_access

inline uint8_t PortIn(uint16_t port) {
    uint8_t value;
    std::sig_atomic_t left = SafePointCountdown - 1;   // > 0: no full safe point due
    if ((port & 0xFFF8) == UartFastBase && left > 0 && port_access::Read(*UartFast, port & 7, value)) {
        SafePointCountdown = left;
        return value;
    }
    return PortInSlow(port);
}

inline void PortOut(uint16_t port, uint8_t value) {
    std::sig_atomic_t left = SafePointCountdown - 1;
    if ((port & 0xFFF8) == UartFastBase && left > 0 && port_access::Write(*UartFast, port & 7, value)) {
        SafePointCountdown = left;
        IdleWorkNoted = true;   // a program writing ports is working
        if (PicLinesUp) DeliverInterrupts();
        return;
    }
    PortOutSlow(port, value);
}

inline void DisableInterrupts() { CpuInterruptFlag = false; }
inline void EnableInterrupts() {
    CpuInterruptFlag = true;
    HostSafePoint();
}
