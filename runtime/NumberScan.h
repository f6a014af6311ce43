#pragma once
// The number syntax shared by the text reader and the whole-text conversion, read one
// byte at a time so that a run of any length can be judged: an optional "+" or "-",
// then decimal digits, or "$" and hexadecimal digits; nothing else.
// Decimal values must lie in -2147483648..2147483647; hexadecimal ones may use all
// 32 bits ($FFFFFFFF is -1), as the Pascal runtime read them.
#include <cstdint>

struct NumberScan {
    uint8_t Stage = 0;        // 0 start, 1 after the sign, 2 after "$", 3 in the digits
    bool Negative = false;
    bool Hex = false;
    bool Invalid = false;
    uint64_t Magnitude = 0;   // stays below 2^33: larger values are invalid at once
};

inline int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline void ScanByte(NumberScan& s, uint8_t c) {
    if (s.Invalid) return;
    if (s.Stage == 0 && (c == '+' || c == '-')) {
        s.Negative = c == '-';
        s.Stage = 1;
        return;
    }
    if (s.Stage <= 1 && c == '$') {
        s.Hex = true;
        s.Stage = 2;
        return;
    }
    int digit = s.Hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) {
        s.Invalid = true;
        return;
    }
    s.Stage = 3;
    s.Magnitude = s.Magnitude * (s.Hex ? 16 : 10) + static_cast<unsigned>(digit);
    uint64_t limit = s.Hex ? 0xFFFFFFFFull : (s.Negative ? 2147483648ull : 2147483647ull);
    if (s.Magnitude > limit) s.Invalid = true;
}

// The value when the bytes seen form a whole valid number.
inline bool ScanResult(const NumberScan& s, int32_t& value) {
    value = 0;
    if (s.Invalid || s.Stage != 3) return false;
    uint32_t bits = static_cast<uint32_t>(s.Magnitude);
    if (s.Negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}
