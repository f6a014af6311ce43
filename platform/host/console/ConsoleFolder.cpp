// Where a uid's doors put their console sockets, and whether that folder is safe: it
// must be a real folder of this uid that nobody else can enter.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host/console/ConsoleSocket.h"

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
