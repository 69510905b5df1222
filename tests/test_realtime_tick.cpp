// The Linux tick in real time: the periodic interrupt of the desktop host, with real clocks.

#include "main.h"
#include "target/common/emu/tick.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

namespace {

double seconds_now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void spin(double seconds) {
    double end = seconds_now() + seconds;
    while (seconds_now() < end) {}
}

void sleep_for(double seconds) {
    double end = seconds_now() + seconds;
    while (seconds_now() < end)
        _usleep(10000);
}

pthread_t main_thread;
volatile int timer_runs;
volatile int timer_runs_elsewhere;
volatile int print_from_tick;

u16 protocol_step() {
    timer_runs = timer_runs + 1;
    if (!pthread_equal(pthread_self(), main_thread)) timer_runs_elsewhere = 1;
    if (print_from_tick) tfp_printf(".");
    return 1;
}

class RealTimeTick : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        main_thread = pthread_self();
        CLOCK_Init();
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
        sleep_for(0.3); // the first tick comes 100 ms after start
    }
};

// Rates depend on how busy the machine is and are measured by the tick benchmark; here only
// that the tick runs, and that it also runs while the main thread never gives up the CPU.
TEST_F(RealTimeTick, MixerRunsOnTheTick) {
    unsigned before = TICK_MixerPasses();
    sleep_for(0.5);
    EXPECT_GT(TICK_MixerPasses(), before);
}

TEST_F(RealTimeTick, TickPreemptsABusyMainThread) {
    unsigned before = TICK_MixerPasses();
    spin(0.5);
    EXPECT_GT(TICK_MixerPasses(), before);
}

// A step of the wall clock (by the user or a time service) must not move any due time.
TEST(HostClock, MillisecondsComeFromTheMonotonicClock) {
    auto monotonic_ms = [] {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
    };
    for (int i = 0; i < 100; i++) {
        u32 before = monotonic_ms();
        u32 ms = CLOCK_getms();
        u32 after = monotonic_ms();
        EXPECT_LE(ms - before, after - before)
            << "read " << ms << " between " << before << " and " << after;
    }
}

TEST_F(RealTimeTick, TickRunsWithTheMainThreadStoppedAndPrintsWithoutStdio) {
    timer_runs = 0;
    timer_runs_elsewhere = 0;
    print_from_tick = 1;
    // Hold the stdio lock the way a main thread in the middle of a printf would: a tick that
    // printed through stdio would now wait forever.
    flockfile(stdout);
    CLOCK_StartTimer(1, protocol_step);
    spin(0.2);
    CLOCK_StopTimer();
    funlockfile(stdout);
    print_from_tick = 0;
    EXPECT_GT(timer_runs, 0);
    EXPECT_EQ(timer_runs_elsewhere, 0);
}

} // namespace
