#pragma once
// Turns the bytes a terminal sends for its keys into PC keystrokes (character and
// BIOS scan code, as the keyboard buffer holds them). A pure state machine: the
// terminal feeds it every byte it reads and tells it when a short pause has passed,
// which is how a lone ESC is told from the start of an escape sequence.
#include <cstdint>

struct KeyStroke {
    uint8_t Char;   // 0 for an extended key
    uint8_t Scan;
};
using KeySink = void (*)(void* context, KeyStroke key);

enum class KeyState : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Discard };

struct KeyDecoder {
    bool Utf8 = true;            // the terminal sends UTF-8; otherwise a set high bit is Meta
    KeyState State = KeyState::Ground;
    uint8_t Params[16] = {};     // parameter bytes of the sequence being read
    uint8_t ParamCount = 0;
    uint32_t CodePoint = 0;      // UTF-8 character being read
    uint8_t Continuations = 0;   // continuation bytes still to come
    bool AfterCr = false;        // the last key was a CR (a LF right after it is the same Enter)
};

void KeyDecoderFeed(KeyDecoder& decoder, uint8_t byte, KeySink sink, void* context);
// True while bytes are held that a pause would settle (a lone ESC, a cut sequence).
bool KeyDecoderWaiting(const KeyDecoder& decoder);
// The pause has passed: a held ESC becomes the ESC key, ESC [ and ESC O become
// Alt-[ and Alt-O, anything else unfinished is dropped.
void KeyDecoderTimeout(KeyDecoder& decoder, KeySink sink, void* context);
