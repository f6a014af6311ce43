// The host's signals: SIGTERM, SIGHUP and SIGINT ask the program to stop, which it
// does at its next safe point (a platform call, or a poll that the signal
// interrupted); SIGPIPE is ignored so a vanished caller is an error, not a death.
#include <csignal>
#include "platform/host/HostState.h"
#include "platform/host/SafePoint.h"

namespace {
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t Resized = 0;
bool StopAsked = false;
bool Stopping = false;
HostStopHandler Handler = nullptr;

void OnStop(int signal) {
    StopSignal = signal;
    HostSafePointSoon();
}
void OnResize(int) { Resized = 1; }

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;      // no SA_RESTART: a blocking poll returns with EINTR
    sigaction(signal, &action, nullptr);
}
}  // namespace

void HostInstallSignals() {
    StopSignal = 0;
    StopAsked = false;
    Stopping = false;
    Catch(SIGTERM, OnStop);
    Catch(SIGHUP, OnStop);
    Catch(SIGINT, OnStop);
    Catch(SIGPIPE, SIG_IGN);
}

void SetHostStopHandler(HostStopHandler handler) { Handler = handler; }

void HostRequestStop() {
    StopAsked = true;
    HostSafePointSoon();
}

bool HostStopPending() { return StopSignal != 0 || StopAsked; }

bool HostStopping() { return Stopping || HostStopPending(); }

void HostCheckStop() {
    if (Stopping || !HostStopPending() || InInterruptHandler()) return;
    Stopping = true;          // the stop runs once; the exit path's own calls go on
    if (Handler) Handler();
    HostShutdown();
    HostExit(0);
}

void HostWatchResize() { Catch(SIGWINCH, OnResize); }

bool HostTakeResize() {
    if (!Resized) return false;
    Resized = 0;
    return true;
}
