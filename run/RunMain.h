#pragma once
// KALMORUN's own flow once the call has started as KALMO's does: the program's drop
// files and terminal, the relay both ways, and the end of the call.
#include "runtime/ShortString.h"

// The program's name as KALMO --doors shows it (its file name).
extern char ProgramName[64];
void NameProgram(const char* path);
// Starts the program (words: its name and arguments as given) and relays the call until
// it ends; never returns.
[[noreturn]] void RunProgram(char* const* words, int count);
