/*
 * Turns two POSIX timers into interrupts on the thread that creates them: each timer's signal
 * handler calls the function stored for it, one at a fixed period, the other at a requested
 * moment. The periodic handler first compares the clock with the grid laid down by
 * IRQ_StartPeriodic and counts its delay in a histogram, from which IRQ_GetLateness takes its
 * percentiles. Both timers run on the monotonic clock, so setting the system time does not move
 * them. IRQ_CreateOneShot must have succeeded before the one-shot timer is armed or disarmed.
 */
#include "target/common/emu/interrupt.h"

#include <errno.h>
#include "common.h"
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define LATENESS_BUCKETS 10000 // one per microsecond; later ones count in the last

static void (*volatile tick_isr)(void);
static timer_t tick_timer;
static u64 period_ns;
static u64 first_due_ns;
static u64 expirations;
static unsigned lateness_hist[LATENESS_BUCKETS];
static unsigned lateness_max_us;

static u64 monotonic_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000u + (u64)ts.tv_nsec;
}

// Expirations missed while the handler was delayed are counted by the kernel as overruns.
static void note_lateness(void) {
    // Two overruns add 3 here, so the delay is measured from the newest grid point, not from the
    // one that raised the signal.
    expirations += 1 + (u64)timer_getoverrun(tick_timer);
    u64 due = first_due_ns + (expirations - 1) * period_ns;
    u64 now = monotonic_ns();
    unsigned late_us = now > due ? (unsigned)((now - due) / 1000) : 0;
    if (late_us > lateness_max_us) lateness_max_us = late_us;
    lateness_hist[late_us < LATENESS_BUCKETS ? late_us : LATENESS_BUCKETS - 1]++;
}

static int tick_signal(void) {
    return SIGRTMIN + 1;
}

static int oneshot_signal(void) {
    return SIGRTMIN + 2;
}

static void on_signal(int sig) {
    (void)sig;
    // The interrupted code may be about to read errno after its own failed call, so the handler
    // leaves it as it was.
    int saved_errno = errno;
    note_lateness();
    if (tick_isr) tick_isr();
    errno = saved_errno;
}

int IRQ_StartPeriodic(void (*isr)(void), unsigned first_us, unsigned period_us) {
    tick_isr = isr;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART; // file reads and writes resume; waits return early and re-check
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, oneshot_signal()); // the two interrupts never nest
    if (sigaction(tick_signal(), &sa, NULL) != 0) return 0;

    struct sigevent sev;
    memset(&sev, 0, sizeof(sev));
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = tick_signal();
    sev._sigev_un._tid = (pid_t)syscall(SYS_gettid);
    if (timer_create(CLOCK_MONOTONIC, &sev, &tick_timer) != 0) return 0;

    struct itimerspec period;
    // first_us must be above 0: an it_value of zero leaves the timer disarmed.
    period.it_value.tv_sec = first_us / 1000000;
    period.it_value.tv_nsec = (long)(first_us % 1000000) * 1000;
    period.it_interval.tv_sec = period_us / 1000000;
    period.it_interval.tv_nsec = (long)(period_us % 1000000) * 1000;
    period_ns = (u64)period_us * 1000;
    // The grid must stand before the timer starts, as the first expiration already reads it.
    first_due_ns = monotonic_ns() + (u64)first_us * 1000;
    expirations = 0;
    return timer_settime(tick_timer, 0, &period, NULL) == 0;
}

void IRQ_ResetLateness(void) {
    // The grid and the expiration count stay as they are; clearing them would shift the due times
    // of a running timer.
    for (unsigned i = 0; i < LATENESS_BUCKETS; i++)
        lateness_hist[i] = 0;
    lateness_max_us = 0;
}

static unsigned percentile(unsigned count, unsigned percent) {
    // The rank is rounded up: 99 percent of 150 samples gives (14850 + 99) / 100 = 149. The first
    // bucket where the running total reaches it is the answer in microseconds. With no samples the
    // rank is 0 and so is the result.
    u64 wanted = ((u64)count * percent + 99) / 100;
    u64 seen = 0;
    for (unsigned i = 0; i < LATENESS_BUCKETS; i++) {
        seen += lateness_hist[i];
        if (seen >= wanted && wanted) return i;
    }
    return 0;
}

struct IRQ_Lateness IRQ_GetLateness(void) {
    unsigned count = 0;
    for (unsigned i = 0; i < LATENESS_BUCKETS; i++)
        count += lateness_hist[i];
    struct IRQ_Lateness result = {count, percentile(count, 50), percentile(count, 99),
                                  lateness_max_us};
    return result;
}

static void (*volatile oneshot_isr)(void);
static timer_t oneshot_timer;

static void on_oneshot_signal(int sig) {
    (void)sig;
    int saved_errno = errno;
    if (oneshot_isr) oneshot_isr();
    errno = saved_errno;
}

int IRQ_CreateOneShot(void (*isr)(void)) {
    oneshot_isr = isr;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_oneshot_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    // The other half of the mutual blocking: IRQ_StartPeriodic masks this signal in the tick's
    // handler.
    sigaddset(&sa.sa_mask, tick_signal());
    if (sigaction(oneshot_signal(), &sa, NULL) != 0) return 0;
    struct sigevent sev;
    memset(&sev, 0, sizeof(sev));
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = oneshot_signal();
    sev._sigev_un._tid = (pid_t)syscall(SYS_gettid);
    return timer_create(CLOCK_MONOTONIC, &sev, &oneshot_timer) == 0;
}

u64 IRQ_MonotonicUs(void) {
    return monotonic_ns() / 1000;
}

void IRQ_ArmOneShotAt(u64 due_us) {
    struct itimerspec at;
    memset(&at, 0, sizeof(at));
    // A time already past fires at once; zero would disarm instead.
    if (due_us == 0) due_us = 1;
    at.it_value.tv_sec = (time_t)(due_us / 1000000);
    at.it_value.tv_nsec = (long)(due_us % 1000000) * 1000;
    timer_settime(oneshot_timer, TIMER_ABSTIME, &at, NULL);
}

void IRQ_DisarmOneShot(void) {
    struct itimerspec off;
    memset(&off, 0, sizeof(off));
    // An all-zero time disarms but keeps the timer, so it can be armed again.
    timer_settime(oneshot_timer, 0, &off, NULL);
}
