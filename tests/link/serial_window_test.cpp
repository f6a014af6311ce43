// The serial driver's string send (one run, or two after each other) with the
// platform's transmit window against the same send byte by byte: for each case of what the line does during a long send, the two
// must put the same bytes on the line, leave the same registers and driver state, and
// run the interrupt handler and the full safe points at the same places.
//
// What the line does happens where a real link's doing shows: when the UART hands
// it a byte its sink has no room for, and when the UART's pump looks at it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Pc.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Uart16550.h"
#include "runtime/Halt.h"
#include "tests/support/FakeWire.h"

namespace {

using namespace uart16550;

enum class Event {
    None,
    CtsDrops,       // CTS falls; it is back at the next look at the line
    CtsDropsLong,   // CTS falls for longer than a byte's send budget
    Xoff,           // the caller sends XOFF (after 13 other bytes); 14 bytes release it later
    LinkFull,       // the link takes nothing until the next look
    LineError,      // a framing error and an overrun are pending in LSR
    CallerTypes,    // 14 bytes arrive: a received-data interrupt falls due
    CarrierDrops,   // DCD falls for good (XOFF is then no longer waited for)
};

struct Case {
    const char* Name;
    std::vector<Event> AtSinkFull;   // what happens at the first, second ... full sink
    int CountdownEvery = 0;          // before every string: the countdown set to this (0: left)
    int CountdownCap = 0;            // before every string: the countdown at most this
};

// A line with a 100-byte sink and its own script at every full sink.
struct Line : FakeWire {
    Line() {
        Lines = MSR_CTS | MSR_DSR | MSR_DCD;
        SinkRoom = 100;
    }
    bool Refusing = false;
    bool CtsBackAtLook = false;
    uint32_t CtsBackAtMs = 0;   // 0: not waiting for it
    bool ReleaseAtLook = false;
    const Case* Script = nullptr;
    size_t NextEvent = 0;
};

Line TheLine;
std::vector<size_t> HandlerRuns;   // bytes on the line each time the interrupt handler ran

void Recorder() {
    HandlerRuns.push_back(TheLine.Sent().size());
    ComInterrupt();
}

void Arrive(const std::string& bytes) {
    for (char c : bytes) TheLine.Incoming.push_back(static_cast<uint8_t>(c));
}

bool Transmit(void*, uint8_t value) {
    Line& l = TheLine;
    if (l.Refusing) return false;
    if (l.NextEvent < l.Script->AtSinkFull.size()) {
        switch (l.Script->AtSinkFull[l.NextEvent++]) {
            case Event::None: break;
            case Event::CtsDrops:
                l.Lines &= ~MSR_CTS;
                l.CtsBackAtLook = true;
                break;
            case Event::Xoff:
                Arrive(std::string(13, 'k') + "\x13");
                l.Refusing = true;   // the byte waits for the next look, which takes the XOFF in
                return false;
            case Event::LinkFull:
                l.Refusing = true;
                return false;
            case Event::LineError: ComUart(0).Lsr |= LSR_FE | LSR_OE; break;
            case Event::CallerTypes:
                Arrive("fourteen bytes");
                l.Refusing = true;
                return false;
            case Event::CtsDropsLong:
                l.Lines &= ~MSR_CTS;
                l.CtsBackAtMs = BenchNowMs() + 130000;   // a byte's budget is about 119 s
                break;
            case Event::CarrierDrops: l.Lines &= ~MSR_DCD; break;
        }
    }
    l.EmptySink();
    l.Record.push_back(static_cast<char>(value));
    return true;
}

void Look(void*) {
    Line& l = TheLine;
    l.Refusing = false;
    if (l.CtsBackAtMs && BenchNowMs() >= l.CtsBackAtMs) {
        l.CtsBackAtMs = 0;
        l.Lines |= MSR_CTS;
    }
    if (l.CtsBackAtLook) {
        l.CtsBackAtLook = false;
        l.Lines |= MSR_CTS;
    }
    if (XoffHeld && !l.ReleaseAtLook) {
        l.ReleaseAtLook = true;
        Arrive("released by 14");
    }
}

// What one send left, as "name=value" lines.
using Trace = std::map<std::string, std::string>;

std::string Numbers(const std::vector<size_t>& values) {
    std::string text;
    for (size_t v : values) text += std::to_string(v) + " ";
    return text;
}

// Sends 40 strings of 1-255 bytes on COM1 (every other one as two runs, cut anywhere)
// in a bench child (its clock is virtual, so the waits of both runs take the same
// course) and returns what happened.
Trace SendAll(const Case& c, bool windows) {
    std::string file = testing::TempDir() + "serial_window_trace." + std::to_string(getpid());
    std::remove(file.c_str());
    BenchSetup setup;
    setup.TimeoutMs = 3600000;
    BenchResult result = RunOnBench(setup, [&] {
        PortSendWindows = windows;
        HostSafePointSoon();   // both runs start at a full safe point
        TheLine = Line{};
        TheLine.Script = &c;
        HandlerRuns.clear();
        UartWire wire = WireOf(TheLine, true);
        wire.Poll = Look;
        wire.Transmit = Transmit;
        UartPlug(0, wire, 0);
        Session.ComPort = 1;
        Session.CtsFlow = true;
        Session.XonXoff = true;
        ComOpen(1);
        ComSetLine(38400, 8, 0, 1);
        SetIntVec(ComVector, Recorder);

        std::vector<size_t> countdowns;
        std::mt19937 random(7);
        for (int s = 0; s < 40; ++s) {
            ShortString text;
            unsigned length = 1 + random() % 255;
            for (unsigned i = 0; i < length; ++i) text.Append(static_cast<uint8_t>(' ' + random() % 95));
            if (c.CountdownEvery) SafePointCountdown = c.CountdownEvery;
            if (c.CountdownCap && SafePointCountdown > c.CountdownCap) SafePointCountdown = c.CountdownCap;
            if (s % 2) {
                unsigned cut = random() % (text.Length + 1u);
                ComSendBytes(text.Chars, cut, text.Chars + cut, text.Length - cut);
            } else {
                ComSendString(text);
            }
            countdowns.push_back(static_cast<size_t>(SafePointCountdown));
        }
        const Uart16550& u = ComUart(0);
        Trace t;
        t["sent"] = TheLine.Sent();
        t["countdowns"] = Numbers(countdowns);
        t["handler"] = Numbers(HandlerRuns);
        t["registers"] = Numbers({u.Ier, u.Lcr, u.Mcr, u.Lsr, u.Msr, u.Thr, u.RxCount, u.SpinRegister});
        t["thr"] = Numbers({u.ThrFull, u.ThreInterrupt, u.IrqAsserted});
        t["xoff"] = XoffHeld ? "held" : "free";
        t["ring"] = std::string(reinterpret_cast<const char*>(RxBuffer), RxWrite);
        std::string out;
        for (const auto& [key, value] : t) out += key + "=" + value + "\n";
        std::ofstream(file, std::ios::binary) << out;
        Halt(0);
    });
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.Signal, 0);
    Trace t;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) t[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::remove(file.c_str());
    return t;
}

