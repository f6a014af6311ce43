// The attach program's connection to a door's console socket.
#include "attach/DoorSocket.h"
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host/core/Cp437.h"
#include "platform/host/core/Idle.h"
#include "platform/host/core/WriteAll.h"

using namespace console;

namespace {

// Opens a connection to a door's socket, judges who is serving it, and exchanges the first
// messages. ConnectDoor gives a non-blocking descriptor, TrustServer compares the peer's user with
// the owners of the socket and its folder, SendGreeting sends the opening message and ReadFirst
// collects the reply. Waiting is bounded by an absolute time the caller passes in. ServerPid names
// the process behind a socket even without a connection, falling back on the file name and then on
// /proc. Text from a door is converted from CP437 by the last two functions.
constexpr int RetryMs = 20;   // a full queue is asked again this often

// The folder of a path, or "." for a bare name.
void FolderOf(const char* path, char* out, size_t size) {
    // "/tmp/x/node1.sock" gives "/tmp/x". A slash in first place needs its own case, as cutting
    // there would leave an empty name for "/node1.sock".
    const char* slash = std::strrchr(path, '/');
    if (!slash) std::snprintf(out, size, ".");
    else if (slash == path) std::snprintf(out, size, "/");
    else std::snprintf(out, size, "%.*s", int(slash - path), path);
}

// The inode of the listening socket bound at path, from the system's table; 0: none.
unsigned long ListeningInode(const char* path) {
    FILE* table = std::fopen("/proc/net/unix", "re");
    if (!table) return 0;
    char line[512];
    unsigned long found = 0;
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned long flags = 0, inode = 0;
        int end = 0;
        // Suppressed fields and %n are not counted, so a full line yields 2. The heading line
        // fails on the inode and is skipped.
        if (std::sscanf(line, "%*s %*s %*s %lx %*s %*s %lu %n", &flags, &inode, &end) < 2 || end == 0) continue;
        char* name = line + end;
        name[std::strcspn(name, "\n")] = 0;
        // Connections accepted from a listening socket carry its path too, so the flag is needed
        // to pick the listener. The path must match the bound one letter for letter.
        if ((flags & 0x10000) && std::strcmp(name, path) == 0) found = inode;   // __SO_ACCEPTCON: listening
    }
    std::fclose(table);
    return found;
}

// The process holding the socket of that inode (the first found), 0: none seen.
long HolderOf(unsigned long inode) {
    char wanted[48];
    std::snprintf(wanted, sizeof wanted, "socket:[%lu]", inode);
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    long holder = 0;
    while (!holder) {
        dirent* entry = readdir(proc);
        if (!entry) break;
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not purely a number, such as "self".
        if (pid <= 0 || *end) continue;
        char folder[64];
        std::snprintf(folder, sizeof folder, "/proc/%ld/fd", pid);
        DIR* fds = opendir(folder);
        // Other users' processes usually cannot be opened, so a holder may exist and still not be
        // found.
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            char link[320], target[64];
            std::snprintf(link, sizeof link, "%s/%s", folder, fd->d_name);
            ssize_t n = readlink(link, target, sizeof target - 1);
            if (n <= 0) continue;
            // readlink does not terminate what it writes; the size passed above left one byte for
            // this.
            target[n] = 0;
            if (std::strcmp(target, wanted) == 0) {
                holder = pid;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return holder;
}

}  // namespace

// Returns a descriptor that stays non-blocking, or -1 with errno set. A time already reached still
// gives one attempt, which lets a caller do its own retrying.
int ConnectDoor(const char* path, uint64_t until) {
    sockaddr_un address{};
    // The terminating zero must fit too, hence >= and not >.
    if (std::strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    // A blocking connect would wait inside the kernel while a stopped door's queue is full, past
    // any bound.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        int why = errno;
        uint64_t now = HostRealMs();
        // A Unix socket whose queue is full says EAGAIN at once: asked again until the
        // bound, never waited on.
        if ((why != EAGAIN && why != EINTR) || now >= until) {
            close(fd);
            // Set after close, which may change errno. An interrupted attempt is reported as
            // EAGAIN, so the caller sees it as worth another try and not as a dead socket.
            errno = why == EINTR ? EAGAIN : why;
            return -1;
        }
        if (why == EAGAIN) {
            // Never sleeps past the bound: with 7 ms left it pauses 7, with 500 left it pauses 20.
            int pause = int(until - now < uint64_t(RetryMs) ? until - now : RetryMs);
            poll(nullptr, 0, pause);
        }
    }
}

// Writes why only when it returns false. The server must run as this user or root, with one
// exception for root below; named adds checks on where the path lies.
bool TrustServer(int fd, const char* path, bool named, char* why, unsigned whySize) {
    ucred cred{};
    socklen_t size = sizeof cred;
    // For a connected Unix socket these are the credentials from the time the server called
    // listen, not something the server sends.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        std::snprintf(why, whySize, "cannot tell who serves %s (%s)", path, std::strerror(errno));
        return false;
    }
    uid_t self = geteuid();
    char folder[sizeof(sockaddr_un::sun_path)];
    FolderOf(path, folder, sizeof folder);
    struct stat dir {}, file {};
    bool haveDir = stat(folder, &dir) == 0 && S_ISDIR(dir.st_mode);
    // lstat, so a symbolic link in the socket's place does not count as a socket.
    bool haveFile = lstat(path, &file) == 0 && S_ISSOCK(file.st_mode);
    // Mode 0755 & 022 is 0 and counts as closed; 0775 leaves 020 and 1777 leaves 022, which do
    // not.
    bool closedDir = haveDir && !(dir.st_mode & 022);   // nobody but its owner can put a socket there
    if (cred.uid != self && cred.uid != 0) {
        // Root at an ordinary user's door: in that user's own closed folder, the user's socket.
        if (self == 0 && closedDir && dir.st_uid == cred.uid && haveFile && file.st_uid == cred.uid) return true;
        std::snprintf(why, whySize, "%s is served by uid %u, not by this user or root: not attached", path,
                      unsigned(cred.uid));
        return false;
    }
    if (!named) return true;
    // Either condition is enough: a closed folder of this user or root, or a socket file this user
    // owns. In a world-writable folder such as /tmp only the second can hold.
    if (closedDir && (dir.st_uid == self || dir.st_uid == 0)) return true;
    if (haveFile && file.st_uid == self) return true;
    std::snprintf(why, whySize,
                  "%s is in a folder other users can write and is not this user's socket: not attached", path);
    return false;
}

