#pragma once
// The sysop's console client: KALMO --doors and KALMO --attach. A program of its own
// beside the door, a client of the console protocol (platform/host/console/).

// KALMO --doors: prints the doors of this user that are running; returns the exit code.
int HostListDoors();
// KALMO --attach [NODE|PATH] [--take]: this terminal becomes the door's sysop console
// until Ctrl-] or the door's end; returns the exit code.
int HostAttach(const char* target, bool take);
