// The timer, permanent-timer, trim, telemetry and data-log pages and the telemetry monitor on
// the running firmware, driven by touch and buttons.

#include "page_checks.h"
#include "config/model.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "telemetry.h"
#include "timer.h"
#include "protocol/protocol.h"

#include <algorithm>
#include <cstdio>
#include <string.h>

namespace {
using namespace page_test;

// Each test boots the firmware in the simulator, writes the state it needs straight into Model,
// opens a page and works its controls. It then compares what the page shows with what ended up in
// Model, in the page's working memory or in the log file. The controls are reached through
// gui_objs, which describes the page now open, so they are read only after Open. Timers, telemetry
// type and alarms are set before the page opens, and a timer changed behind the firmware's back
// needs TIMER_Reset to take up its new value.
class ModelPages : public ModelPageTest {
  protected:
    // Model 4: ZARN, advanced mode, a stopwatch on the throttle.
    void BootModel4() {
        // A helper and not a SetUp, because some tests have to act before the boot: one turns the
        // loop-back on, another writes the log file.
        BindModel(4);
        BootToMain("current_model=4\nsplash_delay=1\n");
    }
    std::string TimeText(s32 ms) {
        char str[TIMER_STR_LEN];
        TIMER_SetString(str, ms);
        return str;
    }
    // Asks the button's own callback for its text. There is no check for null, so the button must
    // have one.
    std::string ButtonText(guiButton_t &b) { return b.strCallback(&b.header, b.cb_data); }
    // The Timers page from its first row (it reopens where it was last left).
    void OpenTimers() {
        Open(PAGEID_TIMER);
        // At most 8 taps, so a list that will not move ends in the assertion below and not in an
        // endless loop.
        for (int i = 0; i < 8 && GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable) > 0; i++)
            Tap(320 - 8, 40 + 8); // the scroll bar's up arrow
        // A fatal assertion in a helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable), 0);
    }
};

TEST_F(ModelPages, TimerTypeStepsUpFromPermanentToStopwatchAndResets) {
    BootModel4();
    Model.timer[0].type = TIMER_PERMANENT;
    Model.timer[0].val = 5000;
    // Copies the stored 5000 ms into the running timer, as the next line confirms; the button then
    // reads "00:05".
    TIMER_Reset(0);
    ASSERT_EQ(TIMER_GetValue(0), 5000);
    OpenTimers();
    struct timer_obj &g = gui_objs.u.timer;
    EXPECT_EQ(SelText(g.type[0]), "permanent");
    EXPECT_EQ(ButtonText(g.resetperm[0]), "00:05");
    EXPECT_FALSE(OBJ_IS_HIDDEN(&g.setperm[0].header));
    EXPECT_TRUE(OBJ_IS_HIDDEN(&g.resetsrc[0].header));
    // Permanent is the last type, so a step up wraps round to stopwatch. The change of type also
    // resets the running value to 0.
    Arrow(g.type[0], 1);
    EXPECT_EQ(Model.timer[0].type, TIMER_STOPWATCH);
    EXPECT_EQ(SelText(g.type[0]), "stopwatch");
    EXPECT_EQ(TIMER_GetValue(0), 0);
    EXPECT_TRUE(OBJ_IS_HIDDEN(&g.setperm[0].header));
    EXPECT_FALSE(OBJ_IS_SELECTABLE(&g.setperm[0].header));
    EXPECT_FALSE(OBJ_IS_HIDDEN(&g.resetsrc[0].header)); // advanced mode
    // Downwards there is no wrap: stopwatch is the first type and stays.
    Arrow(g.type[0], -1);
    EXPECT_EQ(Model.timer[0].type, TIMER_STOPWATCH);
    // One full round upwards from stopwatch, back to where it began.
    const char *const up[] = {"stop-prop", "countdown", "cntdn-prop", "permanent", "stopwatch"};
    for (const char *t : up) {
        Arrow(g.type[0], 1);
        EXPECT_EQ(SelText(g.type[0]), t);
        // The two types with "prop" in their name follow a control; the other three, permanent
        // among them, are labelled with a switch.
        EXPECT_TRUE(LabelShows(g.switchlbl[0], strstr(t, "prop") ? "Control" : "Switch"));
    }
}

TEST_F(ModelPages, StandardHelicopterTimersRunOnTheThrottleChannelOnly) {
    BootModel4();
    // The template comes before the timer source, since reading it could replace what was set in
    // Model.
    ASSERT_TRUE(CONFIG_ReadTemplate("heli_std.ini"));
    Model.type = MODELTYPE_HELI;
    // A source number is the first channel's number plus the channel index; the inversion is a
    // flag on top of it.
    u8 throttle = (u8)(INPUT_FIRST_CHANNEL + mapped_std_channels.throttle);
    Model.timer[1].src = (u8)(throttle | INPUT_SOURCE_INVERT);
    OpenTimers();
    struct timer_obj &g = gui_objs.u.timer;
    char name[24];
    guiTextSelect_t &src = g.src[1];
    EXPECT_EQ(SelText(src), INPUT_SourceName(name, sizeof(name), throttle | INPUT_SOURCE_INVERT));
    // The throttle is the last choice here, so a step up changes nothing and keeps the inversion.
    Arrow(src, 1);
    EXPECT_EQ(Model.timer[1].src, throttle | INPUT_SOURCE_INVERT);
    Arrow(src, -1);
    EXPECT_EQ(Model.timer[1].src, 0);
    EXPECT_EQ(SelText(src), "None");
    Arrow(src, -1);
    EXPECT_EQ(Model.timer[1].src, 0);
    // Stepping back up from None gives the plain throttle: the inversion was lost on the way down.
    Arrow(src, 1);
    EXPECT_EQ(Model.timer[1].src, throttle);
    Center(&src.header); // a press inverts
    EXPECT_EQ(Model.timer[1].src, throttle | INPUT_SOURCE_INVERT);
    // Two more steps beyond the end, to show that a flag set by a press survives them as well.
    Arrows(src, 1, 2);
    EXPECT_EQ(Model.timer[1].src, throttle | INPUT_SOURCE_INVERT);
    // No reset switch in the standard mode.
    EXPECT_TRUE(OBJ_IS_HIDDEN(&g.resetsrc[1].header));
}

