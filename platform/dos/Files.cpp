// DOS file handles over host file descriptors.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include "platform/Dos.h"
#include "platform/dos/Paths.h"
#include "platform/pc/SafePoint.h"

namespace {
mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// DOS hands out handles from 5 up (0-4 are its standard devices).
constexpr int FirstHandle = 5;
constexpr int MaxHandles = 32;
int Fds[MaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The host path of the name an open, create or delete works on. No call runs inside
// another, so they share one, kept off the stack: a whole host path in the frame of
// every open made the start-up's deepest stack.
char Resolved[HostPathMax];

uint16_t FromErrno(int error) {
    switch (error) {
        case ENOENT: return DosFileNotFound;
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosPathNotFound;
        case EMFILE: case ENFILE: return DosTooManyFiles;
        case EBADF: return DosInvalidHandle;
        case EEXIST: return DosFileExists;
        default: return DosAccessDenied;
    }
}

int FdOf(int16_t handle) {
    int slot = handle - FirstHandle;
    return slot >= 0 && slot < MaxHandles ? Fds[slot] : -1;
}

// Takes a free handle for fd; closes fd when none is left.
uint16_t Adopt(int fd, int16_t& handle) {
    for (int slot = 0; slot < MaxHandles; ++slot) {
        if (Fds[slot] < 0) {
            Fds[slot] = fd;
            handle = static_cast<int16_t>(slot + FirstHandle);
            return 0;
        }
    }
    close(fd);
    return DosTooManyFiles;
}

// Only plain files open: a directory is no file, and a device or pipe could stream
// without end or block the door.
uint16_t OpenPath(const char* path, int flags, int16_t& handle) {
    struct stat before;
    if (stat(path, &before) == 0 && !S_ISREG(before.st_mode)) return DosAccessDenied;
    int fd = open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return FromErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DosAccessDenied;
    }
    return Adopt(fd, handle);
}
}  // namespace

uint16_t DosOpen(const ShortString& name, uint8_t mode, int16_t& handle) {
    handle = -1;
    int flags;
    switch (mode & 3) {
        case DosOpenRead: flags = O_RDONLY; break;
        case DosOpenWrite: flags = O_WRONLY; break;
        case DosOpenReadWrite: flags = O_RDWR; break;
        default: return 12;   // invalid access code
    }
    char* path = Resolved;
    uint16_t error = DosResolve(name, Need::Whole, path, sizeof Resolved);
    if (error) return error;
    return OpenPath(path, flags, handle);
}

uint16_t DosCreate(const ShortString& name, int16_t& handle) {
    handle = -1;
    char* path = Resolved;
    uint16_t error = DosResolve(name, Need::Folder, path, sizeof Resolved);
    if (error) return error;
    return OpenPath(path, O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t DosCreateNew(const ShortString& name, int16_t& handle) {
    handle = -1;
    char* path = Resolved;
    uint16_t error = DosResolve(name, Need::Folder, path, sizeof Resolved);
    if (error) return error;
    struct stat st;
    if (lstat(path, &st) == 0) return DosFileExists;   // whatever it is (a name matched ignoring case too)
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno == EEXIST ? DosFileExists : FromErrno(errno);
    return Adopt(fd, handle);
}

uint16_t DosDelete(const ShortString& name) {
    char* path = Resolved;
    uint16_t error = DosResolve(name, Need::Whole, path, sizeof Resolved);
    if (error) return error;
    struct stat st;
    if (lstat(path, &st) != 0) return FromErrno(errno);
    if (!S_ISREG(st.st_mode)) return DosAccessDenied;
    return unlink(path) == 0 ? 0 : FromErrno(errno);
}

uint16_t DosClose(int16_t handle) {
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    Fds[handle - FirstHandle] = -1;
    return close(fd) == 0 || errno == EINTR ? 0 : DosAccessDenied;
}

uint16_t DosRead(int16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    // A safe point like every platform call: a stop asked for while a long file is read
    // (a drop file or screen of gigabytes) ends the program here, not at its end.
    HostSafePoint();
    done = 0;
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    ssize_t got;
    do got = read(fd, buffer, count);
    while (got < 0 && errno == EINTR);
    if (got < 0) return FromErrno(errno);
    done = static_cast<uint16_t>(got);
    return 0;
}

uint16_t DosWrite(int16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A full disk (or quota, or file-size limit): DOS writes less and says nothing.
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return 0;
        if (put < 0) return FromErrno(errno);
        if (put == 0) return 0;
        done = static_cast<uint16_t>(done + put);
    }
    return 0;
}

uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t whence, int32_t& position) {
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (how < 0) return 1;   // invalid function
    off_t at = lseek(fd, offset, how);
    if (at < 0) return FromErrno(errno);
    position = at > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(at);
    return 0;
}

