// UTF-8 to code page 437 for a program's output.
#include "platform/host/link/ProgramUtf8.h"
#include "platform/host/core/Cp437.h"

namespace {
uint8_t Glyph(uint32_t code) {
    if (code < 0x80) return static_cast<uint8_t>(code);
    int byte = UnicodeToCp437(code);
    // A glyph CP437 keeps among its control bytes would reach the caller as a control.
    return byte >= 0x80 ? static_cast<uint8_t>(byte) : '?';
}
constexpr uint32_t Smallest[4] = {0, 0x80, 0x800, 0x10000};
}  // namespace

unsigned Utf8ToCp437(Utf8Decoder& d, const uint8_t* in, unsigned count, uint8_t* out) {
    unsigned written = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t b = in[i];
        if (d.Need) {
            if ((b & 0xC0) == 0x80) {
                d.Code = (d.Code << 6) | (b & 0x3F);
                if (--d.Need == 0) {
                    bool valid = d.Code >= Smallest[d.Length - 1] && d.Code <= 0x10FFFF &&
                                 !(d.Code >= 0xD800 && d.Code <= 0xDFFF);
                    out[written++] = valid ? Glyph(d.Code) : '?';
                }
                continue;
            }
            d.Need = 0;              // broken: "?" for what came, and this byte afresh
            out[written++] = '?';
        }
        if (b < 0x80) {
            out[written++] = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            d.Length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            d.Need = d.Length - 1;
            d.Code = b & (0x7F >> d.Length);
        } else {
            out[written++] = '?';
        }
    }
    return written;
}

unsigned Utf8Finish(Utf8Decoder& d, uint8_t* out) {
    if (!d.Need) return 0;
    d.Need = 0;
    out[0] = '?';
    return 1;
}
