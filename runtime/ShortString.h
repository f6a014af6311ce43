#pragma once
// A length-prefixed string of at most 255 bytes of code page 437, as the
// Pascal runtime kept every text. Every assignment and concatenation cuts at
// 255. No heap: the bytes live inside the value.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ShortString {
    static constexpr unsigned MaxLength = 255;
    uint8_t Length = 0;
    uint8_t Chars[MaxLength] = {};

    ShortString() = default;
    ShortString(const char* text) { Assign(text); }                  // NOLINT: a literal is a string
    ShortString(const uint8_t* bytes, size_t count) { Assign(bytes, count); }

    void Assign(const char* text) { Assign(reinterpret_cast<const uint8_t*>(text), text ? std::strlen(text) : 0); }
    void Assign(const uint8_t* bytes, size_t count) {
        Length = static_cast<uint8_t>(count > MaxLength ? MaxLength : count);
        if (Length) std::memmove(Chars, bytes, Length);
    }
    void Clear() { Length = 0; }
    bool Empty() const { return Length == 0; }

    // 1-based, as Pascal indexes strings; 0 outside the text.
    uint8_t At(unsigned position) const { return position >= 1 && position <= Length ? Chars[position - 1] : 0; }
    uint8_t Last() const { return Length ? Chars[Length - 1] : 0; }

    ShortString& Append(const uint8_t* bytes, size_t count) {
        size_t room = MaxLength - Length;
        if (count > room) count = room;
        if (count) std::memmove(Chars + Length, bytes, count);
        Length = static_cast<uint8_t>(Length + count);
        return *this;
    }
    ShortString& Append(const ShortString& other) { return Append(other.Chars, other.Length); }
    ShortString& Append(const char* text) { return Append(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }
    ShortString& Append(uint8_t c) { return Append(&c, 1); }
    ShortString& operator+=(const ShortString& other) { return Append(other); }
    ShortString& operator+=(const char* text) { return Append(text); }
    ShortString& operator+=(char c) { return Append(static_cast<uint8_t>(c)); }

    // Copy of characters [position, position + count), 1-based, clipped to the text.
    ShortString Copy(unsigned position, unsigned count) const {
        ShortString out;
        if (position < 1) position = 1;
        if (position > Length) return out;
        unsigned available = Length - position + 1;
        out.Assign(Chars + position - 1, count < available ? count : available);
        return out;
    }
    // Removes count characters from position (1-based).
    void Delete(unsigned position, unsigned count) {
        if (position < 1 || position > Length || count == 0) return;
        unsigned available = Length - position + 1;
        if (count > available) count = available;
        std::memmove(Chars + position - 1, Chars + position - 1 + count, available - count);
        Length = static_cast<uint8_t>(Length - count);
    }
    // Position (1-based) of the first c, 0 when absent.
    unsigned Pos(uint8_t c) const {
        for (unsigned i = 0; i < Length; ++i)
            if (Chars[i] == c) return i + 1;
        return 0;
    }

    bool operator==(const ShortString& other) const {
        return Length == other.Length && std::memcmp(Chars, other.Chars, Length) == 0;
    }
    bool operator==(const char* text) const { return *this == ShortString(text); }
};

inline ShortString operator+(ShortString left, const ShortString& right) { return left.Append(right); }
inline ShortString operator+(ShortString left, const char* right) { return left.Append(right); }
