#pragma once
// Helpers for the runtime's tests.
#include <cstddef>
#include <string>

// Where the host stand-ins note what happened (-1: nowhere).
extern int RuntimeTestFd;
void RuntimeTestNote(const char* text, size_t length);
inline void RuntimeTestNote(const std::string& text) { RuntimeTestNote(text.data(), text.size()); }
