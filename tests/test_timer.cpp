#include "sim_fixture.h"
#include "buttons.h"
#include "inputs.h"
#include "main.h"
#include "mixer.h"
#include "music.h"
#include "timer.h"
#include "protocol/protocol.h"

#include <string>
#include <vector>

namespace {

// Each sound the timers play has a note of its own, so the notes played tell which it was.
const char *const SOUNDS = "[alarm1]\nc2=100\n[alarm2]\nd2=100\n[alarm3]\ne2=100\n"
                           "[alarm4]\nf2=100\n[timer_warning]\ng2=100\n[shutdown]\na2=100\n";
const struct {
    unsigned freq;
    enum Music music;
} NOTE_OF[] = {
    {1047, MUSIC_ALARM1}, {1175, MUSIC_ALARM2},        {1319, MUSIC_ALARM3},
    {1397, MUSIC_ALARM4}, {1568, MUSIC_TIMER_WARNING}, {1760, MUSIC_SHUTDOWN},
};

struct Sound {
    u32 ms; // since the test's start time
    int music;
    bool operator==(const Sound &o) const { return ms == o.ms && music == o.music; }
};

std::ostream &operator<<(std::ostream &os, const Sound &s) {
    return os << "{" << s.ms << " ms, sound " << s.music << "}";
}

const s32 SWITCH_ON = 10000, SWITCH_OFF = -10000;

class TimerTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::WriteFile("media/sound.ini", SOUNDS);
        Transmitter.volume = 10;
        Transmitter.mode = MODE_2;
        Transmitter.countdown_timer_settings = {30000, 10000, 10000};
        Model.mixer_mode = MIXER_ADVANCED;
        for (auto &limit : Model.limits)
            MIXER_SetDefaultLimit(&limit);
        for (int i = INP_AILERON; i <= INP_RUDDER; i++)
            sim::SetInput(i, 0);
        for (int i = INP_RUD_DR0; i <= INP_FMOD2; i++)
            sim::SetInput(i, SWITCH_OFF);
        PROTOCOL_DeInit();
        ASSERT_FALSE(PROTOCOL_WaitingForSafe());
        MIXER_Init();
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5); // the mixer runs in the tick, as on the radio
        sim::Advance(10);
        start = sim::Now();
    }

    // The main loop's user-interface tick: TIMER_Update every 100 ms.
    static void Run(u32 ms) {
        for (u32 t = 0; t < ms; t += 100) {
            sim::Advance(100);
            TIMER_Update();
        }
    }

    std::vector<Sound> Sounds(size_t from = 0) const {
        std::vector<Sound> out;
        const auto &notes = sim::Notes();
        for (size_t i = from; i < notes.size(); i++) {
            int music = -1;
            for (const auto &n : NOTE_OF)
                if (n.freq == notes[i].freq) music = n.music;
            out.push_back({notes[i].ms - start, music});
        }
        return out;
    }

    static std::string Text(s32 ms) {
        char buf[TIMER_STR_LEN];
        TIMER_SetString(buf, ms);
        return buf;
    }

    static void Set(int input, s32 value) { sim::SetInput(input, value); }

    u32 start = 0;
};

