// The current directory over the host's: the current drive's directory is the host's
// working directory; other drives are at their root (the door only ever returns to
// where it was).
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/Dos.h"
#include "platform/dos/Paths.h"

uint16_t DosGetCurrentDirectory(uint8_t drive, ShortString& path) {
    path.Clear();
    uint8_t which = drive == 0 ? DosCurrentDrive() : static_cast<uint8_t>(drive - 1);
    const char* folder = DosDriveFolder(which);
    if (!folder) return DosPathNotFound;
    if (which != DosCurrentDrive()) {
        path.Assign("\\");
        return 0;
    }
    char cwd[HostPathMax];
    if (!getcwd(cwd, sizeof cwd)) return DosPathNotFound;
    size_t base = std::strlen(folder);
    const char* inside = nullptr;
    if (std::strcmp(folder, "/") == 0) inside = cwd;
    else if (std::strncmp(cwd, folder, base) == 0 && (cwd[base] == '/' || cwd[base] == 0)) inside = cwd + base;
    if (!inside) {
        // Outside the drive's folder: the host path itself, which reads back as one.
        if (std::strlen(cwd) > ShortString::MaxLength) return DosPathNotFound;
        path.Assign(cwd);
        return 0;
    }
    if (std::strlen(inside) > ShortString::MaxLength) return DosPathNotFound;
    if (!*inside) inside = "/";
    path.Assign(inside);
    for (unsigned i = 0; i < path.Length; ++i)
        if (path.Chars[i] == '/') path.Chars[i] = '\\';
    return 0;
}

uint16_t DosChangeDirectory(const ShortString& path) {
    char host[HostPathMax];
    uint16_t error = DosResolve(path, Need::Whole, host, sizeof host);
    if (error) return DosPathNotFound;
    // "X:\DIR" for a drive that is not the current one changes only that drive's
    // directory in DOS, which here stays at its root.
    uint8_t letter = static_cast<uint8_t>(path.At(1) | 0x20);
    if (path.At(2) == ':' && letter >= 'a' && letter <= 'z' && letter - 'a' != DosCurrentDrive()) return 0;
    return chdir(host) == 0 ? 0 : DosPathNotFound;
}

uint16_t DosMakeDirectory(const ShortString& path) {
    char host[HostPathMax];
    uint16_t error = DosResolve(path, Need::Folder, host, sizeof host);
    if (error) return DosPathNotFound;
    if (mkdir(host, 0777) == 0) return 0;
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? DosPathNotFound : DosAccessDenied;
}

uint16_t DosRemoveDirectory(const ShortString& path) {
    char host[HostPathMax];
    uint16_t error = DosResolve(path, Need::Whole, host, sizeof host);
    if (error) return DosPathNotFound;
    if (rmdir(host) == 0) return 0;
    return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosAccessDenied;
}
