// Key and line input. GetKey waits for the next key from the sysop or the caller and
// ends the call on the third quiet minute, on exhausted time or on lost carrier.
#include "kit/interaction/Input.h"

#include "kit/interaction/StatusLine.h"
#include "kit/interaction/SysopKeys.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/CallEnd.h"
#include "kit/session/Session.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "runtime/Halt.h"

namespace {
constexpr int32_t SecondsPerDay = 86400;
constexpr uint32_t TicksPerDay = 0x1800B0;   // the BIOS tick counter's day: 1193180 / 65536 a second
constexpr int32_t QuietPeriod = 60;      // a quiet period counts when it is longer than this
constexpr int16_t QuietStrikes = 3;
constexpr uint8_t Backspace = 8;
constexpr uint8_t Delete = 127;          // many terminals' Backspace key
constexpr uint8_t Enter = 13;
constexpr int16_t DefaultLineLength = 80;
}  // namespace

int32_t TickSeconds(uint32_t ticks) {
    return static_cast<int32_t>(uint64_t(ticks % TicksPerDay) * SecondsPerDay / TicksPerDay);
}

int32_t ClockSeconds() { return TickSeconds(BiosTickCount()); }

int32_t ElapsedSeconds(int32_t reference, int32_t now) {
    return now >= reference ? now - reference : now + SecondsPerDay - reference;
}

int16_t MinutesUsed() {
    return static_cast<int16_t>(ElapsedSeconds(TickSeconds(Session.StartTicks), ClockSeconds()) / 60);
}

int32_t SecondsLeft() {
    int32_t used = ElapsedSeconds(TickSeconds(Session.StartTicks), ClockSeconds());
    int32_t left = int32_t(Session.TimeLimit) * 60 - used;
    return left < 0 ? 0 : left;
}

// Held within 16 bits: a limit at the bottom of its range never wraps into hours.
int16_t MinutesLeft() {
    int32_t left = int32_t(Session.TimeLimit) - MinutesUsed();
    return static_cast<int16_t>(left < INT16_MIN ? INT16_MIN : left);
}

bool CallTimeUp() { return MinutesLeft() < 1; }

bool KeyAvailable() {
    if (ConsoleKeyPressed()) return true;
    return CallerLinked() && ComCharReady();
}

void EndCall(CallEnding ending) {
    ShortString message;
    bool pause = true;
    switch (ending) {
        case CallEnding::CarrierLost:
            message = "Loss of Carrier Detected!  Returning to BBS!";
            pause = false;
            NoteCallEnd(CallEndReason::HungUp);
            break;
        case CallEnding::TimeExpired:
            message = "Sorry, your time has expired!";
            NoteCallEnd(CallEndReason::TimeExpired);
            break;
        case CallEnding::Inactivity:
            message = "Keyboard input time has expired!";
            NoteCallEnd(CallEndReason::Inactivity);
            break;
    }
    HostLog(ShortString("\xFE ") + message);
    GotoXY(1, 23);
    SetColor(14, 0);
    SendLine("");
    SendLine(message);
    if (pause) ConsoleDelay(1000);
    Halt(0);
}

void QuietStart(QuietWatch& watch) {
    watch.Reference = ClockSeconds();
    watch.Strikes = 0;
}

void QuietCheck(QuietWatch& watch) {
    if (ElapsedSeconds(watch.Reference, ClockSeconds()) <= QuietPeriod) return;
    DrawStatusLine(false);
    watch.Reference = ClockSeconds();
    if (++watch.Strikes >= QuietStrikes) EndCall(CallEnding::Inactivity);
}

uint8_t GetKey() {
    for (;;) {  // one cycle; a sysop key that HandleSysopKey consumed starts the next
        QuietWatch quiet;
        QuietStart(quiet);
        DrawStatusLine(false);
        bool remote = CallerLinked();
        if (remote && !ComCarrier()) EndCall(CallEnding::CarrierLost);

        for (;;) {
            if (ConsoleKeyPressed()) {
                uint8_t c = HandleSysopKey();
                if (c != 0) return c;
                break;
            }
            if (remote && ComCharReady()) return ComReadByte();

            QuietCheck(quiet);
            if (CallTimeUp()) EndCall(CallEnding::TimeExpired);
        }
    }
}

void InputLine(ShortString& text, int16_t maxLength) {
    if (maxLength <= 0) maxLength = DefaultLineLength;
    ShortString line;
    int16_t count = 0;
    for (;;) {
        uint8_t c = GetKey();
        if (c == Backspace || c == Delete) {
            // DEL, which many terminals send for Backspace, edits like it and echoes as it.
            if (!line.Empty()) {
                line.Delete(line.Length, 1);
                SendString(ShortString(&Backspace, 1));
                --count;
            }
        } else if (c == Enter) {
            text = line;
            SendLine("");
            return;
        } else if (count < maxLength && line.Length < ShortString::MaxLength) {
            line += static_cast<char>(c);
            SendString(ShortString(&c, 1));
            ++count;
        }
    }
}
