// What an attached console types: keystrokes for the program and bytes for the relayed
// shell. Nothing of it is dropped: what the key queue or the shell's pty has no room
// for yet is held, and the door reads nothing more from that console until it has
// been taken (the console's own socket buffer waits meanwhile, as a terminal's does).
#include <poll.h>
#include <cerrno>
#include <cstring>
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/console/ConsoleSocketState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/core/WriteAll.h"
#include "platform/host/terminal/KeyQueue.h"

namespace console {

namespace {
// How much of the bytes the keys or the shell take now.
unsigned Take(uint8_t type, const uint8_t* bytes, unsigned length) {
    if (type == Keys) {
        KeyQueueDrain(Keystrokes);
        unsigned taken = 0;
        for (; taken + 1 < length && KeyQueueRoom(Keystrokes) > 0; taken += 2)
            KeyQueuePush(Keystrokes, {bytes[taken], bytes[taken + 1]});
        if (taken) HostNoteActivity();
        KeyQueueDrain(Keystrokes);
        return taken;
    }
    if (!C.InShell || C.ShellMaster < 0) return length;   // no shell (any more) to type into
    int error = 0;
    size_t written = WriteAll(C.ShellMaster, bytes, length, false, &error);
    if (error && error != EAGAIN) return length;   // the pty is gone: the shell's end follows
    return static_cast<unsigned>(written);
}
}  // namespace

void SetEvents(Peer& p) {
    short in = p.Closing || Holding(p) ? 0 : POLLIN;
    HostSetWaitEvents(p.WaitId, static_cast<short>(in | (p.OutLen ? POLLOUT : 0)));
}

void TakeInput(Peer& p, uint8_t type, const uint8_t* bytes, unsigned length) {
    unsigned taken = Take(type, bytes, length);
    if (taken == length) return;
    p.HeldType = type;
    std::memcpy(HeldOf(p), bytes + taken, length - taken);
    p.HeldLength = length - taken;
    p.HeldAt = 0;
    SetEvents(p);
}

bool DeliverHeld(Peer& p) {
    if (!Holding(p)) return true;
    p.HeldAt += Take(p.HeldType, HeldOf(p) + p.HeldAt, p.HeldLength - p.HeldAt);
    if (Holding(p)) return false;
    p.HeldAt = p.HeldLength = 0;
    SetEvents(p);
    return true;
}

unsigned MessageRest(const Reader& reader) {
    if (reader.Length < HeaderSize) return HeaderSize - reader.Length;
    return HeaderSize + (reader.Data[1] | reader.Data[2] << 8) - reader.Length;
}

bool ShellInputHeld() {
    for (const Peer& p : Peers)
        if (p.Used && Holding(p) && p.HeldType == ShellInput) return true;
    return false;
}

}  // namespace console

using namespace console;

void ConsoleSocketAfterPoll() {
    for (Peer& p : Peers) {
        if (!p.Used || !Holding(p)) continue;
        // A console that went away while its keys were held: once they are taken, the
        // rest of what it sent is read and its end seen.
        if (DeliverHeld(p) && p.HungUp) OnPeer(&p, POLLIN);
    }
    KeyQueueDrain(Keystrokes);
}
