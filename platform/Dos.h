#pragma once
// DOS services, with DOS names: a backslash separates path components, a drive
// letter is a folder mapped by the host (--drive X=/path; C: is "/" unless mapped),
// and a name that does not exist as written is looked up case-insensitively,
// component by component. Results are DOS error codes (0 = success).
#include <cstdint>
#include "runtime/ShortString.h"

struct DosTime { uint16_t Hour, Minute, Second, Hundredths; };
DosTime DosGetTime();                              // function 2Ch
void DosDelay(uint16_t milliseconds);              // the runtime's Delay

// DOS error codes
constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosNoMoreFiles = 18;
constexpr uint16_t DosLockViolation = 33;
constexpr uint16_t DosFileExists = 80;

// Open modes (function 3Dh)
constexpr uint8_t DosOpenRead = 0;
constexpr uint8_t DosOpenWrite = 1;
constexpr uint8_t DosOpenReadWrite = 2;

uint16_t DosOpen(const ShortString& name, uint8_t mode, int16_t& handle);          // 3Dh; a directory cannot be opened (5)
uint16_t DosCreate(const ShortString& name, int16_t& handle);                      // 3Ch; truncates an existing file
uint16_t DosCreateNew(const ShortString& name, int16_t& handle);                   // 5Bh; an existing file is kept (80)
uint16_t DosDelete(const ShortString& name);                                       // 41h; plain files only
uint16_t DosClose(int16_t handle);                                                 // 3Eh
// 5Ah: creates a new file of a unique name in folder (a path ending in a backslash,
// or empty for the current directory); name receives folder and the new name.
uint16_t DosCreateTemp(const ShortString& folder, ShortString& name, int16_t& handle);
uint16_t DosCommit(int16_t handle);                                                // 68h: flushed to the disk
// 56h. A file of the new name is replaced in one step, where DOS refused: a reader
// sees the old file or the new one, never neither.
uint16_t DosRename(const ShortString& from, const ShortString& to);
uint16_t DosRead(int16_t handle, void* buffer, uint16_t count, uint16_t& done);    // 3Fh
uint16_t DosWrite(int16_t handle, const void* buffer, uint16_t count, uint16_t& done); // 40h
// 5Ch: locks count bytes from offset of a file open for writing against every other
// handle, this program's or another's (several nodes' doors sharing a data file), until
// they are unlocked or the handle is closed. It never waits: 33 while another handle
// holds any of them (the door tries again a little later), 5 for a handle open for
// reading only. A region may lie beyond the end of the file (a lock file of no bytes).
uint16_t DosLockRegion(int16_t handle, int32_t offset, int32_t count);
uint16_t DosUnlockRegion(int16_t handle, int32_t offset, int32_t count);
// 42h: whence 0 from the start, 1 from the current position, 2 from the end.
uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t whence, int32_t& position);

// Find first (4Eh): 0 when an entry matching the name (wildcards ? and * allowed in
// the last component) with attributes within the mask is found; directories count
// only when the mask has 0x10. attributes: 0x01 read-only, 0x02 hidden, 0x04 system,
// 0x08 volume, 0x10 directory, 0x20 archive.
uint16_t DosFindFirst(const ShortString& name, uint8_t attributes);
// The same, with the entry found: its name as the folder holds it, its attributes and
// its time of last writing, local time packed as DOS packs it (time: hour << 11 |
// minute << 5 | second / 2; date: (year - 1980) << 9 | month << 5 | day).
// Find next (4Fh) goes on with the last find-first's search: 0 and the next entry, or
// DosNoMoreFiles (18) when there are no more.
struct DosFound {
    ShortString Name;
    uint8_t Attributes = 0;
    uint16_t Time = 0, Date = 0;
};
uint16_t DosFindFirst(const ShortString& name, uint8_t attributes, DosFound* found);
uint16_t DosFindNext(DosFound& found);

uint8_t DosGetDrive();                                      // 19h: 0 = A:
void DosSetDrive(uint8_t drive);                            // 0Eh
// The current directory of a drive (0 = default, 1 = A:), as "\PATH\SUB" without the drive.
uint16_t DosGetCurrentDirectory(uint8_t drive, ShortString& path);
uint16_t DosChangeDirectory(const ShortString& path);       // 3Bh
uint16_t DosMakeDirectory(const ShortString& path);         // 39h; an existing entry of that name: 5
uint16_t DosRemoveDirectory(const ShortString& path);       // 3Ah; only an empty directory

// The host path a DOS name resolves to (empty when its drive is not mapped). For messages.
bool DosHostPath(const ShortString& name, char* out, unsigned size);

// Environment (COMSPEC is the only variable the door reads).
bool DosGetEnv(const char* name, ShortString& value);
// EXEC (4Bh): runs a program with a command tail on the sysop's terminal and waits.
// Returns 0 when it ran, a DOS error code when it could not be started.
uint16_t DosExec(const ShortString& program, const ShortString& commandTail);
// The runtime's swap of interrupt vectors around EXEC.
void SwapVectors();