TEST_F(ModelPages, AdvancedTimerSourcesStepThroughEverySource) {
    BootModel4();
    Model.timer[1].src = 0;
    OpenTimers();
    guiTextSelect_t &src = gui_objs.u.timer.src[1];
    Center(&src.header); // nothing to invert
    EXPECT_EQ(Model.timer[1].src, 0);
    // One source per step, so the third step from None lands on the throttle input. In the
    // standard mode the single step from None went to the throttle channel.
    Arrows(src, 1, 3);
    EXPECT_EQ(Model.timer[1].src, INP_THROTTLE);
    Center(&src.header);
    EXPECT_EQ(Model.timer[1].src, INP_THROTTLE | INPUT_SOURCE_INVERT);
}

TEST_F(ModelPages, CountdownStartStepsInFiveSecondsUpTo99Minutes) {
    BootModel4();
    Model.timer[0].type = TIMER_COUNTDOWN;
    Model.timer[0].timer = 0;
    TIMER_Reset(0);
    OpenTimers();
    guiTextSelect_t &start = gui_objs.u.timer.start[0];
    ASSERT_FALSE(OBJ_IS_HIDDEN(&start.header));
    EXPECT_EQ(SelText(start), "00:00");
    // Zero is the lower end; a step down must not wrap or go negative.
    Arrow(start, -1);
    EXPECT_EQ(Model.timer[0].timer, 0);
    for (int s : {5, 10, 15}) {
        Arrow(start, 1);
        EXPECT_EQ(Model.timer[0].timer, s);
    }
    // The arrow held for 600 ms counts as a single step of 30 s, so 15 becomes 45.
    Arrow(start, 1, 600); // one long step
    EXPECT_EQ(Model.timer[0].timer, 45);
    // From 45 to 5940 is 5895 s, or 196 times 30 and 15 over, so long steps alone cannot land on
    // the target.
    StepTo(
        start, [] { return (int)Model.timer[0].timer; }, 5940, 30);
    Arrow(start, 1);
    EXPECT_EQ(Model.timer[0].timer, 5940);
    EXPECT_EQ(SelText(start), "01:39:00");
    // The start is kept in seconds, the running value in milliseconds. Changing the start has
    // reset the timer without a call from the test.
    EXPECT_EQ(TIMER_GetValue(0), 5940000); // reset to the new start
    Shot("timers/countdown at its maximum");
    // The message is evaluated only when the check fails, so the index never meets an empty list.
    EXPECT_TRUE(UnfitTexts().empty()) << UnfitTexts()[0];
}

TEST_F(ModelPages, PermanentTimerAddsOrSetsAndAboveOneHundredHoursBecomesZero) {
    BootModel4();
    Model.timer[0].type = TIMER_PERMANENT;
    // 358200 s, in milliseconds 358200000, half an hour short of 100 hours.
    Model.timer[0].val = (99 * 3600 + 30 * 60) * 1000u;
    TIMER_Reset(0);
    OpenTimers();
    EXPECT_EQ(ButtonText(gui_objs.u.timer.resetperm[0]), "99:30:00");
    Center(&gui_objs.u.timer.setperm[0].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_SETTIMER);
    struct settimer_obj &g = gui_objs.u.settimer;
    EXPECT_TRUE(LabelShows(g.oldvalue, "99:30:00"));
    Arrow(g.unit[0], 1);
    EXPECT_TRUE(LabelShows(g.addvalue, "01:00:00"));
    // 99:30:00 and one hour make 100:30:00, which is over the limit, so the result falls to zero
    // and is not cut to the largest time.
    Center(&g.add.header);
    EXPECT_TRUE(LabelShows(g.newvalue, "00:00"));
    EXPECT_EQ(pagemem.u.permanent_timer.newvalue, 0u);
    // Set takes the amount itself and leaves the old value out, so the result is the one hour
    // entered.
    Center(&g.set.header);
    EXPECT_TRUE(LabelShows(g.newvalue, "01:00:00"));
    Shot("timers/set permanent timer");
    Press(EXIT); // leaving installs the result
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    // Both the stored value and the running one change; the Timers page reads "01:00:00" at once.
    EXPECT_EQ(Model.timer[0].val, 3600000u);
    EXPECT_EQ(TIMER_GetValue(0), 3600000);
    EXPECT_EQ(ButtonText(gui_objs.u.timer.resetperm[0]), "01:00:00");

    // The largest amount added to nothing is just within 100 hours.
    Model.timer[0].val = 0;
    TIMER_Reset(0);
    // The page is opened a second time, but g still refers to it: gui_objs is a global whose
    // address does not change.
    Center(&gui_objs.u.timer.setperm[0].header);
    StepTo(
        g.unit[0], [] { return (int)pagemem.u.permanent_timer.hour; }, 99, 10);
    StepTo(
        g.unit[1], [] { return (int)pagemem.u.permanent_timer.minute; }, 59, 10);
    StepTo(
        g.unit[2], [] { return (int)pagemem.u.permanent_timer.second; }, 59, 10);
    // Each unit stops at its own end: 59 seconds do not roll over to 0.
    Arrow(g.unit[2], 1);
    EXPECT_EQ(pagemem.u.permanent_timer.second, 59);
    Center(&g.add.header);
    // 99 h, 59 min and 59 s are 359999 s, one second below the limit that gave zero before.
    EXPECT_TRUE(LabelShows(g.newvalue, "99:59:59"));
    EXPECT_TRUE(UnfitTexts().empty()) << UnfitTexts()[0];
    Tap(16, 15); // by the exit icon as well
    EXPECT_EQ(Model.timer[0].val, 359999000u);
}

