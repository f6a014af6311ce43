#pragma once
// Showing a text file (an ANSI screen) to both sides.
#include "runtime/ShortString.h"
// Sends the file line by line to the caller and the local screen; with pauseEvery24 a
// more-prompt every 24 lines (Enter more, N nonstop, S stop). A file that cannot be
// opened shows nothing. The time limit and carrier are watched while it is sent.
void ShowFile(const ShortString& fileName, bool pauseEvery24);
