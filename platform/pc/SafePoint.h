#pragma once
// What every platform call the program makes does first: a pending host stop (signal
// or lost connection) ends the program, scripted bench events fall due, pending
// interrupts run, and the sysop's screen is redrawn at a bounded rate.
//
// The common case is one decrement and two tests. Whatever needs the full safe point
// (an IRQ line raised, a stop asked for, the bench's clock moved) raises
// SafePointRequested, and while any of that is still pending the full safe point runs
// at every call. The countdown otherwise only paces the redraw's look at the clock.
// Only the program itself changes the countdown; a signal handler only raises the
// request, so a request can never be overwritten by a decrement it interrupted.
#include <csignal>

extern std::sig_atomic_t SafePointCountdown;
extern volatile std::sig_atomic_t SafePointRequested;
void HostSafePointSlow();
// True when the next call may pass without the full safe point: the countdown has
// more than one call left and nothing asked for it.
inline bool HostSafePointQuiet() { return SafePointCountdown > 1 && !SafePointRequested; }
inline void HostSafePoint() {
    std::sig_atomic_t left = SafePointCountdown - 1;
    SafePointCountdown = left;
    if (left <= 0 || SafePointRequested) HostSafePointSlow();
}
// The next platform call runs the full safe point (safe in a signal handler).
inline void HostSafePointSoon() { SafePointRequested = 1; }
// True while an interrupt handler runs (no stop and no redraw inside one).
bool InInterruptHandler();
