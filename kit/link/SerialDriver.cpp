// The serial port driver: an interrupt-fed 1024-byte receive ring and polled sending
// with CTS and XON/XOFF flow control, for an 8250/16450/16550 UART on COM1-COM4.
// A full ring never drops a caller's byte: the receive interrupt stops until there is
// room, and what the caller sends meanwhile waits in the UART and on the line.
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Host.h"
#include "platform/Pc.h"

bool PortOpen = false;
bool XoffHeld = false;
bool SlavePic = false;
uint16_t ComBase = 0;
uint8_t ComVector = 0;
uint8_t ComIrqMask = 0;
uint16_t PicBase = 0;
bool (*ComCallOver)() = nullptr;
bool ComEnding = false;
uint8_t RxBuffer[1024];
volatile uint16_t RxRead = 0;
volatile uint16_t RxWrite = 0;

namespace {

InterruptHandler OldComVector = nullptr;

// UART registers, as offsets from ComBase.
constexpr uint16_t RBR = 0, THR = 0, DLL = 0;
constexpr uint16_t IER = 1, DLM = 1;
constexpr uint16_t IIR = 2, FCR = 2;
constexpr uint16_t LCR = 3, MCR = 4, LSR = 5, MSR = 6;

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
constexpr uint8_t LSR_DR = 0x01, LSR_THRE = 0x20;
constexpr uint8_t MSR_CTS = 0x10, MSR_DCD = 0x80;
constexpr uint8_t IER_RDA = 0x01;
constexpr uint8_t IIR_RECEIVED_DATA = 4;

constexpr uint8_t PIC_EOI = 0x20;
constexpr uint16_t MASTER_PIC = 0x20, SLAVE_PIC = 0xA0;

constexpr uint8_t XON = 0x11, XOFF = 0x13;
constexpr uint16_t RingSize = 1024;
// A full ring stops the receive interrupt; reading brings it back once this much is free.
constexpr uint16_t RxResumeRoom = 64;
bool RxHeldBack = false;

struct PortEntry {
    uint16_t Base;
    uint8_t Vector;
    uint8_t Mask;
};
constexpr PortEntry PortTable[4] = {
    {0x3F8, 0x0C, 0x10},   // COM1, IRQ 4
    {0x2F8, 0x0B, 0x08},   // COM2, IRQ 3
    {0x3E8, 0x0C, 0x10},   // COM3, IRQ 4
    {0x2E8, 0x0B, 0x08},   // COM4, IRQ 3
};

uint16_t NextIndex(uint16_t index) { return static_cast<uint16_t>((index + 1) % RingSize); }

// What a send waits for: the caller (CTS, XON) or the transmitter (THRE).
enum class SendWait { Caller, Transmitter };

// Once the call's time has run out, the door is saying its last words (ComEnding) or it
// was told to stop, the caller's own holds end at once, and the transmitter gets a little
// over a tick, far more than a working line needs for a byte: a caller still reading
// gets the last words after what was sent before them. A line that lets a byte wait
// that long is held, and from then on every wait ends at once until the call has time
// again.
bool LineHeldAfterTime = false;

// The send budget, counted in changes of the low 16 bits of the BIOS tick counter.
// The counter is noted when the first wait begins: a byte that finds CTS up and the
// transmitter empty (nearly every byte) never reads the clock. Nobody holds the door
// past its call: a wait on the caller ends at once when the door is stopping, and,
// looked at once a tick, when carrier is gone or the call's time has run out.
struct SendBudget {
    uint16_t Noted = 0;
    uint16_t Left = SendTimeoutTicks;
    uint8_t Grace = 3;       // looks at the clock after the time has run out (two tick changes)
    bool Started = false;
    // True when the wait is over (and stays so for this byte).
    bool Over(SendWait wait) {
        if (Left == 0) return true;
        bool stopping = HostStopping();
        if (stopping && wait == SendWait::Caller) return End();
        uint16_t now = static_cast<uint16_t>(BiosTickCount());
        if (Started && now == Noted) return false;
        Noted = now;
        if (Started && --Left == 0) return true;
        Started = true;
        if (!(PortIn(static_cast<uint16_t>(ComBase + MSR)) & MSR_DCD)) return End();
        if (!ComEnding && !stopping && (!ComCallOver || !ComCallOver())) {
            LineHeldAfterTime = false;
            return false;
        }
        if (wait == SendWait::Caller || LineHeldAfterTime) return End();
        if (--Grace > 0) return false;
        LineHeldAfterTime = true;
        return End();
    }
    bool End() {
        Left = 0;
        return true;
    }
};

}  // namespace

