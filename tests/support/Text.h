#pragma once
// Texts in tests: a short string as std::string, how often a text occurs, and what a
// file holds.
#include <fstream>
#include <iterator>
#include <string>
#include "runtime/ShortString.h"

inline std::string Text(const ShortString& s) { return std::string(reinterpret_cast<const char*>(s.Chars), s.Length); }

// Occurrences of needle in haystack, overlapping ones included.
inline int CountOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// A file's bytes ("" when there is no such file).
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
