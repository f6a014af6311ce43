#pragma once
// The two 8259A interrupt controllers as the CPU's interrupt logic sees them.
#include <cstdint>

// The highest-priority request that would reach the CPU now (master IRQ 0-7 with the
// slave's 8-15 in the place of IRQ 2), or -1.
int PicPendingIrq();
// The CPU's acknowledge cycle for that IRQ: sets the in-service bits and returns the vector.
uint8_t PicAcknowledge(int irq);
// A non-specific end of interrupt on the controllers that serve irq (an unexpected
// interrupt's default handler), masking the line so it cannot storm.
void PicMaskUnexpected(int irq);
// Maps the controllers' ports on the bus.
void PicMapPorts();
// True when any request line is up (the cheap test before a full priority check).
extern bool PicLinesUp;
inline bool PicAnyLine() { return PicLinesUp; }
