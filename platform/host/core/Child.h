#pragma once
// A program the door runs and waits for (the sysop's shell): it runs in a process group
// of its own, and a stop of the door (SIGTERM, SIGHUP, SIGINT, SIGQUIT) while it runs ends that
// group instead of waiting for the sysop to leave it.
#include <sys/types.h>

// Waits for the child (the leader of its own process group) to end. Returns true with
// its wait status when it ended by itself; false when a stop came first, after the
// group was ended with ChildEnd (the stop is still pending: the caller takes its
// terminal back and then lets the stop run).
// tell: while it runs, the call is watched (ExecWatch.h) and a caller who hangs up or
// whose time runs out is told with this.
bool ChildWait(pid_t child, int& status, void (*tell)(const char* line) = nullptr);
// Ends the child's process group: SIGHUP (with SIGCONT for a stopped job), then SIGKILL
// when anything of the group is still there 2 seconds later; the child is reaped.
void ChildEnd(pid_t child, int& status);
// In a child between fork and exec: every descriptor above 2 is closed but `keep` (the
// one that reports a failed start), so the program gets only its own three, never what
// the door inherited from the BBS (the caller's socket, other nodes' files).
void ChildCloseOthers(int keep);
