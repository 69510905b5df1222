// The transmitter configuration, the stick calibration and the touch calibration, on the whole
// firmware booted with the shipped file system.

#include "page_fixture.h"
#include "mixer.h"
#include "config/tx.h"
#include "gui/textsel.h"
#include "pages/320x240x16/tx_configure.h"
#include "target/common/emu/hardware.h"

#include <string>
#include <unistd.h>

namespace {

using namespace page_test;

// The controls of the three settings screens, in the order they stand.
enum { ROW0_LANGUAGE, ROW0_MODE, ROW0_TOUCH, ROW0_STICKS };
// The numbers are indexes into one control array that the three screens share, so each list starts
// again at 0. Index 1 is the battery alarm only while screen 1 is shown; on screen 0 it is the
// stick mode. A control inserted on the page has to be inserted here at the same place.
enum {
    ROW1_POWER_ALARM,
    ROW1_BATT_ALARM,
    ROW1_INTERVAL,
    ROW1_VOLUME,
    ROW1_SHUTDOWN,
    ROW1_BACKLIGHT,
    ROW1_DIMMER_TIME,
    ROW1_DIMMER_TARGET
};
// Vibration stands last, so leaving it out on a radio without the motor does not shift the other
// indexes.
enum { ROW2_PREALERT, ROW2_PREALERT_INT, ROW2_TIMEUP_INT, ROW2_TEMP, ROW2_LENGTH, ROW2_VIBRATION };

// Drives the pages the way a user would, with keys, taps and stick inputs, and then looks at the
// page objects, the Transmitter record and the saved file. Time passes only when a helper advances
// the simulation, so input has to be followed by an advance before its effect can be checked.
class TxPages : public PageTest {
  protected:
    struct tx_obj *tx() {
        return &gui_objs.u.tx;
    }
    guiTextSelect_t *Selector(int n) { return &tx()->u.g1.control[n].ts; }
    // Goes through the button member whatever the control really is; just the common object header
    // is used, which selectors and buttons both begin with.
    guiObject_t *Control(int n) { return &tx()->u.g1.control[n].but.header; }
    // A direction of 0 asks the selector for its current text without stepping the value.
    std::string Text(guiTextSelect_t *ts) { return ts->ValueCB(&ts->header, 0, ts->cb_data); }
    // A label without a callback has the text itself as its callback data.
    std::string LabelText(guiLabel_t *l) {
        return l->strCallback ? l->strCallback(&l->header, l->cb_data) : (const char *)l->cb_data;
    }
    // A failed ASSERT in this or another helper ends the helper but not the test that called it,
    // so later failures in the same test may merely follow from the first one.
    void OpenTxConfig() {
        PAGE_PushByID(PAGEID_TXCFG, 0);
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    }
    int ShownRow() { return GUI_ScrollableCurrentRow(&tx()->scrollable); }
    // Down until the screen of settings `row` shows and control n of it holds the selection.
    void SelectControl(int row, int n) {
        // Both conditions are needed, because the same index stands for another setting on another
        // screen. The limit of 40 presses stops the loop if the control can't be selected, and the
        // assertions below then report it. The search only goes down, so the wanted control should
        // lie below the selection.
        for (int i = 0; i < 40 && !(ShownRow() == row && GUI_GetSelected() == Control(n)); i++)
            Press(DOWN);
        ASSERT_EQ(ShownRow(), row);
        ASSERT_EQ(GUI_GetSelected(), Control(n));
    }
    // The middle of control n of the shown screen.
    void TapControl(int n) {
        // Does not scroll, so the control has to be on the screen already shown.
        guiObject_t *obj = Control(n);
        Tap(obj->box.x + obj->box.width / 2, obj->box.y + obj->box.height / 2);
    }
    void SetSticks(s32 a, s32 b, s32 c, s32 d) {
        s32 v[4] = {a, b, c, d};
        // Inputs count from 1, while the calibration array counts from 0: input 1 belongs to
        // calibration[0] and to the section calibrate1. The short advance lets the firmware sample
        // this position before the next call replaces it, which matters when the ends of travel
        // are being recorded.
        for (int i = 0; i < 4; i++)
            sim::SetInput(i + 1, v[i]);
        sim::Advance(30);
    }
    // Power off (saving what changed) and on again.
    void PowerCycle() {
        sim::PowerOff();
        // Switching off is not immediate: the simulation has to run on for the firmware to save
        // and stop.
        sim::Advance(1500);
        ASSERT_FALSE(sim::Running());
        gui.powerdown = 0; // the power switch back on
        // Both vertical sticks down: the throttle is low in every stick mode.
        sim::SetInput(2, CHAN_MIN_VALUE);
        sim::SetInput(3, CHAN_MIN_VALUE);
        // The firmware starts in the directory that holds the file system.
        ASSERT_EQ(chdir((root + "/../..").c_str()), 0);
    }
    void Restart() {
        PowerCycle();
        // After the boot, waits up to 50 times 100 ms for the main page. If a dialog is in the
        // way, its title goes into the failure message.
        sim::Boot(1000);
        for (int i = 0; i < 50 && PAGE_GetID() != PAGEID_MAIN; i++)
            sim::Advance(100);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN) << (GUI_IsModal() ? gui_objs.dialog.dialog.title : "");
    }
    std::string CalibMessage() { return LabelText(&tx()->calib.msg); }
};

