#pragma once
// Keystrokes of the sysop decoded but not yet in the BIOS buffer (it holds 15): a
// pasted line waits here instead of being dropped, and goes in as the program takes
// keys out. Each sysop keyboard (the terminal, an attached console) has one.
#include "platform/host/terminal/KeyDecoder.h"

struct KeyQueue {
    static constexpr unsigned Slots = 512;
    KeyStroke Keys[Slots] = {};   // set in full: a queue at file scope needs no code at start
    unsigned Head = 0, Count = 0;
};

// Adds a keystroke; one more than a paste is dropped (the BIOS would have beeped too).
void KeyQueuePush(KeyQueue& queue, KeyStroke key);
// Moves keystrokes into the BIOS buffer while it has room.
void KeyQueueDrain(KeyQueue& queue);
inline unsigned KeyQueueRoom(const KeyQueue& queue) { return KeyQueue::Slots - queue.Count; }
inline void KeyQueueClear(KeyQueue& queue) { queue.Head = queue.Count = 0; }
