#include "sim_fixture.h"
#include "autodimmer.h"
#include "buttons.h"
#include "main.h"

#include <string>
#include <vector>

namespace {

const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);

std::vector<unsigned> presses; // flags of the events the test's handler received

unsigned record(u32 button, unsigned flags, void *data) {
    (void)button;
    (void)data;
    presses.push_back(flags);
    return 1;
}

class AutoDimmer : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Start();
    }
    void TearDown() override {
        BUTTON_Init();
        SimTest::TearDown();
    }
    // Backlight 5, dimmed to 0 after 20 s without input, counted from now.
    void Start() {
        Transmitter.backlight = 5;
        Transmitter.auto_dimmer.timer = 20000;
        Transmitter.auto_dimmer.backlight_dim_value = 0;
        AUTODIMMER_Init();
        BUTTON_Init();
        TOUCH_Handler(); // pen up: the handler forgets any earlier touch
        presses.clear();
        BUTTON_RegisterCallback(&action, 0xFFFFFFFF, BUTTON_PRESS | BUTTON_RELEASE, record, NULL);
        sim::ClearConsole();
    }
    // The user-interface tick of the main loop: an update every 100 ms for ms milliseconds.
    void Idle(u32 ms) {
        for (u32 i = 0; i < ms; i += 100) {
            sim::Advance(100);
            AUTODIMMER_Update();
        }
    }
    void Press(u32 buttons) {
        sim::SetButtons(buttons);
        BUTTON_Handler();
        sim::SetButtons(0);
        BUTTON_Handler();
    }
    void Tap(int x, int y) {
        sim::Touch(x, y);
        TOUCH_Handler();
        sim::Release();
        TOUCH_Handler();
    }
    buttonAction_t action;
};

TEST_F(AutoDimmer, DimsOnceAfterTheTimeWithoutInput) {
    Idle(19900);
    EXPECT_EQ(sim::Console(), "");
    Idle(100);
    EXPECT_EQ(sim::Console(), "Backlight: 0\n");
    Idle(60000);
    EXPECT_EQ(sim::Console(), "Backlight: 0\n");
}

TEST_F(AutoDimmer, ButtonPressWakesAndIsStillDelivered) {
    Idle(20000);
    sim::ClearConsole();
    Press(ENTER);
    EXPECT_EQ(sim::Console(), "Backlight: 5\n");
    EXPECT_EQ(presses, (std::vector<unsigned>{BUTTON_PRESS, BUTTON_RELEASE}));
    // Time without input counts again from the press.
    Idle(19900);
    EXPECT_EQ(sim::Console(), "Backlight: 5\n");
    Idle(100);
    EXPECT_EQ(sim::Console(), "Backlight: 5\nBacklight: 0\n");
}

TEST_F(AutoDimmer, TouchWakes) {
    Idle(20000);
    sim::ClearConsole();
    Tap(100, 100);
    EXPECT_EQ(sim::Console(), "Backlight: 5\n");
    Idle(19900);
    EXPECT_EQ(sim::Console(), "Backlight: 5\n");
    Idle(100);
    EXPECT_EQ(sim::Console(), "Backlight: 5\nBacklight: 0\n");
}

TEST_F(AutoDimmer, InputWhileBrightPostponesDimmingWithoutTouchingTheBacklight) {
    Idle(15000);
    Press(ENTER);
    Idle(15000);
    Tap(10, 10);
    Idle(19900);
    EXPECT_EQ(sim::Console(), "");
    Idle(100);
    EXPECT_EQ(sim::Console(), "Backlight: 0\n");
}

// Only a new press counts as input: a button held from before the dimming keeps it dimmed.
TEST_F(AutoDimmer, HeldButtonIsNoNewInput) {
    sim::SetButtons(ENTER);
    BUTTON_Handler();
    for (int i = 0; i < 200; i++) {
        Idle(100);
        BUTTON_Handler();
    }
    EXPECT_EQ(sim::Console(), "Backlight: 0\n");
}

struct Inert {
    u32 timer;
    u8 dim;
    u8 backlight;
};