TEST_F(TxPages, BatteryAlarmShowsVoltsAndStepsByFiftyMillivolts) {
    BootToMain();
    OpenTxConfig();
    SelectControl(1, ROW1_BATT_ALARM);
    EXPECT_EQ(Text(Selector(ROW1_BATT_ALARM)), " 4.00V");
    Press(RIGHT);
    EXPECT_EQ(Transmitter.batt_alarm, 4050);
    EXPECT_EQ(Text(Selector(ROW1_BATT_ALARM)), " 4.05V");
    // Takes back the single step, so that the long press starts from 4000 again.
    Press(LEFT);
    LongPress(RIGHT); // long-press repeats step by 0.5 V
    EXPECT_GT(Transmitter.batt_alarm, 4000);
    // How many repeats a long press gives is left open; whatever the count, the distance from 4000
    // has to be a multiple of 500.
    EXPECT_EQ((Transmitter.batt_alarm - 4000) % 500, 0);
}

TEST_F(TxPages, DimmerTargetIsOffWhileTheDimmerTimeIsOff) {
    // The argument is the text of tx.ini to boot with. The timer is in milliseconds, so 5000 shows
    // as 00:05, one step above Off.
    BootToMain("splash_delay=1\n[autodimmer]\ntimer=5000\n");
    OpenTxConfig();
    SelectControl(1, ROW1_DIMMER_TIME);
    EXPECT_EQ(Text(Selector(ROW1_DIMMER_TIME)), "00:05");
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&Selector(ROW1_DIMMER_TARGET)->header));
    Press(LEFT);
    EXPECT_EQ(Transmitter.auto_dimmer.timer, 0u);
    EXPECT_EQ(Text(Selector(ROW1_DIMMER_TIME)), "Off");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&Selector(ROW1_DIMMER_TARGET)->header));
    // Being disabled is not enough; the selection must also pass over the control, or the keys
    // could land on a setting that has no effect.
    EXPECT_FALSE(GUI_IsSelectable(&Selector(ROW1_DIMMER_TARGET)->header));
    Press(RIGHT);
    EXPECT_EQ(Transmitter.auto_dimmer.timer, 5000u);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&Selector(ROW1_DIMMER_TARGET)->header));
}

TEST_F(TxPages, VibrationLinesOnlyWithTheMotor) {
    for (bool motor : {false, true}) {
        SCOPED_TRACE(motor);
        std::string hw = sim::ReadFile("hardware.ini");
        // Both the text searched for and its replacement are 17 characters long. The pass without
        // the motor writes back the same text, which leaves it there for the second pass to find.
        size_t at = hw.find("enable-haptic = 0");
        ASSERT_NE(at, std::string::npos);
        hw.replace(at, 17, motor ? "enable-haptic = 1" : "enable-haptic = 0");
        sim::WriteFile("hardware.ini", hw);
        BootToMain();
        OpenTxConfig();
        // Length is the control just above vibration, so a single press of Down reaches vibration
        // when it is present.
        SelectControl(2, ROW2_LENGTH);
        EXPECT_EQ(OBJ_IS_USED(&Selector(ROW2_VIBRATION)->header) != 0, motor);
        if (motor) {
            EXPECT_EQ(Text(Selector(ROW2_VIBRATION)), "Off");
            Press(DOWN);
            Press(RIGHT);
            EXPECT_EQ(Transmitter.vibration_state, 1);
            // Counted right before the key press, so that only sounds caused by Enter can raise
            // the number.
            size_t notes = sim::Notes().size();
            Press(ENTER); // the selector's centre: a test of the warning
            EXPECT_GT(sim::Notes().size(), notes);
        }
        PowerCycle();
    }
}