TEST_F(ModelPages, ResetButtonOfThePermanentTimerAsksFirst) {
    BootModel4();
    // The third timer, which is not in view when the list is at its first row.
    Model.timer[2].type = TIMER_PERMANENT;
    Model.timer[2].val = 7200000;
    TIMER_Reset(2);
    OpenTimers();
    Press(DOWN); // the list shows timers 2 and 3
    for (int i = 0; i < 10 && GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable) < 2; i++)
        Press(DOWN);
    ASSERT_GE(GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable), 1);
    // The control arrays are indexed by the row on the screen and not by the timer. With timer 1
    // at the top, timer 2 is in row 1; with timer 2 at the top, it is in row 0.
    int row = 2 - GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable);
    Center(&gui_objs.u.timer.resetperm[row].header);
    ASSERT_TRUE(PAGE_DialogVisible());
    Shot("timers/reset question");
    // The press on the button has only opened the question, so after Cancel the two hours are
    // still stored.
    Press(EXIT); // Cancel
    EXPECT_EQ(Model.timer[2].val, 7200000u);
}

TEST_F(ModelPages, TrimStepRunsFromOnOffThroughToggleMomentaryAndTenthsTo100) {
    BootModel4();
    Model.trims[0].step = TRIM_ONOFF;
    Open(PAGEID_TRIM);
    struct trim_obj &g = gui_objs.u.trim;
    guiTextSelect_t &step = g.step[0];
    EXPECT_EQ(SelText(step), "On/Off");
    std::vector<std::string> expected = {"Toggle", "Momentary"};
    // 37 becomes "3.7". These are the stored steps 1 to 99.
    for (int i = 1; i <= 99; i++)
        expected.push_back(std::to_string(i / 10) + "." + std::to_string(i % 10));
    // From 10 on the steps are whole numbers, so stored 100 shows as "10" and stored 190 as "100".
    for (int i = 10; i <= 100; i++)
        expected.push_back(std::to_string(i));
    // 2 names, 99 tenths and 91 whole numbers.
    ASSERT_EQ(expected.size(), 192u);
    for (size_t i = 0; i < expected.size(); i++) {
        Arrow(step, 1);
        // Fatal, since after one wrong text the later ones would be out of step too.
        ASSERT_EQ(SelText(step), expected[i]) << i;
        if (i == 1) {
            EXPECT_TRUE(LabelShows(g.neg[0], "None")); // momentary: one button
            EXPECT_EQ(Model.trims[0].step, TRIM_MOMENTARY);
        }
        // The first step with a number. The negative button shows again, so passing through
        // momentary hid it without losing it from the model.
        if (i == 2) {
            EXPECT_TRUE(LabelShows(g.neg[0], INPUT_ButtonName(Model.trims[0].neg)));
            EXPECT_EQ(Model.trims[0].step, 1);
        }
    }
    // The top end does not wrap round to On/Off.
    Arrow(step, 1);
    EXPECT_EQ(SelText(step), "100");
    EXPECT_EQ(Model.trims[0].step, 190);
}

TEST_F(ModelPages, TrimEditorKeepsItsChangesOnlyWithOk) {
    BootModel4();
    Model.trims[0].step = 1; // 0.1
    // A copy of the whole trim, so the comparison after the exit covers the fields not touched
    // here too.
    struct Trim before = Model.trims[0];
    Open(PAGEID_TRIM);
    Center(&gui_objs.u.trim.src[0].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TRIMEDIT);
    struct trimedit_obj &g = gui_objs.u.trimedit;
    Shot("trims/editor");
    // 0.1 is the lowest step with a number, so one down is momentary, which also empties the
    // fields for the negative button and the switch.
    Arrow(g.value[1], -1); // the step down to momentary
    EXPECT_EQ(SelText(g.value[1]), "Momentary");
    EXPECT_EQ(SelText(g.value[2]), "None"); // no negative button
    EXPECT_EQ(SelText(g.value[4]), "None"); // no switch
    Arrow(g.value[3], 1);
    Tap(16, 15); // the exit icon: nothing kept
    EXPECT_EQ(PAGE_GetID(), PAGEID_TRIM);
    EXPECT_EQ(memcmp(&Model.trims[0], &before, sizeof(before)), 0);

    Center(&gui_objs.u.trim.src[0].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TRIMEDIT);
    Arrow(g.value[3], 1); // the positive button one on
    // The editor works on its own copy in pagemem. The new button is there while the model still
    // has the old one.
    u8 pos = pagemem.u.trim_page.trim.pos;
    EXPECT_NE(pos, before.pos);
    // The editor's copy was taken before this change. Ok has to install the edited settings
    // without putting the older trim value back.
    Model.trims[0].value[0] = 7;           // a trim button pressed meanwhile
    Center(&gui_objs.page.nextico.header); // Ok
    EXPECT_EQ(PAGE_GetID(), PAGEID_TRIM);
    EXPECT_EQ(Model.trims[0].pos, pos);
    EXPECT_EQ(Model.trims[0].value[0], 7);
}

