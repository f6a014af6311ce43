#pragma once
// Helpers for the runtime's tests.
#include <cstddef>
#include <functional>
#include <string>

// Where a test child notes what happened (-1: nowhere).
extern int RuntimeTestFd;
void RuntimeTestNote(const char* text, size_t length);
inline void RuntimeTestNote(const std::string& text) { RuntimeTestNote(text.data(), text.size()); }

struct ChildOutcome {
    int Code;              // exit code, or minus the signal
    std::string Output;    // the notes, standard output and standard error, in order
};
// Runs body in a forked child with its notes, standard output and error on one pipe.
ChildOutcome RunChild(const std::function<void()>& body);
