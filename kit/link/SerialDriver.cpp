// Placeholder until the driver exists: behaves as a session with no port.
#include "kit/link/SerialDriver.h"
bool PortOpen = false;
bool XoffHeld = false;
bool SlavePic = false;
uint16_t ComBase = 0;
uint8_t ComVector = 0;
uint8_t ComIrqMask = 0;
uint16_t PicBase = 0;
uint8_t RxBuffer[1024];
volatile uint16_t RxRead = 0;
volatile uint16_t RxWrite = 0;
void ComOpen(int16_t) {}
void ComSetLine(int32_t, int16_t, int16_t, int16_t) {}
void ComSetRate(int32_t) {}
void ComSetFormat(int16_t, int16_t, int16_t) {}
void ComSetFifo(int16_t) {}
void ComClose() {}
bool ComCharReady() { return RxRead != RxWrite; }
uint8_t ComReadByte() { return 255; }
bool ComCarrier() { return true; }
void ComSendByte(uint8_t) {}
void ComSendString(const ShortString&) {}
void ComInterrupt() {}
