// Find first (4Eh) and find next (4Fh): the entries matching a name within an attribute mask.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cstring>
#include "platform/Dos.h"
#include "platform/dos/Paths.h"
#include "platform/host/core/FolderNames.h"

namespace {
constexpr uint8_t AttrReadOnly = 0x01, AttrHidden = 0x02, AttrSystem = 0x04, AttrDirectory = 0x10,
                  AttrArchive = 0x20;

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// DOS wildcards, ignoring case: "?" one character, "*" any run; "*.*" everything.
bool Matches(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// The DOS attributes of a host entry (name, in the folder open as folder).
uint8_t AttributesOf(int folder, const char* name, const struct stat& st) {
    uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= AttrDirectory;
    else if (S_ISREG(st.st_mode)) attributes |= AttrArchive;
    else attributes |= AttrSystem;   // devices, pipes, sockets
    if (name[0] == '.') attributes |= AttrHidden;
    if (faccessat(folder, name, W_OK, 0) != 0) attributes |= AttrReadOnly;
    return attributes;
}

// A host time as DOS keeps a file's: local time, two-second steps, 1980 to 2107.
void PackTime(time_t when, uint16_t& time, uint16_t& date) {
    struct tm local {};
    if (!localtime_r(&when, &local) || local.tm_year < 80) {
        time = 0;
        date = 1 << 5 | 1;   // 1980-01-01
        return;
    }
    int year = local.tm_year - 80 > 127 ? 127 : local.tm_year - 80;
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// The search find-first starts and find-next goes on with (the DTA's reserved part).
// The small fields and the pattern come first: a search writes only the head of each
// buffer, so all it writes lies together in one page or two.
struct Search {
    uint8_t Attributes = 0;
    unsigned Returned = 0;   // entries handed out so far, in the folder's order
    bool Active = false;
    char Pattern[256];
    char Folder[HostPathMax];
};
constinit Search Current{};

// The next matching entry after the ones already returned, and when it was changed.
// Not inlined: the folder's names are on the stack only while it looks, not beneath the
// time zone's loading that the entry's time may start.
[[gnu::noinline]] uint16_t NextMatch(Search& search, DosFound* found, time_t& modified) {
    FolderNames names;
    if (!FolderOpen(names, search.Folder[0] ? search.Folder : ".")) return DosPathNotFound;
    uint16_t result = DosNoMoreFiles;
    unsigned seen = 0;
    size_t folderLength = std::strlen(search.Folder);
    while (const char* entry = FolderNext(names)) {
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
        if (!Matches(search.Pattern, entry)) continue;
        // An entry whose whole path would not fit a host path is not found. It is
        // asked for in its open folder, so no path is put together on the stack.
        if (folderLength + std::strlen(entry) + 1 >= HostPathMax) continue;
        struct stat st;
        if (fstatat(names.Fd, entry, &st, 0) != 0) continue;
        // Plain files are always found; hidden, system and directory entries only when asked for.
        uint8_t attributes = AttributesOf(names.Fd, entry, st);
        uint8_t special = attributes & (AttrHidden | AttrSystem | AttrDirectory);
        if ((special & ~search.Attributes) != 0) continue;
        if (seen++ < search.Returned) continue;
        ++search.Returned;
        if (found) {
            found->Name = ShortString(entry);
            found->Attributes = attributes;
        }
        modified = st.st_mtime;
        result = 0;
        break;
    }
    FolderClose(names);
    return result;
}

uint16_t FindNextEntry(Search& search, DosFound* found) {
    if (!search.Active) return DosNoMoreFiles;
    time_t modified = 0;
    uint16_t result = NextMatch(search, found, modified);
    if (result == DosPathNotFound) return result;   // the folder cannot be read: the search stays
    if (result == 0 && found) PackTime(modified, found->Time, found->Date);
    if (result) search.Active = false;
    return result;
}
}  // namespace

uint16_t DosFindFirst(const ShortString& name, uint8_t attributes, DosFound* found) {
    // The name is resolved straight into the search's folder (an inactive search never
    // reads it), and its last component moved to the pattern.
    Current.Active = false;
    char* path = Current.Folder;
    unsigned last = 0;
    uint16_t error = DosResolve(name, Need::Folder, path, sizeof Current.Folder, &last);
    if (error) return error;
    if (!path[last] || std::strcmp(path + last, ".") == 0 || std::strlen(path + last) >= sizeof Current.Pattern)
        return DosFileNotFound;
    std::strcpy(Current.Pattern, path + last);
    path[last] = 0;
    Current.Attributes = attributes;
    Current.Returned = 0;
    Current.Active = true;
    return FindNextEntry(Current, found);
}

uint16_t DosFindFirst(const ShortString& name, uint8_t attributes) { return DosFindFirst(name, attributes, nullptr); }

uint16_t DosFindNext(DosFound& found) { return FindNextEntry(Current, &found); }
