#include "timer.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "config/language.h"
#include "config/model.h"
#include "protocol/protocol.h"

#include <stdlib.h>

#define PERMANENT_LIMIT_MS    359999899 // 99:59:59.899; the permanent timer wraps past it
#define SWITCH_ON_ABOVE       1000      // value + 100 % above this: the source is above -90 %
#define PROP_FULL_RATE        100       // percent of stick that runs a timer at full speed
#define IDLE_MOVEMENT         999       // just under 10 % of stick counts as not moved
#define POWER_ALARM_REPEAT_MS 2000
#define MS_PER_MINUTE         60000
#define THROTTLE_MODE24       2 // physical throttle input in modes 2 and 4
#define THROTTLE_MODE13       3 // ... and in modes 1 and 3

static u8 timer_state[NUM_TIMERS];
static s32 timer_val[NUM_TIMERS];
static s32 last_time[NUM_TIMERS];
// The run switch as last seen. Only a change of the switch starts or stops a timer, so a timer
// started or stopped by hand stays so until the switch is moved; a reset forgets it, so that a
// switch that is on starts the timer again.
static u8 switch_state[NUM_TIMERS];

// Inactivity alarm.
// The next alarm sound is due power_wait ms after power_since (an unsigned difference, right
// for any clock value and across its wrap).
static u32 power_since;
static u32 power_wait;
static u8 power_armed;     // 0 before the first check
static u32 power_throttle; // throttle magnitude at the previous check
static u32 power_delay;    // the delay power_wait was set from

static int is_prop(enum TimerType type) {
    return type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
}

// A source's value, inverted by bit 7: inputs straight from the mixer's source array, channels
// (with their trims) through the output stage.
static s32 read_source(u8 src) {
    unsigned s = src & 0x7F;
    s32 v = s <= NUM_TX_INPUTS ? MIXER_GetInputs()[s]
                               : MIXER_GetChannel(s - INPUT_FIRST_CHANNEL, APPLY_SAFETY);
    return src & INPUT_SOURCE_INVERT ? -v : v;
}

static int source_on(s32 value) {
    return value + CHAN_MAX_VALUE > SWITCH_ON_ABOVE;
}

static void play_alarm(unsigned timer) {
    MUSIC_Play((enum Music)(MUSIC_ALARM1 + timer));
}

// One step of a countdown from v by delta: pre-alerts, overtime repeats and the zero alarm.
static void countdown_alerts(unsigned timer, s64 v, s64 delta) {
    const struct CountDownTimerSettings *cd = &Transmitter.countdown_timer_settings;
    s64 prealert = cd->prealert_time;
    s64 interval = cd->prealert_interval;
    s64 timeup = cd->timeup_interval;
    if (prealert && interval && v > interval && v < prealert + 1000) {
        s64 w = v / interval * interval;
        if (v > w && v - delta <= w) MUSIC_Play(MUSIC_TIMER_WARNING);
    }
    if (v < 0 && timeup) {
        s64 w = (v - timeup) / timeup * timeup;
        if (v > w && v - delta <= w) play_alarm(timer);
    }
    if (v >= 0 && v < delta) play_alarm(timer);
}

static void advance(unsigned timer, u32 now, u32 rate) {
    struct Timer *t = &Model.timer[timer];
    u32 delta = now - (u32)last_time[timer];
    if (is_prop(t->type)) delta = (u32)((u64)delta * rate / 100);
    s64 v = timer_val[timer];
    switch (t->type) {
    case TIMER_PERMANENT:
        v += delta;
        if (v > PERMANENT_LIMIT_MS) v = 0;
        timer_val[timer] = (s32)v;
        t->val = (u32)v;
        break;
    case TIMER_STOPWATCH:
    case TIMER_STOPWATCH_PROP:
        timer_val[timer] = (s32)(v + delta);
        break;
    case TIMER_COUNTDOWN:
    case TIMER_COUNTDOWN_PROP:
        countdown_alerts(timer, v, delta);
        v -= delta;
        timer_val[timer] = v < INT32_MIN ? INT32_MIN : (s32)v;
        break;
    default:
        break;
    }
    last_time[timer] = (s32)now;
}

void TIMER_Init(void) {
    for (unsigned i = 0; i < NUM_TIMERS; i++)
        TIMER_Reset(i);
}