namespace {
// Locks of the open file itself (not of the process): two handles of one door exclude
// each other as two doors' do, and closing one handle drops its locks only.
uint16_t Lock(int16_t handle, int32_t offset, int32_t count, short type) {
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    if (offset < 0 || count <= 0) return 1;   // invalid function
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = offset;
    region.l_len = count;
    if (fcntl(fd, F_OFD_SETLK, &region) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return DosLockViolation;
    return errno == EBADF ? DosAccessDenied : FromErrno(errno);
}
}  // namespace

uint16_t DosLockRegion(int16_t handle, int32_t offset, int32_t count) { return Lock(handle, offset, count, F_WRLCK); }
uint16_t DosUnlockRegion(int16_t handle, int32_t offset, int32_t count) { return Lock(handle, offset, count, F_UNLCK); }

uint16_t DosCreateTemp(const ShortString& folder, ShortString& name, int16_t& handle) {
    handle = -1;
    static uint32_t next = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr));
    for (int attempt = 0; attempt < 64; ++attempt) {
        next = next * 1664525u + 1013904223u;
        char hex[9];
        snprintf(hex, sizeof hex, "%08X", next);
        ShortString candidate = folder;
        candidate.Append(hex);
        if (candidate.Length != folder.Length + 8) return DosPathNotFound;   // no room for the name
        char path[HostPathMax];
        uint16_t error = DosResolve(candidate, Need::Folder, path, sizeof path);
        if (error) return error;
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return FromErrno(errno);
        error = Adopt(fd, handle);
        if (error) {
            unlink(path);
            return error;
        }
        name = candidate;
        return 0;
    }
    return DosAccessDenied;
}

uint16_t DosCommit(int16_t handle) {
    int fd = FdOf(handle);
    if (fd < 0) return DosInvalidHandle;
    return fsync(fd) == 0 ? 0 : FromErrno(errno);
}

namespace {
// A move to another file system: the file is copied beside the target, flushed and
// renamed over it, so a reader of the target still sees the old file or the new one.
int MoveAcross(const char* source, const char* target, mode_t mode) {
    char temporary[HostPathMax];
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", target) >= static_cast<int>(sizeof temporary)) return ENAMETOOLONG;
    int out = mkostemp(temporary, O_CLOEXEC);
    if (out < 0) return errno;
    int in = open(source, O_RDONLY | O_CLOEXEC);
    int failure = in < 0 ? errno : 0;
    char buffer[4096];
    while (!failure) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && !failure;) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) failure = errno;
            else done += put;
        }
    }
    if (in >= 0) close(in);
    if (!failure && (fchmod(out, mode) != 0 || fsync(out) != 0)) failure = errno;
    if (close(out) != 0 && !failure) failure = errno;
    if (!failure && rename(temporary, target) != 0) failure = errno;
    if (failure) {
        unlink(temporary);
        return failure;
    }
    unlink(source);
    return 0;
}
}  // namespace

uint16_t DosRename(const ShortString& from, const ShortString& to) {
    char source[HostPathMax], target[HostPathMax], real[PATH_MAX];
    uint16_t error = DosResolve(from, Need::Whole, source, sizeof source);
    if (!error) error = DosResolve(to, Need::Folder, target, sizeof target);
    if (error) return error;
    // A file that is a link to one elsewhere is replaced there, and the new file keeps
    // the old one's permissions (and owner, where that may be given).
    const char* destination = target;
    struct stat st;
    if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode) && realpath(target, real)) destination = real;
    mode_t mode = 0666 & ~CurrentUmask();
    if (stat(destination, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return DosAccessDenied;
        if (chown(source, st.st_uid, st.st_gid) != 0) {}   // only root may give a file away
        mode = st.st_mode & 07777;
        chmod(source, mode);
    }
    if (rename(source, destination) == 0) return 0;
    if (errno != EXDEV) return FromErrno(errno);
    int failure = MoveAcross(source, destination, mode);
    return failure ? FromErrno(failure) : 0;
}
