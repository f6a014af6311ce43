#pragma once
// DOS drive letters as host folders. C: is "/" unless mapped; the others exist only
// when mapped (--drive=X=/path).

// Maps drive letter (either case) to a host folder; nullptr or "" removes the mapping.
void DosMapDrive(char letter, const char* folder);
