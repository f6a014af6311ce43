#pragma once
// The test bench: runs a program's flow to its halt in a forked child on a virtual
// PC with a virtual clock, scripted keys and an in-memory caller link, and collects
// what happened. Test code only: the test-only library kalmo_bench (tests/bench/),
// which registers the platform's bench hooks (HarnessHooks) in its child; it may use
// the heap, and the kit never includes this.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "platform/Dos.h"

struct BenchKey {
    uint32_t AtMs;        // virtual milliseconds after the program starts
    uint8_t Char;         // 0 for an extended key
    uint8_t Scan;         // BIOS scan code
};
// An ordinary key (scan code left 0) and an extended key (character 0).
inline BenchKey Key(uint32_t atMs, char c) { return {atMs, static_cast<uint8_t>(c), 0}; }
inline BenchKey ExtendedKey(uint32_t atMs, uint8_t scan) { return {atMs, 0, scan}; }

struct BenchCallerBytes {
    uint32_t AtMs;
    std::string Bytes;    // what the caller types at that time
};

struct BenchSetup {
    std::vector<std::string> Args;        // the program's parameters (argv[1..]), host options included
    std::string WorkDir;                  // current directory of the program ("" = the test's own)
    DosTime Start{12, 0, 0, 0};           // the virtual clock's time of day at start
    // Or the real time at start (seconds since 1970): the time of day is then the local
    // time of that instant plus the virtual clock, in the child's TZ (see Env), so a
    // daylight-saving switch happens during the run as it would on the host.
    int64_t WallClock = 0;
    uint32_t ClockSetAtMs = 0;            // with WallClock: somebody sets the clock at this time ...
    int64_t ClockSetBySeconds = 0;        // ... by this many seconds (negative: back)
    uint8_t VideoMode = 3;                // 7 for monochrome
    std::vector<BenchKey> Keys;           // the sysop's keys
    // The caller, on the in-memory link bound to every COM port.
    std::vector<BenchCallerBytes> Caller;
    int32_t CarrierDropAtMs = -1;         // carrier (and the connection) gone at that time; -1 never
    bool Cts = true;                      // the modem's clear-to-send
    uint32_t LineBytesPerSecond = 0;      // what the caller's line carries (38400 bit/s: 3840); 0 = no limit
    // The host's own links of the --comN= options in Args (a socket pair's end, a pty)
    // instead of the in-memory caller; the clock stays virtual.
    bool HostLinks = false;
    std::vector<std::pair<std::string, std::string>> Env;   // environment for the child (COMSPEC ...)
    uint32_t TimeoutMs = 24u * 3600u * 1000u;  // virtual time after which the bench stops the run
    uint32_t RealGuardMs = 20000;         // real time after which a hung child is killed
};

struct BenchResult {
    int ExitCode = -1;
    bool TimedOut = false;                // the virtual timeout hit, or the child hung (real 20 s)
    int Signal = 0;                       // the child died of a signal
    uint8_t Screen[4000] = {};            // the text screen (0xB800, or 0xB000 in mode 7) at the end
    uint8_t CursorColumn = 0, CursorRow = 0;   // BIOS cursor, 0-based
    uint16_t CursorShape = 0;
    std::string Caller;                   // every byte the caller received
    std::string Log;                      // HostLog lines, each ending in "\n" (UTF-8)
    std::string Stderr;                   // what the child wrote to standard error
    uint32_t ElapsedMs = 0;               // virtual time at the end

    // Row (1-25) of the screen as CP437 characters (80 bytes, trailing blanks kept).
    std::string Row(int row) const;
    uint8_t Attr(int column, int row) const;   // 1-based
    uint8_t Char(int column, int row) const;
};

// Runs `program` (which should end through Halt) in a forked child on the bench.
BenchResult RunOnBench(const BenchSetup& setup, const std::function<void()>& program);

// Inside a bench child: the virtual milliseconds since start.
uint32_t BenchNowMs();
