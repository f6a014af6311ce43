// The sysop's terminal: ncursesw draws the virtual PC's text video memory on it cell
// by cell, and its keys are decoded into BIOS keystrokes.
//
// Only glyphs reach the terminal: every cell goes out as a wide character, the
// CP437 glyph of its byte (a control byte shows as its glyph, never as itself).
//
// No alternate screen: ncurses switches to the terminal's alternate screen when it
// starts (smcup) and back at the end (rmcup), which would swallow what the program
// left on the screen, a last error message included. So once ncurses has sent its
// start-up strings, we send rmcup ourselves and blank both strings in the loaded
// description (the copy tigetstr returns is the one ncurses uses): the screen is
// drawn on the normal screen, and endwin leaves it there as it was drawn.
#include "platform/host/terminal/Terminal.h"
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/terminal/KeyDecoder.h"
#include "platform/host/terminal/KeyQueue.h"
#include "platform/host/core/Wait.h"
#include "platform/pc/Bios.h"
#include "platform/pc/Keyboard.h"

namespace {

constexpr int Columns = 80, Rows = 25;
constexpr uint32_t EscapePauseMs = 50;

struct Screen {
    bool Active = false;
    bool Suspended = false;
    int Fd = -1;                 // the terminal (its modes, its size)
    int ReadFd = -1;             // its keys are read here: a non-blocking description of our own
    int OutFd = -1;              // ... and its screen written here
    bool OwnFd = false;          // opened by us (a named device)
    FILE* Stream = nullptr;      // the stream ncurses writes (and nominally reads)
    SCREEN* Curses = nullptr;
    termios Saved{};             // the terminal's modes as we found them
    bool SavedValid = false;
    int WaitId = -1;
    KeyDecoder Keys;
    uint64_t LastKeyByteMs = 0;
    bool BellRung = false;       // the bell has rung, at LastBellMs
    uint64_t LastBellMs = 0;
    bool Colour = false;         // the terminal has colours
    bool Colour16 = false;       // ... 16 of them and pairs for every PC combination
    wchar_t Glyph[256] = {};     // what each CP437 byte shows as on this terminal
    uint16_t Shadow[Rows][Columns] = {};   // character | attribute << 8 as last drawn
    bool ShadowValid = false;
    int CursorRow = -1, CursorColumn = -1, CursorVisible = -1;
    int Lines = 0, Cols = 0;     // the size last drawn for
};
Screen S;

constinit KeyQueue Pending;

// An attached console's viewer: where the frame comes from and the keys go (nullptr:
// the virtual PC's video memory and BIOS keyboard).
const TerminalViewer* Viewer = nullptr;

void Push(void*, KeyStroke key) {
    if (Viewer) {
        Viewer->Keys(Viewer->Context, key);
        return;
    }
    KeyQueuePush(Pending, key);
}

// A lone ESC becomes the ESC key once the pause after it has passed.
void SettleEscape() {
    if (!KeyDecoderWaiting(S.Keys)) return;
    uint64_t now = HostNowMs();
    uint64_t waited = now - S.LastKeyByteMs;
    if (waited >= EscapePauseMs) KeyDecoderTimeout(S.Keys, Push, nullptr);
    else HostWakeWithin(static_cast<uint32_t>(EscapePauseMs - waited));
}

// The terminal went away (its window closed, its pty's other end gone: end of file,
// EIO, a hang-up) without a signal: from now on there is no sysop's screen nor
// keyboard, as when the program started headless. Nothing more is drawn on it nor
// restored. The log lines kept for it go to standard error now, in their order.
void LoseTerminal() {
    if (!S.Active) return;
    S.Active = false;
    SetBiosBeepHook(nullptr);
    if (S.WaitId >= 0) HostRemoveWaitSource(S.WaitId);
    S.WaitId = -1;
    if (S.ReadFd >= 0) close(S.ReadFd);
    S.ReadFd = -1;
    HostSysopTerminalLost();
    HostFlushQueuedLog();
    HostLog("\xFE The sysop's terminal went away: no sysop's screen or keyboard from here on");
}

void OnInput(void*, short revents) {
    if (!S.Active || S.Suspended) return;
    bool gone = (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN);
    if (revents & POLLIN) {
        uint8_t buffer[256];
        // Read no more than can wait here; the rest stays with the terminal driver.
        // Another reader of the same terminal (a second door, the BBS) may take the bytes
        // between the poll and the read: the read never waits.
        while (KeyQueueRoom(Pending) >= sizeof buffer) {
            ssize_t n = read(S.ReadFd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {   // end of file on a terminal: it hung up
                gone = true;
                break;
            }
            for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(S.Keys, buffer[i], Push, nullptr);
            S.LastKeyByteMs = HostNowMs();
            HostNoteActivity();
        }
    }
    if (gone) {
        LoseTerminal();
        return;
    }
    SettleEscape();
    KeyQueueDrain(Pending);
}

// Straight to the terminal, past ncurses' buffer (which refresh has just emptied).
int WriteTerminalByte(int c) {
    char byte = static_cast<char>(c);
    while (write(S.OutFd, &byte, 1) < 0)
        if (errno != EINTR) return EOF;
    return c;
}

// One bell a second at most: a screen of bells would ring the terminal for minutes.
constexpr uint64_t BellGapMs = 1000;

void Beep() {
    if (!S.Active || S.Suspended) return;
    uint64_t now = HostNowMs();
    if (S.BellRung && now - S.LastBellMs < BellGapMs) return;
    S.BellRung = true;
    S.LastBellMs = now;
    beep();
}

// PC colour numbers (blue 1, red 4) to curses ones (red 1, blue 4).
short CursesColour(unsigned pc) {
    static const short Base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(Base[pc & 7] + ((pc & 8) ? 8 : 0));
}

// On a terminal of 8 colours the 64 pairs are one short: pair 0 is fixed. It is made
// grey on black (the PC's blank screen) and pair 7 black on black, which dark grey
// (bold black) needs; every other pair is background * 8 + foreground.
short Pair8(unsigned fg, unsigned bg) {
    unsigned pair = bg * 8 + fg;
    if (pair == 7) return 0;
    if (pair == 0) return 7;
    return static_cast<short>(pair);
}

// The pair of grey on black, the monochrome adapter's colours too.
short GreyPair() { return S.Colour16 ? 7 + 1 : Pair8(7, 0); }

void SetUpColours() {
    S.Colour = false;
    S.Colour16 = false;
    if (!has_colors() || start_color() == ERR) return;
    S.Colour = true;
    S.Colour16 = COLORS >= 16 && COLOR_PAIRS >= 129;
    if (S.Colour16) {
        for (unsigned bg = 0; bg < 8; ++bg)
            for (unsigned fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(bg * 16 + fg + 1), CursesColour(fg), CursesColour(bg));
    } else {
        // Should the terminal not take it, pair 0 stays its own default colours.
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (unsigned bg = 0; bg < 8; ++bg)
            for (unsigned fg = 0; fg < 8; ++fg) {
                short pair = Pair8(fg, bg);
                if (pair > 0 && pair < COLOR_PAIRS) init_pair(pair, CursesColour(fg), CursesColour(bg));
            }
    }
}

void SetUpGlyphs() {
    for (unsigned b = 0; b < 256; ++b) {
        wchar_t w = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
        // A glyph this terminal's character set cannot show as one cell shows as '?'.
        if (w < 0x20 || wcwidth(w) != 1) w = L'?';
        S.Glyph[b] = w;
    }
    S.Glyph[0] = L' ';
}

// How a cell looks: its glyph, curses attributes and colour pair.
void CellLook(uint8_t character, uint8_t attribute, bool mono, wchar_t& glyph, attr_t& attrs, short& pair) {
    glyph = S.Glyph[character];
    attrs = A_NORMAL;
    pair = 0;
    if (attribute & 0x80) attrs |= A_BLINK;
    if (attribute & 0x08) attrs |= A_BOLD;
    if (mono) {
        // The monochrome adapter: 0x70 reverse, foreground 1 underlined, no
        // foreground and no background invisible.
        unsigned fg = attribute & 0x07, bg = (attribute >> 4) & 0x07;
        if (bg == 7 && fg == 0) attrs |= A_REVERSE;
        else if (fg == 0) glyph = L' ';
        else if (fg == 1) attrs |= A_UNDERLINE;
        if (S.Colour) pair = GreyPair();
        return;
    }
    unsigned fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    // Black on black is a blank on every terminal (dark grey, bold black, is not).
    if (fg == 0 && bg == 0) glyph = L' ';
    if (!S.Colour) {
        if (bg != 0) attrs |= A_REVERSE;
        return;
    }
    if (S.Colour16) {
        pair = static_cast<short>(bg * 16 + fg + 1);
    } else {
        // The bright foregrounds are bold in their base colour: dark grey is bold black.
        pair = Pair8(fg & 7, bg);
        if (pair >= COLOR_PAIRS) pair = 0;
    }
}

void DrawCell(int row, int column, uint8_t character, uint8_t attribute, bool mono) {
    wchar_t glyph[2] = {0, 0};
    attr_t attrs;
    short pair;
    CellLook(character, attribute, mono, glyph[0], attrs, pair);
    cchar_t cell;
    setcchar(&cell, glyph, attrs, pair, nullptr);
    mvadd_wch(row, column, &cell);
}

// A terminal smaller than the PC screen: a one-line note on what is shown.
void DrawSizeNote(int noteRow) {
    char note[160];
    snprintf(note, sizeof note, " Terminal %dx%d: the %dx%d screen is shown in part ", COLS, LINES, Columns,
             Rows);
    attr_t attrs = A_REVERSE;
    attrset(attrs);
    mvaddnstr(noteRow, 0, note, COLS);
    clrtoeol();
    attrset(A_NORMAL);
}

}  // namespace

bool TerminalPcFrame(TerminalFrame& frame) {
    // The PC's side first, before ncurses is touched: these calls pass the platform's
    // safe point, where a pending stop may end the program.
    frame.Mono = BiosVideoMode() == 7;
    frame.Cells = VideoMemory(frame.Mono ? 0xB000 : 0xB800);
    frame.CursorOn = !((BiosGetCursorShape() >> 8) & 0x20);
    frame.Column = BiosCursorColumn();
    frame.Row = BiosCursorRow();
    return frame.Cells != nullptr;
}

bool TerminalStart(const char* device, void (*giveBack)(int fd)) {
    if (S.Active) return true;
    int fd = 0;
    bool own = false;
    if (device) {
        fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        own = true;
        if (!isatty(fd)) {
            close(fd);
            return false;
        }
    } else if (!isatty(0) || !isatty(1)) {
        return false;
    }
    // Keys are read from a non-blocking open file description of our own: the
    // terminal's own descriptor may be shared (standard input), and making it
    // non-blocking would change it for everyone holding it.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int readFd = open(self, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (readFd < 0 && ttyname(fd)) readFd = open(ttyname(fd), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (readFd < 0) {
        if (own) close(fd);
        HostLog("\xFE The sysop's terminal cannot be read without waiting: the local screen stays headless");
        return false;
    }
    if (giveBack) giveBack(fd);   // the sysop's terminal, in its own modes
    S = Screen{};
    S.Fd = fd;
    S.ReadFd = readFd;
    S.OutFd = own ? fd : 1;
    S.OwnFd = own;
    S.SavedValid = tcgetattr(fd, &S.Saved) == 0;

