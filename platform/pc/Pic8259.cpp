// The master and slave 8259A interrupt controllers of an AT, at 0x20/0x21 and
// 0xA0/0xA1, the slave cascaded on the master's IRQ 2. Fixed priority (IRQ 0 highest,
// the slave's 8-15 in the place of IRQ 2), fully nested mode, level-sensitive request
// lines as a PC bus drives them: IRR follows the lines, ISR is set by the CPU's
// acknowledge and cleared by an end of interrupt.
//
// After the BIOS's start the master's mask is 0xB8 (timer, keyboard, cascade and IRQ 6
// open; 3, 4, 5 and 7 masked until a driver opens them) and the slave's 0x9D (IRQ 9,
// 13 and 14 open; 8, 10, 11, 12 and 15 masked). Nothing in this PC raises the open
// lines but the devices a program installs a handler for. Mask writes read back
// through the data ports.
#include "platform/Pc.h"
#include "platform/pc/Bus.h"
#include "platform/pc/Pic.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/SafePoint.h"

namespace {
constexpr uint8_t MasterResetMask = 0xB8;
constexpr uint8_t SlaveResetMask = 0x9D;

struct Pic8259 {
    uint8_t Imr, Isr, Lines, Base;
    bool ReadIsr;            // OCW3: the command port reads ISR instead of IRR
    uint8_t InitStep;        // 0 = running; 2, 3, 4 = waiting for that ICW
    bool WantIcw4, Single;
};
Pic8259 Pics[2];

Pic8259& Master() { return Pics[0]; }
Pic8259& Slave() { return Pics[1]; }

// The lowest IRQ number set in bits, or -1.
int Lowest(uint8_t bits) {
    for (int i = 0; i < 8; ++i)
        if (bits & (1u << i)) return i;
    return -1;
}

// The request a controller would pass on: the highest-priority unmasked line with no
// equal-or-higher-priority level in service.
int Request(const Pic8259& p, uint8_t irr) {
    int irq = Lowest(static_cast<uint8_t>(irr & ~p.Imr));
    if (irq < 0) return -1;
    int service = Lowest(p.Isr);
    if (service >= 0 && service <= irq) return -1;
    return irq;
}

uint8_t MasterIrr() {
    uint8_t irr = Master().Lines;
    if (!Master().Single && Request(Slave(), Slave().Lines) >= 0) irr |= 0x04;
    return irr;
}

uint8_t Irr(unsigned which) { return which == 0 ? MasterIrr() : Slave().Lines; }

void EndOfInterrupt(Pic8259& p) {
    int service = Lowest(p.Isr);
    if (service >= 0) p.Isr = static_cast<uint8_t>(p.Isr & ~(1u << service));
}

uint8_t Read(void* device, uint16_t offset) {
    unsigned which = device == &Pics[0] ? 0 : 1;
    Pic8259& p = Pics[which];
    if (offset == 1) return p.Imr;
    return p.ReadIsr ? p.Isr : Irr(which);
}

void Write(void* device, uint16_t offset, uint8_t value) {
    Pic8259& p = *static_cast<Pic8259*>(device);
    if (offset == 0) {
        if (value & 0x10) {                      // ICW1: start of initialisation
            p.Imr = 0;
            p.Isr = 0;
            p.ReadIsr = false;
            p.WantIcw4 = value & 0x01;
            p.Single = value & 0x02;
            p.InitStep = 2;
        } else if ((value & 0x18) == 0x08) {     // OCW3
            if (value & 0x02) p.ReadIsr = value & 0x01;
        } else {                                  // OCW2
            unsigned command = value >> 5;
            if (command == 1) EndOfInterrupt(p);                        // non-specific EOI
            else if (command == 3) p.Isr = static_cast<uint8_t>(p.Isr & ~(1u << (value & 7)));  // specific EOI
        }
        return;
    }
    switch (p.InitStep) {
    case 2:
        p.Base = value & 0xF8;
        p.InitStep = p.Single ? (p.WantIcw4 ? 4 : 0) : 3;
        return;
    case 3:
        p.InitStep = p.WantIcw4 ? 4 : 0;
        return;
    case 4:
        p.InitStep = 0;
        return;
    default:
        p.Imr = value;                            // OCW1: the mask
    }
}
}  // namespace

void PicReset() {
    Master() = {MasterResetMask, 0, 0, 0x08, false, 0, false, false};
    Slave() = {SlaveResetMask, 0, 0, 0x70, false, 0, false, false};
    PicLinesUp = false;
}

void PicMapPorts() {
    static bool reset = false;
    if (!reset) {
        PicReset();
        reset = true;
    }
    BusMap(0x20, 2, &Pics[0], Read, Write);
    BusMap(0xA0, 2, &Pics[1], Read, Write);
}

void PicSetIrqLine(unsigned irq, bool asserted) {
    if (irq > 15) return;
    Pic8259& p = irq < 8 ? Master() : Slave();
    uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
    p.Lines = asserted ? (p.Lines | bit) : (p.Lines & ~bit);
    PicLinesUp = (Master().Lines | Slave().Lines) != 0;
    if (PicLinesUp) HostSafePointSoon();   // delivered at the next platform call
}

bool PicLinesUp = false;


int PicPendingIrq() {
    int irq = Request(Master(), MasterIrr());
    if (irq != 2 || Master().Single) return irq;
    int slave = Request(Slave(), Slave().Lines);
    return slave < 0 ? -1 : 8 + slave;
}

uint8_t PicAcknowledge(int irq) {
    if (irq < 8) {
        Master().Isr |= static_cast<uint8_t>(1u << irq);
        return static_cast<uint8_t>(Master().Base + irq);
    }
    Master().Isr |= 0x04;
    Slave().Isr |= static_cast<uint8_t>(1u << (irq - 8));
    return static_cast<uint8_t>(Slave().Base + irq - 8);
}

void PicMaskUnexpected(int irq) {
    if (irq >= 8) {
        Slave().Imr |= static_cast<uint8_t>(1u << (irq - 8));
        EndOfInterrupt(Slave());
    } else {
        Master().Imr |= static_cast<uint8_t>(1u << irq);
    }
    EndOfInterrupt(Master());
}

PicState PicGet(unsigned which) {
    const Pic8259& p = Pics[which ? 1 : 0];
    return {p.Imr, Irr(which ? 1 : 0), p.Isr, p.Base};
}
