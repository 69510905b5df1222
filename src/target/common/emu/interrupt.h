#ifndef EMU_INTERRUPT_H
#define EMU_INTERRUPT_H

#include "common.h"

// A periodic interrupt for a Linux process: a POSIX timer whose signal is delivered to the
// thread that started it, so the handler preempts that thread wherever it is and runs to
// completion before the thread goes on. Code reached from the handler must not take stdio
// locks or allocate.

// Starts calling isr every period_us microseconds, the first call after first_us. Returns 1 on
// success, 0 if the timer could not be created.
int IRQ_StartPeriodic(void (*isr)(void), unsigned first_us, unsigned period_us);

// A second, one-shot interrupt on the same thread, armed at absolute times of the monotonic
// clock in microseconds. It and the periodic one block each other, so neither handler ever
// runs inside the other.
int IRQ_CreateOneShot(void (*isr)(void));
void IRQ_ArmOneShotAt(u64 due_us);
void IRQ_DisarmOneShot(void);
u64 IRQ_MonotonicUs(void);

// How late the interrupt ran against its ideal period grid, collected for measurements.
struct IRQ_Lateness {
    unsigned count;
    unsigned p50_us;
    unsigned p99_us;
    unsigned max_us;
};
struct IRQ_Lateness IRQ_GetLateness(void);
void IRQ_ResetLateness(void);

#endif