TEST_F(TimerTest, TimeTexts) {
    const struct {
        s32 ms;
        const char *text;
    } cases[] = {
        {0, "00:00"},
        {999, "00:00"},
        {59999, "00:59"},
        {60000, "01:00"},
        {3599999, "59:59"},
        {3600000, "01:00:00"},
        {3725000, "01:02:05"},
        {-1, "-00:00"},
        {-999, "-00:00"},
        {-1000, "-00:01"},
        {-90500, "-01:30"},
        {-3725000, "-01:02:05"},
        {INT32_MAX, "596:31:23"},
        {INT32_MIN, "-596:31:23"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(c.ms), c.text) << c.ms;
}

TEST_F(TimerTest, Names) {
    char buf[TIMER_STR_LEN];
    EXPECT_STREQ(TIMER_Name(buf, 0), "Timer1");
    EXPECT_EQ(TIMER_Name(buf, 3), buf);
    EXPECT_STREQ(buf, "Timer4");
}

TEST_F(TimerTest, StopwatchRunsWhileItsSwitchIsOn) {
    Model.timer[0] = {INP_GEAR1, 0, 0, 0, TIMER_STOPWATCH};
    TIMER_Init();
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 0);
    Set(INP_GEAR1, SWITCH_ON);
    Run(60000); // it starts at the first update that sees the switch
    EXPECT_EQ(TIMER_GetValue(0), 59900);
    EXPECT_EQ(Text(TIMER_GetValue(0)), "00:59");
    Set(INP_GEAR1, SWITCH_OFF); // it stops at the update that sees the switch off
    Run(5000);
    EXPECT_EQ(TIMER_GetValue(0), 59900);
    Set(INP_GEAR1, SWITCH_ON);
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 60800);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(TimerTest, ASwitchCountsAsOnAboveMinusNinetyPercent) {
    const struct {
        u8 src;
        s32 value;
        bool runs;
    } cases[] = {
        {INP_AILERON, -9500, false},
        {INP_AILERON, -9000, false},
        {INP_AILERON, -8500, true},
        {INP_AILERON | INPUT_SOURCE_INVERT, 9500, false},
        {INP_AILERON | INPUT_SOURCE_INVERT, 8500, true},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.timer[1] = {c.src, 0, 0, 0, TIMER_STOPWATCH};
        TIMER_Init();
        Set(INP_AILERON, c.value);
        Run(2000);
        EXPECT_EQ(TIMER_GetValue(1) > 0, c.runs) << c.value;
    }
}

TEST_F(TimerTest, ManualStartStopUntilTheSwitchChanges) {
    Model.timer[0] = {INP_GEAR1, 0, 0, 0, TIMER_STOPWATCH};
    Model.timer[1] = {0, 0, 0, 0, TIMER_STOPWATCH};
    TIMER_Init();
    TIMER_StartStop(0);
    TIMER_StartStop(1);
    Run(3000);
    EXPECT_EQ(TIMER_GetValue(0), 3000); // the switch stayed off: it does not stop the timer
    EXPECT_EQ(TIMER_GetValue(1), 3000);
    TIMER_StartStop(1);
    Set(INP_GEAR1, SWITCH_ON); // a change of the switch: it agrees, and keeps it running
    Run(1000);
    Set(INP_GEAR1, SWITCH_OFF);
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 4000);
    EXPECT_EQ(TIMER_GetValue(1), 3000);
    // Stopped by hand while the switch is on, it stays stopped until the switch moves.
    Set(INP_GEAR1, SWITCH_ON);
    Run(1000);
    TIMER_StartStop(0);
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 4900);
    Set(INP_GEAR1, SWITCH_OFF);
    Run(100);
    Set(INP_GEAR1, SWITCH_ON);
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 5800);
}

TEST_F(TimerTest, CountdownWarnsSoundsAtZeroAndRepeatsInOvertime) {
    Model.timer[2] = {0, 0, 60, 0, TIMER_COUNTDOWN};
    TIMER_Reset(2);
    EXPECT_EQ(TIMER_GetValue(2), 60000);
    TIMER_StartStop(2);
    sim::Advance(50); // updates fall 50 ms after whole seconds of the countdown
    TIMER_Update();
    Run(60000);
    // 60.05 s after the start: zero was crossed in this very update.
    EXPECT_EQ(TIMER_GetValue(2), -50);
    EXPECT_EQ(Text(TIMER_GetValue(2)), "-00:00");
    Run(25000);
    EXPECT_EQ(Sounds(), (std::vector<Sound>{
                            {30050, MUSIC_TIMER_WARNING},
                            {40050, MUSIC_TIMER_WARNING},
                            {50050, MUSIC_TIMER_WARNING},
                            {60050, MUSIC_ALARM3}, // timer 3 has alarm sound 3
                            {70050, MUSIC_ALARM3},
                            {80050, MUSIC_ALARM3},
                        }));
    EXPECT_EQ(TIMER_GetValue(2), -25050);
}

