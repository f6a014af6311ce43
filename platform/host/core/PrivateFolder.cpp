// A private folder (mode 0700) for the files a program of the door's own reads, removed
// at the end; and the local time stamps those files carry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Host.h"
#include "platform/host/core/Cp437.h"

namespace {
char Folder[4096];
bool Made = false;          // this process made it: it goes as a whole
constexpr unsigned MaxWritten = 16;
char Written[MaxWritten][64];
unsigned WrittenCount = 0;

void Fail(char* error, unsigned size, const char* what, const char* path, int why) {
    if (error && size) std::snprintf(error, size, "%s %s: %s", what, path, std::strerror(why));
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
        std::snprintf(Folder, sizeof Folder, "%s/kalmorun-XXXXXX", base);
        if (!mkdtemp(Folder)) {
            Fail(error, errorSize, "cannot make a folder in", base, errno);
            Folder[0] = 0;
            return false;
        }
        Made = true;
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
        if (Made) {
            // What the program left there goes too (plain entries; a folder of its own stays).
            if (DIR* d = fdopendir(dup(dir))) {
                while (dirent* e = readdir(d))
                    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlinkat(dir, e->d_name, 0);
                closedir(d);
            }
        }
        close(dir);
    }
    if (Made) rmdir(Folder);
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
