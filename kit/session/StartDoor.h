#pragma once
// The one call a door program makes before its own code: the runtime with the host
// options, the log, the local console, the kit start-up (configuration, drop file, port,
// status bar) and the sysop's console socket (KALMO --doors, KALMO --attach).

// What the door program says of itself.
struct DoorProgram {
    const char* Name;                     // "KALMO": --version, --help, the log's name, KALMO --doors
    const char* Version;                  // printed by --version ("1.0")
    const char* Usage = nullptr;          // --help's text before the host options; nullptr: a usage of the kit's
    const char* const* Flags = nullptr;   // the program's own "--" flags (nullptr-terminated) beyond the kit's
    // The program's own flags' work: runs once the runtime and the log are up, before the
    // console and the kit start-up; it may end the program (HostExit, Halt). nullptr: none.
    void (*OwnFlags)() = nullptr;
    // What KALMO --doors shows of the call (the caller, the minutes left). nullptr: the
    // caller's name.
    void (*Describe)(char* caller, unsigned callerSize, int* minutesLeft) = nullptr;
};

// Starts the door as "NAME [host options] <config file> [/L | IRQ]" and returns when the
// call is ready for the door's own code. The kit's flags: --check (print the session
// record and end), --drop-path=DIR and --node=N, --help and --version (print and end).
// A bad option ends the program with a message and exit code 2; a start-up error with
// its one line and exit code 0. The door ends its call with Halt(0); returning from main
// ends it the same way, with exit code 0.
void StartDoor(int argc, char** argv, const DoorProgram& program);
