#pragma once
// Door start-up and the exit handler.
void DoorStartup();
void DoorShutdown();
// Derives FirstName from UserName (up to its first blank).
void DeriveFirstName();
// A start-up error: two BELs, the text (which begins with "\xFE "), a line end on the
// local console only (and the host log), then halt with exit code 0.
#include "runtime/ShortString.h"
[[noreturn]] void StartupError(const ShortString& text);
