#pragma once
// KALMORUN's own options (taken out of the command line before the host's) and the
// program's command line with its {codes} replaced.
#include <cstdint>

enum class Door32Mode : uint8_t { Local, Stdio };
struct RunOptionsRecord {
    Door32Mode Door32 = Door32Mode::Local;   // --door32=local|stdio
    bool ProgramUtf8 = false;                // --door-charset=utf8
    int IdleMinutes = -1;                    // --idle=MINUTES (-1: the kit's rule, 0: off)
    const char* Term = "pcansi";             // --term=NAME
    const char* Directory = nullptr;         // --dir=DIR
    const char* DropDir = nullptr;           // --drop-dir=DIR
};
extern RunOptionsRecord RunOptions;

// Takes KALMORUN's options out of argv (those before the first word that is no option);
// returns the new argc, or -1 with a message in error.
int TakeRunOptions(int argc, char** argv, char* error, unsigned errorSize);

// What {dropdir} {door32} {doorsys} {dorinfo} {bbsdev} {node} {minutes} stand for.
struct RunCodes {
    const char* DropDir;
    int Node;
    int Minutes;
};
// The program's arguments with the codes replaced, each word on its own (no shell ever
// sees them): fills argv (room entries, the last nullptr); false when there are too many.
bool BuildProgramArgs(char* const* words, int count, const RunCodes& codes, const char** argv, unsigned room);