TEST_F(TxPages, SettingsChangeTheRecordAndAreSaved) {
    BootToMain();
    OpenTxConfig();
    SelectControl(0, ROW0_MODE);
    EXPECT_EQ(Text(Selector(ROW0_MODE)), "Mode 2");
    Press(RIGHT);
    EXPECT_EQ(Transmitter.mode, MODE_3);
    SelectControl(2, ROW2_TEMP);
    EXPECT_EQ(Text(Selector(ROW2_TEMP)), "Celsius");
    Press(RIGHT);
    EXPECT_EQ(Text(Selector(ROW2_TEMP)), "Fahren");
    EXPECT_EQ(Transmitter.telem & TELEMUNIT_FAREN, TELEMUNIT_FAREN);
    // The record is read from tx.ini again at boot, so the checks after this line see what was
    // saved and not what was left in memory.
    Restart();
    EXPECT_EQ(Transmitter.mode, MODE_3);
    EXPECT_EQ(Transmitter.telem & TELEMUNIT_FAREN, TELEMUNIT_FAREN);
}

TEST_F(TxPages, LanguagePickedOnThePageIsUsedAfterARestart) {
    BootToMain();
    int german = LanguageIndex("Deutsch");
    ASSERT_GT(german, 0);
    OpenTxConfig();
    TapControl(ROW0_LANGUAGE);
    ASSERT_EQ(PAGE_GetID(), PAGEID_LANGUAGE);
    Tap(100, 40 + 24 * german + 12);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    EXPECT_EQ(Transmitter.language, german);
    std::string shown = LabelText(&tx()->u.g1.label[2]); // "Stick mode"
    // The label differs from the English text right after the choice, so the page takes up the new
    // language without a restart. The text is kept to compare it with the translation after the
    // restart.
    EXPECT_NE(shown, "Stick mode");
    Restart();
    EXPECT_EQ(Transmitter.language, german);
    EXPECT_EQ(std::string(_tr("Stick mode")), shown);
}

// Centre, then each stick to both ends; the values are the stick readings themselves.
TEST_F(TxPages, StickCalibrationWritesReadingsThatReadBackToTheSamePercentages) {
    BootToMain();
    OpenTxConfig();
    TapControl(ROW0_STICKS);
    ASSERT_EQ(PAGE_GetID(), PAGEID_CALIB);
    EXPECT_NE(CalibMessage().find("Center all"), std::string::npos);
    // Enter takes these readings as the centres, so they are deliberately not all 0.
    SetSticks(200, -100, 0, 50);
    Press(ENTER);
    EXPECT_NE(CalibMessage().find("max & min"), std::string::npos);
    // The next two calls visit the ends of travel, and the third goes back to the middle. The
    // result has to come from the extremes seen on the way, not from where the sticks stand when
    // Enter is pressed.
    SetSticks(9000, 10000, 7500, 10000);
    SetSticks(-8000, -10000, -9900, -6000);
    SetSticks(0, 0, 0, 0);
    Press(ENTER);
    EXPECT_NE(CalibMessage().find("Calibration done"), std::string::npos);
    EXPECT_NE(sim::Console().find("Input 1: Max: 9000 Min: -8000 Zero: 200\n"), std::string::npos);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);

    Restart();
    std::string ini = sim::ReadFile("tx.ini");
    EXPECT_NE(ini.find("[calibrate1]\n  max=9000\n  min=-8000\n  zero=200\n"), std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[calibrate3]\n  max=7500\n  min=-9900\n"), std::string::npos) << ini;
    const struct {
        int input, max_pct, min_pct, zero_pct;
    } expected[] = {{0, 90, -80, 2}, {1, 100, -100, -1}, {2, 75, -99, 0}, {3, 100, -60, 0}};
    for (const auto &e : expected) {
        const StickCalibration &c = Transmitter.calibration[e.input];
        // The cast is needed because the fields are unsigned: -8000 is stored as 57536, which
        // would give 575 and not -80. The division drops the remainder, so the centre of 50 on the
        // last input counts as 0.
        EXPECT_EQ((s16)c.max / 100, e.max_pct) << e.input;
        EXPECT_EQ((s16)c.min / 100, e.min_pct) << e.input;
        EXPECT_EQ((s16)c.zero / 100, e.zero_pct) << e.input;
    }
}

