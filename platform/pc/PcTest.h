#pragma once
// Hooks for tests and for the platform's own start: reset the virtual PC's parts to
// their power-on state and look inside the interrupt controllers.
#include <cstdint>

// Every built-in device to its state after the BIOS's start, in video mode 3 or 7:
// port map (only the built-in devices), PICs, vector table, interrupt flag, video
// memory and BIOS data, keyboard buffer.
void PcReset(uint8_t videoMode = 3);
// The parts on their own.
void BusReset();
void PicReset();
void InterruptsReset();
void VideoReset(uint8_t videoMode);
void KeyboardReset();

// The controllers' registers: which 0 = master, 1 = slave.
struct PicState { uint8_t Imr, Irr, Isr, VectorBase; };
PicState PicGet(unsigned which);
bool InterruptsEnabled();