TEST(SerialWindow, SendsWhatTheByteByBytePathSends) {
    const Case cases[] = {
        {"quiet line", {}},
        {"CTS drops mid-run", {Event::None, Event::CtsDrops, Event::None, Event::CtsDrops}},
        {"CTS down past a byte's budget", {Event::CtsDropsLong}},
        {"XOFF arrives mid-run", {Event::None, Event::Xoff}},
        {"link buffer full", {Event::LinkFull, Event::None, Event::LinkFull, Event::LinkFull}},
        {"line status errors", {Event::LineError, Event::None, Event::LineError}},
        {"received-data interrupt pending", {Event::CallerTypes, Event::CallerTypes}},
        {"carrier lost, then XOFF", {Event::CarrierDrops, Event::Xoff}},
        {"countdown near zero", {Event::None, Event::CtsDrops}, 7},
        {"countdown at one", {}, 1},
        {"sysop's screen keeps the countdown short", {Event::LinkFull, Event::CallerTypes}, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Trace bytewise = SendAll(c, false);
        Trace windowed = SendAll(c, true);
        EXPECT_GT(bytewise["sent"].size(), 200u);
        for (const char* key : {"sent", "countdowns", "handler", "registers", "thr", "xoff", "ring"}) {
            EXPECT_EQ(windowed[key], bytewise[key]) << key;
        }
    }
}

// The events above really happened: the handler ran, XOFF held sending back and was
// released, and the window did the sending on the quiet line.
TEST(SerialWindow, TheCasesHappen) {
    Case xoff{"XOFF", {Event::None, Event::Xoff}};
    Trace t = SendAll(xoff, true);
    EXPECT_EQ(t["xoff"], "free");
    EXPECT_EQ(t["ring"], std::string(13, 'k') + "released by 14") << "XOFF taken in, then the release";
    Case quiet{"quiet", {}}, ctsLong{"CTS down long", {Event::CtsDropsLong}};
    EXPECT_LT(SendAll(ctsLong, true)["sent"].size(), SendAll(quiet, true)["sent"].size()) << "a byte dropped";
    Case interrupt{"typing", {Event::CallerTypes}};
    EXPECT_EQ(SendAll(interrupt, true)["ring"], "fourteen bytes");
}

}  // namespace
