#pragma once
#include <cstdint>
#include "runtime/ShortString.h"
extern int16_t ScreenCount;
extern int16_t ScreenNumber;
extern double SeedX, SeedY, SeedZ;
void ShowScreenOfTheDay();
void WHRandomize();
int16_t WHRandom(int16_t n);
bool PathExists(const ShortString& name);
