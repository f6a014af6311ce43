#pragma once
// Texts in tests: a short string as std::string, and how often a text occurs.
#include <string>
#include "runtime/ShortString.h"

inline std::string Text(const ShortString& s) { return std::string(reinterpret_cast<const char*>(s.Chars), s.Length); }

// Occurrences of needle in haystack, overlapping ones included.
inline int CountOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}
