#pragma once
// Idling: the one place the program blocks. When a poll of the program finds nothing
// pending, the platform blocks in one poll(2) over every input source until input
// arrives or the next thing a waiting program can observe changes.
#include <cstdint>
#include "platform/pc/HostSide.h"

// An input source of the host (the sysop's terminal, a caller link).
// `ready` runs with the poll's revents when the fd is ready (or the wait ends).
using WaitReady = void (*)(void* context, short revents);
int HostAddWaitSource(int fd, short events, WaitReady ready, void* context);   // returns an id
void HostSetWaitEvents(int id, short events);   // e.g. add POLLOUT while output is pending
void HostRemoveWaitSource(int id);

// Asks that the next wait end within ms milliseconds at the latest (a lone ESC's
// timeout, a paced link's next byte).
void HostWakeWithin(uint32_t milliseconds);
// The same for a link that holds the program's THR byte until then (a paced line's
// next tick): a wait for the next BIOS tick meanwhile runs on to it (Wait.cpp).
void HostWakeForLine(uint32_t milliseconds);
// HostWaitIdle, HostPump and HostNoteActivity: platform/pc/HostSide.h.
