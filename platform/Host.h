#pragma once
// The host side of the platform: start and end, options, the log, idling.
// The kit uses the log (HostLog, HostLogNode, HostPrint for the sysop's check,
// HostLogCallerPort once the call's port is known), HostStopping and HostStopReason,
// the --drop-path and --node options (HostDropPath, HostNode) and a link the BBS handed
// down (HostComLinkNamed, HostPlugComHandle); the door's and the setup's main add their
// flags, where the log goes and the sysop's console (HostFlag, HostExit,
// HostLogToStandardError, HostServeConsole, HostPrintHostText;
// KALMO --doors and --attach are the program room attach/). The rest is for the runtime, the platform's own devices and the
// tests.
#include <cstdint>
#include "runtime/ShortString.h"

// Parses the host options that stand before the program's parameters and brings the
// backends up. Host options:
//   --console=auto|none|tty|/dev/pts/N   the sysop's screen (auto: the terminal on
//                                        stdin/stdout when both are one and no stdio link is open)
//   --com1=SPEC ... --com4=SPEC          what each virtual COM port's wire is plugged into
//   --drive=X=/path (also --drive X=/path)  maps DOS drive X: to a folder
//   --mode7                              start in monochrome text mode 7 (video at 0xB000)
//   --drop-path=DIR                      the drop file's folder, in place of the configuration's
//   --node=N                             the node number (1-32767)
//                                        (these two only for a program whose flags hold "--drop-path=")
//   --log=PATH                           append the log to this file
// Returns the index in argv of the first program parameter. `flags` are the program's
// own accepted "--" options (nullptr-terminated); anything else starting with "--" is
// reported in `error` and HostStart returns -1.
int HostStart(int argc, char** argv, const char* const* flags, char* error, unsigned errorSize);
// The host options' help text (one option a line).
const char* HostOptionsHelp();
// True when the program flag was given (e.g. HostFlag("--check")).
bool HostFlag(const char* flag);
// The --drop-path= text (nullptr when not given) and the --node= number (0 when not given).
const char* HostDropPath();
int HostNode();

// True when standard input and output are one terminal whose session the program leads:
// a BBS made it for this call (a fresh pty, the door its session leader). It is the
// caller's line, never the sysop's screen.
bool HostCallerTerminal();

// True when a --comN= option said what COM port N (1-4) is plugged into.
bool HostComLinkNamed(int port);
// Plugs COM port N (1-4), not yet opened, into a descriptor the BBS handed the door
// (a socket or terminal on which the BBS has done any telnet), as --comN=fd:<handle>
// would. False, and the port keeps its link, when the handle is not a connected stream
// socket or a terminal.
bool HostPlugComHandle(int port, int32_t handle);

// What a drop file says of the caller's terminal (BBSDEV.DRP's encoding, an IANA name
// such as "UTF-8" or "IBM437", and whether that is UTF-8): a COM port whose link chooses
// its character set by itself (charset=auto, or no --comN= given) takes UTF-8 or CP437
// from it instead of asking the terminal.
void HostNoteCallerEncoding(const ShortString& ianaName, bool utf8);

// Text a drop file holds in UTF-8 (a caller's alias) as code page 437: each character
// its CP437 glyph, "?" where code page 437 has none and for every broken sequence.
ShortString HostUtf8ToCp437(const ShortString& utf8);
// The real-time clock: seconds since 1970-01-01 00:00 UTC.
int64_t HostUtcSeconds();

// Ends the host side: flushes the caller links, restores every terminal. Idempotent.
void HostShutdown();
// Exits the process with the code (after HostShutdown).
[[noreturn]] void HostExit(int code);

// A line for the sysop's log, as UTF-8: appended to the --log file with the date, the
// time and the node; without one, to standard error (under a BBS, its log) unless that
// is the caller's terminal or socket or the null device, then to syslog. Never to the
// caller. Kept for the test bench.
void HostLog(const ShortString& line);
// The node the log's lines are tagged with (-1: not known yet).
void HostLogNode(int node);
// Lines the --log file did not take (a full disk); the first failure is said once where
// the log goes without a file.
unsigned HostLogLinesLost();
// The program talks to no caller (KALMOSET, a local logon, the sysop's check and
// --init): standard error is the sysop's own, and log lines go there even when it is the
// terminal of standard input/output. With `insteadOfFile` also when a --log file was
// given (the check's and --init's messages are for the sysop who ran them).
void HostLogToStandardError(bool insteadOfFile);
// The name syslog lines carry (the program's, "KALMO" unless told).
void HostSetLogIdent(const char* name);
// A line on standard output: the CP437 bytes shown as UTF-8 (control bytes as their
// glyphs), then a line end. Used by the sysop's check (KALMO --check).
void HostPrint(const uint8_t* cp437, unsigned count);
// The same for a line of the host's own text (a path the sysop typed): its bytes as
// they are, control bytes shown as "?". Used by KALMO --init.
void HostPrintHostText(const uint8_t* text, unsigned count);

// A caller link has taken standard input/output: the sysop's screen must not start
// on it (with --console=auto it stays headless from now on).
void HostClaimStdio();
// A caller link reads or writes this descriptor: when standard error is the same
// terminal or socket (a BBS that hands a door one pty for 0, 1 and 2), log lines
// are not written there, so the caller never sees them.
void HostNoteCallerFd(int fd);
// The call uses this COM port (1-4; the drop file named it, or the door opens it): when
// standard error is a terminal a caller link might have used, it is now known whether
// it is this port's caller's (then the log never goes there) or the sysop's (then the
// lines kept until now, and those after, go there). Another port number decides nothing.
void HostLogCallerPort(int port);

