#pragma once
// Stand-ins for the platform under the drop-file readers in the fuzz target: files
// live in memory, faults can be injected, and a start-up error jumps back to the
// harness instead of ending the process.
#include <csetjmp>
#include <cstddef>
#include <cstdint>

struct FuzzFile {
    const char* Name;          // last component, compared ignoring case
    const uint8_t* Data;
    size_t Size;
    bool ReadOnlyOpenFails;    // opening for reading only fails (read and write works)
    bool Present;
};

struct FuzzFaults {
    unsigned FailingRead;      // the n-th DosRead call fails (0: none)
    bool CloseFails;
};

constexpr unsigned FuzzMaxFiles = 2;
extern FuzzFile FuzzFiles[FuzzMaxFiles];
extern FuzzFaults FuzzFault;
extern std::jmp_buf FuzzEscape;     // StartupError jumps here with 1
extern unsigned FuzzOpenHandles;    // handles not yet closed
extern char FuzzLastError[300];     // the last start-up error's text

void FuzzReset();
