// A private folder (mode 0700) for the files a program of the door's own reads, removed
// at the end; and the local time stamps those files carry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Host.h"
#include "platform/host/core/Cp437.h"

namespace {
char Folder[4096];
bool Made = false;          // this process made it: it goes as a whole
int Lock = -1;              // the folder held while the run lives (see SweepLeftFolders)
constexpr unsigned MaxWritten = 16;
char Written[MaxWritten][64];
unsigned WrittenCount = 0;

void Fail(char* error, unsigned size, const char* what, const char* path, int why) {
    if (error && size) std::snprintf(error, size, "%s %s: %s", what, path, std::strerror(why));
}

// Removes the plain entries of a folder and the folder (a folder inside stays, and so
// does the folder then).
void RemoveFolder(const char* path) {
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    if (DIR* d = fdopendir(dup(dir))) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlinkat(dir, e->d_name, 0);
        closedir(d);
    }
    close(dir);
    rmdir(path);
}

// A name mkdtemp makes of "kalmorun-XXXXXX": six letters or digits after the prefix.
bool MadeName(const char* name) {
    if (std::strncmp(name, "kalmorun-", 9) != 0 || std::strlen(name) != 15) return false;
    for (const char* c = name + 9; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
    return true;
}

// True when the folder holds plain files only (what a run writes there).
bool OnlyFiles(int dir) {
    bool only = true;
    if (DIR* d = fdopendir(dup(dir))) {
        while (dirent* e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            struct stat st;
            if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) only = false;
        }
        closedir(d);
    }
    return only;
}

// A run holds a lock on its folder while it lives; the kernel lets go of it however the
// run ends. A folder named as a run names its own, of this user's, holding plain files
// only, whose lock is free and that is older than a minute (never one being made), was
// left by a run that was killed: it goes before a new one is made.
void SweepLeftFolders(const char* base) {
    DIR* d = opendir(base);
    if (!d) return;
    time_t now = time(nullptr);
    while (dirent* e = readdir(d)) {
        if (!MadeName(e->d_name)) continue;
        char path[4096];
        std::snprintf(path, sizeof path, "%s/%s", base, e->d_name);
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || now - st.st_mtime < 60) continue;
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && OnlyFiles(fd)) RemoveFolder(path);
        close(fd);
    }
    closedir(d);
}

bool Absolute(const char* path, char* out, unsigned size) {
    if (path[0] == '/') return std::snprintf(out, size, "%s", path) < static_cast<int>(size);
    char here[4096];
    if (!getcwd(here, sizeof here)) return false;
    return std::snprintf(out, size, "%s/%s", here, path) < static_cast<int>(size);
}
}  // namespace

bool HostPrivateFolder(const char* wanted, char* out, unsigned size, char* error, unsigned errorSize) {
    Made = false;
    WrittenCount = 0;
    Folder[0] = 0;
    if (wanted && wanted[0]) {
        if (!Absolute(wanted, Folder, sizeof Folder)) {
            Fail(error, errorSize, "cannot use the folder", wanted, ENAMETOOLONG);
            return false;
        }
        struct stat st;
        if (lstat(Folder, &st) != 0) {
            if (errno != ENOENT || mkdir(Folder, 0700) != 0) {
                Fail(error, errorSize, "cannot make the folder", Folder, errno);
                Folder[0] = 0;
                return false;
            }
            Made = true;
        } else if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
            Fail(error, errorSize, "cannot use", Folder, S_ISDIR(st.st_mode) ? EPERM : ENOTDIR);
            Folder[0] = 0;
            return false;
        } else if (chmod(Folder, 0700) != 0) {
            Fail(error, errorSize, "cannot make private", Folder, errno);
            Folder[0] = 0;
            return false;
        }
    } else {
        const char* base = std::getenv("TMPDIR");
        if (!base || base[0] != '/') base = "/tmp";
        SweepLeftFolders(base);
        std::snprintf(Folder, sizeof Folder, "%s/kalmorun-XXXXXX", base);
        if (!mkdtemp(Folder)) {
            Fail(error, errorSize, "cannot make a folder in", base, errno);
            Folder[0] = 0;
            return false;
        }
        Made = true;
        Lock = open(Folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Lock >= 0) flock(Lock, LOCK_EX);
    }
    std::snprintf(out, size, "%s", Folder);
    return true;
}

bool HostPrivateFolderWrite(const char* name, const uint8_t* bytes, unsigned count, bool utf8) {
    if (!Folder[0] || !name[0] || std::strchr(name, '/') || std::strlen(name) >= sizeof Written[0]) return false;
    char path[4096 + 64];
    std::snprintf(path, sizeof path, "%s/%s", Folder, name);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static uint8_t text[4 * 4096];
    if (utf8) {
        unsigned length = 0;
        for (unsigned i = 0; i < count && length + 4 <= sizeof text; ++i) {
            if (bytes[i] < 0x80) text[length++] = bytes[i];
            else length += EncodeUtf8(Cp437ToUnicode(bytes[i]), reinterpret_cast<char*>(text + length));
        }
        bytes = text;
        count = length;
    }
    unsigned done = 0;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned>(n);
    }
    bool ok = close(fd) == 0 && done == count;
    bool known = false;
    for (unsigned i = 0; i < WrittenCount; ++i) known = known || std::strcmp(Written[i], name) == 0;
    if (!known && WrittenCount < MaxWritten) std::snprintf(Written[WrittenCount++], sizeof Written[0], "%s", name);
    return ok;
}

void HostPrivateFolderRemove() {
    if (!Folder[0]) return;
    int dir = open(Folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        for (unsigned i = 0; i < WrittenCount; ++i) unlinkat(dir, Written[i], 0);
        close(dir);
    }
    // A folder made here goes with what the program left in it.
    if (Made) RemoveFolder(Folder);
    if (Lock >= 0) close(Lock);
    Lock = -1;
    Folder[0] = 0;
    WrittenCount = 0;
}

void HostTimeStamp(int32_t secondsFromNow, char* out, unsigned size) {
    time_t at = time(nullptr) + secondsFromNow;
    struct tm local {};
    localtime_r(&at, &local);
    char zone[8] = "+0000";
    strftime(zone, sizeof zone, "%z", &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(out, size, "%s%.3s:%.2s", stamp, zone, zone + 3);
}

HostDate HostToday() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return HostDate{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                    static_cast<uint8_t>(local.tm_mday)};
}
