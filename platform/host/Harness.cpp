// The hooks of the test bench, when the program runs on one (see HostState.h).
#include "platform/host/HostState.h"

const HarnessHooks* Harness = nullptr;