TEST_F(ModelPages, DsmAlarmSourcesPassOverTheValuesWithoutARange) {
    BootModel4();
    TELEMETRY_SetType(TELEM_DSM);
    Open(PAGEID_TELEMCFG);
    guiTextSelect_t &src = gui_objs.u.telemconfig.src[0];
    std::vector<int> up, down;
    for (int i = 0; i < 80; i++) {
        Arrow(src, 1);
        // The same source twice running means that the end is reached. The first pass always
        // stores its source, so up is not empty afterwards.
        if (!up.empty() && up.back() == Model.telem_alarm[0]) break;
        up.push_back(Model.telem_alarm[0]);
    }
    // Ends at source 0, no alarm; the count is there in case the steps stop short of it.
    for (int i = 0; i < 80 && Model.telem_alarm[0] != 0; i++) {
        Arrow(src, -1);
        down.push_back(Model.telem_alarm[0]);
    }
    ASSERT_EQ(up.front(), 1);
    EXPECT_EQ(up.back(), TELEM_DSM_LAST - 1);
    // Sources 1 to TELEM_DSM_LAST - 1, less the two that are passed over.
    EXPECT_EQ(up.size(), (size_t)TELEM_DSM_LAST - 3); // all but the two
    for (int id : up) {
        EXPECT_NE(id, TELEM_DSM_JETCAT_STATUS);
        EXPECT_NE(id, TELEM_DSM_JETCAT_OFFCOND);
    }
    EXPECT_NE(std::find(up.begin(), up.end(), TELEM_DSM_JETCAT_THROTTLE), up.end());
    EXPECT_NE(std::find(up.begin(), up.end(), TELEM_DSM_RXPCAP_AMPS), up.end());
    // The way down lacks the top source but has 0 in its place, so the lengths agree: up 1, 2, 3
    // and down 2, 1, 0.
    EXPECT_EQ(down.size(), up.size());
    EXPECT_EQ(down.back(), 0);

    // A source without a range read from a file is shown as it is, without a hang.
    Model.telem_alarm[1] = TELEM_DSM_JETCAT_STATUS;
    // Leaving and opening again makes the page start out with the source set above.
    Press(EXIT);
    Open(PAGEID_TELEMCFG);
    EXPECT_EQ(Model.telem_alarm[1], TELEM_DSM_JETCAT_STATUS);
    // From a source without a range, a step still moves on to the next one that has a range.
    Arrow(gui_objs.u.telemconfig.src[1], 1);
    EXPECT_EQ(Model.telem_alarm[1], TELEM_DSM_JETCAT_THROTTLE);
}

TEST_F(ModelPages, AlarmValueStepsGrowWithTheValueAndTheRange) {
    BootModel4();
    TELEMETRY_SetType(TELEM_DSM);
    // The cases below are worked out from these limits; if a limit changes, they have to change
    // with it.
    ASSERT_EQ(TELEMETRY_GetMaxValue(TELEM_DSM_ALTITUDE), 65500);
    ASSERT_EQ(TELEMETRY_GetMinValue(TELEM_DSM_ALTITUDE), 0);
    ASSERT_EQ(TELEMETRY_GetMaxValue(TELEM_DSM_FLOG_VOLT2), 6000);
    ASSERT_EQ(TELEMETRY_GetMaxValue(TELEM_DSM_FLOG_FADESA), 999);
    // For the altitude the step is 1 below 1000, 10 from there and 100 from 10000. On the way down
    // a boundary value already takes the smaller step: 10000 goes to 9990 and 1000 to 999. The
    // voltage moves by 10 even below 1000. A value listed twice at the end is a step beyond the
    // limit that changes nothing.
    struct {
        int id;
        s32 from;
        int dir;
        std::vector<s32> then;
    } cases[] = {
        {TELEM_DSM_ALTITUDE, 997, 1, {998, 999, 1000, 1010, 1020}},
        {TELEM_DSM_ALTITUDE, 9980, 1, {9990, 10000, 10100, 10200}},
        {TELEM_DSM_ALTITUDE, 10100, -1, {10000, 9990, 9980}},
        {TELEM_DSM_ALTITUDE, 1010, -1, {1000, 999, 998}},
        {TELEM_DSM_ALTITUDE, 65400, 1, {65500, 65500}},
        {TELEM_DSM_FLOG_VOLT2, 0, 1, {10, 20, 30}},
        {TELEM_DSM_FLOG_VOLT2, 5990, 1, {6000, 6000}},
        {TELEM_DSM_FLOG_VOLT2, 1000, -1, {990, 980}},
        {TELEM_DSM_FLOG_FADESA, 997, 1, {998, 999, 999}},
        {TELEM_DSM_FLOG_FADESA, 2, -1, {1, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " from " + std::to_string(c.from));
        Model.telem_alarm[2] = (u8)c.id;
        Model.telem_alarm_val[2] = c.from;
        // The page is opened for each case after its source and value are in place, and left again
        // before the next case changes them.
        Open(PAGEID_TELEMCFG);
        for (s32 v : c.then) {
            Arrow(gui_objs.u.telemconfig.value[2], c.dir);
            EXPECT_EQ(Model.telem_alarm_val[2], v);
        }
        Press(EXIT);
    }
}

// Every value of every set at both ends of its range, in Celsius and metres and in Fahrenheit
// and feet: shown in its units, kept when stepped beyond, and fitting its selector.
TEST_F(ModelPages, ThresholdsAtTheirLimitsInEveryUnitStayAndShow) {
    BootModel4();
    for (int type : {TELEM_ZARN, TELEM_DSM, TELEM_FRSKY}) {
        TELEMETRY_SetType(type);
        for (u8 units : {0, TELEMUNIT_FAREN | TELEMUNIT_FEET}) {
            // Set before the limits are read and the page is opened, so that limits, texts and
            // selector go by the same units.
            Transmitter.telem = units;
            for (int id = 1; id <= TELEMETRY_GetNumTelemSrc(); id++) {
                s32 max = TELEMETRY_GetMaxValue(id), min = TELEMETRY_GetMinValue(id);
                // A maximum of 0 marks a source without a range, which has no ends to try.
                if (max == 0) continue;
                SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(units) + "/" +
                             std::to_string(id));
                // 1 starts at the maximum and steps up, -1 starts at the minimum and steps down,
                // so the arrow always points out of the range.
                for (int end : {1, -1}) {
                    s32 limit = end > 0 ? max : min;
                    Model.telem_alarm[5] = (u8)id;
                    Model.telem_alarm_val[5] = limit;
                    Open(PAGEID_TELEMCFG);
                    guiTextSelect_t &value = gui_objs.u.telemconfig.value[5];
                    char text[TELEM_STR_LEN];
                    EXPECT_EQ(SelText(value), TELEMETRY_GetValueStrByValue(text, id, limit));
                    Arrow(value, end);
                    EXPECT_EQ(Model.telem_alarm_val[5], limit);
                    // Kept in a variable so that check and message use the same list.
                    std::vector<std::string> unfit = UnfitTexts();
                    EXPECT_TRUE(unfit.empty()) << unfit[0];
                    if (id == TELEM_DSM_ALTITUDE && type == TELEM_DSM && end > 0 && units)
                        Shot("telemetry config/altitude at its top in feet");
                    Press(EXIT);
                }
            }
        }
    }
    // Back to Celsius and metres for the part below.
    Transmitter.telem = 0;
    // A threshold beyond its range (read from a file) is not changed by showing it.
    TELEMETRY_SetType(TELEM_ZARN);
    Model.telem_alarm[0] = TELEM_ZARN_VOLT1;
    // In tenths this is 500.0 V. Half a second with the page running must not pull it back into
    // the range.
    Model.telem_alarm_val[0] = 5000;
    Open(PAGEID_TELEMCFG);
    sim::Advance(500);
    EXPECT_EQ(Model.telem_alarm_val[0], 5000);
}

