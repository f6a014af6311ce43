#pragma once
// The program's command tail: the blank-separated words after the program name,
// with the host options already taken out.
#include "runtime/ShortString.h"

int ParamCount();
// Parameter i (1-based); parameter 0 is the program name; empty beyond ParamCount.
ShortString ParamStr(int index);
// Sets the parameters (used by RuntimeStart and by tests).
void SetParams(int count, const char* const* words);
