#pragma once
// The session record: the kit's one global description of the call.
#include <cstdint>
#include "runtime/ShortString.h"

struct TimeOfDay {
    uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

struct SessionRecord {
    ShortString UserName;          // the caller's name as the BBS has it
    ShortString FirstName;         // its first word
    ShortString UserCity;
    ShortString UserPhone;
    bool AnsiGraphics = true;      // the caller takes ANSI colours and cursor moves
    int16_t SecurityLevel = 0;
    int32_t BaudRate = 0;          // 0 = local session
    int16_t TimeLimit = 60;        // minutes
    ShortString BBSName;           // configuration line 3
    ShortString SysopName;         // configuration line 4
    int32_t LockedBaud = 0;        // configuration line 5: the port's fixed rate, 0 for none
    ShortString DropPath;          // the drop folder (configuration line 2, or --drop-path)
    ShortString UserAlias;
    bool ErrorCorrected = false;   // an error-correcting modem connection
    int16_t NodeNumber = 1;
    int16_t IrqOverride = 0;       // the IRQ from the command line, 0 for the port's own
    bool CtsFlow = true;           // hardware flow control on the caller's line
    bool XonXoff = true;           // software flow control (the caller's Ctrl-S, Ctrl-Q)
    int16_t ComPort = 0;           // 1-4, 0 for a local session
    TimeOfDay StartTime;           // the time of day at the start, as shown and written
    uint32_t StartTicks = 0;       // the BIOS tick count at the start: the call's time counts from it
};

extern SessionRecord Session;      // the call, filled by the start-up
