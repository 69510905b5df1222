#ifndef PROTOCOL_A7105_SETUP_H
#define PROTOCOL_A7105_SETUP_H

// What the A7105 protocols share when they bring their chip up.
//
//   A7105SETUP_Calibrate   start one calibration and wait for it (at most 500 ms)
//   A7105SETUP_Start       reset and set up the chip, a bounded number of times; a chip that
//                          never comes up is reported as a missing module

#include "common.h"

#define A7105SETUP_ATTEMPTS 3

// Writes mode to A7105_02_CALC and waits until the chip clears it: 1 when it did in time.
int A7105SETUP_Calibrate(u8 mode);

// Resets the chip and runs setup (1 = success) until it succeeds, at most A7105SETUP_ATTEMPTS
// times. When it never does, prints why, shows the missing-module dialog and returns 0: the
// caller then starts nothing.
int A7105SETUP_Start(int (*setup)(void), const char *protocol_name);

#endif
