// The CPU's side of interrupts: the 256-entry vector table, the interrupt flag and
// the delivery of hardware interrupts at safe points (the program's platform calls).
#include "platform/Pc.h"
#include "platform/host/SafePoint.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Pic.h"

namespace {
InterruptHandler Vectors[256];
bool Delivering = false;
// A request line stuck high with a handler that never clears it must not hang the
// program: at most this many deliveries per safe point.
constexpr int MaxDeliveriesPerCall = 64;
}  // namespace

bool CpuInterruptFlag = true;   // a DOS program starts with interrupts enabled (CLI/STI are inline)

void InterruptsReset() {
    for (auto& v : Vectors) v = nullptr;
    CpuInterruptFlag = true;
    Delivering = false;
}

InterruptHandler GetIntVec(uint8_t vector) {
    HostSafePoint();
    return Vectors[vector];
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
    HostSafePoint();
    Vectors[vector] = handler;
}


bool InterruptsEnabled() { return CpuInterruptFlag; }

bool InInterruptHandler() { return Delivering; }

void DeliverInterrupts() {
    if (Delivering) return;           // a handler's own platform calls do not nest
    if (!CpuInterruptFlag || !PicAnyLine()) return;
    Delivering = true;
    for (int n = 0; n < MaxDeliveriesPerCall && CpuInterruptFlag; ++n) {
        int irq = PicPendingIrq();
        if (irq < 0) break;
        uint8_t vector = PicAcknowledge(irq);
        InterruptHandler handler = Vectors[vector];
        CpuInterruptFlag = false;        // the CPU clears IF on the way in ...
        if (handler)
            handler();
        else
            PicMaskUnexpected(irq);   // the BIOS's handler for an unexpected interrupt
        CpuInterruptFlag = true;         // ... and IRET restores it
    }
    Delivering = false;
}