TEST_F(TimerTest, CountdownAlertSettings) {
    const struct {
        u32 prealert_time;
        u16 prealert_interval, timeup_interval;
        std::vector<u32> warnings; // seconds left at each pre-alert
        size_t alarms;             // zero and overtime alarms in 45 s from 40 s
    } cases[] = {
        {30000, 10000, 10000, {30, 20, 10}, 1},
        {15000, 5000, 0, {15, 10, 5}, 1},
        {0, 10000, 3000, {}, 2},
        {30000, 0, 5000, {}, 2},
        {60000, 20000, 1000, {20}, 6},
    };
    for (const auto &c : cases) {
        SetUp();
        Transmitter.countdown_timer_settings = {c.prealert_time, c.prealert_interval,
                                                c.timeup_interval};
        Model.timer[0] = {0, 0, 40, 0, TIMER_COUNTDOWN};
        TIMER_Reset(0);
        TIMER_StartStop(0);
        Run(45000);
        std::vector<u32> warnings;
        size_t alarms = 0;
        for (const Sound &s : Sounds()) {
            if (s.music == MUSIC_TIMER_WARNING) warnings.push_back(40 - s.ms / 1000);
            if (s.music == MUSIC_ALARM1) alarms++;
        }
        EXPECT_EQ(warnings, c.warnings) << c.prealert_time << " " << c.prealert_interval;
        EXPECT_EQ(alarms, c.alarms) << c.timeup_interval;
    }
}

TEST_F(TimerTest, ProportionalCountdownRunsAtTheThrottleMagnitude) {
    const struct {
        s32 throttle;
        s32 left; // after a minute
    } cases[] = {
        {5000, 30000},  // half stick: half speed
        {-2500, 45000}, // the magnitude counts
        {50, 60000},    // below one percent: standing still
        {-10000, 0},    // full negative stick: full speed
    };
    for (const auto &c : cases) {
        SetUp();
        Model.timer[3] = {INP_THROTTLE, 0, 60, 0, TIMER_COUNTDOWN_PROP};
        TIMER_Init();       // running at once
        Set(2, c.throttle); // mode 2: the throttle is physical input 2
        TIMER_StartStop(3); // no effect on a proportional timer
        Run(60000);
        EXPECT_EQ(TIMER_GetValue(3), c.left) << c.throttle;
    }
    // Crossing zero at full speed sounds alarm 4.
    Run(100);
    ASSERT_FALSE(Sounds().empty());
    EXPECT_EQ(Sounds().back().music, MUSIC_ALARM4);
}

TEST_F(TimerTest, ProportionalStopwatchReadsAChannelThroughItsOutputStage) {
    // Channel 1 follows the aileron; its safety switch forces it to 100 %.
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    struct Mixer m = {};
    m.src = INP_AILERON;
    m.dest = 0;
    m.scalar = 100;
    ASSERT_EQ(MIXER_SetMixers(&m, 1), 1);
    Model.limits[0].safetysw = INP_GEAR1;
    Model.limits[0].safetyval = 100;
    Model.timer[0] = {INPUT_FIRST_CHANNEL, 0, 0, 0, TIMER_STOPWATCH_PROP};
    Model.timer[1] = {0, 0, 0, 0, TIMER_STOPWATCH_PROP}; // no source: rate 0
    TIMER_Init();
    Set(INP_AILERON, 2500);
    Run(60000);
    EXPECT_EQ(TIMER_GetValue(0), 15000);
    Set(INP_GEAR1, SWITCH_ON);
    Run(10000);
    EXPECT_EQ(TIMER_GetValue(0), 25000);
    EXPECT_EQ(TIMER_GetValue(1), 0);
}

TEST_F(TimerTest, ProportionalRateIsCappedAtFullStick) {
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    struct Mixer m = {};
    m.src = INP_AILERON;
    m.dest = 0;
    m.scalar = 100;
    m.offset = 50; // +50 %: up to 150 %
    ASSERT_EQ(MIXER_SetMixers(&m, 1), 1);
    Model.timer[0] = {INPUT_FIRST_CHANNEL, 0, 0, 0, TIMER_STOPWATCH_PROP};
    TIMER_Init();
    Set(INP_AILERON, 10000);
    Run(10000);
    EXPECT_EQ(TIMER_GetValue(0), 10000);
}