void ComSetFifo(int16_t level) {
    uint8_t value;
    switch (level) {
        case 1: value = 0x01; break;
        case 4: value = 0x41; break;
        case 8: value = 0x81; break;
        case 14: value = 0xC1; break;
        default: value = 0x00; break;
    }
    PortOut(static_cast<uint16_t>(ComBase + FCR), value);
}

void ComOpen(int16_t port) {
    if (PortOpen || port < 1 || port > 4) return;
    ComEnding = false;
    LineHeldAfterTime = false;
    int16_t irq = Session.IrqOverride;
    SlavePic = irq > 7;
    PicBase = SlavePic ? SLAVE_PIC : MASTER_PIC;
    const PortEntry& entry = PortTable[port - 1];
    ComBase = entry.Base;
    if (irq == 0) {
        ComVector = entry.Vector;
        ComIrqMask = entry.Mask;
    } else {
        // The start-up refuses anything outside 0-15; the mask keeps a stray value inside the table.
        unsigned n = static_cast<unsigned>(irq) & 0x0F;
        ComVector = static_cast<uint8_t>(n <= 7 ? n + 0x08 : n + 0x68);
        ComIrqMask = static_cast<uint8_t>(1u << (n % 8));
    }
    (void)PortIn(static_cast<uint16_t>(ComBase + RBR));
    (void)PortIn(static_cast<uint16_t>(ComBase + IIR));
    DisableInterrupts();
    OldComVector = GetIntVec(ComVector);
    SetIntVec(ComVector, ComInterrupt);
    RxRead = 0;
    RxWrite = 0;
    RxHeldBack = false;
    uint16_t mcr = static_cast<uint16_t>(ComBase + MCR);
    PortOut(mcr, static_cast<uint8_t>(PortIn(mcr) | MCR_DTR | MCR_RTS | MCR_OUT2));
    PortOut(static_cast<uint16_t>(ComBase + IER), IER_RDA);
    uint16_t mask = static_cast<uint16_t>(PicBase + 1);
    PortOut(mask, static_cast<uint8_t>(PortIn(mask) & ~ComIrqMask));
    EnableInterrupts();
    ComSetFifo(14);
    PortOpen = true;
}

void ComClose() {
    if (!PortOpen) return;
    PortOpen = false;
    ComSetFifo(0);
    DisableInterrupts();
    uint16_t mask = static_cast<uint16_t>(PicBase + 1);
    PortOut(mask, static_cast<uint8_t>(PortIn(mask) | ComIrqMask));
    PortOut(static_cast<uint16_t>(ComBase + IER), 0);
    uint16_t mcr = static_cast<uint16_t>(ComBase + MCR);
    PortOut(mcr, static_cast<uint8_t>(PortIn(mcr) & 0xF7));
    SetIntVec(ComVector, OldComVector);
    EnableInterrupts();
    PortOut(mcr, static_cast<uint8_t>(PortIn(mcr) & 0xFD));
}

