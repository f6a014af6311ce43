#pragma once
// The serial port driver for an 8250/16450/16550 UART on COM1-COM4.
#include <cstdint>
#include "runtime/ShortString.h"

extern bool PortOpen;                 // the caller's port is open
extern bool XoffHeld;                 // the caller sent XOFF: output waits for XON
extern bool SlavePic;                 // the port's IRQ is on the second 8259 (IRQ 8-15)
extern uint16_t ComBase;              // the UART's I/O base (0x3F8 for COM1)
extern uint8_t ComVector;             // the interrupt vector of the port's IRQ
extern uint8_t ComIrqMask;            // the IRQ's bit in its 8259's mask
extern uint16_t PicBase;              // that 8259's command port (0x20 or 0xA0)
extern uint8_t RxBuffer[1024];        // the receive ring the interrupt handler fills
extern volatile uint16_t RxRead;      // the ring's next byte to read
extern volatile uint16_t RxWrite;     // and next byte to fill
constexpr uint16_t SendTimeoutTicks = 2160;
// Asked while a send waits, once a clock tick: true when the call's time has run out,
// which ends the wait at once. Set by the kit start-up; null: no time limit here.
extern bool (*ComCallOver)();
// The door is ending (its exit handler speaks): sending no longer waits on the caller's
// CTS or XOFF, and only briefly on the transmitter.
extern bool ComEnding;

void ComOpen(int16_t port);                        // opens COM1-COM4 and its receive interrupt
void ComSetLine(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits);   // rate and format
void ComSetRate(int32_t rate);                     // the divisor latch for the rate
void ComSetFormat(int16_t dataBits, int16_t parity, int16_t stopBits);
void ComSetFifo(int16_t level);                    // the 16550's receive FIFO trigger level
void ComClose();                                   // closes the port, DTR kept up for the BBS
bool ComCharReady();                               // a received byte is waiting in the ring
uint8_t ComReadByte();                             // takes it (255 when none)
bool ComCarrier();                                 // the modem reports carrier (DCD)
void ComSendByte(uint8_t value);                   // one byte to the caller (CTS, XON/XOFF honoured)
void ComSendString(const ShortString& text);       // a text to the caller only
void ComSendBytes(const uint8_t* bytes, unsigned count);   // the same for a run of bytes (any length)
// Two runs, one after the other, as ComSendBytes of the two joined sends them.
void ComSendBytes(const uint8_t* bytes, unsigned count, const uint8_t* more, unsigned moreCount);
void ComInterrupt();                               // the receive interrupt handler
