/*
 * Keeps a due time and an enable bit for each of three callbacks and runs what is due each time
 * ALARMhandler is called. The medium callback runs inside the tick, while low priority work is
 * only flagged in priority_ready for others to pick up. If a host registers its own protocol
 * timer, starting and stopping go to that timer.
 */
#include "target/common/emu/tick.h"
#include "common.h"
#include "main.h"

#define PROTO_TIMER      2
#define MEDIUM_PERIOD_MS 5
#define LOW_PERIOD_MS    100

static volatile u32 msec_cbtime[3];
static volatile u8 timer_enable;
static u16 (*volatile timer_callback)(void);
static volatile u32 mixer_passes;
static const struct TICK_ProtocolTimer *protocol_timer;

void TICK_SetProtocolTimer(const struct TICK_ProtocolTimer *timer) {
    protocol_timer = timer;
}

static int is_due(int slot) {
    // The signed difference survives the wrap of the counter: at 0xFFFFFFFE a due time of 2 gives
    // -4, not yet due.
    return (timer_enable & (1 << slot)) && (s32)(CLOCK_getms() - msec_cbtime[slot]) >= 0;
}

void CLOCK_SetMsecCallback(int cb, u32 msec) {
    // The time is set before the bit, so an enabled slot has a valid due time.
    msec_cbtime[cb] = CLOCK_getms() + msec;
    __atomic_fetch_or(&timer_enable, (u8)(1 << cb), __ATOMIC_SEQ_CST);
}

void CLOCK_ClearMsecCallback(int cb) {
    __atomic_fetch_and(&timer_enable, (u8) ~(1 << cb), __ATOMIC_SEQ_CST);
}

void CLOCK_StartTimer(unsigned us, u16 (*cb)(void)) {
    if (protocol_timer) {
        protocol_timer->start(us, cb);
        return;
    }
    // Counted in milliseconds on a desktop host: the tick has no finer grain.
    timer_callback = cb;
    msec_cbtime[PROTO_TIMER] = CLOCK_getms() + us;
    __atomic_fetch_or(&timer_enable, (u8)(1 << PROTO_TIMER), __ATOMIC_SEQ_CST);
}

void CLOCK_StopTimer(void) {
    if (protocol_timer) protocol_timer->stop();
    __atomic_fetch_and(&timer_enable, (u8) ~(1 << PROTO_TIMER), __ATOMIC_SEQ_CST);
}

void ALARMhandler(void) {
    if (timer_callback && is_due(PROTO_TIMER)) {
        u16 next = timer_callback();
        // Counted from the due time, not from now, so a late tick does not shift later ones.
        if (next) msec_cbtime[PROTO_TIMER] = msec_cbtime[PROTO_TIMER] + next;
    }
    if (is_due(MEDIUM_PRIORITY)) {
        medium_priority_cb();
        mixer_passes = mixer_passes + 1;
        priority_ready |= 1 << MEDIUM_PRIORITY;
        msec_cbtime[MEDIUM_PRIORITY] = msec_cbtime[MEDIUM_PRIORITY] + MEDIUM_PERIOD_MS;
    }
    if (is_due(LOW_PRIORITY)) {
        priority_ready |= 1 << LOW_PRIORITY;
        msec_cbtime[LOW_PRIORITY] = msec_cbtime[LOW_PRIORITY] + LOW_PERIOD_MS;
    }
}

unsigned TICK_MixerPasses(void) {
    return mixer_passes;
}

void TICK_Reset(void) {
    mixer_passes = 0;
    timer_enable = 0;
    timer_callback = NULL;
}
