#pragma once
// Port accesses and the interrupt flag, inline. The UART the program talks to is
// served here for the accesses its send loop makes (MCR, LSR and MSR reads, an
// unchanged MCR write, a THR byte that the wire's sink takes), by the UART model's
// own inline register effects, without the bus's table and an indirect call.
// Everything else, and every access that is due for the full safe point, goes
// through the bus (PortInSlow, PortOutSlow).
#include <cstdint>
#include <cstring>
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

inline void DisableInterrupts() { CpuInterruptFlag = false; }
inline void EnableInterrupts() {
    CpuInterruptFlag = true;
    HostSafePoint();
}
