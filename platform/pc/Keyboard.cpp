// The BIOS keystroke buffer: 16 words in a ring of which 15 hold keystrokes (head ==
// tail means empty), each the character in the low byte and the scan code above it.
#include "platform/pc/Keyboard.h"
#include "platform/Pc.h"
#include "platform/pc/Bios.h"
#include "platform/pc/HostSide.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/SafePoint.h"

namespace {
constexpr unsigned Slots = 16;
uint16_t Buffer[Slots];
unsigned Head = 0, Tail = 0;

bool Empty() { return Head == Tail; }
}  // namespace

void KeyboardReset() { Head = Tail = 0; }

void KeyboardPush(uint8_t character, uint8_t scan) {
    unsigned next = (Tail + 1) % Slots;
    if (next == Head) {          // full: the BIOS beeped and dropped the keystroke
        BiosRingBell();
        return;
    }
    Buffer[Tail] = static_cast<uint16_t>(scan << 8 | character);
    Tail = next;
}

bool KeyboardEmpty() { return Empty(); }

bool BiosKeyWaiting() {
    HostSafePoint();
    HostEnsureScreen();
    if (Empty()) HostPump();
    if (!Empty()) {
        HostKeyPollFound();
        return true;
    }
    HostNoSysopKeyboard(false);
    HostIdleKeyPoll();
    return !Empty();
}

uint16_t BiosReadKey() {
    HostSafePoint();
    HostEnsureScreen();
    while (Empty()) {
        HostPump();
        if (!Empty()) break;
        // Waiting for a key nobody can type (no sysop terminal, e.g. a local logon
        // started headless or a terminal that went away) would hang the node: end as
        // on a hang-up instead.
        HostNoSysopKeyboard(true);
        HostWaitIdle(IdleUntil::NextSecond);
        HostSafePoint();
    }
    uint16_t key = Buffer[Head];
    Head = (Head + 1) % Slots;
    HostKeyPollFound();
    HostNoteActivity();
    return key;
}

bool KeyboardRoom() { return (Tail + 1) % Slots != Head; }
