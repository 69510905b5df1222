#ifndef EMU_RADIOLOG_H
#define EMU_RADIOLOG_H

// A log of what goes on air, read from the radio-bus traffic the way each chip reads it: the
// host reports every chip-select change and every byte clocked out, a decoder per chip follows
// the registers that matter, and each transmitted packet becomes one line
//
//     <ms since start> <chip> ch=<RF channel> pwr=<power setting> <payload bytes in hex>
//
// The bus is driven from the 1 ms tick as well as from the main loop, so nothing here allocates
// or takes a lock: finished lines wait in a fixed ring until they are written with write(2) or
// taken one by one.
//
//   RADIOLOG_Start / Stop      log into an open file, times counted from start_ms
//   RADIOLOG_Active            whether the host needs to report the bus at all
//   RADIOLOG_Select / Deselect / Xfer   the traffic: a module selected at ms, released, a byte
//   RADIOLOG_Ppm / RADIOLOG_Hid   a PPM frame and a joystick report at ms
//   RADIOLOG_Flush             write the finished lines to the file
//   RADIOLOG_TakeLine          the oldest finished line, without writing it
//   RADIOLOG_Reset             every chip back to unknown, no lines, no file

#include "common.h"

#define RADIOLOG_LINE_LEN 256 // the longest line, with its newline and terminator

// The time the host reports with the traffic: CLOCK_getms, or after SetMicroClock that clock in
// microseconds, and the lines then show milliseconds with three decimals.
void RADIOLOG_SetMicroClock(u32 (*now_us)(void));
u32 RADIOLOG_Now(void);

void RADIOLOG_Reset(void);
void RADIOLOG_Start(int fd, u32 start_ms);
void RADIOLOG_Stop(void);
int RADIOLOG_Active(void);

void RADIOLOG_Select(int module, u32 ms);
void RADIOLOG_Deselect(void);
void RADIOLOG_Xfer(u8 out);

#define RADIOLOG_MAX_PULSES 13 // pulses of one PPM frame, up to its 0 entry
#define RADIOLOG_HID_AXES   8
void RADIOLOG_Ppm(u32 ms, unsigned low_time, const volatile u16 *pulses);
void RADIOLOG_Hid(u32 ms, const s8 *report, int len);

void RADIOLOG_Flush(void);
// Copies the oldest finished line, newline included, into line; 0 when there is none.
int RADIOLOG_TakeLine(char *line, unsigned size);

#endif
