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

TEST_F(RealTimeTick, MixerRunsTwoHundredTimesASecond) {
    unsigned before = TICK_MixerPasses();
    double start = seconds_now();
    sleep_for(3.0);
    double rate = (TICK_MixerPasses() - before) / (seconds_now() - start);
    EXPECT_NEAR(rate, 200.0, 200.0 * 0.03);
}

TEST_F(RealTimeTick, MixerKeepsItsRateWhileTheMainThreadIsBusy) {
    for (int round = 0; round < 3; round++) {
        unsigned before = TICK_MixerPasses();
        double start = seconds_now();
        spin(0.3);
        double rate = (TICK_MixerPasses() - before) / (seconds_now() - start);
        EXPECT_NEAR(rate, 200.0, 200.0 * 0.05) << "round " << round;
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
    EXPECT_GT(timer_runs, 150);
    EXPECT_EQ(timer_runs_elsewhere, 0);
}

} // namespace
