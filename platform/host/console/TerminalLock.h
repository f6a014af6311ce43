#pragma once
// One sysop's screen a terminal: a door that draws on a terminal holds a lock keyed by
// that terminal device in the console folder, so that another door handed the same
// terminal (a BBS that gives every door its own standard input/output) stays headless.

// Claims the terminal on fd for this process until TerminalRelease or the end of the
// process (the lock goes with it, even after SIGKILL). False when another process holds
// it; holder is then its process id (0 when unknown). No usable console folder: true,
// nothing is claimed.
bool TerminalClaim(int fd, long* holder);
void TerminalRelease();