TEST_F(ModelPages, ComparisonStepsAgainstItsDirectionAndAPressPlaysTheAlarm) {
    BootModel4();
    Model.telem_alarm[1] = TELEM_ZARN_VOLT1;
    Model.telem_flags = 0;
    Open(PAGEID_TELEMCFG);
    guiTextSelect_t &gtlt = gui_objs.u.telemconfig.gtlt[1];
    EXPECT_EQ(SelText(gtlt), ">");
    // Each alarm has one bit in telem_flags: alarm 1 has the value 2. Clear means above, set means
    // at most.
    Arrow(gtlt, -1);
    EXPECT_EQ(Model.telem_flags, 2);
    EXPECT_EQ(SelText(gtlt), "<=");
    Arrow(gtlt, 1);
    EXPECT_EQ(Model.telem_flags, 0);
    // The notes are a growing record of what was played, so a sound shows as a higher count.
    size_t notes = sim::Notes().size();
    Center(&gtlt.header);
    sim::Advance(1000);
    EXPECT_GT(sim::Notes().size(), notes);
}

// A voltage alarm received while the page is shown; the value arrives every 100 ms.
void FeedVolt1(s32 value, u32 ms) {
    // For 5000 ms this makes 50 updates. A value that is not marked as updated counts as stale, so
    // setting the number alone would not do.
    for (u32 t = 0; t < ms; t += 100) {
        Telemetry.value[TELEM_ZARN_VOLT1] = value;
        TELEMETRY_SetUpdated(TELEM_ZARN_VOLT1);
        sim::Advance(100);
    }
}

TEST_F(ModelPages, SoundingAlarmsOpenTheMonitorExceptFromTheConfigPage) {
    BootModel4();
    Model.telem_alarm[3] = TELEM_ZARN_VOLT1;
    Model.telem_alarm_val[3] = 100; // above 10.0 V
    Model.telem_flags = 0;
    TELEMETRY_Init();
    Open(PAGEID_TELEMCFG);
    size_t notes = sim::Notes().size();
    // 12.3 V against the threshold of 10.0 V, long enough for the alarm to sound while the config
    // page stays where it is.
    FeedVolt1(123, 5000);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
    EXPECT_GT(sim::Notes().size(), notes);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMCFG);
    Press(EXIT); // to the main page
    // The same alarm on the main page: within 2.5 s it brings up the monitor.
    FeedVolt1(123, 2500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
    Shot("telemetry monitor/in alarm");
    Press(ENTER); // muted
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
    // The sound under way plays to its end (550 ms); no other starts.
    u32 quiet_from = sim::Now() + 600;
    // The value is still above the threshold, so the silence comes from the muting and not from
    // the alarm's condition having ended.
    FeedVolt1(123, 4500);
    // The record holds the earlier notes as well; they pass because they lie before quiet_from.
    for (const sim::Note &note : sim::Notes())
        EXPECT_LT(note.ms, quiet_from) << note.freq;
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
}

