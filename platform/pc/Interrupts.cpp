// The CPU's side of interrupts: the 256-entry vector table, the interrupt flag and
// the delivery of hardware interrupts at safe points (the program's platform calls).
#include "platform/Pc.h"
#include "platform/host/SafePoint.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Pic.h"

namespace {
InterruptHandler Vectors[256];
bool InterruptFlag = true;     // a DOS program starts with interrupts enabled
bool Delivering = false;
// A request line stuck high with a handler that never clears it must not hang the
// program: at most this many deliveries per safe point.
constexpr int MaxDeliveriesPerCall = 64;
}  // namespace

void InterruptsReset() {
    for (auto& v : Vectors) v = nullptr;
    InterruptFlag = true;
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

void DisableInterrupts() { InterruptFlag = false; }

void EnableInterrupts() {
    InterruptFlag = true;
    HostSafePoint();
}

bool InterruptsEnabled() { return InterruptFlag; }

bool InInterruptHandler() { return Delivering; }

void DeliverInterrupts() {
    if (Delivering) return;           // a handler's own platform calls do not nest
    if (!InterruptFlag || !PicAnyLine()) return;
    Delivering = true;
    for (int n = 0; n < MaxDeliveriesPerCall && InterruptFlag; ++n) {
        int irq = PicPendingIrq();
        if (irq < 0) break;
        uint8_t vector = PicAcknowledge(irq);
        InterruptHandler handler = Vectors[vector];
        InterruptFlag = false;        // the CPU clears IF on the way in ...
        if (handler)
            handler();
        else
            PicMaskUnexpected(irq);   // the BIOS's handler for an unexpected interrupt
        InterruptFlag = true;         // ... and IRET restores it
    }
    Delivering = false;
}
