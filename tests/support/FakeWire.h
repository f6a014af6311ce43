#pragma once
// A UART's wire for tests at register level: the caller's bytes the UART's pump takes,
// what reached the line, the modem lines, and a line that may refuse a byte. With its
// inline parts it also gives the UART what a plain host link gives: a sink the UART
// stores sent bytes into, and the modem lines as a byte the UART reads itself.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include "platform/pc/Uart16550.h"

struct FakeWire {
    std::deque<uint8_t> Incoming;   // what the caller sends, taken by the UART's pump
    std::string Record;             // what reached the line by Transmit (and the sink, when drained)
    uint8_t Lines = 0xB0;           // CTS, DSR, DCD
    bool Accept = true;             // the line takes a byte handed to it by Transmit
    // A byte handed to Transmit first empties the sink into Record, as a host link's
    // buffer keeps the sink's bytes before it; otherwise the sink keeps what it holds.
    bool DrainsSink = false;
    uint8_t Sink[128] = {};
    size_t SinkLength = 0;
    size_t SinkRoom = 8;            // at most sizeof Sink
    bool SinkOpen = true;

    void EmptySink() {
        Record.append(reinterpret_cast<const char*>(Sink), SinkLength);
        SinkLength = 0;
    }
    // Everything on the line in order, for a line that drains its sink.
    std::string Sent() const { return Record + std::string(reinterpret_cast<const char*>(Sink), SinkLength); }
};

inline UartWire WireOf(FakeWire& w, bool inlineParts) {
    UartWire wire;
    wire.Context = &w;
    wire.Receive = [](void* c, uint8_t* out, size_t room) {
        auto& s = *static_cast<FakeWire*>(c);
        size_t n = 0;
        while (n < room && !s.Incoming.empty()) {
            out[n++] = s.Incoming.front();
            s.Incoming.pop_front();
        }
        return n;
    };
    wire.Transmit = [](void* c, uint8_t v) {
        auto& s = *static_cast<FakeWire*>(c);
        if (!s.Accept) return false;
        if (s.DrainsSink) s.EmptySink();
        s.Record.push_back(static_cast<char>(v));
        return true;
    };
    wire.ModemLines = [](void* c) { return static_cast<FakeWire*>(c)->Lines; };
    if (inlineParts) {
        wire.FixedLines = &w.Lines;
        wire.Sink = w.Sink;
        wire.SinkLength = &w.SinkLength;
        wire.SinkRoom = w.SinkRoom;
        wire.SinkOpen = &w.SinkOpen;
    }
    return wire;
}
