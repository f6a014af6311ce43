// The sysop's keystrokes on their way into the BIOS keyboard buffer.
#include "platform/host/terminal/KeyQueue.h"
#include "platform/pc/Keyboard.h"

void KeyQueuePush(KeyQueue& queue, KeyStroke key) {
    if (queue.Count == KeyQueue::Slots) return;
    queue.Keys[(queue.Head + queue.Count++) % KeyQueue::Slots] = key;
}

void KeyQueueDrain(KeyQueue& queue) {
    while (queue.Count > 0 && KeyboardRoom()) {
        KeyStroke key = queue.Keys[queue.Head];
        queue.Head = (queue.Head + 1) % KeyQueue::Slots;
        --queue.Count;
        KeyboardPush(key.Char, key.Scan);
    }
}
