// Find first (4Eh): is there an entry matching the name within the attribute mask?
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include "platform/Dos.h"
#include "platform/dos/Paths.h"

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

// The DOS attributes of a host entry.
uint8_t AttributesOf(const char* path, const char* name, const struct stat& st) {
    uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= AttrDirectory;
    else if (S_ISREG(st.st_mode)) attributes |= AttrArchive;
    else attributes |= AttrSystem;   // devices, pipes, sockets
    if (name[0] == '.') attributes |= AttrHidden;
    if (access(path, W_OK) != 0) attributes |= AttrReadOnly;
    return attributes;
}
}  // namespace

uint16_t DosFindFirst(const ShortString& name, uint8_t attributes) {
    char path[HostPathMax];
    unsigned last = 0;
    uint16_t error = DosResolve(name, Need::Folder, path, sizeof path, &last);
    if (error) return error;
    char pattern[256];
    std::strncpy(pattern, path + last, sizeof pattern - 1);
    pattern[sizeof pattern - 1] = 0;
    if (!pattern[0] || std::strcmp(pattern, ".") == 0) return DosFileNotFound;
    char folder[HostPathMax];
    std::memcpy(folder, path, last);
    folder[last] = 0;

    DIR* dir = opendir(folder[0] ? folder : ".");
    if (!dir) return DosPathNotFound;
    uint16_t result = DosNoMoreFiles;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!Matches(pattern, entry->d_name)) continue;
        char full[HostPathMax];
        if (std::strlen(folder) + std::strlen(entry->d_name) + 1 >= sizeof full) continue;
        std::strcpy(full, folder);
        std::strcat(full, entry->d_name);
        struct stat st;
        if (stat(full, &st) != 0) continue;
        // Plain files are always found; hidden, system and directory entries only when asked for.
        uint8_t special = AttributesOf(full, entry->d_name, st) & (AttrHidden | AttrSystem | AttrDirectory);
        if ((special & ~attributes) == 0) {
            result = 0;
            break;
        }
    }
    closedir(dir);
    return result;
}
