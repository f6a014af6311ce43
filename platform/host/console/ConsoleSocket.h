#pragma once
// The sysop's console socket: a door whose sysop screen is headless listens on a Unix
// stream socket, and one attached terminal (KALMO --attach) shows its screen and types
// its local keys. A host backend beside the ncurses terminal: it reads the virtual
// PC's video memory and cursor and pushes BIOS keystrokes, nothing else.
#include <sys/types.h>

// The folder where this uid's doors put their sockets ($XDG_RUNTIME_DIR/kalmora or
// /tmp/kalmora-UID). create: made (mode 0700) when missing. False, with the reason in
// why, when it cannot be used (not ours, open to others, not a folder).
// fallback: the /tmp folder whatever XDG_RUNTIME_DIR says.
bool ConsoleFolder(char* out, unsigned size, bool create, char* why, unsigned whySize, bool fallback = false);

// Somebody listens on the socket at path (a connection taken or queued; a full queue
// counts as served). Never blocks.
bool ConsoleServed(const char* path);
// Removes the socket at path when it is a stale one of this uid: a socket file nobody
// listens on, older than a door takes to start listening. True when it was removed.
bool ConsoleRemoveStale(const char* path);
// A door's socket name in the folder (node*.sock).
bool ConsoleSocketName(const char* name);
// Removes every stale door socket in the folder but keep.
void ConsoleRemoveStaleIn(const char* folder, const char* keep);

// Opens the socket for the node (unless --sysop-socket=none or the screen has a terminal).
#include "platform/Host.h"
void ConsoleSocketStart(const char* node, HostDescribe describe);
// A console is attached: the screen goes out to it.
bool ConsoleAttached();
// Sends the attached console what changed on the screen since the last time, at most
// 25 times a second (now: at once).
void ConsoleSocketDraw(bool now = false);
// Tells the attached console the door ended, closes every connection, removes the
// socket file. Idempotent.
void ConsoleSocketStop();
// After every poll: what a console typed and the door had no room for goes on in.
void ConsoleSocketAfterPoll();
// The bell of the BIOS, rung on the attached console.
void ConsoleSocketBell();
// Relays the command interpreter on the pty (master) to the attached console until
// the child ends; returns its wait status. A stop or a console that goes away hangs
// the pty up (SIGHUP to the shell's process group).
int ConsoleShellRelay(int master, pid_t child);
