#pragma once
// The host side's own state, shared by its files (options, signals, the log, the bench child).
#include <cstdint>
#include <string>
#include "platform/Host.h"

// ---- options (Options.cpp) ----
enum class ConsoleChoice { Auto, None, Device };
struct HostOptions {
    ConsoleChoice Console = ConsoleChoice::Auto;
    const char* ConsoleDevice = nullptr;   // "/dev/tty" for --console=tty
    const char* Com[4] = {};               // the --comN= texts (nullptr = default)
    bool Mode7 = false;
    const char* DropPath = nullptr;        // --drop-path= (nullptr = the configuration's)
    int Node = 0;                          // --node= (0 = not given)
    const char* SysopSocket = nullptr;     // --sysop-socket=PATH (nullptr: the default place)
    bool SysopSocketOff = false;           // --sysop-socket=none
    const char* LogPath = nullptr;         // --log=PATH
};
extern HostOptions Options;
// Parses argv[1..] (see HostStart). acceptAnyFlag: every "--" word that is not a host
// option counts as a program flag (the test bench does not know the program's flags).
int HostParseOptions(int argc, char** argv, const char* const* flags, bool acceptAnyFlag, char* error,
                     unsigned errorSize);
// The --comN= text of port 1-4, nullptr when none was given.
const char* HostComOption(int port);

// ---- the program's start (Host.cpp) ----
// The program talks to no caller (HostLogToStandardError): a terminal made for it is the
// sysop's.
void HostNoteTalksToNoCaller();
// The sysop's terminal went away (Terminal.cpp): the door lets go of its claim on it.
void HostSysopTerminalLost();
// What could not be set up for the call (HostStartFailure); the first note stays.
void HostNoteStartFailure(const char* what);

// ---- a link's wait for its caller at the sysop's terminal (SysopWait.cpp) ----
// Shows the waiting line there (shownByLog: the log has just put it on that terminal,
// only the keys are told) and reads the terminal's keys without a line end; the
// descriptor to poll, or -1 when there is no sysop's terminal to wait at.
int SysopWaitStart(const char* line, bool shownByLog);
// Reads what the terminal sent: true when it was F9 or Ctrl-C.
bool SysopWaitKeys();
int SysopWaitFd();   // -1 once the wait is over (or the terminal went away)
// Gives the terminal its modes back. Idempotent.
void SysopWaitStop();
// A log line written now would appear on the terminal fd (standard error, the same
// terminal).
bool HostLogShownOn(int fd);

// ---- signals and the stop (Signals.cpp) ----
void HostInstallSignals();
// The attach program's own: SIGQUIT stops it too; SIGTSTP, SIGTTIN and SIGTTOU are ignored.
void HostInstallAttachSignals();
// Runs the stop when one is pending (never inside an interrupt handler).
void HostCheckStop();
bool HostStopPending();
// Asks for the stop with an exit code other than 0.
void HostStopWithCode(int code);
// poll(2) that a stop ends: a pending stop runs before it and when a signal interrupts
// it (the stop does not return). Otherwise as poll, timeout -1 for none.
struct pollfd;
int HostPollStoppable(pollfd* fds, unsigned count, int timeoutMs);
// The same, but a stop pending or asked for meanwhile only ends the poll: -1 with EINTR
// and HostStopPending() true; the caller tidies up and then runs the stop.
int HostPollOrStop(pollfd* fds, unsigned count, int timeoutMs);
// SIGWINCH: the terminal asks for it and takes the flag (true once per change).
void HostWatchResize();
bool HostTakeResize();

// ---- the log (Log.cpp) ----
// Opens the --log file (nullptr: none) and decides whether standard error can take the
// log; after the links are started.
void HostLogStart(const char* path);
// Writes the lines kept while the sysop's terminal was active to standard error (to
// syslog if a caller has taken it meanwhile). Lines kept while it was not known whose
// standard error is stay kept until that is known, or until `ending`: then, still not
// known, they go to syslog.
void HostFlushQueuedLog(bool ending = false);
// The program's name, as HostSetLogIdent was given it ("KALMO" unless told): the log's
// syslog name, and what KALMO --doors shows of the program.
const char* HostLogIdent();

// ---- the test bench ----
// The bench is a test-only library (tests/bench/): in its forked child it registers
// these hooks before the program starts, and the platform runs on its virtual clock
// and scripts. A program that never runs on the bench has none of its code; Harness
// stays nullptr.
struct HarnessHooks {
    uint64_t (*ClockMs)();                 // the virtual clock
    uint32_t StartMsOfDay;                 // its time of day at the start
    // Moves the clock forward by ms (at least 1), stopping early at the next scripted
    // event; delivers what fell due.
    void (*Advance)(uint64_t ms);
    // Pushes the scripted keys that are due; true when a due key still waits for room.
    bool (*DeliverDue)();
    void (*LogLine)(const char* utf8, unsigned length);   // keeps a log line for the result
    void (*Exit)(int code);                // hands the result to the test and ends the child
    bool OwnLine;                          // the bench's caller line is on the COM ports
    int64_t WallClockMs;                   // real time at the start (ms since 1970), 0: none
    uint64_t ClockSetAtMs;                 // at this virtual time the real clock is set ...
    int64_t ClockSetByMs;                  // ... by this much (0: never)
};
extern const HarnessHooks* Harness;

inline bool BenchActive() { return Harness != nullptr; }
inline bool BenchLinkActive() { return Harness && Harness->OwnLine; }
inline uint64_t BenchClockMs() { return Harness->ClockMs(); }
inline uint32_t BenchStartMsOfDay() { return Harness->StartMsOfDay; }
inline bool BenchWallClock() { return Harness && Harness->WallClockMs != 0; }
inline void BenchAdvance(uint64_t ms) { Harness->Advance(ms); }
inline bool BenchDeliverDue() { return Harness->DeliverDue(); }
inline void BenchLogLine(const char* utf8, unsigned length) { Harness->LogLine(utf8, length); }
inline void BenchChildExit(int code) { Harness->Exit(code); }
