#ifndef TIMER_H
#define TIMER_H

// The four model timers: stopwatches, countdowns, their throttle-proportional variants and the
// permanent timer; also the transmitter's inactivity alarm.
//
//   TIMER_Init        resets all four (after a model was loaded)
//   TIMER_Reset       back to the start value; proportional timers run at once
//   TIMER_StartStop   starts or stops a stopwatch, countdown or permanent timer by hand
//   TIMER_GetValue    milliseconds: elapsed, remaining (negative past zero) or the total
//   TIMER_SetValue    sets the total of a permanent timer
//   TIMER_Update      the 100 ms work of the main loop: running, alerts, reset switches
//   TIMER_SetString   milliseconds as "mm:ss" or "hh:mm:ss", with a sign when negative
//   TIMER_Name        "Timer1" ... "Timer4"
//   TIMER_Power       the inactivity alarm: a sound every 2 s once nothing moved for a while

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

#define TIMER_STR_LEN 24 // room for a time text ("-hh:mm:ss") or a timer name, with its end

void TIMER_Init(void);
void TIMER_Reset(unsigned timer);
void TIMER_StartStop(unsigned timer);
s32 TIMER_GetValue(unsigned timer);
void TIMER_SetValue(unsigned timer, s32 value);
void TIMER_Update(void);
void TIMER_SetString(char *str, s32 time);
const char *TIMER_Name(char *str, unsigned timer);
void TIMER_Power(void);

#endif