TEST_F(AutoDimmer, NeverActsWhenOffOrNotDimmer) {
    for (const Inert &c :
         {Inert{0, 0, 5}, Inert{20000, 5, 5}, Inert{20000, 9, 5}, Inert{0, 0, 0}, Inert{1, 0, 0}}) {
        SCOPED_TRACE("timer " + std::to_string(c.timer) + " dim " + std::to_string(c.dim) +
                     " backlight " + std::to_string(c.backlight));
        Transmitter.auto_dimmer.timer = c.timer;
        Transmitter.auto_dimmer.backlight_dim_value = c.dim;
        Transmitter.backlight = c.backlight;
        Idle(60000);
        Press(ENTER);
        Tap(1, 1);
        Idle(60000);
        EXPECT_EQ(sim::Console(), "");
    }
}

TEST_F(AutoDimmer, DimsToTheSetLevel) {
    Transmitter.backlight = 9;
    Transmitter.auto_dimmer.backlight_dim_value = 3;
    Transmitter.auto_dimmer.timer = 1000;
    Idle(1000);
    Press(ENTER);
    EXPECT_EQ(sim::Console(), "Backlight: 3\nBacklight: 9\n");
}

// Settings changed while dimmed (a held value selector changes them without a new press) must
// not leave the screen dark: the next input still wakes it, at the current backlight level.
TEST_F(AutoDimmer, WakesEvenWhenTheDimmerWasSwitchedOffWhileDimmed) {
    for (const Inert &c : {Inert{0, 0, 5}, Inert{20000, 5, 5}, Inert{0, 0, 7}}) {
        SCOPED_TRACE("timer " + std::to_string(c.timer) + " dim " + std::to_string(c.dim) +
                     " backlight " + std::to_string(c.backlight));
        Start();
        Idle(20000);
        Transmitter.auto_dimmer.timer = c.timer;
        Transmitter.auto_dimmer.backlight_dim_value = c.dim;
        Transmitter.backlight = c.backlight;
        Press(ENTER);
        EXPECT_EQ(sim::Console(), "Backlight: 0\nBacklight: " + std::to_string(c.backlight) + "\n");
        Idle(60000);
        Press(ENTER);
        EXPECT_EQ(sim::Console(), "Backlight: 0\nBacklight: " + std::to_string(c.backlight) + "\n");
    }
}

TEST_F(AutoDimmer, InactivityTimeHoldsAcrossTheClockWrap) {
    sim::Reset(0xFFFFFFFFu - 10050);
    Start();
    Idle(19900);
    EXPECT_EQ(sim::Console(), "");
    Idle(100);
    EXPECT_EQ(sim::Console(), "Backlight: 0\n");
}

// The backlight lines of the console; pages print their own lines on an empty file system.
std::string BacklightLines() {
    std::string lines, console = sim::Console();
    size_t pos = 0;
    while (pos < console.size()) {
        size_t end = console.find('\n', pos);
        if (end == std::string::npos) end = console.size() - 1;
        std::string line = console.substr(pos, end - pos + 1);
        if (line.rfind("Backlight:", 0) == 0) lines += line;
        pos = end + 1;
    }
    return lines;
}

// The whole transmitter: the settings' 20 s to level 0, the main loop's tick and button scan.
TEST_F(AutoDimmer, RunningFirmwareDimsAndWakesOnAPress) {
    sim::MakeFileSystem();
    sim::Boot(1000);
    ASSERT_TRUE(sim::Running());
    u32 booted = sim::Now() - 1000;
    sim::ClearConsole();
    sim::Advance(18900);
    EXPECT_EQ(BacklightLines(), "");
    sim::Advance(200);
    EXPECT_EQ(BacklightLines(), "Backlight: 0\n");
    EXPECT_LE(sim::Now() - booted, 20200u);
    sim::SetButtons(ENTER);
    sim::Advance(2);
    EXPECT_EQ(BacklightLines(), "Backlight: 0\nBacklight: 5\n");
    sim::SetButtons(0);
    sim::Advance(19000);
    EXPECT_EQ(BacklightLines(), "Backlight: 0\nBacklight: 5\n");
    sim::PowerOff();
    sim::Advance(10);
    EXPECT_TRUE(sim::Exited());
}

} // namespace
