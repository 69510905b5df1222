#include "sim_fixture.h"
#include "battery.h"
#include "config/tx.h"

#include <string>
#include <vector>

namespace {

const unsigned ALARM_FREQ = 523; // the one note of the test's battery alarm sound

class Battery : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Start(sim::Now());
    }
    // A file system with a battery alarm sound and the default settings (alarm 4000 mV,
    // critical 3800 mV, 30 s interval) read from it, and the battery states of earlier tests
    // ended by a full supply.
    void Start(u32 start_ms) {
        sim::Reset(start_ms);
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::WriteFile("media/sound.ini", "[batt_alarm]\nc1=50\n[saving]\nd1=50\n");
        memset(&Transmitter, 0, sizeof(Transmitter));
        sim::SetVoltage(5000);
        ASSERT_EQ(BATTERY_Check(), 0);
        CONFIG_LoadTx();
        ASSERT_EQ(Transmitter.batt_alarm, 4000);
        ASSERT_EQ(Transmitter.batt_critical, 3800);
        ASSERT_EQ(Transmitter.batt_warning_interval, 30);
        t0 = sim::Now();
        sim::ClearConsole();
    }
    // Checks every 100 ms, as the main loop does, for ms milliseconds (the first check at once).
    void CheckFor(u32 ms) {
        for (u32 i = 0; i < ms; i += 100) {
            BATTERY_Check();
            sim::Advance(100);
        }
    }
    // Times of the battery alarm sounds since the test started, in ms from its start.
    std::vector<u32> Alarms() {
        std::vector<u32> out;
        for (const sim::Note &n : sim::Notes()) {
            if (n.freq == ALARM_FREQ) out.push_back(n.ms - t0);
        }
        return out;
    }
    u32 t0 = 0;
};

TEST_F(Battery, AlarmSoundsAtOnceThenAfterEveryInterval) {
    sim::SetVoltage(3999);
    CheckFor(95000);
    EXPECT_EQ(Alarms(), (std::vector<u32>{0, 30000, 60000, 90000}));
}

TEST_F(Battery, IntervalZeroSoundsAtEveryCheck) {
    Transmitter.batt_warning_interval = 0;
    sim::SetVoltage(3900);
    CheckFor(500);
    EXPECT_EQ(Alarms(), (std::vector<u32>{0, 100, 200, 300, 400}));
}

TEST_F(Battery, FullSupplyNeverSoundsOrSaves) {
    Transmitter.contrast = 9;
    CheckFor(60000);
    EXPECT_TRUE(Alarms().empty());
    EXPECT_EQ(sim::ReadFile("tx.ini"), "");
}

// Each step is one check, 1 s after the one before.
struct Step {
    unsigned mv;
    u8 warned;   // what BATTERY_Check returns
    bool sounds; // a new alarm sound starts
    bool saves;  // tx.ini is written with the contrast the step sets
};

void RunSteps(const std::vector<Step> &steps) {
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.mv) + " mV");
        size_t notes = sim::Notes().size();
        Transmitter.contrast = (u8)(10 + i);
        sim::SetVoltage(s.mv);
        EXPECT_EQ(BATTERY_Check(), s.warned);
        bool sounded = false;
        for (size_t n = notes; n < sim::Notes().size(); n++)
            sounded |= sim::Notes()[n].freq == ALARM_FREQ;
        EXPECT_EQ(sounded, s.sounds);
        std::string contrast = "contrast=" + std::to_string(10 + i) + "\n";
        EXPECT_EQ(sim::ReadFile("tx.ini").find(contrast) != std::string::npos, s.saves);
        sim::Advance(1000);
    }
}

TEST_F(Battery, AlarmEndsOnlyMoreThan200mVAboveItsLevel) {
    RunSteps({{4000, 0, false, false},
              {3999, BATTERY_ALARM, true, false},
              {3850, BATTERY_ALARM, false, false},
              {4200, BATTERY_ALARM, false, false},
              {3999, BATTERY_ALARM, false, false}, // the same alarm: its interval still runs
              {4201, 0, false, false},
              {3999, BATTERY_ALARM, true, false}}); // a new alarm sounds at once
}

TEST_F(Battery, CriticalSupplySavesOnceUntilItRecoversBy200mV) {
    RunSteps({{3800, BATTERY_ALARM, true, false},
              {3799, BATTERY_ALARM | BATTERY_CRITICAL, false, true},
              {3000, BATTERY_ALARM | BATTERY_CRITICAL, false, false},
              {3799, BATTERY_ALARM | BATTERY_CRITICAL, false, false},
              {4000, BATTERY_ALARM | BATTERY_CRITICAL, false, false},
              {4001, BATTERY_ALARM, false, false},
              {3799, BATTERY_ALARM | BATTERY_CRITICAL, false, true}});
}

TEST_F(Battery, CriticalStateHoldsThroughManyChecks) {
    sim::SetVoltage(3500);
    EXPECT_EQ(BATTERY_Check(), 3);
    EXPECT_EQ(sim::ReadFile("tx.ini"), ""); // nothing had changed
    Transmitter.contrast = 7;
    for (int i = 0; i < 600; i++) {
        EXPECT_EQ(BATTERY_Check(), 3);
        sim::Advance(100);
    }
    EXPECT_EQ(sim::ReadFile("tx.ini"), "");
}

// Close to the end of the 32-bit millisecond clock the next alarm time wraps to a small number;
// the alarm still waits its interval.
TEST_F(Battery, AlarmIntervalHoldsAcrossTheClockWrap) {
    Start(0xFFFFFFFFu - 10000);
    sim::SetVoltage(3999);
    CheckFor(65000);
    EXPECT_EQ(Alarms(), (std::vector<u32>{0, 30000, 60000}));
}

// The power-off path leaves the save to the critical state, which has already done it.
struct PowerOffCase {
    unsigned mv;
    bool saved_at_power_off;
};

class BatteryPowerOff : public SimTest, public ::testing::WithParamInterface<PowerOffCase> {};

TEST_P(BatteryPowerOff, SavesOnlyWhenNotCritical) {
    sim::MakeFileSystem();
    sim::SetVoltage(GetParam().mv);
    sim::Boot(500);
    ASSERT_TRUE(sim::Running());
    Transmitter.music_shutdown = 0;
    Transmitter.contrast = 9;
    sim::PowerOff();
    sim::Advance(10);
    ASSERT_TRUE(sim::Exited());
    std::string tx = sim::ReadFile("tx.ini");
    EXPECT_EQ(tx.find("contrast=9\n") != std::string::npos, GetParam().saved_at_power_off) << tx;
}

INSTANTIATE_TEST_SUITE_P(Supply, BatteryPowerOff,
                         ::testing::Values(PowerOffCase{5000, true}, PowerOffCase{3900, true},
                                           PowerOffCase{3700, false}),
                         [](const ::testing::TestParamInfo<PowerOffCase> &info) {
                             return std::to_string(info.param.mv) + "mV";
                         });

} // namespace
