#pragma once
#include "runtime/ShortString.h"
// Reads the configuration file named by parameter 1, then the local logon or the drop file.
void ReadConfiguration();
// A copy with "a".."z" made capitals; every other byte unchanged.
ShortString UpperCase(const ShortString& text);
