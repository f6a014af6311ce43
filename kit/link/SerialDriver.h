#pragma once
// The serial port driver for an 8250/16450/16550 UART on COM1-COM4.
#include <cstdint>
#include "runtime/ShortString.h"

extern bool PortOpen;
extern bool XoffHeld;
extern bool SlavePic;
extern uint16_t ComBase;
extern uint8_t ComVector;
extern uint8_t ComIrqMask;
extern uint16_t PicBase;
extern uint8_t RxBuffer[1024];
extern volatile uint16_t RxRead;
extern volatile uint16_t RxWrite;
constexpr uint16_t SendTimeoutTicks = 2160;
// Asked while a send waits, once a clock tick: true when the call's time has run out,
// which ends the wait at once. Set by the kit start-up; null: no time limit here.
extern bool (*ComCallOver)();
// The door is ending (its exit handler speaks): sending no longer waits on the caller's
// CTS or XOFF, and only briefly on the transmitter.
extern bool ComEnding;

void ComOpen(int16_t port);
void ComSetLine(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits);
void ComSetRate(int32_t rate);
void ComSetFormat(int16_t dataBits, int16_t parity, int16_t stopBits);
void ComSetFifo(int16_t level);
void ComClose();
bool ComCharReady();
uint8_t ComReadByte();
bool ComCarrier();
void ComSendByte(uint8_t value);
void ComSendString(const ShortString& text);
void ComInterrupt();
