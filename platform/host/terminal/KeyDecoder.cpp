#include "platform/host/terminal/KeyDecoder.h"
#include "platform/host/core/Cp437.h"

namespace {

// Scan codes of the US keyboard's keys, by the ASCII character they type
// (shifted and unshifted alike); 0 where no key types it.
uint8_t AsciiScan(uint8_t c) {
    static const char* const Rows[] = {
        "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",   // 0x02-0x0D
    };
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    static const char Letters[] = "QWERTYUIOP[]";       // 0x10-0x1B
    static const char Home[] = "ASDFGHJKL;'`";          // 0x1E-0x29
    static const char Bottom[] = "ZXCVBNM,./";          // 0x2C-0x35
    for (unsigned i = 0; i < 12; ++i)
        if (c == static_cast<uint8_t>(Rows[i][0]) || c == static_cast<uint8_t>(Rows[i][1]))
            return static_cast<uint8_t>(0x02 + i);
    static const char LettersShifted[] = "QWERTYUIOP{}";
    static const char HomeShifted[] = "ASDFGHJKL:\"~";
    static const char BottomShifted[] = "ZXCVBNM<>?";
    for (unsigned i = 0; i < 12; ++i)
        if (c == static_cast<uint8_t>(Letters[i]) || c == static_cast<uint8_t>(LettersShifted[i]))
            return static_cast<uint8_t>(0x10 + i);
    for (unsigned i = 0; i < 12; ++i)
        if (c == static_cast<uint8_t>(Home[i]) || c == static_cast<uint8_t>(HomeShifted[i]))
            return static_cast<uint8_t>(0x1E + i);
    for (unsigned i = 0; i < 10; ++i)
        if (c == static_cast<uint8_t>(Bottom[i]) || c == static_cast<uint8_t>(BottomShifted[i]))
            return static_cast<uint8_t>(0x2C + i);
    if (c == '\\' || c == '|') return 0x2B;
    if (c == ' ') return 0x39;
    return 0;
}

constexpr uint8_t ScanEsc = 0x01, ScanBackspace = 0x0E, ScanTab = 0x0F, ScanEnter = 0x1C;

void Emit(KeySink sink, void* context, uint8_t character, uint8_t scan) {
    sink(context, KeyStroke{character, scan});
}

// Alt plus a key that types c: the extended key the PC gives (letters keep their
// scan code, the digit row has codes of its own); false when there is none.
bool EmitAlt(uint8_t c, KeySink sink, void* context) {
    if (c >= '1' && c <= '9') { Emit(sink, context, 0, static_cast<uint8_t>(0x78 + c - '1')); return true; }
    if (c == '0') { Emit(sink, context, 0, 0x81); return true; }
    if (c == '-' || c == '_') { Emit(sink, context, 0, 0x82); return true; }
    if (c == '=' || c == '+') { Emit(sink, context, 0, 0x83); return true; }
    if (c < 0x21 || c > 0x7E) return false;
    uint8_t scan = AsciiScan(c);
    if (scan == 0) return false;
    Emit(sink, context, 0, scan);
    return true;
}

// A plain byte from the terminal: control keys, then printable ASCII.
void EmitByte(KeyDecoder& d, uint8_t c, KeySink sink, void* context) {
    bool afterCr = d.AfterCr;
    d.AfterCr = false;
    switch (c) {
    case 0x0D: d.AfterCr = true; Emit(sink, context, 13, ScanEnter); return;
    case 0x0A: if (!afterCr) Emit(sink, context, 13, ScanEnter); return;
    case 0x08: case 0x7F: Emit(sink, context, 8, ScanBackspace); return;
    case 0x09: Emit(sink, context, 9, ScanTab); return;
    case 0x1B: Emit(sink, context, 27, ScanEsc); return;
    case 0x00: Emit(sink, context, 0, 0x03); return;     // Ctrl-@ is an extended key
    case 0x1C: Emit(sink, context, c, 0x2B); return;
    case 0x1D: Emit(sink, context, c, 0x1B); return;
    case 0x1E: Emit(sink, context, c, 0x07); return;
    case 0x1F: Emit(sink, context, c, 0x0C); return;
    default: break;
    }
    if (c < 0x20) {   // Ctrl-letter: the letter's key
        Emit(sink, context, c, AsciiScan(static_cast<uint8_t>(c + 'A' - 1)));
        return;
    }
    Emit(sink, context, c, AsciiScan(c));
}

// Key modifiers in the xterm form: parameter 1 + shift 1 + alt 2 + ctrl 4 (+ meta 8).
enum class Mod { None, Shift, Ctrl, Alt };
Mod ModOf(unsigned param) {
    if (param < 2) return Mod::None;
    unsigned bits = param - 1;
    if (bits & (2 | 8)) return Mod::Alt;
    if (bits & 4) return Mod::Ctrl;
    if (bits & 1) return Mod::Shift;
    return Mod::None;
}

// An editing or cursor key: plain, Ctrl and Alt scan codes (Shift gives the plain one).
struct NavKey { uint8_t Plain, Ctrl, Alt; };
constexpr NavKey Up{0x48, 0x8D, 0x98}, Down{0x50, 0x91, 0xA0}, Left{0x4B, 0x73, 0x9B},
    Right{0x4D, 0x74, 0x9D}, HomeKey{0x47, 0x77, 0x97}, EndKey{0x4F, 0x75, 0x9F},
    PageUp{0x49, 0x84, 0x99}, PageDown{0x51, 0x76, 0xA1}, Insert{0x52, 0x92, 0xA2},
    Delete{0x53, 0x93, 0xA3};

void EmitNav(NavKey key, Mod mod, KeySink sink, void* context) {
    Emit(sink, context, 0, mod == Mod::Ctrl ? key.Ctrl : mod == Mod::Alt ? key.Alt : key.Plain);
}

// Function key n (1-12) with a modifier.
void EmitFunction(unsigned n, Mod mod, KeySink sink, void* context) {
    uint8_t scan;
    if (n <= 10) {
        uint8_t base = mod == Mod::Shift ? 0x54 : mod == Mod::Ctrl ? 0x5E : mod == Mod::Alt ? 0x68 : 0x3B;
        scan = static_cast<uint8_t>(base + n - 1);
    } else {
        uint8_t base = mod == Mod::Shift ? 0x87 : mod == Mod::Ctrl ? 0x89 : mod == Mod::Alt ? 0x8B : 0x85;
        scan = static_cast<uint8_t>(base + n - 11);
    }
    Emit(sink, context, 0, scan);
}

// The numbers of the sequence's parameters ("11", "1;5"): first and second.
void ParseParams(const KeyDecoder& d, unsigned& first, unsigned& second) {
    first = 0;
    second = 0;
    unsigned* target = &first;
    for (unsigned i = 0; i < d.ParamCount; ++i) {
        uint8_t c = d.Params[i];
        if (c >= '0' && c <= '9') {
            if (*target < 1000) *target = *target * 10 + (c - '0');
        } else if (c == ';') {
            if (target == &second) break;
            target = &second;
        }
    }
}

// The final byte of ESC [ ... or ESC O ...: the key it names, or nothing.
void EmitFinal(const KeyDecoder& d, uint8_t final, KeySink sink, void* context) {
    unsigned first, second;
    ParseParams(d, first, second);
    Mod mod = ModOf(second != 0 ? second : (d.State == KeyState::Ss3 ? first : 0));
    switch (final) {
    case 'A': EmitNav(Up, mod, sink, context); return;
    case 'B': EmitNav(Down, mod, sink, context); return;
    case 'C': EmitNav(Right, mod, sink, context); return;
    case 'D': EmitNav(Left, mod, sink, context); return;
    case 'H': EmitNav(HomeKey, mod, sink, context); return;
    case 'F': EmitNav(EndKey, mod, sink, context); return;
    case 'P': case 'Q': case 'R': case 'S':
        EmitFunction(static_cast<unsigned>(final - 'P' + 1), mod, sink, context);
        return;
    case 'Z': Emit(sink, context, 0, ScanTab); return;   // Shift-Tab
    default: break;
    }
    if (d.State == KeyState::Ss3) {   // the keypad in application mode
        static const char Keypad[] = "*+,-./0123456789";
        if (final == 'M') Emit(sink, context, 13, ScanEnter);
        else if (final >= 'j' && final <= 'y') Emit(sink, context, static_cast<uint8_t>(Keypad[final - 'j']), 0);
        return;
    }
    // ESC [ n ~ (vt220, xterm, linux console); rxvt marks Shift with $, Ctrl with ^.
    if (final == '$') mod = Mod::Shift;
    else if (final == '^' || final == '@') mod = Mod::Ctrl;
    else if (final != '~') return;
    switch (first) {
    case 1: case 7: EmitNav(HomeKey, mod, sink, context); return;
    case 2: EmitNav(Insert, mod, sink, context); return;
    case 3: EmitNav(Delete, mod, sink, context); return;
    case 4: case 8: EmitNav(EndKey, mod, sink, context); return;
    case 5: EmitNav(PageUp, mod, sink, context); return;
    case 6: EmitNav(PageDown, mod, sink, context); return;
    case 11: case 12: case 13: case 14: case 15: EmitFunction(first - 10, mod, sink, context); return;
    case 17: case 18: case 19: case 20: case 21: EmitFunction(first - 11, mod, sink, context); return;
    case 23: case 24: EmitFunction(first - 12, mod, sink, context); return;
    default: return;   // a key the PC has not got: nothing
    }
}

void FeedUtf8(KeyDecoder& d, uint8_t c, KeySink sink, void* context);

void FeedGround(KeyDecoder& d, uint8_t c, KeySink sink, void* context) {
    if (c == 0x1B) {
        d.AfterCr = false;
        d.State = KeyState::Escape;
        d.ParamCount = 0;
        return;
    }
    if (c < 0x80) { EmitByte(d, c, sink, context); return; }
    d.AfterCr = false;
    if (!d.Utf8) {   // Meta sets the high bit
        if (!EmitAlt(c & 0x7F, sink, context)) Emit(sink, context, c, 0);
        return;
    }
    FeedUtf8(d, c, sink, context);
}

void FeedUtf8(KeyDecoder& d, uint8_t c, KeySink sink, void* context) {
    if (d.Continuations > 0) {
        if ((c & 0xC0) == 0x80) {
            d.CodePoint = (d.CodePoint << 6) | (c & 0x3F);
            if (--d.Continuations == 0) {
                int byte = d.CodePoint > 0x10FFFF ? -1 : UnicodeToCp437(d.CodePoint);
                if (byte >= 0x20)
                    Emit(sink, context, static_cast<uint8_t>(byte), byte < 0x80 ? AsciiScan(static_cast<uint8_t>(byte)) : 0);
            }
            return;
        }
        d.Continuations = 0;   // a cut character is dropped; the byte starts afresh
        FeedGround(d, c, sink, context);
        return;
    }
    if (c >= 0xC2 && c <= 0xDF) { d.CodePoint = c & 0x1F; d.Continuations = 1; }
    else if (c >= 0xE0 && c <= 0xEF) { d.CodePoint = c & 0x0F; d.Continuations = 2; }
    else if (c >= 0xF0 && c <= 0xF4) { d.CodePoint = c & 0x07; d.Continuations = 3; }
    // anything else (a stray continuation, 0xC0, 0xC1, 0xF5-0xFF) is no character
}

}  // namespace

