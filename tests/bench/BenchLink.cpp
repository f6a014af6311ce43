// The test bench's caller: an in-memory line offered on every COM port and taken by
// the first port the program uses (one caller, one line: a byte goes to one UART
// only, never split between four FIFOs). The script's bytes arrive at their virtual
// times, carrier drops at CarrierDropAtMs (as a modem's DCD: the door notices it as a
// serial door would), CTS and the line's speed are the setup's, and every byte the
// door writes to the line is kept. Like a real link, the line takes sent bytes into a sink and keeps its modem
// lines in a byte, so the door's sending takes the same path as on a real link.
#include "tests/bench/BenchLink.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bench.h"
#include "platform/host/core/Wait.h"
#include "platform/pc/Uart16550.h"

namespace {

struct BenchLine {
    bool Active = false;
    std::vector<BenchCallerBytes> Script;
    size_t Next = 0;        // the next script entry
    size_t Offset = 0;      // bytes of it already delivered
    int32_t CarrierDropAtMs = -1;
    bool Cts = true;
    uint32_t BytesPerSecond = 0;
    uint64_t NextFreeUs = 0;   // when the line can take its next byte
    int Owner = -1;         // the COM index (0-3) the line is plugged into, -1 until used
    std::string Sent;
    uint8_t Lines = 0;      // the modem's lines as MSR bits
    uint8_t Sink[4096];
    size_t SinkLength = 0;
    bool SinkOpen = true;
};
BenchLine Line;

bool CarrierUp() { return Line.CarrierDropAtMs < 0 || BenchNowMs() < static_cast<uint32_t>(Line.CarrierDropAtMs); }

void UpdateLines() {
    uint8_t lines = 0x20;   // DSR: the modem is on
    if (Line.Cts) lines |= 0x10;
    if (CarrierUp()) lines |= 0x80;
    Line.Lines = lines;
}

// What the sink holds goes to the kept bytes, in the order it was sent.
void EmptySink() {
    Line.Sent.append(reinterpret_cast<const char*>(Line.Sink), Line.SinkLength);
    Line.SinkLength = 0;
}

// Makes the bench's idle jump stop at the next thing the caller does.
void WakeForNextEvent() {
    uint32_t now = BenchNowMs();
    uint32_t next = UINT32_MAX;
    if (Line.Next < Line.Script.size()) next = Line.Script[Line.Next].AtMs;
    if (Line.CarrierDropAtMs >= 0 && static_cast<uint32_t>(Line.CarrierDropAtMs) > now &&
        static_cast<uint32_t>(Line.CarrierDropAtMs) < next)
        next = static_cast<uint32_t>(Line.CarrierDropAtMs);
    if (next != UINT32_MAX) HostWakeWithin(next > now ? next - now : 0);
}

int IndexOf(void* context) { return static_cast<int>(reinterpret_cast<uintptr_t>(context)); }

void Activate(void* context) {
    if (Line.Owner < 0) Line.Owner = IndexOf(context);
}

void Poll(void*) {
    EmptySink();
    WakeForNextEvent();
}

size_t Receive(void* context, uint8_t* out, size_t room) {
    if (Line.Owner != IndexOf(context)) return 0;
    size_t count = 0;
    uint32_t now = BenchNowMs();
    while (count < room && Line.Next < Line.Script.size() && Line.Script[Line.Next].AtMs <= now) {
        const std::string& bytes = Line.Script[Line.Next].Bytes;
        while (count < room && Line.Offset < bytes.size())
            out[count++] = static_cast<uint8_t>(bytes[Line.Offset++]);
        if (Line.Offset == bytes.size()) {
            ++Line.Next;
            Line.Offset = 0;
        }
    }
    if (!CarrierUp()) {
        // The line is dead: what the caller would have typed later never comes.
        Line.Next = Line.Script.size();
        count = 0;
    }
    WakeForNextEvent();
    return count;
}

// Called when the sink is full, or for every byte on a line of a given speed.
bool Transmit(void*, uint8_t value) {
    EmptySink();
    if (Line.BytesPerSecond) {
        // The transmitter stays busy for one byte's time.
        uint64_t now = uint64_t(BenchNowMs()) * 1000;
        if (Line.NextFreeUs > now) {
            HostWakeWithin(static_cast<uint32_t>((Line.NextFreeUs - now + 999) / 1000));
            return false;
        }
        // The clock moves in whole milliseconds: a byte may go up to one late.
        uint64_t floor = now >= 1000 ? now - 1000 : 0;
        Line.NextFreeUs = (Line.NextFreeUs > floor ? Line.NextFreeUs : floor) + 1000000 / Line.BytesPerSecond;
    }
    Line.Sent.push_back(static_cast<char>(value));
    return true;
}

}  // namespace


void BenchLinkStart(const BenchSetup& setup) {
    Line = BenchLine{};
    Line.Active = true;
    Line.Script = setup.Caller;
    Line.CarrierDropAtMs = setup.CarrierDropAtMs;
    Line.Cts = setup.Cts;
    Line.BytesPerSecond = setup.LineBytesPerSecond;
    Line.SinkOpen = Line.BytesPerSecond == 0;
    UpdateLines();
    UartsInstall();
    for (unsigned i = 0; i < 4; ++i) {
        UartWire wire;
        wire.Context = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
        wire.Activate = Activate;
        wire.Poll = Poll;
        wire.Receive = Receive;
        wire.Transmit = Transmit;
        wire.FixedLines = &Line.Lines;
        wire.Sink = Line.Sink;
        wire.SinkLength = &Line.SinkLength;
        wire.SinkRoom = sizeof Line.Sink;
        wire.SinkOpen = &Line.SinkOpen;
        UartReset(ComUart(i));
        UartPlug(i, wire, 0);
    }
}

void BenchLinkClockMoved() {
    if (Line.Active) UpdateLines();
}

void BenchLinkFinish(std::string& callerBytes) {
    EmptySink();
    callerBytes = Line.Sent;
}