    // Wide characters need the locale's character set; a bare C locale (no LANG, as
    // under many ssh and container setups) is taken as UTF-8, which terminals speak today.
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) setlocale(LC_CTYPE, "C.UTF-8");
    S.Keys.Utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    HostWatchResize();   // before newterm, so that ncurses leaves SIGWINCH to us
    if (own) {
        S.Stream = fdopen(fd, "r+");
        if (!S.Stream) {
            close(fd);
            close(S.ReadFd);
            S = Screen{};
            return false;
        }
        S.Curses = newterm(nullptr, S.Stream, S.Stream);
    } else {
        S.Curses = newterm(nullptr, stdout, stdin);
    }
    if (!S.Curses) {   // no usable terminal description: headless, and the log says why
        if (S.Stream) fclose(S.Stream);
        close(S.ReadFd);
        S = Screen{};
        const char* type = getenv("TERM");
        ShortString line("The sysop's terminal type \"");
        line += type ? type : "";
        line += "\" is unknown here: the local screen stays headless (set TERM to the terminal's type, such "
                "as TERM=xterm-256color, or install ncurses-term)";
        HostLog(line);
        return false;
    }
    set_term(S.Curses);

    // Out of the alternate screen again (see the top of this file).
    refresh();
    char* enter = tigetstr("smcup");
    char* leave = tigetstr("rmcup");
    if (leave && leave != reinterpret_cast<char*>(-1) && leave[0]) {
        tputs(leave, 1, WriteTerminalByte);
        leave[0] = '\0';
        // Leaving it puts the cursor back where the shell had it, while ncurses holds it
        // at the top left, where its clear of the alternate screen left it: home it, so
        // that the first frame (a clear and every cell) lands where ncurses thinks.
        char* home = tigetstr("home");
        char* address = tigetstr("cup");
        if (home && home != reinterpret_cast<char*>(-1) && home[0]) tputs(home, 1, WriteTerminalByte);
        else if (address && address != reinterpret_cast<char*>(-1) && address[0])
            tputs(tiparm(address, 0, 0), 1, WriteTerminalByte);
    }
    if (enter && enter != reinterpret_cast<char*>(-1)) enter[0] = '\0';
    clearok(curscr, TRUE);   // the first frame clears the terminal and draws every cell

    cbreak();   // Ctrl-C still interrupts: the program ends through its exit path
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    termios modes;
    if (tcgetattr(fd, &modes) == 0) {   // Ctrl-S and Ctrl-Q are keys, not flow control
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        tcsetattr(fd, TCSANOW, &modes);
    }
    def_prog_mode();

    SetUpColours();
    SetUpGlyphs();
    S.WaitId = HostAddWaitSource(S.ReadFd, POLLIN, OnInput, nullptr);
    if (!Viewer) SetBiosBeepHook(Beep);
    S.Active = true;
    TerminalDraw(true);
    return true;
}