// An alarm set on the page, on the made-up telemetry of ZARN on the bare loop-back.
TEST_F(ModelPages, AlarmSetOnThePageFiresOnZarnTelemetryOpensTheMonitorAndIsMutedThere) {
    // Turned on before the boot, so the firmware has its loop-back from the start.
    sim::SetLoopback(true);
    BootModel4();
    Open(PAGEID_TELEMCFG);
    struct telemconfig_obj &g = gui_objs.u.telemconfig;
    // One step up from no alarm is source 1, the first voltage.
    Arrow(g.src[4], 1);
    ASSERT_EQ(Model.telem_alarm[4], TELEM_ZARN_VOLT1);
    Arrow(g.gtlt[4], -1); // at most
    // Anything up to 25.5 V is at most 25.5 V.
    StepTo(
        g.value[4], [] { return (int)Model.telem_alarm_val[4]; }, 255, 10);
    EXPECT_EQ(SelText(g.value[4]), "25.5V");
    Shot("telemetry config/an alarm set");
    size_t notes = sim::Notes().size();
    // The press is made by hand in short advances. The monitor may open at any moment from here
    // on, so the check below asks only that the config page is gone.
    sim::SetButtons(EXIT); // back to the main page, where the alarm opens the monitor
    sim::Advance(50);
    sim::SetButtons(0);
    sim::Advance(100);
    EXPECT_NE(PAGE_GetID(), PAGEID_TELEMCFG);
    // Looks every 100 ms of simulated time and gives up after 30 s, when the assertion below
    // reports it.
    for (int ms = 0; PAGE_GetID() != PAGEID_TELEMMON && ms < 30000; ms += 100)
        sim::Advance(100);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
    EXPECT_GT(sim::Notes().size(), notes);
    // Frames stop: the value stays as it is, so once muted the alarm stays silent.
    sim::SetLoopback(false);
    sim::Advance(300);
    // On the monitor EXIT mutes the alarm, as ENTER does in the test above.
    Press(EXIT);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
    u32 quiet_from = sim::Now() + 600;
    sim::Advance(3000);
    for (const sim::Note &note : sim::Notes())
        EXPECT_LT(note.ms, quiet_from) << note.freq;
}

TEST_F(ModelPages, MonitorShowsEveryValueOfTheSetNegativeWhileStaleAndBlinksAnAlarm) {
    BootModel4();
    struct {
        int type;
        int entries;
        int volt1; // entry of the first voltage
        Box volt1_value;
    } sets[] = {{TELEM_ZARN, 14, 4, {160, 40, 40, 18}},
                {TELEM_FRSKY, 27, 5, {160, 40, 40, 18}},
                {TELEM_DSM, 15, 6, {260, 40, 40, 18}}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.type);
        TELEMETRY_SetType(set.type);
        // No value is marked as updated between here and the checks, so the page has to show them
        // as stale.
        TELEMETRY_Init();
        Open(PAGEID_TELEMMON);
        struct telemtest_obj &g = gui_objs.u.telemtest;
        int n = 0;
        // The bound is tested first, so a layout that uses each entry does not read past the
        // array.
        while (n < TELEM_LAYOUT_MAX && OBJ_IS_USED(&g.value[n].header))
            n++;
        EXPECT_EQ(n, set.entries);
        guiLabel_t &v = g.value[set.volt1];
        EXPECT_EQ(v.header.box.x, set.volt1_value.x);
        EXPECT_EQ(v.header.box.y, set.volt1_value.y);
        char name[TELEM_STR_LEN], text[TELEM_STR_LEN];
        // The first voltage has id 1 in the ZARN set and, by the added comparison, id 2 in the
        // FrSky set.
        int id = set.type == TELEM_DSM ? TELEM_DSM_FLOG_VOLT1 : 1 + (set.type == TELEM_FRSKY);
        EXPECT_TRUE(
            LabelShows(g.label[set.volt1], std::string(TELEMETRY_ShortName(name, id)) + ":"));
        EXPECT_TRUE(LabelShows(v, TELEMETRY_GetValueStr(text, id))); // stale: negative
        EXPECT_EQ(v.desc.fill_color, Display.font[FONT_NORMALBOXNEG].fill_color);
        EXPECT_TRUE(UnfitTexts().empty()) << UnfitTexts()[0];
        Shot("telemetry monitor/" + std::to_string(set.type));
        Press(EXIT);
    }

    TELEMETRY_SetType(TELEM_ZARN);
    TELEMETRY_Init();
    Model.telem_alarm[0] = TELEM_ZARN_VOLT2;
    // 5.0 V, well below the 8.0 V fed in the loop.
    Model.telem_alarm_val[0] = 50;
    Open(PAGEID_TELEMMON);
    guiLabel_t &v2 = gui_objs.u.telemtest.value[5];
    int negative = 0, normal = 0;
    for (int t = 0; t < 40; t++) {
        // Refreshed on each tick. A stale value has the same negative colours, so without this the
        // blinking could not be told apart from it.
        Telemetry.value[TELEM_ZARN_VOLT2] = 80;
        TELEMETRY_SetUpdated(TELEM_ZARN_VOLT2);
        sim::Advance(100);
        // The first 2 s give the alarm time to start. The 20 ticks left make five rounds of four,
        // so 5 are negative and 15 normal.
        if (t < 20) continue; // the alarm is checked every second
        if (v2.desc.fill_color == Display.font[FONT_NORMALBOXNEG].fill_color)
            negative++;
        else
            normal++;
    }
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT2));
    EXPECT_EQ(negative, 5); // one tick in four
    EXPECT_EQ(normal, 15);
    EXPECT_TRUE(LabelShows(v2, "8.0V"));
}

