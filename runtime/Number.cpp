#include "runtime/Number.h"
#include "runtime/NumberScan.h"

int32_t TextToNumber(const ShortString& text, bool* ok) {
    unsigned i = 0;
    while (i < text.Length && text.Chars[i] == ' ') ++i;
    NumberScan scan;
    for (; i < text.Length; ++i) ScanByte(scan, text.Chars[i]);
    int32_t value = 0;
    bool valid = ScanResult(scan, value);
    if (ok) *ok = valid;
    return value;
}

ShortString NumberToText(int32_t value) {
    uint8_t digits[12];
    unsigned count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[sizeof digits - 1 - count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[sizeof digits - 1 - count++] = '-';
    return ShortString(digits + sizeof digits - count, count);
}

ShortString NumberToText(int32_t value, unsigned width) {
    ShortString digits = NumberToText(value);
    ShortString out;
    while (out.Length + digits.Length < width && out.Length < ShortString::MaxLength) out.Append(' ');
    return out.Append(digits);
}