void KeyDecoderFeed(KeyDecoder& d, uint8_t c, KeySink sink, void* context) {
    if (d.Continuations > 0) { FeedUtf8(d, c, sink, context); return; }
    switch (d.State) {
    case KeyState::Ground:
        FeedGround(d, c, sink, context);
        return;
    case KeyState::Escape:
        if (c == '[') { d.State = KeyState::Csi; return; }
        if (c == 'O') { d.State = KeyState::Ss3; return; }
        if (c == 0x1B) { Emit(sink, context, 27, ScanEsc); return; }   // ESC pressed twice
        d.State = KeyState::Ground;
        if (EmitAlt(c, sink, context)) return;
        Emit(sink, context, 27, ScanEsc);
        FeedGround(d, c, sink, context);
        return;
    case KeyState::LinuxFunction:   // ESC [ [ A..E: F1-F5 of the linux console
        d.State = KeyState::Ground;
        if (c >= 'A' && c <= 'E') EmitFunction(static_cast<unsigned>(c - 'A' + 1), Mod::None, sink, context);
        else if (c == 0x1B) d.State = KeyState::Escape;
        return;
    case KeyState::Discard:
        if (c >= 0x20 && c <= 0x3F) return;
        d.State = KeyState::Ground;
        d.ParamCount = 0;
        if (c < 0x20 || c > 0x7E) FeedGround(d, c, sink, context);
        return;
    case KeyState::Csi:
    case KeyState::Ss3:
        if (c == 0x1B) { d.State = KeyState::Escape; d.ParamCount = 0; return; }   // cut off: start again
        if (d.State == KeyState::Csi && c == '[' && d.ParamCount == 0) { d.State = KeyState::LinuxFunction; return; }
        if (c >= 0x20 && c <= 0x3F && c != '$') {
            if (d.ParamCount < sizeof d.Params) d.Params[d.ParamCount++] = c;
            else d.State = KeyState::Discard;   // no key is that long: skip to its end
            return;
        }
        bool final = (c >= 0x40 && c <= 0x7E) || c == '$';
        if (final) EmitFinal(d, c, sink, context);
        d.State = KeyState::Ground;
        d.ParamCount = 0;
        if (!final) FeedGround(d, c, sink, context);   // a key typed into a cut sequence
        return;
    }
}

bool KeyDecoderWaiting(const KeyDecoder& d) {
    return d.State != KeyState::Ground || d.Continuations > 0;
}

void KeyDecoderTimeout(KeyDecoder& d, KeySink sink, void* context) {
    if (d.State == KeyState::Escape) Emit(sink, context, 27, ScanEsc);
    else if (d.State == KeyState::Csi && d.ParamCount == 0) Emit(sink, context, 0, 0x1A);   // Alt-[
    else if (d.State == KeyState::Ss3 && d.ParamCount == 0) Emit(sink, context, 0, 0x18);  // Alt-O
    d.State = KeyState::Ground;
    d.ParamCount = 0;
    d.Continuations = 0;
}
