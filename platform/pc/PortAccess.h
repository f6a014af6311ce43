#pragma once
// Port accesses and the interrupt flag, inline. The UART the program talks to is
// served here for the accesses its send loop makes (MCR, LSR and MSR reads, an
// unchanged MCR write, a THR byte that the wire's sink takes), by the UART model's
// own inline register effects, without the bus's table and an indirect call.
// Everything else, and every access that is due for the full safe point, goes
// through the bus (PortInSlow, PortOutSlow).
#include <cstdint>
#include <cstring>
#include "platform/pc/SafePoint.h"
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
using namespace uart16550;

// A status read (LSR or MSR) the model would serve with no effect but counting it.
inline bool CountStatus(Uart16550& u, uint8_t offset, uint8_t value) {
    if (UartSpinCheckDue(u, offset, value)) return false;   // the spin check looks at the host
    UartCountStatusRead(u, offset, value);
    return true;
}

inline bool Read(Uart16550& u, uint16_t offset, uint8_t& value) {
    switch (offset) {
        case UartMcr:
            value = u.Mcr;
            UartEndStatusRun(u);
            return true;
        case UartLsr:
            if (u.Lsr & LSR_ERRORS) return false;   // the read reports and clears them
            value = UartLsrValue(u);
            return CountStatus(u, UartLsr, value);
        case UartMsr:
            if (!UartMsrSteady(u)) return false;    // deltas to set or to clear
            value = u.Msr;
            return CountStatus(u, UartMsr, value);
        default:
            return false;
    }
}

inline bool Write(Uart16550& u, uint16_t offset, uint8_t value) {
    if (offset == UartMcr) {
        if (!UartMcrUnchanged(u, value)) return false;
    } else if (offset == UartRbr && !(u.Lcr & LCR_DLAB) && UartSinkTakesThr(u)) {
        UartThrToSink(u, value);
        UartUpdateIrq(u);
    } else {
        return false;
    }
    UartEndStatusRun(u);
    return true;
}
}  // namespace port_access

inline uint8_t PortIn(uint16_t port) {
    uint8_t value;
    if ((port & 0xFFF8) == UartFastBase && HostSafePointQuiet() && port_access::Read(*UartFast, port & 7, value)) {
        --SafePointCountdown;
        return value;
    }
    return PortInSlow(port);
}

inline void PortOut(uint16_t port, uint8_t value) {
    if ((port & 0xFFF8) == UartFastBase && HostSafePointQuiet() && port_access::Write(*UartFast, port & 7, value)) {
        --SafePointCountdown;
        IdleWorkNoted = true;   // a program writing ports is working
        if (PicLinesUp) DeliverInterrupts();
        return;
    }
    PortOutSlow(port, value);
}

// ---- the transmit window ----
// A program that sends a run of bytes the same way for each (the same port accesses
// and interrupt-flag changes, in the same order, every byte ending with STI) may ask
// the UART at base for a window before the run: a snapshot of what its MCR, MSR and
// LSR reads would return for the next bytes, how many bytes the wire takes at once,
// and how many platform calls may pass before the full safe point is due. It is
// offered only while the inline path would serve every access of those bytes (the
// sink open, THR empty, no line-status error or modem delta to report, no loop mode,
// no DLAB, no THR-empty interrupt enabled, no interrupt request pending), so what it
// says holds for every byte of the run. The program commits as many bytes as it
// found it would send; the bytes and the state their accesses leave are stored once.
struct PortSendWindow {
    uint8_t Mcr = 0, Msr = 0, Lsr = 0;   // what MCR, MSR and LSR read for each byte
    uint32_t Room = 0;                   // bytes the wire takes at once
    int32_t Calls = 0;                   // platform calls that pass before the full safe point
};

// False: no window is offered, every byte takes the per-byte path (tests compare the two).
extern bool PortSendWindows;

inline bool PortSendWindowOpen(uint16_t base, PortSendWindow& window) {
    using namespace uart16550;
    if (base != UartFastBase || PicLinesUp || !HostSafePointQuiet() || !PortSendWindows) return false;
    const Uart16550& u = *UartFast;
    if ((u.Lcr & LCR_DLAB) || (u.Ier & IER_ETBEI) || (u.Lsr & LSR_ERRORS) || !UartSinkTakesThr(u) ||
        !UartMsrSteady(u))
        return false;
    window.Mcr = u.Mcr;
    window.Msr = u.Msr;
    window.Lsr = UartLsrValue(u);
    window.Room = static_cast<uint32_t>(u.Wire.SinkRoom - *u.Wire.SinkLength);
    window.Calls = SafePointCountdown - 1;
    return true;
}

// Commits count (at least 1) bytes through the window just opened, each sent with
// callsEach platform calls: an MCR read and write, status reads, THR, STI. Of the
// last byte's accesses, the MCR read ends any run of status reads, its LSR read
// starts one and its THR write ends that.
inline void PortSendWindowCommit(const uint8_t* bytes, uint32_t count, int32_t callsEach) {
    using namespace uart16550;
    Uart16550& u = *UartFast;
    UartThrRunToSink(u, bytes, count);
    UartEndStatusRun(u);
    UartCountStatusRead(u, UartLsr, UartLsrValue(u));
    UartEndStatusRun(u);
    SafePointCountdown -= static_cast<std::sig_atomic_t>(count) * callsEach;
    IdleWorkNoted = true;
    CpuInterruptFlag = true;
}

inline void DisableInterrupts() { CpuInterruptFlag = false; }
inline void EnableInterrupts() {
    CpuInterruptFlag = true;
    HostSafePoint();
}
