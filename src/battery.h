#ifndef BATTERY_H
#define BATTERY_H

// Battery alarm and critical state.

#include "common.h"

#define BATTERY_CRITICAL 0x01

u8 BATTERY_Check(void);

#endif
