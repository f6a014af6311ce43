#pragma once
// The session record: the kit's one global description of the call.
#include <cstdint>
#include "runtime/ShortString.h"

struct TimeOfDay {
    uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

struct SessionRecord {
    ShortString UserName;
    ShortString FirstName;
    ShortString UserCity;
    ShortString UserPhone;
    bool AnsiGraphics = true;
    int16_t SecurityLevel = 0;
    int32_t BaudRate = 0;          // 0 = local session
    int16_t TimeLimit = 60;        // minutes
    ShortString BBSName;
    ShortString SysopName;
    int32_t LockedBaud = 0;
    ShortString DropPath;
    ShortString UserAlias;
    bool ErrorCorrected = false;
    int16_t NodeNumber = 1;
    int16_t IrqOverride = 0;
    bool CtsFlow = true;
    bool XonXoff = true;
    int16_t ComPort = 0;
    TimeOfDay StartTime;           // the time of day at the start, as shown and written
    uint32_t StartTicks = 0;       // the BIOS tick count at the start: the call's time counts from it
};

extern SessionRecord Session;
