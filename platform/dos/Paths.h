#pragma once
// DOS names to host paths, inside the DOS layer.
#include <cstdint>
#include "runtime/ShortString.h"

constexpr unsigned HostPathMax = 4096;

// How much of a name must already exist.
enum class Need { Whole, Folder };

// Resolves a DOS name to a host path in out. Each component that does not exist as
// written is looked up case-insensitively. Need::Whole: every component must exist
// (else DosFileNotFound for the last, DosPathNotFound for a folder); Need::Folder:
// the last component may be missing (it is then kept as written). The last
// component's text (as found, or as written) starts at out + *last when given.
uint16_t DosResolve(const ShortString& name, Need need, char* out, unsigned size, unsigned* last = nullptr);

// The folder a drive (0 = A:) is mapped to, nullptr when not mapped.
const char* DosDriveFolder(uint8_t drive);
uint8_t DosCurrentDrive();
