// The sysop's log: UTF-8 lines on standard error (a BBS keeps a door's stderr as its
// log). While the sysop's terminal is active the lines wait and are printed after it
// is restored, so they neither disturb the screen nor vanish with it.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include "platform/Host.h"
#include "platform/host/Cp437.h"
#include "platform/host/HostState.h"
#include "platform/host/Terminal.h"

namespace {
bool StderrIsCaller = false;
char Queue[16384];
unsigned Queued = 0;
bool QueueOverflowed = false;

void WriteAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(2, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}
}  // namespace

void HostNoteCallerFd(int fd) {
    struct stat caller {}, err {};
    if (fd < 0 || fstat(fd, &caller) != 0 || fstat(2, &err) != 0) return;
    bool same = S_ISCHR(caller.st_mode) && S_ISCHR(err.st_mode)
                    ? caller.st_rdev == err.st_rdev
                    : caller.st_dev == err.st_dev && caller.st_ino == err.st_ino;
    if (same) StderrIsCaller = true;
}

void HostLog(const ShortString& line) {
    char text[ShortString::MaxLength * 3 + 2];
    size_t length = Cp437ToUtf8(line.Chars, line.Length, text, sizeof text - 1);
    // Control bytes show as their glyphs (Cp437ToUtf8), so a log line never carries
    // a control sequence to whoever reads standard error.
    text[length++] = '\n';
    if (BenchActive()) BenchLogLine(text, static_cast<unsigned>(length));
    if (TerminalActive()) {
        if (Queued + length <= sizeof Queue) {
            for (size_t i = 0; i < length; ++i) Queue[Queued++] = text[i];
        } else {
            QueueOverflowed = true;
        }
        return;
    }
    if (!StderrIsCaller) WriteAll(text, length);
}

void HostFlushQueuedLog() {
    if (!StderrIsCaller) WriteAll(Queue, Queued);
    Queued = 0;
    if (QueueOverflowed) {
        static const char note[] = "(more log lines were lost)\n";
        WriteAll(note, sizeof note - 1);
        QueueOverflowed = false;
    }
}
