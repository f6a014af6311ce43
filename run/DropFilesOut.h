#pragma once
// The drop files a program run by KALMORUN reads, written from the session record into
// its private folder: DOOR32.SYS, DOOR.SYS, DORINFO1.DEF (each also in lower case) and
// BBSDEV.DRP, CR LF line ends.
#include <cstdint>
// The caller's window, and whether the program writes UTF-8; false when a file could
// not be written.
bool WriteProgramDropFiles(unsigned columns, unsigned rows, bool programUtf8);
// The BBS software the files name: "KALMORUN" and this version (set by main).
extern const char* RunnerVersion;
// A number that stays the same for a caller's name (the drop files' user record).
int32_t UserKey();