TEST_F(TxPages, StickThatDoesNotTravelBothWaysKeepsTheOldCalibration) {
    // Three different values other than 0, so that a calibration that was cleared could not pass
    // for one that was kept.
    const char *old_ini = "splash_delay=1\n[calibrate1]\n  max=4000\n  min=100\n  zero=2000\n";
    struct {
        const char *what;
        s32 high, low; // the ends stick 2 reaches from its centre of 0
    } cases[] = {{"never moves", 0, 0}, {"only up", 10000, 0}, {"only down", 0, -10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BootToMain(old_ini);
        StickCalibration before[4];
        memcpy(before, Transmitter.calibration, sizeof(before));
        OpenTxConfig();
        TapControl(ROW0_STICKS);
        ASSERT_EQ(PAGE_GetID(), PAGEID_CALIB);
        SetSticks(0, 0, 0, 0);
        Press(ENTER);
        // The other sticks travel fully both ways, so stick 2 alone causes the refusal. The
        // comparison below covers all four entries, which means one bad stick must keep the good
        // ones from being stored as well.
        SetSticks(10000, c.high, 10000, 10000);
        SetSticks(-10000, c.low, -10000, -10000);
        Press(ENTER);
        EXPECT_NE(CalibMessage().find("did not move both ways"), std::string::npos)
            << CalibMessage();
        // The message has to name the stick at fault, here the second input.
        EXPECT_NE(CalibMessage().find("ELE"), std::string::npos) << CalibMessage();
        EXPECT_EQ(memcmp(before, Transmitter.calibration, sizeof(before)), 0);
        Press(EXIT);
        EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
        // Checked again because leaving the page runs code of its own; the file is checked last,
        // after the power-off save.
        EXPECT_EQ(memcmp(before, Transmitter.calibration, sizeof(before)), 0);
        PowerCycle();
        EXPECT_NE(sim::ReadFile("tx.ini").find("max=4000\n  min=100\n  zero=2000"),
                  std::string::npos);
    }
}

TEST_F(TxPages, ExitBeforeTheEndRestoresAndAfterItKeeps) {
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish);
        BootToMain();
        StickCalibration before[4];
        memcpy(before, Transmitter.calibration, sizeof(before));
        OpenTxConfig();
        TapControl(ROW0_STICKS);
        SetSticks(0, 0, 0, 0);
        Press(ENTER);
        SetSticks(10000, 10000, 10000, 10000);
        SetSticks(-10000, -10000, -10000, -10000);
        // This key press is the only difference between the two passes. Both leave with Exit,
        // which must put the old values back before calibration is finished and keep the new ones
        // afterwards.
        if (finish) Press(ENTER);
        Press(EXIT);
        EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
        if (finish) {
            EXPECT_EQ((s16)Transmitter.calibration[0].max, 10000);
            EXPECT_EQ((s16)Transmitter.calibration[0].min, -10000);
        } else {
            EXPECT_EQ(memcmp(before, Transmitter.calibration, sizeof(before)), 0);
        }
        PowerCycle();
    }
}

TEST_F(TxPages, PowerOffDuringCalibrationKeepsTheOldCalibrationAndSavesTheRest) {
    BootToMain("splash_delay=1\n[calibrate1]\n  max=4000\n  min=100\n  zero=2000\n");
    OpenTxConfig();
    SelectControl(0, ROW0_MODE);
    Press(RIGHT); // mode 3
    TapControl(ROW0_STICKS);
    ASSERT_EQ(PAGE_GetID(), PAGEID_CALIB);
    SetSticks(0, 0, 0, 0);
    Press(ENTER);
    SetSticks(10000, 10000, 10000, 10000);
    SetSticks(-10000, -10000, -10000, -10000);
    // The power goes off with the calibration page still open and both ends already visited, so
    // Exit never gets to restore anything. The save at power-off has to write the old calibration
    // and still include the mode changed earlier.
    sim::PowerOff();
    sim::Advance(1500);
    ASSERT_FALSE(sim::Running());
    std::string ini = sim::ReadFile("tx.ini");
    EXPECT_NE(ini.find("mode=3\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[calibrate1]\n  max=4000\n  min=100\n  zero=2000\n"), std::string::npos)
        << ini;
}

