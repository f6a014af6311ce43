#pragma once
// Text video memory and the CGA's mode control and status ports.
#include <cstdint>
// The last value written to port 0x3D8 (the mode control register).
uint8_t VideoModeControl();
// Maps the CGA ports on the bus.
void VideoMapPorts();
// The active screen: the 4000 bytes of the mode's segment.
const uint8_t* VideoActiveScreen();
