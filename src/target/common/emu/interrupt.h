#ifndef EMU_INTERRUPT_H
#define EMU_INTERRUPT_H

// A periodic interrupt for a Linux process: a POSIX timer whose signal is delivered to the
// thread that started it, so the handler preempts that thread wherever it is and runs to
// completion before the thread goes on. Code reached from the handler must not take stdio
// locks or allocate.

// Starts calling isr every period_us microseconds, the first call after first_us. Returns 1 on
// success, 0 if the timer could not be created.
int IRQ_StartPeriodic(void (*isr)(void), unsigned first_us, unsigned period_us);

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
