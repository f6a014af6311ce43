#pragma once
// What every platform call the program makes does first: a pending host stop (signal
// or lost connection) ends the program, scripted bench events fall due, pending
// interrupts run, and the sysop's screen is redrawn at a bounded rate.
//
// The common case is one decrement and test: whatever needs the full safe point (an
// IRQ line raised, a stop asked for, the bench's clock moved) sets the countdown to 0,
// and while any of that is still pending the full safe point runs at every call. The
// countdown otherwise only paces the redraw's look at the clock.
#include <csignal>

extern volatile std::sig_atomic_t SafePointCountdown;
void HostSafePointSlow();
inline void HostSafePoint() {
    std::sig_atomic_t left = SafePointCountdown - 1;
    SafePointCountdown = left;
    if (left <= 0) HostSafePointSlow();
}
// The next platform call runs the full safe point (safe in a signal handler).
inline void HostSafePointSoon() { SafePointCountdown = 0; }
// True while an interrupt handler runs (no stop and no redraw inside one).
bool InInterruptHandler();
