/*
 * Runs the millisecond tick on simulated time and checks when the one-shot timer callback and the
 * periodic priorities fire. Tests register a callback or a period, advance the clock, often to
 * just before a due time and then onto it, and compare recorded times or mixer pass counts. The
 * callback takes no arguments, so it shares its log and next delay with the tests through
 * namespace variables that SetUp resets.
 */
#include "sim_fixture.h"
#include "main.h"
#include "target/common/emu/tick.h"

#include <vector>

namespace {

std::vector<u32> calls;
u16 next_delay;

// The return value is the delay in ms until the next run; zero does not stop the timer.
u16 record_call() {
    calls.push_back(CLOCK_getms());
    return next_delay;
}

class Tick : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        calls.clear();
        next_delay = 0;
    }
};

TEST_F(Tick, ProtocolTimerFirstRunAndDueTimesFromThePreviousDueTime) {
    u32 start = sim::Now();
    next_delay = 2400;
    CLOCK_StartTimer(1000, record_call);
    sim::Advance(999);
    EXPECT_TRUE(calls.empty());
    sim::Advance(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], start + 1000);
    sim::Advance(2400);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], start + 3400);
}

TEST_F(Tick, CallbackReturningZeroRunsEveryMillisecondUntilStopped) {
    next_delay = 0;
    CLOCK_StartTimer(5, record_call);
    sim::Advance(14);
    EXPECT_EQ(calls.size(), 10u); // at 5, 6, ... 14
    CLOCK_StopTimer();
    sim::Advance(20);
    EXPECT_EQ(calls.size(), 10u);
}

TEST_F(Tick, StartingAgainReplacesTheTimer) {
    next_delay = 100;
    CLOCK_StartTimer(10, record_call);
    CLOCK_StartTimer(50, record_call);
    sim::Advance(49);
    // The first timer would have fired at 10 ms, so an empty log at 49 ms shows it was replaced.
    EXPECT_TRUE(calls.empty());
    sim::Advance(1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Tick, MixerEveryFiveAndUserInterfaceEveryHundredMilliseconds) {
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    sim::Advance(99);
    // 99 / 5 gives 19 full periods; the 100 ms flag must still be clear.
    EXPECT_EQ(TICK_MixerPasses(), 19u);
    EXPECT_EQ(priority_ready, 1 << MEDIUM_PRIORITY);
    sim::Advance(1);
    EXPECT_EQ(TICK_MixerPasses(), 20u);
    EXPECT_EQ(priority_ready, (1 << MEDIUM_PRIORITY) | (1 << LOW_PRIORITY));
    sim::Advance(900);
    EXPECT_EQ(TICK_MixerPasses(), 200u);
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
    sim::Advance(100);
    EXPECT_EQ(TICK_MixerPasses(), 200u);
}

TEST_F(Tick, CatchesUpOneStepPerMillisecondAfterAPause) {
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    sim::Advance(10);
    ASSERT_EQ(TICK_MixerPasses(), 2u);
    sim::Pause(1000); // the process was stopped for a second
    sim::Advance(1);
    EXPECT_EQ(TICK_MixerPasses(), 3u); // one step per period, not a burst
    // The due time moves 5 ms per 1 ms period, so the 1000 ms gap closes after 250 periods.
    sim::Advance(249);
    EXPECT_EQ(TICK_MixerPasses(), 252u);
    sim::Advance(100);
    // Back on schedule, 100 ms adds only 100 / 5 = 20 passes.
    EXPECT_EQ(TICK_MixerPasses(), 272u);
    EXPECT_EQ(priority_ready, (1 << MEDIUM_PRIORITY) | (1 << LOW_PRIORITY)); // levels only
}

TEST_F(Tick, DueTimesSurviveTheClockWrapping) {
    // Starts 256 ms before the 32-bit clock wraps, so the 1000 ms run crosses zero.
    sim::Reset(0xFFFFFF00u);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    sim::Advance(1000);
    EXPECT_EQ(TICK_MixerPasses(), 200u);
}

} // namespace
