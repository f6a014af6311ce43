#pragma once
// A virtual PC with the four UARTs on a scripted wire, for driver tests at register level.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Pc.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Uart16550.h"

struct ScriptedWire {
    std::deque<uint8_t> Incoming;   // what the caller sends, taken by the UART's pump
    std::string Sent;               // what reached the line
    uint8_t Lines = 0xB0;           // DCD, DSR, CTS
    bool Accept = true;             // the line takes bytes
};

inline ScriptedWire TheWire;

inline UartWire WireFor(ScriptedWire& w) {
    UartWire wire;
    wire.Context = &w;
    wire.Receive = [](void* c, uint8_t* out, size_t room) {
        auto& s = *static_cast<ScriptedWire*>(c);
        size_t n = 0;
        while (n < room && !s.Incoming.empty()) {
            out[n++] = s.Incoming.front();
            s.Incoming.pop_front();
        }
        return n;
    };
    wire.Transmit = [](void* c, uint8_t v) {
        auto& s = *static_cast<ScriptedWire*>(c);
        if (!s.Accept) return false;
        s.Sent.push_back(static_cast<char>(v));
        return true;
    };
    wire.ModemLines = [](void* c) { return static_cast<ScriptedWire*>(c)->Lines; };
    return wire;
}

class SerialRig : public ::testing::Test {
protected:
    void SetUp() override { Reset(0); }
    void TearDown() override { ComClose(); }

    // Power-on PC; every COM port on the scripted wire; COM(irqPort) jumpered to irq.
    void Reset(unsigned irq, unsigned irqPort = 0) {
        ComClose();
        PcReset();
        UartsInstall();
        TheWire = ScriptedWire{};
        for (unsigned i = 0; i < 4; ++i) {
            UartReset(ComUart(i));
            UartPlug(i, WireFor(TheWire), i == irqPort ? irq : 0);
        }
        Session = SessionRecord{};
        XoffHeld = false;
    }

    // The caller sends bytes; the UART's pump takes them and a platform call lets the IRQ in.
    void CallerSends(const std::string& bytes, unsigned port) {
        for (char c : bytes) TheWire.Incoming.push_back(static_cast<uint8_t>(c));
        Uart16550& u = ComUart(port - 1);
        for (int round = 0; round < 200 && (!TheWire.Incoming.empty() || u.RxCount > 0); ++round) {
            UartPump(u);          // fills the FIFO, or marks the character time-out
            EnableInterrupts();   // a safe point: pending interrupts run
        }
    }

    std::string ReadAll() {
        std::string out;
        while (ComCharReady()) out.push_back(static_cast<char>(ComReadByte()));
        return out;
    }
};
