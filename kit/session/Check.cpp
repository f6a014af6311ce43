// Placeholder until the check exists.
#include "kit/session/Check.h"
#include "runtime/Halt.h"
void DoorCheck() { Halt(0); }
