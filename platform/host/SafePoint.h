#pragma once
// What every platform call the program makes does first: a pending host stop (signal
// or lost connection) ends the program, scripted bench events fall due, pending
// interrupts run, and the sysop's screen is redrawn at a bounded rate.
void HostSafePoint();
// True while an interrupt handler runs (no stop and no redraw inside one).
bool InInterruptHandler();
