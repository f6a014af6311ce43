// Placeholder until the UARTs and their links exist: nothing is plugged in.
#include "platform/host/Links.h"
bool LinksStart(const char* const[4], char*, unsigned) { return true; }
void LinksStop() {}
const char* LinksHelp() { return "  --com1=SPEC ... --com4=SPEC  what each COM port is plugged into (default stdio)\n"; }