TEST_F(TxPages, DuringAndAfterStickCalibrationTheRadioIsSilentAndNoPageEventRuns) {
    // Model 4 sends with the CYRF6936 and is bound already.
    std::string text = sim::ReadFile("models/model4.ini");
    // The 8 is the length of the section header with its newline, so the key becomes the first
    // line of that section.
    text.insert(text.find("[radio]\n") + 8, "fixed_id=123456\n");
    sim::WriteFile("models/model4.ini", text);
    BootToMain("splash_delay=1\ncurrent_model=4\n");
    // The simulated protocol timer counts its microseconds as milliseconds.
    for (int i = 0; i < 50 && sim::BusLog().empty(); i++)
        sim::Advance(100);
    // Proves that the bus was busy beforehand; otherwise the checks for silence below would pass
    // even with a radio that never sent.
    ASSERT_FALSE(sim::BusLog().empty()); // the model's protocol is sending
    OpenTxConfig();
    TapControl(ROW0_STICKS);
    ASSERT_EQ(PAGE_GetID(), PAGEID_CALIB);
    sim::ClearBusLog();
    // Taken before the sticks are set to 0, so that call may not cause any drawing either.
    u32 drawn = sim::PixelsDrawn();
    SetSticks(0, 0, 0, 0);
    sim::SetVoltage(3000); // below every alarm: no alarm may sound while calibrating
    size_t notes = sim::Notes().size();
    sim::Advance(5000);
    EXPECT_TRUE(sim::BusLog().empty());
    EXPECT_EQ(sim::Notes().size(), notes);
    EXPECT_EQ(sim::PixelsDrawn(), drawn); // nothing changed, nothing redrawn
    // Brought back up before leaving the page, so that the low voltage can't raise an alarm on the
    // settings page and disturb the rest of the test.
    sim::SetVoltage(5000);
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    // The log is emptied once more to check the settings page separately: leaving the calibration
    // must not start the protocol again while that page is open.
    sim::ClearBusLog();
    sim::Advance(5000);
    EXPECT_TRUE(sim::BusLog().empty());
}

// A panel whose raw readings are 2 x + 10, 2 y + 10 of the screen position.
struct RawPoint {
    int x, y;
};
// Turns a screen position into the reading this panel gives there: (20, 52) becomes (50, 114).
RawPoint Raw(int x, int y) {
    return {2 * x + 10, 2 * y + 10};
}

class TouchPages : public TxPages {
  protected:
    void OpenTouch() {
        OpenTxConfig();
        TapControl(ROW0_TOUCH);
        ASSERT_EQ(PAGE_GetID(), PAGEID_TOUCH);
        sim::Advance(300);
    }
    // One complete touch in raw readings. The release and the wait after it are part of it, so
    // that the next call counts as a new touch on the next target.
    void Hold(RawPoint p) {
        sim::Touch(p.x, p.y);
        sim::Advance(250);
        sim::Release();
        sim::Advance(300);
    }
    struct tx_configure_page *tp() {
        return &pagemem.u.tx_configure_page;
    }
};

