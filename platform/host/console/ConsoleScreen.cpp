// The attached console's screen: the cells that changed since the last update, at a
// bounded rate; dropped (and later sent whole) while the console does not read.
#include <cstring>
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/console/ConsoleSocketState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/terminal/Terminal.h"
#include "platform/host/core/Wait.h"

using namespace console;

void ConsoleSocketDraw(bool now) {
    Peer* p = AttachedPeer();
    if (!p || C.InShell) return;
    TerminalFrame frame{};
    if (!TerminalPcFrame(frame) || !frame.Cells) return;
    p = AttachedPeer();   // the frame's BIOS calls pass the safe point
    if (!p) return;
    uint8_t flags = static_cast<uint8_t>((frame.Mono ? ScreenMono : 0) | (frame.CursorOn ? ScreenCursorOn : 0));
    bool changed = !C.ShadowValid || flags != C.Flags || frame.Column != C.Column || frame.Row != C.Row;
    for (int k = 0; k < Cells && !changed; ++k)
        changed = Shadow[k] != (frame.Cells[k * 2] | frame.Cells[k * 2 + 1] << 8);
    if (!changed) return;
    // Waits can come one per line (a paced link): updates come at a bounded rate, and
    // the wait after the last one ends in time to send what is still to go.
    uint64_t at = HostRealMs();
    if (!now && C.ShadowValid && at - C.LastUpdateMs < UpdateGapMs) {
        HostWakeWithin(static_cast<uint32_t>(UpdateGapMs - (at - C.LastUpdateMs)));
        return;
    }
    // The largest update: the whole screen as one run.
    constexpr unsigned Largest = 4 + 4 + Cells * 2;
    if (!Room(*p, Largest)) {
        // Not read: this update is dropped, and the whole screen goes when there is room.
        C.ShadowValid = false;
        if (!C.LoggedDrop) Log("the console does not read: its screen updates are dropped");
        C.LoggedDrop = true;
        return;
    }

    static uint8_t payload[MaxPayload];
    unsigned length = 4;
    payload[0] = flags;
    payload[1] = frame.Column;
    payload[2] = frame.Row;
    payload[3] = 0;
    bool whole = !C.ShadowValid;
    // Runs of changed cells; a gap of up to two unchanged cells costs less than a new run.
    int cell = 0;
    while (cell < Cells && !whole) {
        const uint8_t* v = frame.Cells + cell * 2;
        if (Shadow[cell] == (v[0] | v[1] << 8)) {
            ++cell;
            continue;
        }
        int start = cell, end = cell + 1, gap = 0;
        for (int k = cell + 1; k < Cells && gap <= 2; ++k) {
            const uint8_t* w = frame.Cells + k * 2;
            if (Shadow[k] != (w[0] | w[1] << 8)) end = k + 1, gap = 0;
            else ++gap;
        }
        unsigned count = static_cast<unsigned>(end - start);
        if (length + 4 + count * 2 > MaxPayload) {
            whole = true;
            break;
        }
        payload[length++] = static_cast<uint8_t>(start & 0xFF);
        payload[length++] = static_cast<uint8_t>(start >> 8);
        payload[length++] = static_cast<uint8_t>(count & 0xFF);
        payload[length++] = static_cast<uint8_t>(count >> 8);
        std::memcpy(payload + length, frame.Cells + start * 2, count * 2);
        length += count * 2;
        cell = end;
    }
    if (whole) {
        length = 4;
        payload[length++] = 0;
        payload[length++] = 0;
        payload[length++] = static_cast<uint8_t>(Cells & 0xFF);
        payload[length++] = static_cast<uint8_t>(Cells >> 8);
        std::memcpy(payload + length, frame.Cells, Cells * 2);
        length += Cells * 2;
    }
    if (length == 4 && flags == C.Flags && frame.Column == C.Column && frame.Row == C.Row) return;
    for (int k = 0; k < Cells; ++k) Shadow[k] = static_cast<uint16_t>(frame.Cells[k * 2] | frame.Cells[k * 2 + 1] << 8);
    C.ShadowValid = true;
    C.LoggedDrop = false;
    C.Flags = flags;
    C.Column = frame.Column;
    C.Row = frame.Row;
    C.LastUpdateMs = at;
    Queue(*p, Screen, payload, length);
    Flush(*p);
}

void ConsoleSocketBell() {
    if (Peer* p = AttachedPeer()) {
        Queue(*p, Bell, nullptr, 0);
        Flush(*p);
    }
}
