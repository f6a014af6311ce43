// Placeholder until the UART and its links exist: no caller on the bench.
#include "platform/host/BenchLink.h"
void BenchLinkStart(const BenchSetup&) {}
void BenchLinkFinish(std::string& callerBytes) { callerBytes.clear(); }
