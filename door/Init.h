#pragma once
// KALMO --init DIR: makes a ready door folder (the sample screens, kalmo.dat and a
// KALMO1.CFG for a local logon) and tells the sysop what to do next.

// Never returns: exit code 0 when the folder is ready, 1 when it could not be made
// (one line says why, and nothing this run wrote is left behind).
[[noreturn]] void DoorInit();
