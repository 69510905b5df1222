// The real-time clock: seconds since 2012-01-01 00:00:00 UTC, from the host's clock.

#include "common.h"

#include <time.h>

#define RTC_EPOCH_2012 1325376000

static s32 delta;

void RTC_Init(void) {
    delta = RTC_EPOCH_2012;
}

u32 RTC_GetValue(void) {
    return (u32)(time(NULL) - delta);
}

void RTC_SetValue(u32 value) {
    delta = (s32)(time(NULL) - value);
}
