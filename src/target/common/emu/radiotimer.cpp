#include "target/common/emu/radiotimer.h"
#include "target/common/emu/interrupt.h"
#include "target/common/emu/tick.h"

#define ZERO_RESULT_RETRY_US 1000 // a callback that returns 0 runs again a tick period later

static u16 (*volatile callback)(void);
static volatile u8 armed;
static volatile unsigned generation; // bumped at every start, also from inside the callback
static u64 due_us;
static int enabled;

// Runs with the main thread interrupted and the tick held off.
static void on_due(void) {
    if (!armed || !callback) return;
    // A signal of an earlier arming that was already on its way when the timer was restarted.
    if (IRQ_MonotonicUs() < due_us) {
        IRQ_ArmOneShotAt(due_us);
        return;
    }
    unsigned started = generation;
    u16 next = callback();
    // Restarted or stopped by the callback itself: that start armed what comes next.
    if (started != generation || !armed) return;
    if (next) {
        due_us += next;
        IRQ_ArmOneShotAt(due_us);
    } else {
        IRQ_ArmOneShotAt(IRQ_MonotonicUs() + ZERO_RESULT_RETRY_US);
    }
}

static void start(unsigned us, u16 (*cb)(void)) {
    armed = 0;
    callback = cb;
    due_us = IRQ_MonotonicUs() + us;
    generation = generation + 1;
    armed = 1;
    IRQ_ArmOneShotAt(due_us);
}

static void stop(void) {
    armed = 0;
    IRQ_DisarmOneShot();
}

static const struct TICK_ProtocolTimer microsecond_timer = {start, stop};

int RADIOTIMER_Enable(void) {
    if (!IRQ_CreateOneShot(on_due)) return 0;
    TICK_SetProtocolTimer(&microsecond_timer);
    enabled = 1;
    return 1;
}

int RADIOTIMER_Enabled(void) {
    return enabled;
}

u64 RADIOTIMER_NowUs(void) {
    return IRQ_MonotonicUs();
}
