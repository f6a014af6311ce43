// Where a uid's doors put their console sockets, and whether that folder is safe: it
// must be a real folder of this uid that nobody else can enter.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/core/FolderNames.h"

bool ConsoleFolder(char* out, unsigned size, bool create, char* why, unsigned whySize, bool fallback) {
    const char* runtime = fallback ? nullptr : std::getenv("XDG_RUNTIME_DIR");
    int n = runtime && runtime[0] == '/' ? std::snprintf(out, size, "%s/kalmora", runtime)
                                         : std::snprintf(out, size, "/tmp/kalmora-%u", unsigned(geteuid()));
    if (n < 0 || unsigned(n) >= size) {
        std::snprintf(why, whySize, "the socket folder's name is too long");
        return false;
    }
    if (create && mkdir(out, 0700) != 0 && errno != EEXIST) {
        std::snprintf(why, whySize, "cannot make %s: %s", out, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (lstat(out, &st) != 0) {
        std::snprintf(why, whySize, "%s: %s", out, std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::snprintf(why, whySize, "%s is not a folder", out);
        return false;
    }
    if (st.st_uid != geteuid()) {
        std::snprintf(why, whySize, "%s belongs to another user", out);
        return false;
    }
    if (st.st_mode & 077) {
        std::snprintf(why, whySize, "%s is open to other users (mode %03o)", out, unsigned(st.st_mode & 0777));
        return false;
    }
    return true;
}

namespace {
constexpr time_t StaleSeconds = 10;   // a door binds and listens well within this
}  // namespace

bool ConsoleServed(const char* path) {
    sockaddr_un address{};
    if (std::strlen(path) >= sizeof address.sun_path) return false;
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;   // cannot tell: taken as served, never removed
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                (errno != ECONNREFUSED && errno != ENOENT);
    close(probe);
    return live;
}

bool ConsoleRemoveStale(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid() ||
        time(nullptr) - st.st_mtime < StaleSeconds || ConsoleServed(path))
        return false;
    return unlink(path) == 0;
}

bool ConsoleSocketName(const char* name) {
    size_t length = std::strlen(name);
    return std::strncmp(name, "node", 4) == 0 && length > 9 && std::strcmp(name + length - 5, ".sock") == 0;
}

void ConsoleRemoveStaleIn(const char* folder, const char* keep) {
    FolderNames names;
    if (!FolderOpen(names, folder)) return;
    while (const char* entry = FolderNext(names)) {
        if (!ConsoleSocketName(entry)) continue;
        // folder/entry, cut as snprintf would cut it: put together by hand, as printf's
        // frame would make this the deepest stack of the door's start-up.
        char path[sizeof(sockaddr_un::sun_path) + 256];
        size_t used = 0;
        auto put = [&](const char* part) {
            for (; *part && used + 1 < sizeof path; ++part) path[used++] = *part;
        };
        put(folder);
        put("/");
        put(entry);
        path[used] = 0;
        if (!keep || std::strcmp(path, keep) != 0) ConsoleRemoveStale(path);
    }
    FolderClose(names);
}
