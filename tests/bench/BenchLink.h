#pragma once
// The test bench's in-memory caller link, bound to every COM port of a bench child.
#include <string>
struct BenchSetup;
// In the child, before the program runs: binds the link with the setup's caller script.
void BenchLinkStart(const BenchSetup& setup);
// In the child, at the end: every byte the caller received.
void BenchLinkFinish(std::string& callerBytes);
// In the child: the virtual clock moved (the modem's lines may have changed).
void BenchLinkClockMoved();