TEST_F(ModelPages, WithoutTelemetryTheConfigAndMonitorSayWhy) {
    BootModel4();
    Model.protocol = PROTOCOL_NONE;
    // Started again so that the change of protocol takes effect before the pages open.
    PROTOCOL_Init(1);
    for (enum PageID id : {PAGEID_TELEMCFG, PAGEID_TELEMMON}) {
        Open(id);
        guiLabel_t &msg =
            id == PAGEID_TELEMCFG ? gui_objs.u.telemconfig.msg : gui_objs.u.telemtest.msg;
        EXPECT_TRUE(LabelShows(msg, "Telemetry is not supported"));
        // For one second not a pixel may be drawn: a page with only its message has nothing to
        // refresh.
        u32 drawn = sim::PixelsDrawn();
        sim::Advance(1000);
        EXPECT_EQ(sim::PixelsDrawn(), drawn);
        Press(EXIT);
    }
}

TEST_F(ModelPages, DataLogListHasARowPerTelemetryValueAndInput) {
    BootModel4();
    // The left column has 4 timers, n telemetry values and 18 inputs, the right one 34 rows, and
    // the longer one decides. 23 values give 45 rows; 9 values give 31, so the right column's 34
    // count.
    struct {
        int type, n, rows;
    } sets[] = {{TELEM_FRSKY, 23, 45}, {TELEM_ZARN, 9, 34}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.type);
        TELEMETRY_SetType(set.type);
        ASSERT_EQ(TELEMETRY_GetNumTelemSrc(), set.n);
        Open(PAGEID_DATALOG);
        struct datalog_obj &g = gui_objs.u.datalog;
        EXPECT_EQ(g.scrollable.item_count, set.rows);
        // The first rows: the timers on the left, the channels on the right.
        EXPECT_TRUE(LabelShows(g.name[0][0], "Timer1"));
        EXPECT_TRUE(LabelShows(g.name[0][1], "Ch1"));
        // More taps than either list has rows, so the end is reached; the rest must not scroll
        // beyond it.
        for (int i = 0; i < 60; i++)
            Tap(12 + 296 - 8, 100 + 140 - 8); // the scroll bar's down arrow
        int first = GUI_ScrollableCurrentRow(&g.scrollable);
        EXPECT_EQ(first + GUI_ScrollableVisibleRows(&g.scrollable), set.rows);
        for (int r = 0; r < GUI_ScrollableVisibleRows(&g.scrollable); r++) {
            int row = first + r;
            // Telemetry rows start at source 4. The rows after them go on at source 62, whatever
            // the size of the set: row 27 with n = 23 and row 13 with n = 9 both give 62. Source
            // 80 is where the channels begin, so from there the left side stays empty.
            int left = row < set.n + 4 ? row : row - set.n + 58;
            char name[TELEM_STR_LEN];
            EXPECT_EQ(OBJ_IS_USED(&g.checkbox[r][0].header), left < 80) << row;
            if (left < 80) {
                EXPECT_TRUE(LabelShows(g.name[r][0], DATALOG_Source(name, sizeof(name), left)))
                    << row;
            }
            EXPECT_EQ(OBJ_IS_USED(&g.checkbox[r][1].header), row <= 33) << row;
        }
        Shot("datalog/end of the list " + std::to_string(set.type));
        Press(EXIT);
    }
}

TEST_F(ModelPages, DataLogRecordsWhatThePageSelected) {
    BootModel4();
    Telemetry.value[TELEM_ZARN_VOLT1] = 123;
    sim::SetInput(MIXER_MapChannel(INP_ELEVATOR), 5000); // Ch1: 50 %
    sim::Advance(200);
    Open(PAGEID_DATALOG);
    struct datalog_obj &g = gui_objs.u.datalog;
    // Starts from an empty selection, so the bytes checked below come from the three taps alone.
    Center(&g.none.header);
    for (u8 b : Model.datalog.source)
        ASSERT_EQ(b, 0);
    Tap(25, 109);      // Timer1
    Tap(180, 109);     // Ch1
    // Rows are 20 pixels apart, so row 4 is 80 below the 109 of the first.
    Tap(25, 100 + 89); // the first telemetry value, row 4
    // One bit per source: timer 1 is bit 0 and the first telemetry value, source 4, is bit 4,
    // together 0x11. Ch1 is source 80, so it is bit 0 of byte 10.
    EXPECT_EQ(Model.datalog.source[0], 0x11);
    EXPECT_EQ(Model.datalog.source[10], 0x01);
    EXPECT_EQ(SelText(g.rate), "1 sec");
    // The enable switch is chosen by flipping it while its selector is selected.
    Arrow(g.enable, 1);
    ASSERT_EQ(GUI_GetSelected(), &g.enable.header);
    // Both positions of the switch are moved, as when it is flipped; the selector takes the one
    // that went high.
    sim::SetInput(INP_GEAR0, CHAN_MIN_VALUE);
    sim::SetInput(INP_GEAR1, CHAN_MAX_VALUE);
    sim::Advance(200);
    EXPECT_EQ(Model.datalog.enable, INP_GEAR1);
    char name[24];
    EXPECT_EQ(SelText(g.enable), INPUT_SourceName(name, sizeof(name), INP_GEAR1));
    Shot("datalog/selected");
    // Locked while logging.
    Center(&g.all.header);
    Tap(25, 129);
    EXPECT_EQ(Model.datalog.source[0], 0x11);
    EXPECT_EQ(Model.datalog.source[1], 0x00);
    sim::Advance(7000);
    Press(EXIT);
    sim::SetInput(INP_GEAR1, CHAN_MIN_VALUE); // logging off
    sim::SetInput(INP_GEAR0, CHAN_MAX_VALUE);
    // Time for the log to be finished before the file is read.
    sim::Advance(2000);

    std::string file = sim::ReadFile("datalog.bin");
    ASSERT_EQ(file.size(), 262144u);
    const u8 *p = (const u8 *)file.data();
    // Three bytes, then the 15 bytes of the selection: source[0] is at index 3 and source[10] at
    // index 13, 18 bytes in all.
    std::vector<u8> header = {2, 8, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0};
    ASSERT_EQ(std::vector<u8>(p, p + 18), header);
    // Records of the timer's seconds, the value's low 16 bits and the channel's percent.
    const std::vector<u8> record = {0xFF, 0, 0, 123, 0, 50};
    size_t at = 18;
    int records = 0;
    // Stops at the first byte that does not start a record; at is then the end of what was logged.
    while (at + 6 <= file.size() && p[at] == 0xFF) {
        EXPECT_EQ(std::vector<u8>(p + at, p + at + 6), record) << records;
        at += 6;
        records++;
    }
    // The first 4 s after the last change, then one a second until the switch went off.
    EXPECT_GE(records, 3);
    EXPECT_LE(records, 5);
    // The file has its full size from the start, so what is not yet used must be zero.
    for (size_t i = at; i < file.size(); i++)
        ASSERT_EQ(p[i], 0) << i;
    // With the switch off, three more seconds add nothing.
    sim::Advance(3000);
    EXPECT_EQ(sim::ReadFile("datalog.bin"), file);
    Open(PAGEID_DATALOG);
    EXPECT_TRUE(LabelShows(g.remaining, std::to_string(262144 - at) + " bytes left"));
}

