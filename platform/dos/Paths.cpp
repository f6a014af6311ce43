// DOS names on the host: "\" and "/" separate components, "X:" picks a mapped drive,
// a name starting with "/" is a host path, anything else is relative to the current
// directory. A component that does not exist as written is matched case-insensitively.
#include "platform/dos/Paths.h"
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/dos/Drives.h"
#include "platform/host/core/FolderNames.h"

namespace {
char DriveFolders[26][HostPathMax];
bool DriveReported[26];
uint8_t CurrentDrive = 2;   // C:

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

bool IsFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void ReportUnmapped(uint8_t drive) {
    if (DriveReported[drive]) return;
    DriveReported[drive] = true;
    char letter = static_cast<char>('A' + drive);
    ShortString line("Drive ");
    line.Append(static_cast<uint8_t>(letter)).Append(": is not mapped; start the door with --drive=");
    line.Append(static_cast<uint8_t>(letter)).Append("=/path/to/folder");
    HostLog(line);
}

// Appends "/" and a component to out (length used); false when it does not fit.
bool Join(char* out, unsigned size, unsigned& used, const char* part, unsigned length) {
    bool slash = used > 0 && out[used - 1] != '/';
    if (used + (slash ? 1 : 0) + length + 1 > size) return false;
    if (slash) out[used++] = '/';
    std::memcpy(out + used, part, length);
    used += length;
    out[used] = 0;
    return true;
}

// The entry of folder whose name equals name ignoring case (the smallest such name,
// so that the choice does not depend on the folder's order), copied into found.
bool FindIgnoringCase(const char* folder, const char* name, char* found, unsigned size) {
    FolderNames names;
    if (!FolderOpen(names, folder[0] ? folder : ".")) return false;
    bool any = false;
    while (const char* entry = FolderNext(names)) {
        if (strcasecmp(entry, name) != 0) continue;
        if (std::strlen(entry) + 1 > size) continue;
        if (!any || std::strcmp(entry, found) < 0) {
            std::strcpy(found, entry);
            any = true;
        }
    }
    FolderClose(names);
    return any;
}
// A DOS name as host text: a backslash is a slash. False for an empty name and for one
// holding a NUL, which no host name can.
bool HostText(const ShortString& name, char (&text)[ShortString::MaxLength + 1]) {
    if (name.Length == 0) return false;
    for (unsigned i = 0; i < name.Length; ++i) {
        uint8_t c = name.Chars[i];
        if (c == 0) return false;
        text[i] = c == '\\' ? '/' : static_cast<char>(c);
    }
    text[name.Length] = 0;
    return true;
}

// Where the path starts, in out (used: its length): the folder of the drive "X:"
// names, the host's root for a host path (hostAbsolute), the current drive's folder
// for "\...", and nothing (the current directory) for a relative name. rest: the text
// after the drive.
uint16_t StartOfPath(const char* text, bool hostAbsolute, char* out, unsigned size, unsigned& used, const char*& rest) {
    out[0] = 0;
    rest = text;
    uint8_t letter = static_cast<uint8_t>(text[0] | 0x20);
    if (text[0] && text[1] == ':' && letter >= 'a' && letter <= 'z') {
        uint8_t drive = static_cast<uint8_t>(letter - 'a');
        const char* folder = DosDriveFolder(drive);
        if (!folder) {
            ReportUnmapped(drive);
            return DosPathNotFound;
        }
        rest = text + 2;
        // "X:name" is relative to the current directory when X: is the current drive.
        if (rest[0] == '/' || drive != CurrentDrive)
            if (!Join(out, size, used, folder, std::strlen(folder))) return DosPathNotFound;
    } else if (hostAbsolute) {
        if (!Join(out, size, used, "/", 1)) return DosPathNotFound;
    } else if (text[0] == '/') {
        const char* folder = DosDriveFolder(CurrentDrive);
        if (!folder) return DosPathNotFound;
        if (!Join(out, size, used, folder, std::strlen(folder))) return DosPathNotFound;
    }
    return 0;
}

// Appends one component of a name to out: as written when that exists, else the entry
// of its folder that matches it ignoring case. A component before the last must be a
// folder that is there; the last may be missing when need allows it (kept as written).
// lastAt: where the component starts in out.
uint16_t AppendComponent(char* out, unsigned size, unsigned& used, const char* part, unsigned length, bool isLast,
                         Need need, unsigned& lastAt) {
    unsigned before = used;
    if (!Join(out, size, used, part, length)) return DosPathNotFound;
    lastAt = before == 0 || out[before] != '/' ? before : before + 1;
    if (!Exists(out)) {
        char wanted[256];
        std::memcpy(wanted, part, length);
        wanted[length] = 0;
        char found[256];
        // The folder to search is out up to the component: ended there while it is
        // searched (no copy of a whole path on the stack), then given its component back.
        char kept = out[before];
        out[before] = 0;
        bool matched = FindIgnoringCase(out, wanted, found, sizeof found);
        bool folderMissing = !matched && before > 0 && isLast && need != Need::Whole && !IsFolder(out);
        out[before] = kept;
        if (!matched) {
            if (!isLast) return DosPathNotFound;   // a folder on the way is missing
            if (need == Need::Whole) return DosFileNotFound;
            return folderMissing ? DosPathNotFound : 0;
        }
        used = before;
        out[used] = 0;
        if (!Join(out, size, used, found, static_cast<unsigned>(std::strlen(found)))) return DosPathNotFound;
    }
    return isLast || IsFolder(out) ? 0 : DosPathNotFound;
}

}  // namespace

