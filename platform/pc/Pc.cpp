// The whole virtual PC back to its state after the BIOS's start.
#include "platform/pc/PcTest.h"

void PcReset(uint8_t videoMode) {
    PicReset();
    InterruptsReset();
    VideoReset(videoMode);
    KeyboardReset();
    BusReset();
}