TEST_F(TouchPages, CalibrationMapsThePanelOntoTheScreenAndIsKeptAcrossARestart) {
    BootToMain();
    OpenTouch();
    u16 cross = Display.font[FONT_SMALLBOX].font_color;
    // The target is a cross around (20, 52) with arms of 5 pixels: one strip runs from x 15 to 25
    // and the other from y 47 to 57. Counting 11 pixels of its colour in each means that both are
    // drawn without a gap.
    EXPECT_EQ(Count(15, 52, 11, 1, cross), 11); // the first target's arms
    EXPECT_EQ(Count(20, 47, 1, 11, cross), 11);
    EXPECT_EQ(LabelText(&tx()->calib.msg), "Touch target 1");
    Hold(Raw(20, 52));
    EXPECT_EQ(LabelText(&tx()->calib.msg), "Touch target 2");
    EXPECT_EQ(Count(15, 52, 11, 1, cross), 0);
    EXPECT_EQ(Count(295, 220, 11, 1, cross), 11);
    Hold(Raw(300, 220));
    // Raw targets 50,114 and 610,450: scale 280 / 560 and 168 / 336 of 65536, offsets
    // 20 - 25 and 52 - 57.
    EXPECT_EQ(Transmitter.touch.xscale, 32768);
    EXPECT_EQ(Transmitter.touch.yscale, 32768);
    // The second target confirms the result: 610 / 2 - 5 = 300 and 450 / 2 - 5 = 220.
    EXPECT_EQ(Transmitter.touch.xoffset, -5);
    EXPECT_EQ(Transmitter.touch.yoffset, -5);
    EXPECT_NE(sim::Console().find("Debug: scale(32768, 32768) offset(-5, -5)\n"),
              std::string::npos);
    // In state 6 both targets are done and the page shows where it is being touched.
    EXPECT_EQ(tp()->state, 6);
    Shot("touch_test");

    Press(EXIT);
    // Overwrites the active calibration with a scale of 1 and no offset, so that the right
    // coordinates after the restart can only come from the values in tx.ini.
    SPITouch_Calibrate(65536, 65536, 0, 0);
    Restart();
    EXPECT_NE(sim::ReadFile("tx.ini").find("[touch]\n  xscale=32768\n  yscale=32768\n  "
                                           "xoffset=-5\n  yoffset=-5\n"),
              std::string::npos);
    EMU_MouseAt(Raw(100, 60).x, Raw(100, 60).y + 22); // the window's screen starts at y 22
    // The raw reading here is (210, 130), and halving it and taking off 5 gives (100, 60).
    struct touch t = SPITouch_GetCoords();
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.y, 60);
    EMU_MouseRelease();
}

TEST_F(TouchPages, TargetsTouchedInOnePlaceAreAskedForAgain) {
    BootToMain();
    OpenTouch();
    for (int i = 0; i < 2; i++) {
        Hold(Raw(20, 52));
        // The first pass touches (20, 152) and the second (120, 52). A scale is the screen
        // distance divided by the raw distance, so two touches that agree on either axis give
        // nothing to divide by.
        Hold(Raw(20 + i * 100, 52 + (1 - i) * 100)); // the same x, then the same y
        // State 1 is the wait for the first target, so the whole sequence starts over and not just
        // the second touch.
        EXPECT_EQ(tp()->state, 1) << i;
        EXPECT_EQ(LabelText(&tx()->calib.msg), "Touch target 1");
        EXPECT_EQ(Transmitter.touch.xscale, 0);
    }
    EXPECT_NE(sim::Console().find("too close"), std::string::npos);
}

TEST_F(TouchPages, TouchTestIgnoresPressesOffTheScreen) {
    BootToMain();
    OpenTouch();
    Hold(Raw(20, 52));
    Hold(Raw(300, 220));
    ASSERT_EQ(tp()->state, 6);
    sim::Touch(150, 100);
    sim::Advance(200);
    // The label shows the position exactly as passed to the simulator, without the new scale
    // applied.
    EXPECT_EQ(LabelText(&tx()->calib.msg), "150*100-0-0");
    // The first two points lie one pixel past the right and the bottom edge of the 320 by 240
    // screen, and the last is the largest 16-bit reading. For each of them the label must keep the
    // last position that was on the screen.
    const RawPoint off[] = {{320, 100}, {150, 240}, {65535, 65535}};
    for (const RawPoint &p : off) {
        sim::Touch(p.x, p.y);
        sim::Advance(200);
        EXPECT_EQ(LabelText(&tx()->calib.msg), "150*100-0-0") << p.x << "," << p.y;
    }
    sim::Release();
}

TEST_F(TouchPages, LeavingBeforeTheSecondTargetKeepsTheOldCalibration) {
    BootToMain("splash_delay=1\n[touch]\n  xscale=32768\n  yscale=32768\n  xoffset=-5\n  "
               "yoffset=-5\n");
    OpenTouch();
    // Only the first target is touched, so there is no second point to work out a scale from and
    // the calibration loaded at boot has to stay in force.
    Hold(Raw(20, 52));
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    EMU_MouseAt(Raw(40, 70).x, Raw(40, 70).y + 22);
    // Asks the touch driver and not the record, which shows that the old calibration is still
    // being applied: the raw reading (90, 150) gives 90 / 2 - 5 = 40 and 150 / 2 - 5 = 70.
    struct touch t = SPITouch_GetCoords();
    EXPECT_EQ(t.x, 40);
    EXPECT_EQ(t.y, 70);
    EMU_MouseRelease();
}

} // namespace