void DosMapDrive(char letter, const char* folder) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return;
    char* slot = DriveFolders[letter - 'A'];
    slot[0] = 0;
    if (!folder) return;
    std::strncat(slot, folder, HostPathMax - 1);
    size_t length = std::strlen(slot);
    while (length > 1 && slot[length - 1] == '/') slot[--length] = 0;
}

const char* DosDriveFolder(uint8_t drive) {
    if (drive >= 26) return nullptr;
    if (DriveFolders[drive][0]) return DriveFolders[drive];
    return drive == 2 ? "/" : nullptr;
}

uint8_t DosCurrentDrive() { return CurrentDrive; }

uint16_t DosResolve(const ShortString& name, Need need, char* out, unsigned size, unsigned* last) {
    char text[ShortString::MaxLength + 1];
    if (!HostText(name, text)) return DosFileNotFound;
    unsigned used = 0;
    const char* rest = text;
    if (uint16_t error = StartOfPath(text, name.Chars[0] == '/', out, size, used, rest)) return error;

    unsigned lastAt = used;
    while (*rest) {
        while (*rest == '/') ++rest;
        if (!*rest) break;
        const char* end = rest;
        while (*end && *end != '/') ++end;
        const char* next = end;
        while (*next == '/') ++next;
        uint16_t error = AppendComponent(out, size, used, rest, static_cast<unsigned>(end - rest), *next == 0, need, lastAt);
        if (error) return error;
        rest = next;
    }
    if (used == 0 && !Join(out, size, used, ".", 1)) return DosPathNotFound;
    if (last) *last = lastAt;
    return 0;
}

bool DosHostPath(const ShortString& name, char* out, unsigned size) {
    if (!out || size == 0) return false;
    uint16_t error = DosResolve(name, Need::Folder, out, size);
    uint8_t letter = static_cast<uint8_t>(name.At(1) | 0x20);
    if (error == DosPathNotFound && name.At(2) == ':' && letter >= 'a' && letter <= 'z' &&
        !DosDriveFolder(static_cast<uint8_t>(letter - 'a'))) {
        out[0] = 0;
        return false;
    }
    return true;
}

uint8_t DosGetDrive() { return CurrentDrive; }

void DosSetDrive(uint8_t drive) {
    if (drive == CurrentDrive) return;
    const char* folder = DosDriveFolder(drive);
    if (!folder || !IsFolder(folder)) return;   // DOS leaves the drive as it was
    if (chdir(folder) == 0) CurrentDrive = drive;
}
