/*
 * Runs the firmware's main loop on simulated time and checks start-up, mixer timing, power-off,
 * touch handling and the diagnostic printers. Most start and power tests call sim::Boot and step
 * the clock with sim::Advance, while the touch tests call TOUCH_Handler themselves at chosen
 * times. Touch events pass through link-time wrappers that store them in one global list before
 * handing them on, and the MainLoop fixture clears that list before a test.
 */
#include "sim_fixture.h"
#include "main.h"
#include "buttons.h"
#include "inputs.h"
#include "gui/gui.h"
#include "target/common/emu/tick.h"

#include <vector>

// Touch events on their way from the main loop to the GUI are recorded here (the link step
// routes the firmware's calls through these wrappers, which pass them on).
struct TouchEvent {
    // Simulated time of the call, so tests can check the intervals between events.
    u32 ms;
    int kind; // 0 press, 1 long press, 2 release
    u16 x, y;
};
static std::vector<TouchEvent> touch_events;

// The linker's wrap option sends calls of a symbol to __wrap_ plus its name and keeps the original
// as __real_ plus its name. The name is the mangled C++ one, which encodes the parameter types, so
// a changed signature in the firmware needs new names here.
extern "C" void __real__Z14GUI_CheckTouchP5touchh(struct touch *coords, u8 long_press);
extern "C" void __real__Z16GUI_TouchReleasev(void);

extern "C" void __wrap__Z14GUI_CheckTouchP5touchh(struct touch *coords, u8 long_press) {
    touch_events.push_back({CLOCK_getms(), long_press ? 1 : 0, coords->x, coords->y});
    __real__Z14GUI_CheckTouchP5touchh(coords, long_press);
}

extern "C" void __wrap__Z16GUI_TouchReleasev(void) {
    // A release carries no position, so x and y are recorded as 0.
    touch_events.push_back({CLOCK_getms(), 2, 0, 0});
    __real__Z16GUI_TouchReleasev();
}

namespace {

class MainLoop : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        touch_events.clear();
    }
};

TEST_F(MainLoop, PowerSwitchOffAtStartEndsBeforeAnythingIsDrawnOrRead) {
    sim::PowerOff();
    sim::MakeFileSystem();
    sim::Boot(50);
    EXPECT_TRUE(sim::Exited());
    EXPECT_EQ(sim::ExitCode(), 0);
    EXPECT_EQ(sim::PixelsDrawn(), 0u);
    EXPECT_EQ(sim::Console().find("Changing directory"), std::string::npos);
    // rfind with position 0 can match only at the start, so a result of 0 means the console begins
    // with this text.
    EXPECT_EQ(sim::Console().rfind("Start\n", 0), 0u);
}

TEST_F(MainLoop, WithoutFileSystemItWaitsInUsbModeUntilPowerOff) {
    // No file system is made first, so the directory change is attempted but no settings follow
    // it.
    sim::Boot(2000);
    EXPECT_TRUE(sim::Running());
    EXPECT_EQ(sim::Console(), "Start\nBacklight: 1\nChanging directory to: 'filesystem/zarn8'\n");
    EXPECT_EQ(sim::Console().find("Backlight: 5"), std::string::npos); // no settings read
    // The cleared screen, then the 300 x 134 USB picture.
    EXPECT_EQ(sim::PixelsDrawn(), (u32)LCD_WIDTH * LCD_HEIGHT + 300 * 134);
    sim::PowerOff();
    sim::Advance(5);
    EXPECT_TRUE(sim::Exited());
}

TEST_F(MainLoop, EnterHeldAtStartGivesUsbModeWithoutMounting) {
    // The file system is there, so the missing directory message can be put down to the held
    // button.
    sim::MakeFileSystem();
    sim::SetButtons(0x10000);
    sim::Boot(500);
    EXPECT_TRUE(sim::Running());
    EXPECT_EQ(sim::Console().find("Changing directory"), std::string::npos);
    EXPECT_EQ(TICK_MixerPasses(), 0u);
    sim::PowerOff();
    sim::Advance(5);
    EXPECT_TRUE(sim::Exited());
}

