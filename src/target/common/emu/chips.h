#ifndef EMU_CHIPS_H
#define EMU_CHIPS_H

// Emulated A7105, CC2500 and nRF24L01 transceivers behind the radio bus. Each answers register
// reads, status bytes and its reset the way the real chip does after the commands it was sent;
// a packet it is told to send goes out at once (so "transmit done" shows on the next read), and
// since no receiver is on air nothing is ever received and no acknowledgement arrives. The
// CYRF6936 is not emulated here: its bus stays the plain echo.
//
// Both hosts route their bus through it; nothing here allocates or locks, since the bus is
// driven from the 1 ms tick as well as from the main loop.
//
//   EMUCHIP_Reset        every chip at its power-on state, every chip present
//   EMUCHIP_SetPresent   a chip that is not fitted: the bus reads 0xFF from it
//   EMUCHIP_Emulated     whether a module's traffic is answered here
//   EMUCHIP_Select / Deselect / Xfer / Read3Wire   the bus: a module's select period, a byte
//                        exchanged, a byte read with the data line turned around

#include "common.h"

#define EMUCHIP_NO_CHIP 0xFF // what the bus reads where no chip drives it

void EMUCHIP_Reset(void);
void EMUCHIP_SetPresent(int module, int present);
int EMUCHIP_Emulated(int module);

void EMUCHIP_Select(int module);
void EMUCHIP_Deselect(void);
u8 EMUCHIP_Xfer(u8 out);
u8 EMUCHIP_Read3Wire(void);

#endif
