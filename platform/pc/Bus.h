#pragma once
// The I/O port bus and the interrupt plumbing inside the virtual PC.
#include <cstdint>

using PortReadFn = uint8_t (*)(void* device, uint16_t offset);
using PortWriteFn = void (*)(void* device, uint16_t offset, uint8_t value);

// Maps ports first..first+count-1 to a device; offset is port - first.
void BusMap(uint16_t first, uint16_t count, void* device, PortReadFn read, PortWriteFn write);

// A device's interrupt request line (IRQ 0-15): level-triggered as wired on a PC bus.
void PicSetIrqLine(unsigned irq, bool asserted);

// The IRQ line whose vector the program hooked last (its handler replaced the one the
// BIOS left there), or -1: the line a serial driver listens on.
int InterruptsListenedIrq();

// Runs every pending interrupt whose path is open. Called on entry of every
// platform call; safe to call recursively (a handler's own port accesses do not nest).
void DeliverInterrupts();

// Devices that need to look at the host at safe points (a UART pulling bytes from its
// link) register a pump; HostPump runs every pump without blocking.
using DevicePump = void (*)(void* device);
void BusAddPump(void* device, DevicePump pump);
// Runs every registered pump once (the idle machinery calls it).
void BusRunPumps();