TEST_F(ModelPages, AFullDataLogShowsNoRoomAndKeepsEveryByte) {
    // A block of timer 1 with ten records fills the whole file.
    std::string full = {2, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; i++)
        full += std::string("\xFF") + (char)i + '\0';
    // Written before the boot, so the firmware finds a file that is already full.
    sim::WriteFile("datalog.bin", full);
    BootModel4();
    Open(PAGEID_DATALOG);
    struct datalog_obj &g = gui_objs.u.datalog;
    EXPECT_TRUE(LabelShows(g.remaining, "0 bytes left"));
    Center(&g.all.header);
    // From None the selector moves one source per step, so the source's number is also the number
    // of steps.
    Arrows(g.enable, 1, INP_GEAR1);
    sim::SetInput(INP_GEAR0, CHAN_MIN_VALUE);
    sim::SetInput(INP_GEAR1, CHAN_MAX_VALUE);
    // Ten seconds with the switch on and everything selected, and still not a byte of the file may
    // change.
    sim::Advance(10000);
    EXPECT_TRUE(LabelShows(g.remaining, "0 bytes left"));
    Shot("datalog/full");
    EXPECT_EQ(sim::ReadFile("datalog.bin"), full);
    // The switch goes off first, as the page's buttons are locked while logging.
    sim::SetInput(INP_GEAR1, CHAN_MIN_VALUE);
    sim::SetInput(INP_GEAR0, CHAN_MAX_VALUE);
    sim::Advance(200);
    // Reset is the one way to make room: the file keeps its length, all zero.
    Center(&g.reset.header);
    // The room offered is the file's own 48 bytes, header included, and not the usual size.
    EXPECT_TRUE(LabelShows(g.remaining, std::to_string(full.size()) + " bytes left"));
    EXPECT_EQ(sim::ReadFile("datalog.bin"), std::string(full.size(), '\0'));
}

TEST_F(ModelPages, WithoutALogFileThePageShowsNoRoomAndCreatesNone) {
    BootModel4();
    std::remove((root + "/datalog.bin").c_str());
    DATALOG_Init(); // as at a start without the file
    Open(PAGEID_DATALOG);
    EXPECT_TRUE(LabelShows(gui_objs.u.datalog.remaining, "0 bytes left"));
    // Neither a reset nor the switch turned on below may bring the file into being.
    Center(&gui_objs.u.datalog.reset.header);
    Arrows(gui_objs.u.datalog.enable, 1, INP_GEAR1);
    sim::SetInput(INP_GEAR1, CHAN_MAX_VALUE);
    sim::Advance(6000);
    EXPECT_FALSE(std::filesystem::exists(root + "/datalog.bin"));
}

TEST_F(ModelPages, TrimButtonStepsPassOverButtonsThatAreNotFitted) {
    BootModel4();
    Model.trims[0].step = 1;
    Model.trims[0].pos = 2;
    // One bit per button: 3 and 4 are passed over, so the step up from 2 lands on 5.
    Transmitter.ignore_buttons = (1u << 3) | (1u << 4);
    Open(PAGEID_TRIMEDIT, 0);
    guiTextSelect_t &pos = gui_objs.u.trimedit.value[3];
    Arrow(pos, 1);
    EXPECT_EQ(pagemem.u.trim_page.trim.pos, 5);
    // Every button above ignored: the step ends where it is.
    Transmitter.ignore_buttons = ~0u << 6;
    Arrow(pos, 1);
    EXPECT_EQ(pagemem.u.trim_page.trim.pos, 5);
    Arrow(pos, -1);
    EXPECT_EQ(pagemem.u.trim_page.trim.pos, 4);
}

} // namespace
