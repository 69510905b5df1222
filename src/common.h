/*
 * Defines fixed-width integer names, table sizes, the channel range and the screen size before it
 * includes the platform headers, so those headers can use them.
 */
#ifndef COMMON_H
#define COMMON_H

// Shared integer types and the few definitions every module needs.

#include <stdint.h>
#include <stddef.h>
#include <stdio.h>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;

#define NUM_TX_INPUTS      18
#define NUM_OUT_CHANNELS   12
#define NUM_VIRT_CHANNELS  10
#define NUM_CHANNELS       (NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS)
#define NUM_TRAINER_INPUTS 8
// The sum is 18 + 12 + 10 + 8 = 48, which makes NUM_SAFETY 49.
#define NUM_SOURCES        (NUM_TX_INPUTS + NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS + NUM_TRAINER_INPUTS)
#define NUM_MIXERS         88
#define NUM_TRIMS          10
#define NUM_TIMERS         4
#define NUM_TELEM_ALARMS   6
#define NUM_PROTO_OPTS     4
#define NUM_SAFETY         (NUM_SOURCES + 1)
#define NUM_ELEMS          27
#define NUM_QUICKPAGES     4
#define NUM_DATALOG_ITEMS  114
// One bit per item, rounded up to whole bytes: (114 + 7) / 8 = 15.
#define DATALOG_BYTES      ((NUM_DATALOG_ITEMS + 7) / 8)

#define CHAN_MAX_VALUE 10000
#define CHAN_MIN_VALUE -10000

#define LCD_WIDTH  320
#define LCD_HEIGHT 240

#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

#include "target.h"
#include "misc.h"
#include "target/common/filesystems/printf.h"

#endif
