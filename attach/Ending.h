#pragma once
// Every way KALMO --attach ends, and the one line the sysop is told of it.

enum class Ending {
    // The session ends:
    Detached,          // Ctrl-], this terminal went away, or a stop signal: the door goes on
    DoorEnded,         // the door said it ended, or its socket closed
    TakenOver,         // another console took the door over
    Malformed,         // the door sent what the protocol never sends
    // It never began:
    NotATerminal,      // standard input or output is not a terminal
    NoTerminal,        // the terminal cannot be taken over
    Unreachable,       // nobody serves the socket (detail: why)
    Unanswered,        // no answer within the bound (detail: who, and what it did not do)
    Untrusted,         // the server is not the door's user (detail: why)
    Refused,           // the door said no (detail: its line)
    BadGreeting,       // the door's first answer was no answer
};

// Prints the ending's line (who: the node's name, or the socket's path before the
// session; detail: as the ending says) and returns the program's exit code. The
// session's endings go below its screen on standard output; the others on standard
// error, but for the door's own refusal.
int SayEnding(Ending ending, const char* who, const char* detail = nullptr);
// The same line in out, without the line end.
void EndingText(Ending ending, const char* who, const char* detail, char* out, unsigned size);
