// Placeholder until the ncurses screen exists: always headless.
#include "platform/host/Terminal.h"
bool TerminalStart(const char*) { return false; }
bool TerminalActive() { return false; }
void TerminalDraw(bool) {}
void TerminalStop() {}
void TerminalSuspend() {}
void TerminalResume() {}
