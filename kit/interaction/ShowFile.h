#pragma once
#include "runtime/ShortString.h"
void ShowFile(const ShortString& fileName, bool pauseEvery24);
