// The I/O port bus: a table from port number to the device that answers it.
// Unmapped ports read 0xFF (a floating data bus) and ignore writes.
#include "platform/pc/Bus.h"
#include "platform/Pc.h"
#include "platform/pc/SafePoint.h"
#include "platform/pc/HostSide.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Pic.h"
#include "platform/pc/Video.h"
#include "platform/pc/Uart16550.h"

namespace {
struct Device {
    void* Context;
    PortReadFn Read;
    PortWriteFn Write;
    uint16_t First;
};
constexpr unsigned MaxDevices = 32;
Device Devices[MaxDevices];
unsigned DeviceCount = 0;
uint8_t Owner[65536];      // 0 = unmapped, else index + 1 into Devices

struct Pump { void* Context; DevicePump Run; };
constexpr unsigned MaxPumps = 8;
Pump Pumps[MaxPumps];
unsigned PumpCount = 0;

bool Started = false;

void MapBuiltIn() {
    Started = true;
    PicMapPorts();
    VideoMapPorts();
}

void EnsureStarted() {
    if (!Started) MapBuiltIn();
}
}  // namespace

uint16_t UartFastBase = 1;
Uart16550* UartFast = nullptr;
bool PortSendWindows = true;

namespace {
// A UART the bus has served at its own base (all eight ports, active): later accesses
// to it may take the inline path.
void NoteServed(const Device& d) {
    if (d.Read != UartBusRead) return;
    Uart16550* u = static_cast<Uart16550*>(d.Context);
    if (!u->Activated || (d.First & 7) != 0) return;
    for (unsigned p = d.First; p < d.First + 8u; ++p)
        if (Owner[p] == 0 || &Devices[Owner[p] - 1] != &d) return;
    UartFast = u;
    UartFastBase = d.First;
}
}  // namespace

void BusReset() {
    UartFastBase = 1;
    for (unsigned i = 0; i < 65536; ++i) Owner[i] = 0;
    DeviceCount = 0;
    PumpCount = 0;
    MapBuiltIn();
}

void BusMap(uint16_t first, uint16_t count, void* device, PortReadFn read, PortWriteFn write) {
    if (!Started && device) MapBuiltIn();
    UartFastBase = 1;   // the table changes: the bus serves every port until it has looked again
    // The same device mapped again at the same place replaces its entry.
    unsigned index = DeviceCount;
    for (unsigned i = 0; i < DeviceCount; ++i)
        if (Devices[i].Context == device && Devices[i].First == first) index = i;
    if (index == DeviceCount) {
        if (DeviceCount == MaxDevices) return;
        ++DeviceCount;
    }
    Devices[index] = {device, read, write, first};
    for (unsigned p = first; p < static_cast<unsigned>(first) + count && p < 65536; ++p)
        Owner[p] = static_cast<uint8_t>(index + 1);
}

uint8_t PortInSlow(uint16_t port) {
    HostSafePoint();
    EnsureStarted();
    unsigned owner = Owner[port];
    if (!owner) return 0xFF;
    const Device& d = Devices[owner - 1];
    if (!d.Read) return 0xFF;
    uint8_t value = d.Read(d.Context, static_cast<uint16_t>(port - d.First));
    NoteServed(d);
    return value;
}

void PortOutSlow(uint16_t port, uint8_t value) {
    HostSafePoint();
    EnsureStarted();
    // A program writing ports is working, not spinning on the clock.
    HostNoteActivity();
    unsigned owner = Owner[port];
    if (owner) {
        const Device& d = Devices[owner - 1];
        if (d.Write) d.Write(d.Context, static_cast<uint16_t>(port - d.First), value);
        NoteServed(d);
    }
    // What the write changed (an IER bit, a PIC mask, an EOI) may let an IRQ through.
    if (PicAnyLine()) DeliverInterrupts();
}

void BusAddPump(void* device, DevicePump pump) {
    for (unsigned i = 0; i < PumpCount; ++i)
        if (Pumps[i].Context == device && Pumps[i].Run == pump) return;
    if (PumpCount < MaxPumps) Pumps[PumpCount++] = {device, pump};
}

// Runs every device pump once (HostPump and the idle wait call this).
void BusRunPumps() {
    for (unsigned i = 0; i < PumpCount; ++i) Pumps[i].Run(Pumps[i].Context);
}
