#pragma once
// The sample screens built into the door (the demo folder's 1.ans, 2.ans ...), for
// making a new door folder.
#include <cstdint>

struct SampleScreen {
    const uint8_t* Bytes;
    uint16_t Size;
};
extern const SampleScreen SampleScreens[];   // screen n is SampleScreens[n - 1]
extern const int SampleScreenCount;
