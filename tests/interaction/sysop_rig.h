#pragma once
// A small door for the bench: a session set up by hand (local, or remote on COM1),
// the status bar drawn, and then the door waits for keys, logging each one. Its exit
// handler logs itself, so tests can count how often it ran.
#include <cstdio>
#include <string>

#include "kit/interaction/Input.h"
#include "kit/interaction/StatusLine.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "platform/Pc.h"
#include "platform/Bench.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "tests/support/Text.h"

namespace rig {

inline void Log(const char* format, int value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    HostLog(ShortString(text));
}

inline void RigExit() {
    Log("exit handler, limit %d", Session.TimeLimit);
    ComClose();
}

inline void StartSession(bool remote, int16_t timeLimit = 60) {
    Session = SessionRecord{};
    Session.UserName = "Ann Caller";
    Session.SecurityLevel = 20;
    Session.TimeLimit = timeLimit;
    Session.BaudRate = remote ? 2400 : 0;
    Session.ComPort = remote ? 1 : 0;
    SetExitHandler(RigExit);
    ConsoleStart();
    ComOpen(Session.ComPort);
    ComSetLine(2400, 8, 0, 1);
    DosTime now = DosGetTime();
    Session.StartTime = {now.Hour, now.Minute, now.Second, 0};
    Session.StartTicks = BiosTickCount();
    CurrentAttribute = 7;
    ClearWindow();
    SetWindow(1, 1, 80, 23);
    DrawStatusLine(true);
}

// Waits for keys until the call ends; every key returned is logged.
[[noreturn]] inline void WaitForKeys() {
    for (;;) Log("key %d", GetKey());
}

// Rows 1-23 in changing colours (row 23 stops at column 78), black on black among
// them; the cursor is left at column 5, row 7 in light grey.
inline void PaintScene() {
    for (uint16_t row = 1; row <= 23; ++row) {
        GotoXY(1, row);
        unsigned first = 1;
        if (row == 2) {
            SetColor(0, 0);
            SendString("..........");
            first = 11;
        }
        SetColor(row % 16 + (row == 16), row % 8);
        ShortString text;
        unsigned last = row == 23 ? 78 : 80;
        for (unsigned column = first; column <= last; ++column) {
            if (column == 41) {
                SendString(text);
                text.Clear();
                SetColor(15 - row % 16, (row + 3) % 8);
            }
            text.Append(static_cast<uint8_t>('A' + (row + column) % 26));
        }
        SendString(text);
    }
    SetColor(7, 0);
    GotoXY(5, 7);
}

using ::CountOf;

// The text of `row` from `column` on, trailing blanks removed.
inline std::string Text(const BenchResult& result, int row, int column = 1) {
    std::string text = result.Row(row).substr(column - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace rig