TEST_F(MainLoop, StartsTheMixerAndRunsTheLoop) {
    sim::MakeFileSystem();
    sim::Boot(99);
    EXPECT_EQ(
        sim::Console().rfind("Start\nBacklight: 1\nChanging directory to: 'filesystem/zarn8'\n", 0),
        0u);
    EXPECT_NE(sim::Console().find("Backlight: 5\n"), std::string::npos);
    // Passes come every 5 ms: 19 of them by 99 ms (5 to 95), the 20th at 100 ms and the 220th at
    // 1100 ms.
    EXPECT_EQ(TICK_MixerPasses(), 19u);
    sim::Advance(1);
    EXPECT_EQ(TICK_MixerPasses(), 20u); // the first user-interface tick
    EXPECT_EQ(CHAN_ReadInput(3), -10000);
    sim::Advance(1);
    // The first pass of the loop has done the 100 ms work and put the sticks at their start
    // positions (mode 2: throttle on the left).
    EXPECT_EQ(CHAN_ReadInput(2), -10000);
    EXPECT_EQ(CHAN_ReadInput(3), 0);
    // The loop clears the flag once it has done the work; a flag left set would have the work done
    // again on the next pass.
    EXPECT_EQ(priority_ready & (1 << LOW_PRIORITY), 0);
    sim::Advance(999);
    EXPECT_EQ(TICK_MixerPasses(), 220u);
}

TEST_F(MainLoop, PowerOffWithoutShutdownTuneEndsAtOnce) {
    sim::MakeFileSystem();
    sim::Boot(300);
    Transmitter.music_shutdown = 0;
    sim::PowerOff();
    sim::Advance(6);
    EXPECT_TRUE(sim::Exited());
}

TEST_F(MainLoop, PowerOffWithShutdownTuneEndsAfter700ms) {
    sim::MakeFileSystem();
    sim::Boot(300);
    Transmitter.music_shutdown = 1;
    sim::PowerOff();
    // Brackets the tune: still running 600 ms after power-off, ended by 710 ms.
    sim::Advance(600);
    EXPECT_TRUE(sim::Running());
    sim::Advance(110);
    EXPECT_TRUE(sim::Exited());
}

TEST_F(MainLoop, StalledLoopDoesTheUserInterfaceWorkOnce) {
    // Nothing is booted here, so the test starts the two periodic callbacks itself.
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    sim::Advance(300); // the loop is busy: nothing clears the flags
    EXPECT_EQ(TICK_MixerPasses(), 60u);
    // The flags are single bits, not counters. The 100 ms callback has come due three times by now
    // and still leaves one bit, so a single EventLoop pass catches up.
    EXPECT_EQ(priority_ready, (1 << MEDIUM_PRIORITY) | (1 << LOW_PRIORITY));
    EventLoop();
    EXPECT_EQ(priority_ready, 0);
}

TEST_F(MainLoop, HeldTouchGivesPressLongPressesAndRelease) {
    TOUCH_Handler(); // pen up: the handler forgets any earlier touch
    u32 down_at = sim::Now();
    sim::Touch(120, 80);
    for (int ms = 0; ms <= 2000; ms += 5) {
        TOUCH_Handler();
        sim::Advance(5);
    }
    sim::Release();
    TOUCH_Handler();

    ASSERT_GE(touch_events.size(), 3u);
    EXPECT_EQ(touch_events.front().kind, 0);
    EXPECT_EQ(touch_events.front().ms, down_at);
    EXPECT_EQ(touch_events.front().x, 120);
    EXPECT_EQ(touch_events.front().y, 80);
    EXPECT_EQ(touch_events.back().kind, 2);
    std::vector<u32> long_presses;
    for (const TouchEvent &e : touch_events)
        if (e.kind == 1) long_presses.push_back(e.ms - down_at);
    // Polls run up to 2000 ms after the press, and long presses come at 505, 605 and so on to
    // 1905, which makes 15. The next would be at 2005.
    ASSERT_EQ(long_presses.size(), 15u);
    EXPECT_EQ(long_presses[0], 505u); // strictly after 500 ms, at the next poll
    for (size_t i = 1; i < long_presses.size(); i++)
        EXPECT_EQ(long_presses[i] - long_presses[i - 1], 100u);
}

