// Placeholder until the sysop keys exist: ordinary keys pass, extended keys are consumed.
#include "kit/interaction/SysopKeys.h"
#include "kit/link/LocalConsole.h"
uint8_t HandleSysopKey() {
    uint8_t c = ConsoleReadKey();
    if (c != 0) return c;
    ConsoleReadKey();
    return 0;
}
void DosShell() {}
void RepaintSavedScreen(const uint8_t*) {}
