#pragma once
#include "runtime/ShortString.h"
extern ShortString VersionText;
[[noreturn]] void DoorMain();
void ShowBanner();
void WaitAnyKey();