TEST_F(TimerTest, HeldResetSwitchKeepsACountdownAtItsStart) {
    Model.timer[0] = {INP_GEAR1, INP_MIX0, 60, 0, TIMER_COUNTDOWN};
    Model.timer[1] = {0, INP_MIX0, 0, 0, TIMER_STOPWATCH_PROP};
    Set(INP_AILERON, 10000);
    Model.timer[1].src = INP_AILERON;
    TIMER_Init();
    Set(INP_GEAR1, SWITCH_ON);
    Set(INP_MIX0, SWITCH_ON);
    Run(60000);
    EXPECT_EQ(TIMER_GetValue(0), 60000);
    EXPECT_EQ(TIMER_GetValue(1), 0);
    EXPECT_TRUE(Sounds().empty());
    Set(INP_MIX0, SWITCH_OFF);
    Run(10000);
    EXPECT_EQ(TIMER_GetValue(0), 50100); // restarted by the run switch one update later
    EXPECT_EQ(TIMER_GetValue(1), 10000);
    // A flick of the reset switch while running.
    Set(INP_MIX0, SWITCH_ON);
    Run(100);
    Set(INP_MIX0, SWITCH_OFF);
    Run(5000);
    EXPECT_EQ(TIMER_GetValue(0), 55100);
    EXPECT_EQ(TIMER_GetValue(1), 5000);
}

TEST_F(TimerTest, PermanentTimerKeepsItsTotalInTheModel) {
    Model.timer[1] = {INP_GEAR1, 0, 0, 1000, TIMER_PERMANENT};
    TIMER_Init();
    EXPECT_EQ(TIMER_GetValue(1), 1000);
    Set(INP_GEAR1, SWITCH_ON);
    Run(60000);
    EXPECT_EQ(TIMER_GetValue(1), 60900);
    EXPECT_EQ(Model.timer[1].val, 60900u);
    Set(INP_GEAR1, SWITCH_OFF);
    Run(1000);
    EXPECT_EQ(TIMER_GetValue(1), 60900);
    TIMER_Init(); // a model load resumes from the stored total
    EXPECT_EQ(TIMER_GetValue(1), 60900);

    TIMER_SetValue(1, 359999800);
    TIMER_SetValue(0, 12345); // not a permanent timer: ignored
    EXPECT_EQ(TIMER_GetValue(0), 0);
    Set(INP_GEAR1, SWITCH_ON);
    sim::Advance(10); // the mixer reads the switch
    TIMER_Update();
    sim::Advance(200);
    TIMER_Update();
    EXPECT_EQ(TIMER_GetValue(1), 0); // past 99:59:59.899 it starts again
    EXPECT_EQ(Model.timer[1].val, 0u);
}

TEST_F(TimerTest, TimersHoldStillWhileTheProtocolWaitsForSafety) {
    Model.timer[0] = {INP_GEAR1, 0, 0, 0, TIMER_STOPWATCH};
    Model.timer[1] = {INP_AILERON, 0, 0, 0, TIMER_STOPWATCH_PROP};
    Model.timer[2] = {0, INP_MIX0, 30, 0, TIMER_COUNTDOWN};
    Set(INP_GEAR1, SWITCH_ON);
    Set(INP_AILERON, 10000);
    TIMER_Init();
    TIMER_StartStop(2);
    Run(1000);
    s32 before[3] = {TIMER_GetValue(0), TIMER_GetValue(1), TIMER_GetValue(2)};

    Model.safety[INP_RUDDER] = 3; // must be at its maximum, and is not
    PROTOCOL_Init(0);
    ASSERT_TRUE(PROTOCOL_WaitingForSafe());
    Set(INP_MIX0, SWITCH_ON); // not even a reset happens meanwhile
    Run(10000);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(TIMER_GetValue(i), before[i]) << i;

    Set(INP_MIX0, SWITCH_OFF);
    Model.safety[INP_RUDDER] = 0;
    PROTOCOL_Init(0);
    ASSERT_FALSE(PROTOCOL_WaitingForSafe());
    Run(1000); // they go on from where they stood: the wait is not counted
    EXPECT_EQ(TIMER_GetValue(0), before[0] + 1000);
    EXPECT_EQ(TIMER_GetValue(1), before[1] + 1000);
    EXPECT_EQ(TIMER_GetValue(2), before[2] - 1000);
    PROTOCOL_DeInit();
}