// The sysop's screen is a real terminal (not headless). With --console=auto the
// terminal on standard input/output starts lazily, at the first keyboard read or idle
// wait, unless a link claimed standard input/output before.
bool HostHasTerminal();
// Hands the sysop's terminal over in its normal mode (around a shell), and takes it back.
void HostSuspendScreen();
void HostResumeScreen();

// The program serves a call on the node (a number, or "local"): while the sysop's
// screen is headless, a sysop's console can attach to it (KALMO --attach) on a socket
// named after the node. describe fills in what KALMO --doors shows of the call.
using HostDescribe = void (*)(char* caller, unsigned callerSize, int* minutesLeft);
void HostServeConsole(const char* node, HostDescribe describe);

// Called at a safe point (a platform call) after SIGTERM, SIGHUP, SIGINT or SIGQUIT, or when a
// caller's host connection is gone: the runtime ends the program through Halt(0).
using HostStopHandler = void (*)();
void SetHostStopHandler(HostStopHandler handler);
// Asks for that stop (used by links when the connection is gone).
void HostRequestStop();
// True from the moment a stop is asked for until the program ends: waits on the caller
// end at once, so the exit handler's last words never hold the door up.
bool HostStopping();
// The exit code the stop ends the program with: 0, or what the keyboard rule below set.
int HostStopExitCode();

// The program cannot go on without the sysop's keyboard (the setup utility): when it
// looks for a key and there is none (standard input is no terminal, or the terminal
// went away), the program ends through the stop with the message on the log and exit
// code 1. Without this, only a key read with no keyboard ends the program (exit code
// 0), and a program that only looks for keys goes on headless.
void HostNeedKeyboard(const char* message);

// The caller's time ends this many seconds from now (-1: no limit): while a program the
// door started runs (EXEC), its end is told on the sysop's terminal as a hang-up is.
void HostNoteCallTimeLeft(int32_t seconds);

// Why the host asked the program to stop: the caller hung up (SIGHUP, or the
// connection ended), SIGTERM, SIGINT, SIGQUIT; None when it did not.
enum class HostStopCause { None, HangUp, Terminate, Interrupt, Quit };
HostStopCause HostStopReason();
// What the host could not set up for the call, in a few words ("COM1's link could not
// be opened", "no sysop's terminal for a local logon"); nullptr when nothing failed.
// The call then ends as a start-up error, not as the caller's hang-up.
const char* HostStartFailure();

// ---- A program of the door's own, on a terminal of its own (KALMORUN) ----
// The program runs on a new pty: in a session of its own with the pty as its controlling
// terminal, descriptors 0-2 on it and nothing else, the environment of this process
// minus what only this process needs, plus TERM, LINES, COLUMNS and what `Environment`
// adds. It is started directly (searched for in PATH when its name has no slash), never
// through a shell. One program at a time.
struct HostProgramSpec {
    const char* const* Argv = nullptr;         // the program and its arguments, nullptr-terminated
    const char* Directory = nullptr;           // where it runs (nullptr: here)
    const char* Term = "pcansi";               // its TERM
    unsigned Columns = 80, Rows = 24;          // its window
    const char* const* Environment = nullptr;  // "NAME=value" entries set for it (nullptr-terminated)
    bool Utf8 = false;   // it writes and reads UTF-8: its output reaches the door as code page
                         // 437 ("?" where there is no glyph), the door's bytes reach it as UTF-8
};
// True when it started; false with a message in error (e.g. "No such file or directory").
bool HostProgramStart(const HostProgramSpec& spec, char* error, unsigned errorSize);
// What it wrote, up to room bytes, without waiting (0: nothing now). Between two reads the
// idle wait wakes once for new output, not again: a door that does not read (its chat)
// lets the program's output wait in the pty without burning time.
unsigned HostProgramRead(uint8_t* out, unsigned room);
// Hands keys to it; returns how many it took (fewer when its terminal's input is full).
unsigned HostProgramWrite(const uint8_t* bytes, unsigned count);
// True once it has ended (or closed its terminal) and all it wrote has been read.
bool HostProgramEnded();
// Ends it, if it still runs: SIGHUP to its session (as a hang-up does), SIGCONT, then
// SIGKILL when anything of it is left 2 seconds later; reaps it and closes the pty.
// Idempotent.
void HostProgramStop();
// How it ended, for the log ("exit status 0", "signal 1 (SIGHUP)"); empty while it runs.
void HostProgramEndText(char* out, unsigned size);

// A private folder for the program's files (mode 0700): `wanted` (made when missing; an
// existing one must be a folder of this user's, not a symbolic link), or a new one under
// TMPDIR (else /tmp), "kalmorun-XXXXXX", held locked while this process lives; one of
// this user's that no run holds and older than a minute (a run that was killed) is
// removed first. Its path in out. False with a message in error.
bool HostPrivateFolder(const char* wanted, char* out, unsigned size, char* error, unsigned errorSize);
// Writes a file of that folder (mode 0600, replaced when there); false when it could not.
// With utf8 the code page 437 bytes from 128 up are written as their UTF-8 form.
bool HostPrivateFolderWrite(const char* name, const uint8_t* bytes, unsigned count, bool utf8);
// Removes the folder's plain files and the folder itself (a folder that was asked for
// by name and existed before keeps all but the files written into it). Idempotent.
void HostPrivateFolderRemove();

// The local time `secondsFromNow` from now in RFC 3339 ("2027-01-02T04:05:06+01:00"),
// and today's date as DOS function 2Ah gives it.
void HostTimeStamp(int32_t secondsFromNow, char* out, unsigned size);
struct HostDate { uint16_t Year; uint8_t Month, Day; };
HostDate HostToday();
