#pragma once
// While a program the door started runs (the sysop's shell), the call goes on: a
// caller who hangs up, or whose time runs out, is told at once on the sysop's terminal
// (one line) and in the log, and the door ends when the program does.
#include <poll.h>
#include <cstdint>

// The program starts now.
void ExecWatchStart();
// Adds the caller's descriptors to a wait (a hang-up is seen without reading what the
// caller sent); returns how many were added.
unsigned ExecWatchFds(pollfd* fds, unsigned room);
// The longest the wait may block before the call's time is up (-1: no limit).
int ExecWatchTimeoutMs();
// Looks at what the wait saw on those descriptors and at the clock. Returns the line
// to tell the sysop the first time the call is over (nullptr otherwise); it is logged.
const char* ExecWatchLook(const pollfd* fds, unsigned count);
// That line as the sysop's terminal shows it: UTF-8, on a line of its own (CR LF around).
unsigned ExecWatchText(const char* line, char* out, unsigned size);
