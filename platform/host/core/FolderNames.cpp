// A folder's names with getdents64, entry by entry as readdir hands them out.
#include "platform/host/core/FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool FolderOpen(FolderNames& folder, const char* path) {
    folder.At = folder.End = 0;
    folder.Fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    return folder.Fd >= 0;
}

// The name points into folder.Buffer and a later call may refill that, so copy it if it must
// outlast the next call.
const char* FolderNext(FolderNames& folder) {
    if (folder.Fd < 0) return nullptr;
    for (;;) {
        if (folder.At >= folder.End) {
            ssize_t got = getdents64(folder.Fd, folder.Buffer, sizeof folder.Buffer);
            if (got <= 0) return nullptr;
            folder.At = 0;
            folder.End = static_cast<unsigned>(got);
        }
        const auto* entry = reinterpret_cast<const dirent64*>(folder.Buffer + folder.At);
        // Records vary in length; stepping on before the return makes the next call start at the
        // following entry.
        folder.At += entry->d_reclen;
        if (entry->d_ino != 0) return entry->d_name;   // a deleted entry is skipped
    }
}

void FolderClose(FolderNames& folder) {
    if (folder.Fd >= 0) close(folder.Fd);
    // With -1 here a second FolderClose does nothing and FolderNext returns nullptr.
    folder.Fd = -1;
    folder.At = folder.End = 0;
}
