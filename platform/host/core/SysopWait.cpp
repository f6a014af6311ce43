// A link that waits for its caller (listen:) at the sysop's terminal: the waiting line
// is shown there whatever the log does, and F9 or Ctrl-C ends the wait. The terminal
// is read key by key while the wait lasts (Ctrl-C too: on a terminal given with
// --console= the door is nobody's foreground job, so the terminal's own interrupt would
// reach another program) and gets its modes back when the wait ends. A sysop's
// screen already drawn there (--console=tty or a device) is handed over meanwhile, as
// for a shell, and taken back after.
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include "platform/host/core/HostState.h"
#include "platform/host/core/WriteAll.h"
#include "platform/host/terminal/KeyDecoder.h"
#include "platform/host/terminal/Terminal.h"

namespace {
constexpr uint8_t F9Scan = 0x43;
constexpr uint8_t CtrlC = 3;

struct Wait {
    int Fd = -1;
    bool Resume = false;   // the sysop's screen was handed over for the wait
    struct termios Saved {};
    KeyDecoder Keys;
    bool Ended = false;
} W;

void OnKey(void*, KeyStroke key) {
    if ((key.Char == 0 && key.Scan == F9Scan) || key.Char == CtrlC) W.Ended = true;
}

// The terminal the sysop's screen uses (the one drawn on now), or will use: standard
// input/output when they are one terminal, this program runs in its foreground, and no
// BBS made it for the call.
int SysopTerminal() {
    if (TerminalActive()) {
        TerminalSuspend();
        W.Resume = true;
        return TerminalFd();
    }
    if (Options.Console != ConsoleChoice::Auto || HostCallerTerminal()) return -1;
    if (!isatty(0) || !isatty(1) || tcgetpgrp(0) != getpgrp()) return -1;
    return 0;
}

void Resume() {
    if (W.Resume) TerminalResume();
    W.Resume = false;
}
}  // namespace

int SysopWaitStart(const char* line, bool shownByLog) {
    W = Wait{};
    int fd = SysopTerminal();
    if (fd < 0) return -1;
    char text[400];
    int length = shownByLog && !W.Resume
                     ? std::snprintf(text, sizeof text, "F9 or Ctrl-C ends the wait.\r\n")
                     : std::snprintf(text, sizeof text, "%s (F9 or Ctrl-C ends the wait)\r\n", line);
    if (length > 0) WriteAll(W.Resume ? fd : 1, text, static_cast<size_t>(length) < sizeof text ? length : sizeof text - 1);
    struct termios modes {};
    if (tcgetattr(fd, &modes) != 0) {
        Resume();
        return -1;
    }
    W.Saved = modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &modes) != 0) {
        Resume();
        return -1;
    }
    W.Fd = fd;
    return fd;
}

bool SysopWaitKeys() {
    if (W.Fd < 0) return false;
    uint8_t bytes[64];
    ssize_t n = read(W.Fd, bytes, sizeof bytes);
    if (n <= 0) {   // the terminal went away: nobody to end the wait from there
        SysopWaitStop();
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(W.Keys, bytes[i], OnKey, nullptr);
    return W.Ended;
}

int SysopWaitFd() { return W.Fd; }

void SysopWaitStop() {
    if (W.Fd >= 0) tcsetattr(W.Fd, TCSANOW, &W.Saved);
    W.Fd = -1;
    Resume();
}
