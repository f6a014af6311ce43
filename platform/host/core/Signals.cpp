// The host's signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT ask the program to stop, which it
// does at its next safe point (a platform call, or a poll that the signal
// interrupted); SIGPIPE is ignored so a vanished caller is an error, not a death.
#include <poll.h>
#include <signal.h>
#include <cerrno>
#include <csignal>
#include "platform/host/core/HostState.h"
#include "platform/pc/SafePoint.h"

namespace {
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t Resized = 0;
bool StopAsked = false;
bool Stopping = false;
int StopCode = 0;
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
    StopCode = 0;
    Stopping = false;
    Catch(SIGTERM, OnStop);
    Catch(SIGHUP, OnStop);
    Catch(SIGINT, OnStop);
    Catch(SIGQUIT, OnStop);   // Ctrl-\ on the sysop's terminal: an end like any other, never a core
    Catch(SIGPIPE, SIG_IGN);
}

// The attach program, as tmux's client: a quit is a stop like the others (the terminal
// is given back, the door goes on); job control never stops it with the terminal raw.
void HostInstallAttachSignals() {
    Catch(SIGQUIT, OnStop);
    Catch(SIGTSTP, SIG_IGN);
    Catch(SIGTTIN, SIG_IGN);
    Catch(SIGTTOU, SIG_IGN);
}

void SetHostStopHandler(HostStopHandler handler) { Handler = handler; }

int HostStopExitCode() { return StopCode; }

void HostStopWithCode(int code) {
    StopCode = code;
    HostRequestStop();
}

void HostRequestStop() {
    StopAsked = true;
    HostSafePointSoon();
}

bool HostStopPending() { return StopSignal != 0 || StopAsked; }

bool HostStopping() { return Stopping || HostStopPending(); }
HostStopCause HostStopReason() {
    switch (StopSignal) {
        case SIGTERM: return HostStopCause::Terminate;
        case SIGINT: return HostStopCause::Interrupt;
        case SIGQUIT: return HostStopCause::Quit;
        case SIGHUP: return HostStopCause::HangUp;
        default: return StopAsked ? HostStopCause::HangUp : HostStopCause::None;
    }
}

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

int HostPollOrStop(pollfd* fds, unsigned count, int timeoutMs) {
    // The stop signals are held off from the look at the stop to the poll, and let in
    // by the poll itself: a signal that comes just before it still ends the wait.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    int ready = 0;
    if (!HostStopPending()) {
        timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
        ready = ppoll(fds, count, timeoutMs < 0 ? nullptr : &limit, &before);
    }
    int why = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (HostStopPending()) {
        why = EINTR;
        ready = -1;
    }
    errno = why;
    return ready;
}

int HostPollStoppable(pollfd* fds, unsigned count, int timeoutMs) {
    HostCheckStop();
    int ready = HostPollOrStop(fds, count, timeoutMs);
    HostCheckStop();
    return ready;
}
