#pragma once
// The wires of the four virtual COM ports: what each UART is plugged into on the host.
// options[i] is the --com<i+1>= text (nullptr = the default, "stdio").
// Returns false with a message in error when an option cannot be understood.
bool LinksStart(const char* const options[4], char* error, unsigned errorSize);
// Flushes and closes every link, restoring any terminal a link put in raw mode. Idempotent.
void LinksStop();
// Writes what every link holds for its caller, without blocking.
void LinksFlush();
// The door is about to sleep: a link whose output buffer has emptied after it held more
// than its first page gives those pages back to the system (a big screen sent, the door
// waits for a key), so an idle door keeps only what it holds.
void LinksGiveBackIdlePages();
// The help lines of the --comN options.
const char* LinksHelp();
// The idle poll's round is over: the next pump reads the links again.
void LinksAfterPoll();
// Plugs COM port (1-4) into an inherited descriptor (as fd:N), before the port is first
// opened. False when the links have not started or the port is already in use.
bool LinksPlugFd(int port, int fd);
// The descriptors a caller link may use (standard input/output, fd:N), at most room.
unsigned LinksCallerFds(int* fds, unsigned room);
// The descriptor each open caller link reads its caller from (a socket, a pty, a
// device), at most room: where a hang-up shows.
unsigned LinksOpenCallerFds(int* fds, unsigned room);
// The descriptors port 1-4's link would use for its caller (standard input and output,
// or fd:N), at most room; none for a socket, a device or a port out of range.
unsigned LinksPortCallerFds(int port, int* fds, unsigned room);
// Puts every caller terminal the links may use in raw mode at once (before the
// configuration is read), so that little of what the caller types ahead meets the
// cooked modes; the sysop's own screen's terminal (sysopFd, -1: none) is left alone.
void LinksPrepareTerminals(int sysopFd);
// The sysop's screen starts on this terminal: prepared for a caller there, it is given
// back in its own modes first.
void LinksGiveBackTerminal(int fd);
// Every terminal made raw for a caller is given back in its own modes (no caller here).
void LinksGiveBackAll();
// The encoding a drop file names for the caller's terminal (an IANA name): links that
// choose their character set by themselves (charset=auto) take it instead of asking.
void LinksNoteCallerEncoding(const char* ianaName, bool utf8);
