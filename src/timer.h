#ifndef TIMER_H
#define TIMER_H

// The four model timers: stopwatches, countdowns and the permanent timer.

#include "common.h"

enum TimerType {
    TIMER_STOPWATCH,
    TIMER_STOPWATCH_PROP,
    TIMER_COUNTDOWN,
    TIMER_COUNTDOWN_PROP,
    TIMER_PERMANENT,
    TIMER_LAST,
};

struct Timer {
    u8 src;
    u8 resetsrc;
    u16 timer;
    u32 val;
    enum TimerType type;
};

void TIMER_Update(void);

#endif