TEST_F(MainLoop, ShortTouchGivesOnlyPressAndRelease) {
    TOUCH_Handler();
    sim::Touch(10, 10);
    // The last poll is at 495 ms, before a long press can be due.
    for (int ms = 0; ms < 500; ms += 5) {
        TOUCH_Handler();
        sim::Advance(5);
    }
    sim::Release();
    TOUCH_Handler();
    ASSERT_EQ(touch_events.size(), 2u);
    EXPECT_EQ(touch_events[0].kind, 0);
    EXPECT_EQ(touch_events[1].kind, 2);
}

TEST_F(MainLoop, LongPressFollowsThePen) {
    TOUCH_Handler();
    sim::Touch(10, 10);
    TOUCH_Handler();
    // No poll happens during the wait, so the one at 501 ms finds both the long press due and the
    // pen moved. The event must carry the new position, not that of the press.
    sim::Advance(400);
    sim::Touch(200, 150);
    sim::Advance(101);
    TOUCH_Handler();
    ASSERT_EQ(touch_events.size(), 2u);
    EXPECT_EQ(touch_events[1].kind, 1);
    EXPECT_EQ(touch_events[1].x, 200);
    EXPECT_EQ(touch_events[1].y, 150);
}

} // namespace

namespace {

class Diagnostics : public SimTest {};

TEST_F(Diagnostics, SwitchChangesArePrintedUntilPowerOff) {
    // debug_switches does not return until the power goes off, so all input has to be scheduled
    // before the call.
    sim::Schedule(sim::Now() + 10, [] { sim::Key('z'); }); // gear to its other position
    sim::Schedule(sim::Now() + 20, [] { sim::Key('b'); }); // mix to position 1
    sim::Schedule(sim::Now() + 30, sim::PowerOff);
    EXPECT_TRUE(sim::EndsInShutdown(debug_switches));
    // The first line is the state of all switches; later lines hold just the entries that changed,
    // two for a switch that moves from one position to another.
    EXPECT_EQ(sim::Console(),
              "RUD DR0=10000  RUD DR1=-10000  ELE DR0=10000  ELE DR1=-10000  AIL DR0=10000  "
              "AIL DR1=-10000  GEAR0=10000  GEAR1=-10000  MIX0=10000  MIX1=-10000  MIX2=-10000  "
              "FMODE0=10000  FMODE1=-10000  FMODE2=-10000  \n"
              "GEAR0=-10000  GEAR1=10000  \n"
              "MIX0=-10000  MIX1=10000  \n");
}

TEST_F(Diagnostics, ButtonChangesArePrintedUntilPowerOff) {
    sim::Schedule(sim::Now() + 10, [] { sim::SetButtons(CHAN_ButtonMask(BUT_ENTER)); });
    // SetButtons replaces the whole set of held buttons, so this one step both presses the trim
    // and lets go of Enter.
    sim::Schedule(sim::Now() + 20, [] { sim::SetButtons(CHAN_ButtonMask(BUT_TRIM_L_POS)); });
    sim::Schedule(sim::Now() + 30, sim::PowerOff);
    EXPECT_TRUE(sim::EndsInShutdown(debug_buttons));
    EXPECT_EQ(sim::Console(), "Enter(Down)  \nTRIM_L+(Down)  Enter(Up)  \n");
}

} // namespace

namespace {

TEST_F(Diagnostics, BannerNamesTheTransmitter) {
    Transmitter.txid = 0; // the id is read from the chip
    Banner();
    std::string console = sim::Console();
    // Compared as a prefix, since the id that follows is not fixed by the test.
    EXPECT_EQ(console.rfind("\nTavrin\nBootLoader    : 'ZARN-08-Emu'\nPower         : '10mW'\n"
                            "SPI Flash     : '12345678'\nCYRF Mfg Data : '",
                            0),
              0u)
        << console;
}

} // namespace
