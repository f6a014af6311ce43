#pragma once
// The BIOS tick count at a time of day, as the bench's tick counter gives it (0x1800B0
// counts a day from midnight): a session record's start set by hand.
#include <cstdint>

inline uint32_t TicksAt(unsigned hour, unsigned minute, unsigned second) {
    return static_cast<uint32_t>((hour * 3600ull + minute * 60ull + second) * 1000ull * 0x1800B0 / 86400000ull);
}
