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
#include "tests/support/FakeWire.h"

// Every byte sent reaches the wire by Transmit (no inline parts): Record is the line.
inline FakeWire TheWire;

class SerialRig : public ::testing::Test {
protected:
    void SetUp() override { Reset(0); }
    void TearDown() override { ComClose(); }

    // Power-on PC; every COM port on the scripted wire; COM(irqPort) jumpered to irq.
    void Reset(unsigned irq, unsigned irqPort = 0) {
        ComClose();
        PcReset();
        UartsInstall();
        TheWire = FakeWire{};
        for (unsigned i = 0; i < 4; ++i) {
            UartReset(ComUart(i));
            UartPlug(i, WireOf(TheWire, false), i == irqPort ? irq : 0);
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