void TIMER_Reset(unsigned timer) {
    if (timer >= NUM_TIMERS) return;
    const struct Timer *t = &Model.timer[timer];
    switch_state[timer] = 0;
    if (is_prop(t->type)) {
        timer_state[timer] = 1;
        last_time[timer] = (s32)CLOCK_getms();
    } else {
        timer_state[timer] = 0;
    }
    switch (t->type) {
    case TIMER_COUNTDOWN:
    case TIMER_COUNTDOWN_PROP:
        timer_val[timer] = (s32)t->timer * 1000;
        break;
    case TIMER_PERMANENT:
        timer_val[timer] = (s32)t->val;
        break;
    default:
        timer_val[timer] = 0;
        break;
    }
}

void TIMER_StartStop(unsigned timer) {
    if (timer >= NUM_TIMERS || is_prop(Model.timer[timer].type)) return;
    timer_state[timer] = !timer_state[timer];
    if (timer_state[timer]) last_time[timer] = (s32)CLOCK_getms();
}

s32 TIMER_GetValue(unsigned timer) {
    return timer < NUM_TIMERS ? timer_val[timer] : 0;
}

void TIMER_SetValue(unsigned timer, s32 value) {
    if (timer < NUM_TIMERS && Model.timer[timer].type == TIMER_PERMANENT) timer_val[timer] = value;
}

void TIMER_Update(void) {
    u32 now = CLOCK_getms();
    if (PROTOCOL_WaitingForSafe()) {
        // Held still, not merely unobserved: the wait is not counted once the timers resume.
        for (unsigned i = 0; i < NUM_TIMERS; i++)
            last_time[i] = (s32)now;
        return;
    }
    if (Transmitter.power_alarm) TIMER_Power();
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        const struct Timer *t = &Model.timer[i];
        u32 rate = 0;
        if (t->src) {
            s32 v = read_source(t->src);
            if (is_prop(t->type)) {
                u32 percent = (u32)abs(v) / 100;
                rate = percent > PROP_FULL_RATE ? PROP_FULL_RATE : percent;
            } else {
                u8 on = (u8)source_on(v);
                if (on != switch_state[i]) {
                    switch_state[i] = on;
                    if (on && !timer_state[i]) last_time[i] = (s32)now;
                    timer_state[i] = on;
                }
            }
        }
        if (timer_state[i]) advance(i, now, rate);
        if (t->resetsrc && source_on(read_source(t->resetsrc))) TIMER_Reset(i);
    }
}

void TIMER_SetString(char *str, s32 time) {
    u32 s = (time < 0 ? 0u - (u32)time : (u32)time) / 1000;
    unsigned h = s / 3600;
    unsigned m = (s - 3600 * h) / 60;
    unsigned sec = s % 60;
    const char *sign = time < 0 ? "-" : "";
    if (h == 0)
        tfp_snprintf(str, TIMER_STR_LEN, "%s%02u:%02u", sign, m, sec);
    else
        tfp_snprintf(str, TIMER_STR_LEN, "%s%02u:%02u:%02u", sign, h, m, sec);
}

const char *TIMER_Name(char *str, unsigned timer) {
    tfp_snprintf(str, TIMER_STR_LEN, "%s%u", _tr("Timer"), timer + 1);
    return str;
}

void TIMER_Power(void) {
    u32 now = CLOCK_getms();
    u32 delay = (u32)Transmitter.power_alarm * MS_PER_MINUTE;
    if (!power_armed || delay != power_delay) {
        power_since = now;
        power_wait = delay;
        power_delay = delay;
        power_armed = 1;
    }
    int mode24 = Transmitter.mode == MODE_2 || Transmitter.mode == MODE_4;
    int throttle_input = mode24 ? THROTTLE_MODE24 : THROTTLE_MODE13;
    int elevator_input = mode24 ? THROTTLE_MODE13 : THROTTLE_MODE24;
    u32 elevator = (u32)abs(CHAN_ReadInput(elevator_input));
    u32 aileron = (u32)abs(CHAN_ReadInput(INP_AILERON));
    u32 rudder = (u32)abs(CHAN_ReadInput(INP_RUDDER));
    u32 throttle = (u32)abs(CHAN_ReadInput(throttle_input));
    u32 moved = throttle > power_throttle ? throttle - power_throttle : power_throttle - throttle;
    int idle = elevator <= IDLE_MOVEMENT && aileron <= IDLE_MOVEMENT && rudder <= IDLE_MOVEMENT &&
               moved <= IDLE_MOVEMENT && ScanButtons() == 0 && SPITouch_IRQ() == 0;
    if (!idle) {
        power_since = now;
        power_wait = delay;
    } else if (now - power_since >= power_wait) {
        MUSIC_Play(MUSIC_SHUTDOWN);
        power_since = now;
        power_wait = POWER_ALARM_REPEAT_MS;
    }
    power_throttle = throttle;
}