void ComSetRate(int32_t rate) {
    if (rate <= 0) return;
    // Above 115200 the divisor would be 0: the UART keeps the divisor it has.
    if (rate > 115200) return;
    uint16_t divisor = static_cast<uint16_t>(115200 / rate);
    uint16_t lcr = static_cast<uint16_t>(ComBase + LCR);
    DisableInterrupts();
    uint8_t format = PortIn(lcr);
    PortOut(lcr, static_cast<uint8_t>(format | LCR_DLAB));
    PortOut(static_cast<uint16_t>(ComBase + DLL), static_cast<uint8_t>(divisor & 0xFF));
    PortOut(static_cast<uint16_t>(ComBase + DLM), static_cast<uint8_t>(divisor >> 8));
    PortOut(lcr, format);
    EnableInterrupts();
}

void ComSetFormat(int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) return;
    uint8_t value = static_cast<uint8_t>(dataBits - 5);
    if (stopBits == 2) value |= 0x04;
    if (parity == 1) value |= 0x18;
    if (parity == 2) value |= 0x08;
    DisableInterrupts();
    PortOut(static_cast<uint16_t>(ComBase + LCR), value);
    EnableInterrupts();
}

void ComSetLine(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (!PortOpen) return;
    ComSetRate(rate);
    ComSetFormat(dataBits, parity, stopBits);
}

bool ComCharReady() { return RxRead != RxWrite; }

uint8_t ComReadByte() {
    uint16_t read = RxRead;
    if (read == RxWrite) return 255;
    uint8_t value = RxBuffer[read];
    RxRead = NextIndex(read);
    if (RxHeldBack && static_cast<uint16_t>(RxRead - RxWrite - 1) % RingSize >= RxResumeRoom) {
        // Room again: the handler takes what waited in the UART.
        DisableInterrupts();
        RxHeldBack = false;
        PortOut(static_cast<uint16_t>(ComBase + IER), IER_RDA);
        EnableInterrupts();
    }
    return value;
}

bool ComCarrier() {
    // No port: nothing to ask, and a session without a port has no line to lose.
    if (!PortOpen) return true;
    return (PortIn(static_cast<uint16_t>(ComBase + MSR)) & MSR_DCD) != 0;
}

namespace {
// One byte out: raise DTR, RTS and OUT2, wait for CTS (with CTS flow) and for XON
// (with XON/XOFF), wait for the transmitter, then THR with interrupts off. The three
// waits share one budget; a held XOFF ends with it (the XON is taken as lost, so the
// bytes after it do not wait again) and the byte then goes. Inline, so a string costs no
// call per byte.
// The platform calls SendOne makes for a byte that waits for nothing: the MCR read and
// write, the CTS read (with CTS flow), the LSR read, the THR write, STI.
constexpr int32_t SendOneCalls(bool ctsFlow) { return ctsFlow ? 6 : 5; }
inline void SendOne(uint8_t value) {
    if (!PortOpen) return;
    SendBudget budget;
    uint16_t mcr = static_cast<uint16_t>(ComBase + MCR);
    uint16_t msr = static_cast<uint16_t>(ComBase + MSR);
    uint16_t lsr = static_cast<uint16_t>(ComBase + LSR);
    PortOut(mcr, static_cast<uint8_t>(PortIn(mcr) | MCR_DTR | MCR_RTS | MCR_OUT2));
    if (Session.CtsFlow)
        while (!(PortIn(msr) & MSR_CTS))
            if (budget.Over(SendWait::Caller)) return;
    if (Session.XonXoff)
        while (XoffHeld && (PortIn(msr) & MSR_DCD))
            if (budget.Over(SendWait::Caller)) {
                XoffHeld = false;
                break;
            }
    while (!(PortIn(lsr) & LSR_THRE))
        if (budget.Over(SendWait::Transmitter)) return;
    DisableInterrupts();
    PortOut(static_cast<uint16_t>(ComBase + THR), value);
    EnableInterrupts();
}
}  // namespace