long ServerPid(int fd, const char* path) {
    if (fd >= 0) {
        ucred cred{};
        socklen_t size = sizeof cred;
        // The kernel gives 0 for a process outside this PID namespace, so 0 falls through to the
        // next source.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.pid > 0) return cred.pid;
    }
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (const char* dash = std::strrchr(name, '-')) {
        char* end = nullptr;
        long pid = std::strtol(dash + 1, &end, 10);
        // The number must run right up to ".sock": "node3-4711.sock" gives 4711, while
        // "node-a.sock" gives 0 and goes on to the table.
        if (pid > 0 && end && std::strcmp(end, ".sock") == 0) return pid;
    }
    unsigned long inode = ListeningInode(path);
    return inode ? HolderOf(inode) : 0;
}

bool SendGreeting(int fd, uint8_t type, bool withFlags, uint8_t flags) {
    uint8_t message[HeaderSize + sizeof Magic + 2];
    // The flags byte is always stored in the buffer but counted, and so sent, only when withFlags
    // is set.
    unsigned length = sizeof Magic + 1 + (withFlags ? 1 : 0);
    Header(message, type, length);
    std::memcpy(message + HeaderSize, Magic, sizeof Magic);
    message[HeaderSize + sizeof Magic] = Version;
    message[HeaderSize + sizeof Magic + 1] = flags;
    // A partial write counts as failure, since the door would be left with half a message.
    return WriteAll(fd, message, HeaderSize + length, true) == HeaderSize + length;
}

namespace {
bool TakeFirst(void* context, uint8_t type, const uint8_t* payload, unsigned length) {
    FirstMessage& first = *static_cast<FirstMessage*>(context);
    first.Type = type;
    std::memcpy(first.Text, payload, length);
    // The text may itself contain zero bytes, so Length is kept besides the terminator.
    first.Text[length] = 0;
    first.Length = length;
    first.Got = true;
    return false;   // stop at the first message; the rest stays in the socket for later
}
}  // namespace

bool ReadFirst(int fd, FirstMessage& first, uint64_t until) {
    static Reader reader;
    // The reader is static and outlives the call, so remains of an earlier, broken-off message
    // must be dropped. It also means two reads cannot be interleaved.
    reader.Length = 0;
    while (!first.Got) {
        uint64_t now = HostRealMs();
        if (now >= until) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(until - now));
        if (ready < 0 && errno != EINTR) return false;   // a poll that fails fails again
        if (ready <= 0) continue;
        uint8_t byte;   // one at a time: nothing after the first message is taken
        ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        // TakeFirst makes Feed return false on success too; only false without a message means
        // malformed input.
        if (!Feed(reader, &byte, 1, true, TakeFirst, &first) && !first.Got) return false;
    }
    return true;
}

void DoorText(const char* text, size_t length, char* out, size_t size) {
    Cp437ToUtf8(reinterpret_cast<const uint8_t*>(text), length, out, size);
}

std::string Glyphs(const char* text, size_t length) {
    // A CP437 glyph takes at most 3 bytes in UTF-8, so 10 characters get 31 bytes, and the string
    // is then cut to what was used.
    std::string out(length * 3 + 1, '\0');
    size_t used = Cp437ToUtf8(reinterpret_cast<const uint8_t*>(text), length, out.data(), out.size());
    out.resize(used);
    return out;
}
