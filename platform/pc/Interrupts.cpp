// The CPU's side of interrupts: the 256-entry vector table, the interrupt flag and
// the delivery of hardware interrupts at safe points (the program's platform calls).
#include "platform/Pc.h"
#include "platform/pc/SafePoint.h"
#include "platform/pc/Bus.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Pic.h"

namespace {
InterruptHandler Vectors[256];
bool Delivering = false;
int ListenedIrq = -1;
constexpr uint8_t Irq9Vector = 0x71, Irq2Vector = 0x0A;

// The AT BIOS's IRQ 9 handler: a card on the bus's IRQ 2 pin raises the slave's IRQ 9
// (the cascade took IRQ 2), so the BIOS acknowledges the slave and runs INT 0Ah.
void BiosIrq9() {
    InterruptHandler irq2 = Vectors[Irq2Vector];
    if (!irq2) {
        PicMaskUnexpected(9);
        return;
    }
    PortOut(0xA0, 0x20);
    irq2();
}

InterruptHandler BiosVector(uint8_t vector) { return vector == Irq9Vector ? BiosIrq9 : nullptr; }

// The table as the BIOS leaves it, from the program's start (and again at a reset).
bool FillVectors() {
    for (unsigned v = 0; v < 256; ++v) Vectors[v] = BiosVector(static_cast<uint8_t>(v));
    return true;
}
[[maybe_unused]] const bool VectorsFilled = FillVectors();

// The IRQ line a vector serves (through the controllers' vector bases), or -1.
int IrqOfVector(uint8_t vector) {
    uint8_t master = PicGet(0).VectorBase, slave = PicGet(1).VectorBase;
    if (vector >= master && vector < master + 8) return vector - master;
    if (vector >= slave && vector < slave + 8) return 8 + vector - slave;
    return -1;
}
// A request line stuck high with a handler that never clears it must not hang the
// program: at most this many deliveries per safe point.
constexpr int MaxDeliveriesPerCall = 64;
}  // namespace

bool CpuInterruptFlag = true;   // a DOS program starts with interrupts enabled (CLI/STI are inline)

void InterruptsReset() {
    FillVectors();
    ListenedIrq = -1;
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
    int irq = IrqOfVector(vector);
    if (irq < 0) return;
    if (handler != BiosVector(vector))
        ListenedIrq = irq;
    else if (ListenedIrq == irq)
        ListenedIrq = -1;   // given back to the BIOS
}

int InterruptsListenedIrq() { return ListenedIrq; }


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
