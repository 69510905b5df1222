#ifndef BATTERY_H
#define BATTERY_H

// Battery alarm and critical state.
//
//   BATTERY_Check   one look at the supply; sounds the alarm below the alarm level (again after
//                   each warning interval), and below the critical level saves the model and the
//                   settings once, blocks file writes and shows the low-battery dialog. Returns
//                   the states held: BATTERY_CRITICAL and BATTERY_ALARM. Each state ends only
//                   once the supply is more than BATTERY_HYSTERESIS_MV above its level.

#include "common.h"

#define BATTERY_CRITICAL      0x01
#define BATTERY_ALARM         0x02
#define BATTERY_HYSTERESIS_MV 200

u8 BATTERY_Check(void);

#endif