namespace {
// The bytes of a string that SendOne would send without waiting, sent as one run: the
// platform's transmit window says what SendOne's MCR, MSR and LSR reads would return
// for the next bytes, and SendOne's steps are taken against that once for the run
// (raising the lines changes nothing, CTS is up when CTS flow is on, no XOFF is held,
// the transmitter is empty). As many bytes as the line takes at once and the platform
// calls allow are then sent in one step, with the same register effects SendOne would
// have. Returns how many were sent; every other byte goes through SendOne.
// How many of count bytes the window takes at once (0: none, or no window).
unsigned WindowRun(unsigned count) {
    PortSendWindow window;
    if (!PortOpen || !PortSendWindowOpen(ComBase, window)) return 0;
    if ((window.Mcr | MCR_DTR | MCR_RTS | MCR_OUT2) != window.Mcr) return 0;
    if (Session.CtsFlow && !(window.Msr & MSR_CTS)) return 0;
    if (Session.XonXoff && XoffHeld) return 0;
    if (!(window.Lsr & LSR_THRE)) return 0;
    int32_t callsEach = SendOneCalls(Session.CtsFlow);
    uint32_t run = count;
    if (run > window.Room) run = window.Room;
    if (window.Calls < 0) return 0;
    // Divided only when the calls are what limits the run (a division costs more than
    // the whole of a short run).
    if (static_cast<int64_t>(run) * callsEach > window.Calls) run = static_cast<uint32_t>(window.Calls / callsEach);
    return run;
}

void Commit(const uint8_t* bytes, unsigned count) { PortSendWindowCommit(bytes, count, SendOneCalls(Session.CtsFlow)); }

unsigned SendRun(const uint8_t* bytes, unsigned count) {
    unsigned run = WindowRun(count);
    if (run) Commit(bytes, run);
    return run;
}

// A byte the window does not cover: out of line, so the run's loop stays small.
[[gnu::noinline]] void SendOneOfString(uint8_t value) { SendOne(value); }
}  // namespace

void ComSendByte(uint8_t value) { SendOne(value); }

void ComSendBytes(const uint8_t* bytes, unsigned count) {
    unsigned i = 0;
    while (i < count) {
        unsigned sent = SendRun(bytes + i, count - i);
        i += sent;
        if (sent == 0) SendOneOfString(bytes[i++]);
    }
}

// Two runs the window takes whole go as two commits through it: the window after the
// first says what it said before, less the room and calls the first used, so this is
// what two sends of them would do.
void ComSendBytes(const uint8_t* bytes, unsigned count, const uint8_t* more, unsigned moreCount) {
    if (count + moreCount != 0 && WindowRun(count + moreCount) == count + moreCount) {
        if (count) Commit(bytes, count);
        if (moreCount) Commit(more, moreCount);
        return;
    }
    ComSendBytes(bytes, count);
    ComSendBytes(more, moreCount);
}

void ComSendString(const ShortString& text) { ComSendBytes(text.Chars, text.Length); }

void ComInterrupt() {
    uint8_t id = PortIn(static_cast<uint16_t>(ComBase + IIR));
    if ((id & 0x07) == IIR_RECEIVED_DATA) {
        for (;;) {
            if (NextIndex(RxWrite) == RxRead) {
                // The ring is full: the bytes wait in the UART, and the caller's next ones
                // behind it on the line, until ComReadByte has made room.
                PortOut(static_cast<uint16_t>(ComBase + IER), 0);
                RxHeldBack = true;
                break;
            }
            uint8_t value = PortIn(static_cast<uint16_t>(ComBase + RBR));
            if (Session.XonXoff && value == XOFF) {
                XoffHeld = true;
                break;
            }
            if (Session.XonXoff && value == XON) {
                XoffHeld = false;
                break;
            }
            XoffHeld = false;
            uint16_t write = RxWrite;
            RxBuffer[write] = value;
            RxWrite = NextIndex(write);
            if (!(PortIn(static_cast<uint16_t>(ComBase + LSR)) & LSR_DR)) break;
        }
    }
    if (SlavePic) PortOut(SLAVE_PIC, PIC_EOI);
    PortOut(MASTER_PIC, PIC_EOI);
}
