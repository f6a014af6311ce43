#pragma once
// Door start-up and the exit handler.
// The kit start-up (StartDoor calls it): configuration, drop file, port, status bar.
void DoorStartup();
// The exit handler: colour reset, port closed with DTR up, status rows cleared; runs once.
void DoorShutdown();
// Derives FirstName from UserName (up to its first blank).
void DeriveFirstName();
// A start-up error: two BELs, the text (which begins with "\xFE "), a line end on the
// local console only (and the host log), then halt with exit code 0. A hint, when
// given, follows on a line of its own.
#include "runtime/ShortString.h"
[[noreturn]] void StartupError(const ShortString& text, const ShortString& hint = ShortString());