bool TerminalActive() { return S.Active; }

int TerminalFd() { return S.Active ? S.Fd : -1; }

void TerminalDraw(bool force) {
    if (!S.Active || S.Suspended) return;
    TerminalFrame frame{};
    bool have = Viewer ? Viewer->Frame(Viewer->Context, frame) : TerminalPcFrame(frame);
    if (!have || !frame.Cells || !S.Active || S.Suspended) return;
    bool mono = frame.Mono;
    const uint8_t* video = frame.Cells;
    bool cursorOn = frame.CursorOn;
    int column = frame.Column, row = frame.Row;

    if (HostTakeResize()) {
        winsize size{};
        if (ioctl(S.Fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            resize_term(size.ws_row, size.ws_col);
        force = true;
    }
    if (LINES != S.Lines || COLS != S.Cols) force = true;
    if (force) {
        clearok(curscr, TRUE);
        erase();
        S.ShadowValid = false;
        S.Lines = LINES;
        S.Cols = COLS;
    }
    SettleEscape();

    // What fits: a terminal too small for 80x25 loses a line to the note.
    bool small = LINES < Rows || COLS < Columns;
    int noteRow = -1;
    int shownRows = LINES < Rows ? LINES : Rows;
    if (small) {
        if (LINES > Rows) noteRow = Rows;
        else noteRow = LINES - 1, shownRows = LINES - 1;
    }
    int shownColumns = COLS < Columns ? COLS : Columns;

    bool changed = force;
    for (int row = 0; row < shownRows; ++row)
        for (int column = 0; column < shownColumns; ++column) {
            const uint8_t* cell = video + (row * Columns + column) * 2;
            uint16_t value = static_cast<uint16_t>(cell[0] | cell[1] << 8);
            if (S.ShadowValid && S.Shadow[row][column] == value) continue;
            S.Shadow[row][column] = value;
            DrawCell(row, column, cell[0], cell[1], mono);
            changed = true;
        }
    S.ShadowValid = true;
    if (force && noteRow >= 0) DrawSizeNote(noteRow);

    bool visible = cursorOn && row < shownRows && column < shownColumns;
    if (visible != (S.CursorVisible == 1)) {
        curs_set(visible ? 1 : 0);
        S.CursorVisible = visible ? 1 : 0;
        changed = true;
    }
    if (row != S.CursorRow || column != S.CursorColumn) {
        S.CursorRow = row;
        S.CursorColumn = column;
        changed = true;
    }
    if (!changed) return;
    if (visible) move(row, column);
    else move(shownRows > 0 ? shownRows - 1 : 0, 0);
    refresh();
}

void TerminalStop() {
    if (!S.Active) return;
    if (S.Suspended) TerminalResume();
    TerminalDraw(false);   // the last thing the program wrote must be on the screen
    S.Active = false;
    if (!Viewer) SetBiosBeepHook(nullptr);
    if (S.WaitId >= 0) HostRemoveWaitSource(S.WaitId);
    S.WaitId = -1;
    curs_set(1);
    endwin();
    delscreen(S.Curses);
    S.Curses = nullptr;
    if (S.SavedValid) tcsetattr(S.Fd, TCSADRAIN, &S.Saved);
    if (S.Stream) fclose(S.Stream);   // closes the device we opened
    S.Stream = nullptr;
    if (S.ReadFd >= 0) close(S.ReadFd);
    S.ReadFd = -1;
    fflush(stdout);
}

void TerminalSuspend() {
    if (!S.Active || S.Suspended) return;
    TerminalDraw(false);
    def_prog_mode();
    curs_set(1);
    endwin();
    if (S.WaitId >= 0) HostSetWaitEvents(S.WaitId, 0);   // the shell reads the keys now
    S.Suspended = true;
}

void TerminalResume() {
    if (!S.Active || !S.Suspended) return;
    S.Suspended = false;
    reset_prog_mode();
    if (S.WaitId >= 0) HostSetWaitEvents(S.WaitId, POLLIN);
    S.Keys = KeyDecoder{S.Keys.Utf8};
    S.CursorVisible = -1;
    TerminalDraw(true);
}

void TerminalUseViewer(const TerminalViewer* viewer) { Viewer = viewer; }

void TerminalBeep() { Beep(); }