class PowerAlarm : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        Transmitter.power_alarm = 1;
        Set(2, -10000); // throttle at its bottom
        // Something moved at the start, so the minute starts now.
        Set(INP_AILERON, 5000);
        TIMER_Update();
        Set(INP_AILERON, 0);
        start = sim::Now();
    }
    std::vector<u32> ShutdownSounds(size_t from = 0) const {
        std::vector<u32> out;
        for (const Sound &s : Sounds(from))
            if (s.music == MUSIC_SHUTDOWN) out.push_back(s.ms);
        return out;
    }
};

TEST_F(PowerAlarm, SoundsAfterTheDelayAndEveryTwoSecondsUntilSomethingMoves) {
    Run(66000);
    EXPECT_EQ(ShutdownSounds(), (std::vector<u32>{60000, 62000, 64000, 66000}));
    Set(2, -8000); // the throttle moved by 10 %
    Run(100);
    Run(59900);
    EXPECT_EQ(ShutdownSounds().size(), 4u);
    Run(100);
    EXPECT_EQ(ShutdownSounds().back(), 126100u);
}

TEST_F(PowerAlarm, EveryKindOfActivityRestartsTheMinute) {
    const struct {
        const char *what;
        void (*act)();
        void (*undo)();
    } cases[] = {
        {"aileron", [] { sim::SetInput(1, 1000); }, [] { sim::SetInput(1, 0); }},
        {"elevator", [] { sim::SetInput(3, -1000); }, [] { sim::SetInput(3, 0); }},
        {"rudder", [] { sim::SetInput(4, 1000); }, [] { sim::SetInput(4, 0); }},
        {"throttle", [] { sim::SetInput(2, -5000); }, [] {}},
        {"button", [] { sim::SetButtons(CHAN_ButtonMask(BUT_ENTER)); }, [] { sim::SetButtons(0); }},
        {"touch", [] { sim::Touch(10, 10); }, [] { sim::Release(); }},
    };
    for (const auto &c : cases) {
        SetUp();
        Run(30000);
        c.act();
        Run(100);
        c.undo();
        Run(59900);
        EXPECT_TRUE(ShutdownSounds().empty()) << c.what;
        Run(100);
        EXPECT_EQ(ShutdownSounds(), std::vector<u32>{90100}) << c.what;
    }
}

TEST_F(PowerAlarm, SmallMovementsAndTheOtherStickModeStayIdle) {
    Transmitter.mode = MODE_1; // throttle on physical input 3, elevator on 2
    Set(3, -10000);
    Set(2, 0);
    Set(INP_AILERON, 5000); // moved: the minute starts now
    TIMER_Update();
    start = sim::Now();
    Set(INP_AILERON, 999);
    Set(2, -999);
    Set(INP_RUDDER, 999);
    Set(3, -10000 + 999);
    Run(60000);
    EXPECT_EQ(ShutdownSounds(), std::vector<u32>{60000});
    // Mode 1's elevator moving counts.
    Set(2, 2000);
    Run(30000);
    EXPECT_EQ(ShutdownSounds().size(), 1u);
}

TEST_F(PowerAlarm, OffWhenNoDelayIsSet) {
    Transmitter.power_alarm = 0;
    Run(120000);
    EXPECT_TRUE(ShutdownSounds().empty());
    // Switching it on starts its minute then.
    Transmitter.power_alarm = 2;
    Run(119900);
    EXPECT_TRUE(ShutdownSounds().empty());
    Run(200);
    EXPECT_EQ(ShutdownSounds().size(), 1u);
}

} // namespace
