// The hooks of the test bench, when the program runs on one (see HostState.h).
#include "platform/host/core/HostState.h"

const HarnessHooks* Harness = nullptr;
