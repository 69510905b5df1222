// The pages of the standard mixer mode on the running firmware, with a helicopter made from the
// shipped standard template, driven by touch.

#include "page_checks.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "protocol/protocol.h"

#include <string.h>

namespace {
using namespace page_test;

// The standard pages keep their widgets in one union, so a member is valid only while its own page
// is open. A reference into it has to be taken anew after Open shows another page.
union stdmix_obj &G() {
    return gui_objs.u.stdmix;
}

class StdPages : public ModelPageTest {
  protected:
    void SetUp() override {
        ModelPageTest::SetUp();
        BindModel(4); // ZARN, the elevator-aileron-throttle order
        // The number must match the one given to BindModel, or the firmware would start on another
        // model.
        BootToMain("current_model=4\nsplash_delay=1\n");
    }
    // Replaces Model with the helicopter template, sets the type by hand after the read and checks
    // the mixer structure that the pages depend on. A failing ASSERT leaves only this helper, so
    // the calling test runs on after it.
    void LoadHeli() {
        ASSERT_TRUE(CONFIG_ReadTemplate("heli_std.ini"));
        Model.type = MODELTYPE_HELI;
        ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
        ASSERT_TRUE(STDMIXER_ValidateTraditionModel());
    }
    // The used mixers of a destination, in table order.
    std::vector<struct Mixer> Mixers(int dest) {
        // Returns copies, not pointers: a list taken before an edit keeps the old values and can
        // be compared with one taken after it. A record whose source is 0 in its low seven bits
        // counts as unused.
        std::vector<struct Mixer> found;
        for (const struct Mixer &m : Model.mixers)
            if ((m.src & 0x7F) && m.dest == dest) found.push_back(m);
        return found;
    }
    // The inputs of one switch are numbered in a row from first. Exactly one of them goes high; a
    // pos outside 0 to count - 1 would leave them all low.
    void SetSwitch(int first, int pos, int count) {
        for (int i = 0; i < count; i++)
            sim::SetInput(first + i, i == pos ? CHAN_MAX_VALUE : CHAN_MIN_VALUE);
    }
};

TEST_F(StdPages, ChannelListsScrollOverTheChannelsBeyondEight) {
    LoadHeli();
    struct {
        int channels;
        int positions;   // of the scroll bar
        int last_first;  // the first channel shown after scrolling to the end
        int rows_at_end; // rows then shown
    } cases[] = {{12, 5, 4, 8}, {8, 1, 0, 8}, {6, 1, 0, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        Model.num_channels = (u8)c.channels;
        for (enum PageID id : {PAGEID_REVERSE, PAGEID_SUBTRIM, PAGEID_FAILSAFE, PAGEID_TRAVELADJ}) {
            SCOPED_TRACE(id);
            Open(id);
            struct stdchan_obj &g = G().chan;
            // With n channels and eight rows there are n - 8 + 1 positions, but at least 1: 12
            // channels give 5, while 8 and 6 give 1.
            EXPECT_EQ(g.scroll.num_items, c.positions);
            // The down arrow at the bottom of the bar, 8 times: no further than the last row.
            for (int i = 0; i < 8; i++)
                Tap(304 + 8, 32 + 208 - 8);
            // The label's cb_data holds the zero-based channel of its row, so 4 in the top row
            // puts channel 12 in row 7.
            EXPECT_EQ((int)(intptr_t)g.name[0].cb_data, c.last_first);
            int rows = 0;
            for (int j = 0; j < STDMIX_ROWS; j++)
                rows += OBJ_IS_USED(&g.name[j].header) ? 1 : 0;
            EXPECT_EQ(rows, c.rows_at_end);
            if (c.channels == 12) {
                EXPECT_TRUE(LabelShows(g.name[7], "12-AUX7"));
            }
            Press(EXIT);
        }
    }
}

TEST_F(StdPages, ChannelNamesFollowTheProtocolOrderAndArePlainWithoutOne) {
    LoadHeli();
    Open(PAGEID_REVERSE);
    const char *const zarn[8] = {"1-ELE",  "2-AIL", "3-THR",  "4-RUD",
                                 "5-GEAR", "6-PIT", "7-AUX2", "8-AUX3"};
    for (int j = 0; j < 8; j++)
        EXPECT_TRUE(LabelShows(G().chan.name[j], zarn[j])) << j;
    Press(EXIT);
    // Looks for the first protocol without a channel map, so the test does not hang on a
    // particular one; if every protocol had a map, the check below would stop the test.
    int unordered = -1;
    for (int p = 0; p < (int)PROTOCOL_COUNT && unordered < 0; p++)
        if (!ProtocolChannelMap[p]) unordered = p;
    ASSERT_GE(unordered, 0);
    Model.protocol = (enum Protocols)unordered;
    Open(PAGEID_REVERSE);
    // The first five fall back to plain numbers, while the sixth, the pitch channel, keeps its
    // name even without a map.
    const char *const plain[6] = {"Ch1", "Ch2", "Ch3", "Ch4", "Ch5", "6-PIT"};
    for (int j = 0; j < 6; j++)
        EXPECT_TRUE(LabelShows(G().chan.name[j], plain[j])) << j;
}

TEST_F(StdPages, ReverseSubtrimAndFailSafeEditTheChannelLimits) {
    LoadHeli();
    Open(PAGEID_REVERSE);
    guiTextSelect_t &rev = G().chan.value[2];
    Arrow(rev, 1);
    EXPECT_TRUE(Model.limits[2].flags & CH_REVERSE);
    EXPECT_EQ(SelText(rev), "Reversed");
    Center(&rev.header); // a press toggles
    EXPECT_FALSE(Model.limits[2].flags & CH_REVERSE);
    // Stepping left from Normal stays there instead of wrapping round to Reversed.
    Arrow(rev, -1);
    EXPECT_FALSE(Model.limits[2].flags & CH_REVERSE);
    EXPECT_EQ(SelText(rev), "Normal");
    Press(EXIT);

    Open(PAGEID_SUBTRIM);
    guiTextSelect_t &sub = G().chan.value[0];
    Arrows(sub, -1, 5);
    // Subtrim counts in tenths: -5 shows as -0.5, and the lowest value, -500, as -50.0.
    EXPECT_EQ(Model.limits[0].subtrim, -5);
    EXPECT_EQ(SelText(sub), "-0.5");
    StepTo(
        sub, [] { return (int)Model.limits[0].subtrim; }, -500, 5);
    Arrow(sub, -1);
    EXPECT_EQ(Model.limits[0].subtrim, -500);
    EXPECT_EQ(SelText(sub), "-50.0");
    Press(EXIT);

    Open(PAGEID_FAILSAFE);
    guiTextSelect_t &fs = G().chan.value[1];
    EXPECT_EQ(SelText(fs), "Off");
    Arrows(fs, 1, 3); // does not step while off
    EXPECT_EQ(Model.limits[1].failsafe, 0);
    // The press turns the failsafe on and makes the value editable. The steps made before it left
    // no trace, so three more end at 3, not 6.
    Center(&fs.header);
    EXPECT_TRUE(Model.limits[1].flags & CH_FAILSAFE_EN);
    Arrows(fs, 1, 3);
    EXPECT_EQ(Model.limits[1].failsafe, 3);
    EXPECT_EQ(SelText(fs), "3");
    StepTo(
        fs, [] { return (int)Model.limits[1].failsafe; }, 125, 5);
    Arrow(fs, 1);
    EXPECT_EQ(Model.limits[1].failsafe, 125);
}

TEST_F(StdPages, TravelUpMovesTheLimitPast150AndKeepsTheDownSide) {
    LoadHeli();
    // A servoscale_neg of 0 means that the down side follows the up side, which is why it reads
    // -100 here. The first step up has to write the old travel into servoscale_neg, or the down
    // side would move too.
    Model.limits[0].servoscale = 100;
    Model.limits[0].servoscale_neg = 0;
    Open(PAGEID_TRAVELADJ);
    guiTextSelect_t &up = G().chan.value2[0];
    guiTextSelect_t &down = G().chan.value[0];
    EXPECT_EQ(SelText(down), "-100");
    Arrow(up, 1);
    EXPECT_EQ(Model.limits[0].servoscale, 101);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 100); // the old travel stays on the down side
    StepTo(
        up, [] { return (int)Model.limits[0].servoscale; }, 120, 5);
    // The limit stays at 150 while the travel fits inside it and is raised only beyond that: 120
    // leaves it alone, 160 moves it to 160.
    EXPECT_EQ(Model.limits[0].max, 150);
    StepTo(
        up, [] { return (int)Model.limits[0].servoscale; }, 160, 5);
    EXPECT_EQ(Model.limits[0].max, 160);
    EXPECT_EQ(SelText(up), "+160");
    EXPECT_EQ(SelText(down), "-100");

    // Down to 160 as well: the down side follows the up side again.
    StepTo(
        down, [] { return -(int)Model.limits[0].servoscale_neg; }, -159, 5);
    // The limit min holds a magnitude, 159 for a travel of -159. At 160 both sides are equal, so
    // servoscale_neg goes back to 0, the mark for following.
    EXPECT_EQ(Model.limits[0].min, 159);
    Arrow(down, -1);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 0);
    EXPECT_EQ(Model.limits[0].min, 160);
    EXPECT_EQ(SelText(down), "-160");
}

TEST_F(StdPages, NegativeSwashMixIsStoredAsMagnitudeAndInversionBit) {
    LoadHeli();
    // Clearing the inversions first makes the pitch mix start at +60 and lets the check below
    // expect exactly 4.
    Model.swash_invert = 0;
    Open(PAGEID_SWASH);
    guiTextSelect_t &pit = G().swash.value[3];
    ASSERT_EQ(SelText(pit), "60");
    // The sign of swashmix[2] sits in the bit of value 4 in swash_invert, that of swashmix[1] in
    // the bit of value 1. Setting -30 stores 30 and sets the bit, so the two fields have to be
    // read and written together.
    StepTo(
        pit, [] { return Model.swash_invert & 4 ? -Model.swashmix[2] : Model.swashmix[2]; }, -30,
        5);
    EXPECT_EQ(Model.swashmix[2], 30);
    EXPECT_EQ(Model.swash_invert, 4);
    Press(EXIT);
    Open(PAGEID_SWASH);
    EXPECT_EQ(SelText(G().swash.value[3]), "-30");
    EXPECT_EQ(SelText(G().swash.value[1]), "60"); // elevator, not inverted

    // Without a swash plate the mixes cannot be set.
    guiTextSelect_t &type = G().swash.value[0];
    for (int i = 0; i < 5; i++)
        Arrow(type, -1);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_NONE);
    EXPECT_EQ(SelText(type), "1Servo");
    EXPECT_EQ(SelText(G().swash.value[3]), "None");
    Arrow(G().swash.value[3], 1);
    // Taking away the swash plate blanks the mixes on the page but does not clear them: 30 and its
    // inversion bit stay stored, and -30 returns with the next swash type.
    EXPECT_EQ(Model.swashmix[2], 30);
    Arrow(type, 1);
    EXPECT_EQ(SelText(type), "3Servo 120");
    EXPECT_EQ(SelText(G().swash.value[3]), "-30");
}

TEST_F(StdPages, SwitchAssignmentStopsAtTheFirstSwitchAndRebuildsTheMixers) {
    LoadHeli();
    Open(PAGEID_SWITCHASSIGN);
    guiTextSelect_t &fly = G().sw.value[SWITCHFUNC_FLYMODE];
    char name[24];
    EXPECT_EQ(SelText(fly), INPUT_SourceNameAbbrevSwitch(name, sizeof(name), INP_FMOD0));
    // Eight steps end at the first switch, input 5; the selection neither wraps nor moves on to
    // the inputs before it.
    Arrows(fly, -1, 8);
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE], 5);
    EXPECT_EQ(SelText(fly), INPUT_SourceNameAbbrevSwitch(name, sizeof(name), 5));
    // A two-position flight-mode switch: two throttle mixers, two pitch mixers and the hold.
    EXPECT_EQ(Mixers(mapped_std_channels.throttle).size(), 2u);
    ASSERT_EQ(Mixers(mapped_std_channels.pitch).size(), 3u);
    // The second position of the switch that starts at input 5 is input 6. The hold mixer comes
    // last and acts when the hold switch leaves its first position.
    EXPECT_EQ(Mixers(mapped_std_channels.pitch)[1].sw, 6);
    EXPECT_EQ(Mixers(mapped_std_channels.pitch)[2].sw, INP_GEAR0 | INPUT_SOURCE_INVERT);

    // The hold on the mix switch moves the throttle hold with it.
    guiTextSelect_t &hold = G().sw.value[SWITCHFUNC_HOLD];
    Arrow(hold, 1);
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_HOLD], INP_MIX0);
    EXPECT_EQ(Model.limits[mapped_std_channels.throttle].safetysw, INP_MIX0 | INPUT_SOURCE_INVERT);
    EXPECT_EQ(Mixers(mapped_std_channels.pitch).back().sw, INP_MIX0 | INPUT_SOURCE_INVERT);
}

TEST_F(StdPages, ThrottleHoldSwitchesTheSafetyOfTheThrottleChannel) {
    LoadHeli();
    struct Limit &thr = Model.limits[mapped_std_channels.throttle];
    // Starts with the hold off and no value, so that switching it on has to supply both: the
    // inverted hold switch and -110.
    thr.safetysw = 0;
    thr.safetyval = 0;
    Open(PAGEID_THROHOLD);
    EXPECT_EQ(SelText(G().throhold.value[0]), "Off");
    EXPECT_EQ(SelText(G().throhold.value[1]), "Off");
    Arrow(G().throhold.value[1], 1); // not while off
    EXPECT_EQ(thr.safetyval, 0);
    Center(&G().throhold.value[0].header);
    EXPECT_EQ(thr.safetysw, INP_GEAR0 | INPUT_SOURCE_INVERT);
    EXPECT_EQ(thr.safetyval, -110);
    EXPECT_EQ(SelText(G().throhold.value[1]), "-110");
    Arrows(G().throhold.value[1], 1, 2);
    EXPECT_EQ(thr.safetyval, -108);
    // Off means safetysw 0 and leaves safetyval alone, so the value by itself does not tell
    // whether the hold is on.
    Arrow(G().throhold.value[0], -1);
    EXPECT_EQ(thr.safetysw, 0);
    EXPECT_EQ(thr.safetyval, -108); // kept for the next time
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&G().throhold.value[1].header));
}

TEST_F(StdPages, PitchModesWithATwoPositionSwitchAreNormalIdleUpAndHold) {
    LoadHeli();
    // STDMIXER_SaveSwitches has to follow a change in mapped_std_channels, as it rebuilds the
    // model's mixers for the new switch.
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_AIL_DR0;
    STDMIXER_SaveSwitches();
    Open(PAGEID_PITCURVES);
    guiTextSelect_t &mode = G().curves.mode;
    // The mode list does not wrap and Normal is its left end, so stepping left reaches it from any
    // mode.
    while (SelText(mode) != "Normal")
        Arrow(mode, -1);
    // A two-position switch has no Idle Up 2, so the list goes from Idle Up 1 straight to the
    // hold. The repeated last entry checks that it stops at its end.
    const char *const up[] = {"Idle Up 1", "Thr hold", "Thr hold"};
    for (const char *m : up) {
        Arrow(mode, 1);
        EXPECT_EQ(SelText(mode), m);
    }
    const char *const down[] = {"Idle Up 1", "Normal", "Normal"};
    for (const char *m : down) {
        Arrow(mode, -1);
        EXPECT_EQ(SelText(mode), m);
    }
}

TEST_F(StdPages, HoldOnAPitchCurveAddsACopyOfTheBaseMixerAndOffRemovesIt) {
    LoadHeli();
    Open(PAGEID_PITCURVES);
    guiTextSelect_t &mode = G().curves.mode;
    // The list is Normal, Idle Up 1, Idle Up 2, Thr hold and stops there, so four steps right
    // reach the hold from whichever mode the page opened in.
    for (int i = 0; i < 4; i++)
        Arrow(mode, 1);
    ASSERT_EQ(SelText(mode), "Thr hold");
    EXPECT_EQ(SelText(G().curves.hold), "On");
    std::vector<struct Mixer> before = Mixers(mapped_std_channels.pitch);
    ASSERT_EQ(before.size(), 4u);
    Arrow(G().curves.hold, -1);
    EXPECT_EQ(SelText(G().curves.hold), "Off");
    ASSERT_EQ(Mixers(mapped_std_channels.pitch).size(), 3u);
    EXPECT_TRUE(OBJ_IS_HIDDEN(&G().curves.graph.header));
    EXPECT_TRUE(OBJ_IS_HIDDEN(&G().curves.value[0].header));

    Arrow(G().curves.hold, 1);
    std::vector<struct Mixer> after = Mixers(mapped_std_channels.pitch);
    ASSERT_EQ(after.size(), 4u);
    // The new hold mixer must equal the base record in every field but the switch, so the whole
    // structs are compared.
    struct Mixer expected = before[0]; // the base curve, switched by the hold switch away from 0
    expected.sw = INP_GEAR0 | INPUT_SOURCE_INVERT;
    EXPECT_EQ(memcmp(&after[3], &expected, sizeof(expected)), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(memcmp(&after[i], &before[i], sizeof(before[i])), 0);
    EXPECT_FALSE(OBJ_IS_HIDDEN(&G().curves.graph.header));
    EXPECT_EQ(SelText(G().curves.value[8]), std::to_string(before[0].curve.points[8]));
}

TEST_F(StdPages, ChangingAnEndPointFillsInTheAutomaticPoints) {
    LoadHeli();
    Open(PAGEID_THROCURVES);
    guiTextSelect_t &mode = G().curves.mode;
    while (SelText(mode) != "Normal")
        Arrow(mode, -1);
    // This points at the live record in the mixer table, so later reads through it see what the
    // page has just written.
    struct Mixer *normal = pagemem.u.stdmix_page.cur_mixer;
    ASSERT_NE(normal, nullptr);
    ASSERT_EQ(normal->curve.points[0], -100);
    ASSERT_EQ(normal->curve.points[8], 100);
    for (int i = 1; i < 8; i++)
        EXPECT_FALSE(GUI_IsTextSelectEnabled(&G().curves.value[i].header)) << i;
    StepTo(
        G().curves.value[0], [normal] { return (int)normal->curve.points[0]; }, -50, 5);
    // The division truncates before the start point is added, so j = 1 is -50 + 18 = -32 and not
    // -31.
    const int expected[7] = {-32, -13, 6, 25, 43, 62, 81}; // -50 + 150 j / 8, truncated
    for (int j = 1; j < 8; j++) {
        EXPECT_EQ(normal->curve.points[j], expected[j - 1]) << j;
        EXPECT_EQ(SelText(G().curves.value[j]), std::to_string(expected[j - 1]));
    }
    // Point 4 set by hand: it anchors the points on both sides.
    Center(&G().curves.lock[3].header);
    // The locks begin at point 1, so lock 3 belongs to point 4.
    EXPECT_EQ(
        G().curves.lock[3].strCallback(&G().curves.lock[3].header, G().curves.lock[3].cb_data),
        std::string("Manual"));
    StepTo(
        G().curves.value[4], [normal] { return (int)normal->curve.points[4]; }, 50, 5);
    // Point 4 splits the curve in two: from -50 to 50 it rises by 25 a point, from 50 to 100 by
    // 12.5, which truncates to 62, 75 and 87.
    const int anchored[8] = {-50, -25, 0, 25, 50, 62, 75, 87};
    for (int j = 1; j < 8; j++)
        EXPECT_EQ(normal->curve.points[j], anchored[j]) << j;
    EXPECT_EQ(Mixers(mapped_std_channels.throttle).size(), 3u);
}

TEST_F(StdPages, GyroValuesAreHalfTheScalarAbove100) {
    LoadHeli();
    Open(PAGEID_GYROSENSE);
    std::vector<struct Mixer> gyro = Mixers(GYROOUTPUT_GEAR);
    ASSERT_EQ(gyro.size(), 3u);
    // The page maps scalar -100 to 100 onto 0 to 100 %, so one percent is two units: 75 % is
    // scalar 50.
    EXPECT_EQ(SelText(G().gyro.value[0]), std::to_string((gyro[0].scalar + 100) / 2) + "%");
    guiTextSelect_t &v = G().gyro.value[0];
    StepTo(
        v, [] { return (pagemem.u.stdmix_page.mixer_ptr[0]->scalar + 100) / 2; }, 75, 2);
    EXPECT_EQ(Mixers(GYROOUTPUT_GEAR)[0].scalar, 50);
    StepTo(
        v, [] { return (pagemem.u.stdmix_page.mixer_ptr[0]->scalar + 100) / 2; }, 0, 2);
    EXPECT_EQ(Mixers(GYROOUTPUT_GEAR)[0].scalar, -100);
    EXPECT_EQ(SelText(v), "0%");

    // The gain moves to aux 2 with its three mixers.
    Arrow(G().gyro.ch, 1);
    // Moving the gain gives the three records a new destination and moves the template mark with
    // them. The scalar of -100 set above survives, and the old channel is left without mixers.
    EXPECT_EQ(SelText(G().gyro.ch), "AUX2/Ch7");
    EXPECT_EQ(Mixers(GYROOUTPUT_GEAR).size(), 0u);
    ASSERT_EQ(Mixers(GYROOUTPUT_AUX2).size(), 3u);
    EXPECT_EQ(Mixers(GYROOUTPUT_AUX2)[0].scalar, -100);
    EXPECT_EQ(Model.templates[GYROOUTPUT_AUX2], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.templates[GYROOUTPUT_GEAR], MIXERTEMPLATE_NONE);
    EXPECT_TRUE(STDMIXER_ValidateTraditionModel());
}

TEST_F(StdPages, DualRateEditsRateAndSymmetricExpoOfEachPosition) {
    LoadHeli();
    Open(PAGEID_DREXP);
    while (SelText(G().drexp.src) != "AIL")
        Arrow(G().drexp.src, -1);
    std::vector<struct Mixer> ail = Mixers(mapped_std_channels.aile);
    ASSERT_EQ(ail.size(), 3u);
    // The column number is the switch position and picks the mixer; its rate is that mixer's
    // scalar in percent.
    Arrows(G().drexp.rate[1], -1, 3);
    EXPECT_EQ(Mixers(mapped_std_channels.aile)[1].scalar, 97);
    EXPECT_EQ(SelText(G().drexp.rate[1]), "97%");
    StepTo(
        G().drexp.expo[2], [] { return (int)pagemem.u.stdmix_page.mixer_ptr[2]->curve.points[0]; },
        0, 5);
    EXPECT_EQ(SelText(G().drexp.expo[2]), "LIN");
    Arrow(G().drexp.expo[2], -1);
    EXPECT_EQ(Mixers(mapped_std_channels.aile)[2].curve.points[0], -1);
    // A symmetric expo needs both curve points equal, so one step on the page has to write the two
    // of them.
    EXPECT_EQ(Mixers(mapped_std_channels.aile)[2].curve.points[1], -1);
    EXPECT_EQ(SelText(G().drexp.expo[2]), "-1%");
    // The elevator next; its mixers are the ones edited now.
    Arrow(G().drexp.src, 1);
    EXPECT_EQ(SelText(G().drexp.src), "ELE");
    Arrow(G().drexp.rate[0], -1);
    // The same column now acts on the elevator. The aileron's unchanged 100 shows that the page
    // has let go of the mixers it edited before.
    EXPECT_EQ(Mixers(mapped_std_channels.elev)[0].scalar, 99);
    EXPECT_EQ(Mixers(mapped_std_channels.aile)[0].scalar, 100);
}

TEST_F(StdPages, AModelWithoutTheStandardStructureIsNotEdited) {
    LoadHeli();
    // One aileron rate mixer too few for the three positions of its switch.
    std::vector<struct Mixer> ail = Mixers(mapped_std_channels.aile);
    // Storing two records replaces the whole set of that destination, so the third one is gone.
    MIXER_SetMixers(ail.data(), 2);
    std::vector<struct Mixer> pit = Mixers(mapped_std_channels.pitch);
    MIXER_SetMixers(pit.data(), 2);
    // A record without a source counts as unused; it only carries the destination whose mixers are
    // to be cleared.
    struct Mixer none = {};
    none.dest = GYROOUTPUT_GEAR;
    MIXER_SetMixers(&none, 1);
    for (enum PageID id : {PAGEID_DREXP, PAGEID_PITCURVES, PAGEID_GYROSENSE}) {
        SCOPED_TRACE(id);
        Open(id);
        // The message label lies in a different union member for each kind of page, so the one of
        // the open page has to be picked.
        guiLabel_t &msg = id == PAGEID_DREXP       ? G().drexp.msg
                          : id == PAGEID_GYROSENSE ? G().gyro.msg
                                                   : G().curves.msg;
        EXPECT_TRUE(LabelShows(msg, "Invalid model ini!"));
        // With nothing selected, the keys have no widget whose value they could change.
        EXPECT_EQ(GUI_GetSelected(), nullptr);
        Press(EXIT);
    }
}

// A helicopter set up through the pages and the same settings applied to the template's records
// by the rules of the standard mode give the same mixer table, limits and swash, and so the same
// channels for every position of the sticks and switches.
TEST_F(StdPages, HelicopterSetUpThroughThePagesFliesLikeTheRecordsSetByHand) {
    LoadHeli();
    Open(PAGEID_SWITCHASSIGN);
    Arrows(G().sw.value[SWITCHFUNC_DREXP_AIL], -1, 3); // FMODE, MIX, GEAR, AIL DR
    Arrows(G().sw.value[SWITCHFUNC_DREXP_ELE], -1, 4); // ... ELE DR
    Press(EXIT);
    Open(PAGEID_DREXP);
    while (SelText(G().drexp.src) != "AIL")
        Arrow(G().drexp.src, -1);
    Arrows(G().drexp.rate[0], -1, 10);
    StepTo(
        G().drexp.expo[1], [] { return (int)pagemem.u.stdmix_page.mixer_ptr[1]->curve.points[0]; },
        40, 5);
    Press(EXIT);
    Open(PAGEID_THROCURVES);
    // Idle Up 1 lies between the other modes, so the direction depends on the current one: right
    // from Normal, left from anything beyond.
    while (SelText(G().curves.mode) != "Idle Up 1")
        Arrow(G().curves.mode, SelText(G().curves.mode) == "Normal" ? 1 : -1);
    Arrows(G().curves.value[8], -1, 10);
    Press(EXIT);
    Open(PAGEID_PITCURVES);
    while (SelText(G().curves.mode) != "Normal")
        Arrow(G().curves.mode, -1);
    Arrows(G().curves.value[0], -1, 10);
    Press(EXIT);
    Open(PAGEID_GYROSENSE);
    StepTo(
        G().gyro.value[1], [] { return (pagemem.u.stdmix_page.mixer_ptr[1]->scalar + 100) / 2; },
        80, 2);
    Press(EXIT);
    Open(PAGEID_TRAVELADJ);
    Arrows(G().chan.value2[0], 1, 10);
    Press(EXIT);
    Open(PAGEID_REVERSE);
    Arrow(G().chan.value[3], 1);
    Press(EXIT);
    Open(PAGEID_SUBTRIM);
    Arrows(G().chan.value[1], 1, 10);
    Press(EXIT);
    Open(PAGEID_SWASH);
    StepTo(
        G().swash.value[1],
        [] { return Model.swash_invert & 1 ? -Model.swashmix[1] : Model.swashmix[1]; }, -50, 5);
    Press(EXIT);
    Open(PAGEID_THROHOLD);
    Arrows(G().throhold.value[1], 1, 10);
    Press(EXIT);
    static struct Model by_pages;
    // The copy is taken before the file round trip, since CONFIG_ReadModel overwrites Model. It is
    // also the pages' side of the comparison further down.
    by_pages = Model;
    // Saved and read back, the model is the same.
    ASSERT_TRUE(CONFIG_WriteModel(4));
    CONFIG_ReadModel(4);
    EXPECT_EQ(memcmp(Model.mixers, by_pages.mixers, sizeof(Model.mixers)), 0);
    EXPECT_EQ(memcmp(Model.limits, by_pages.limits, sizeof(Model.limits)), 0);
    EXPECT_EQ(Model.swash_invert, by_pages.swash_invert);
    const u8 switches[SWITCHFUNC_LAST] = {INP_FMOD0,   INP_GEAR0,   INP_MIX0,
                                          INP_AIL_DR0, INP_ELE_DR0, INP_FMOD0};
    for (int f = 0; f < SWITCHFUNC_LAST; f++)
        EXPECT_EQ(INPUT_GetFirstSwitch(mapped_std_channels.switches[f]), switches[f]) << f;

    // The same from the records: switches first, then the values of the rebuilt mixers.
    LoadHeli();
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_AIL_DR0;
    mapped_std_channels.switches[SWITCHFUNC_DREXP_ELE] = INP_ELE_DR0;
    STDMIXER_SaveSwitches();
    struct Mixer *m[4];
    // The array m receives pointers into the live mixers and is filled again for each destination.
    // The two-position switch leaves the aileron two mixers, so only m[0] and m[1] may be used
    // here.
    ASSERT_EQ(STDMIX_GetMixers(m, mapped_std_channels.aile, 4), 2);
    m[0]->scalar = 90;
    m[1]->curve.points[0] = m[1]->curve.points[1] = 40;
    ASSERT_EQ(STDMIX_GetMixers(m, mapped_std_channels.throttle, 4), 3);
    // A changed point fills in the automatic ones: 40 + 50 j / 8.
    const s8 idle1[9] = {40, 46, 52, 58, 65, 71, 77, 83, 90};
    memcpy(m[1]->curve.points, idle1, sizeof(idle1));
    ASSERT_EQ(STDMIX_GetMixers(m, mapped_std_channels.pitch, 4), 4);
    const s8 pitch[9] = {-40, -24, -8, 8, 25, 41, 57, 73, 90}; // -40 + 130 j / 8
    memcpy(m[0]->curve.points, pitch, sizeof(pitch));
    ASSERT_EQ(STDMIX_GetMixers(m, GYROOUTPUT_GEAR, 4), 3);
    // 80 % on the gyro page is 2 * 80 - 100 = 60.
    m[1]->scalar = 60;
    Model.limits[0].servoscale = 110;
    // The page fixed the down side at the old 100 when the up side moved; a 0 here would make it
    // follow to 110.
    Model.limits[0].servoscale_neg = 100;
    Model.limits[3].flags |= CH_REVERSE;
    Model.limits[1].subtrim = 10;
    Model.swashmix[1] = 50;
    Model.swash_invert |= 1;
    Model.limits[mapped_std_channels.throttle].safetyval = -90;
    static struct Model by_hand;
    by_hand = Model;

    EXPECT_EQ(memcmp(by_pages.mixers, by_hand.mixers, sizeof(by_hand.mixers)), 0);
    // The comparison above covers the whole table; this loop adds the index and destinations of
    // the records that differ.
    for (int i = 0; i < NUM_MIXERS; i++) {
        if (memcmp(&by_pages.mixers[i], &by_hand.mixers[i], sizeof(by_hand.mixers[i])) != 0)
            ADD_FAILURE() << "mixer " << i << " dest " << (int)by_pages.mixers[i].dest << "/"
                          << (int)by_hand.mixers[i].dest;
    }
    EXPECT_EQ(memcmp(by_pages.limits, by_hand.limits, sizeof(by_hand.limits)), 0);
    EXPECT_EQ(memcmp(by_pages.templates, by_hand.templates, sizeof(by_hand.templates)), 0);
    EXPECT_EQ(by_pages.swash_type, by_hand.swash_type);
    EXPECT_EQ(by_pages.swash_invert, by_hand.swash_invert);
    EXPECT_EQ(memcmp(by_pages.swashmix, by_hand.swashmix, 3), 0);

    // Makes the given model the live one, lets the firmware run so that the mixer works out the
    // outputs, and returns a copy, because the next call overwrites Channels.
    auto channels = [](const struct Model &model) {
        Model = model;
        sim::Advance(20);
        std::vector<s32> out(Channels, Channels + NUM_OUT_CHANNELS);
        return out;
    };
    auto stick = [](int input, s32 value) { sim::SetInput(MIXER_MapChannel(input), value); };
    const s32 sticks[][4] = {{-10000, -10000, -10000, -10000},
                             {-5000, 3000, 0, 7000},
                             {0, 0, 10000, 0},
                             {7000, -6000, 2500, -10000},
                             {10000, 10000, -4000, 10000}};
    int compared = 0;
    for (const auto &s : sticks) {
        for (int fmode = 0; fmode < 3; fmode++) {
            for (int gear = 0; gear < 2; gear++) {
                for (int dr = 0; dr < 2; dr++) {
                    for (int mix = 0; mix < 3; mix++) {
                        for (int i = 0; i < 4; i++)
                            stick(INP_AILERON + i, s[i]);
                        SetSwitch(INP_FMOD0, fmode, 3);
                        SetSwitch(INP_GEAR0, gear, 2);
                        SetSwitch(INP_AIL_DR0, dr, 2);
                        // The elevator's rate switch is set opposite to the aileron's, so a mix-up
                        // of the two can show in the channels.
                        SetSwitch(INP_ELE_DR0, 1 - dr, 2);
                        SetSwitch(INP_MIX0, mix, 3);
                        std::vector<s32> a = channels(by_pages), b = channels(by_hand);
                        EXPECT_EQ(a, b) << fmode << gear << dr << mix << " " << s[0];
                        compared++;
                    }
                }
            }
        }
    }
    // Five stick sets times 3 * 2 * 2 * 3 switch positions make 180; the count guards against
    // loops that compare nothing.
    EXPECT_EQ(compared, 180);
    // Two worked by hand: idle up 1 at full throttle is its top point, 90 %; the reversed
    // rudder at full right, its expo keeping the end, is -100 %.
    for (int i = 0; i < 4; i++)
        stick(INP_AILERON + i, 0);
    stick(INP_THROTTLE, 10000);
    stick(INP_RUDDER, 10000);
    SetSwitch(INP_FMOD0, 1, 3);
    // The hold must be off here: away from its first position the throttle would take the safety
    // value instead of the curve.
    SetSwitch(INP_GEAR0, 0, 2);
    EXPECT_EQ(channels(by_pages)[mapped_std_channels.throttle], 9000);
    SetSwitch(INP_FMOD0, 0, 3);
    EXPECT_EQ(channels(by_pages)[3], -10000);
}

TEST_F(StdPages, ThrottlePageOpenedInTheHoldModeKeepsToTheFlightModes) {
    LoadHeli();
    Open(PAGEID_PITCURVES);
    // The chosen mode outlives the page, so leaving this one in the hold is what puts the throttle
    // page to the test.
    for (int i = 0; i < 4; i++)
        Arrow(G().curves.mode, 1);
    ASSERT_EQ(SelText(G().curves.mode), "Thr hold");
    Press(EXIT);
    Open(PAGEID_THROCURVES);
    // The throttle curves have no hold mode, so the page falls back to the last flight mode, whose
    // mixer is the third, mixer_ptr[2], and a step to the right stays there.
    EXPECT_EQ(SelText(G().curves.mode), "Idle Up 2");
    EXPECT_TRUE(OBJ_IS_HIDDEN(&G().curves.hold.header));
    Arrow(G().curves.mode, 1);
    EXPECT_EQ(SelText(G().curves.mode), "Idle Up 2");
    EXPECT_EQ(Mixers(mapped_std_channels.throttle).size(), 3u);
    EXPECT_EQ(pagemem.u.stdmix_page.cur_mixer, pagemem.u.stdmix_page.mixer_ptr[2]);
}

TEST_F(StdPages, RateColumnsWithoutAMixerShowAndEditNothing) {
    LoadHeli();
    // The elevator's third rate is gone, its switch still has three positions.
    std::vector<struct Mixer> ele = Mixers(mapped_std_channels.elev);
    ASSERT_EQ(ele.size(), 3u);
    // Only the elevator is short of a mixer. The aileron is intact, so the page still opens for
    // editing instead of showing the invalid model message.
    MIXER_SetMixers(ele.data(), 2);
    Open(PAGEID_DREXP);
    while (SelText(G().drexp.src) != "AIL")
        Arrow(G().drexp.src, -1);
    // The third column is visible for the aileron, so finding it hidden below is the work of the
    // change to the elevator.
    ASSERT_FALSE(OBJ_IS_HIDDEN(&G().drexp.rate[2].header));
    Arrow(G().drexp.src, 1);
    ASSERT_EQ(SelText(G().drexp.src), "ELE");
    EXPECT_TRUE(OBJ_IS_HIDDEN(&G().drexp.rate[2].header));
    EXPECT_TRUE(OBJ_IS_HIDDEN(&G().drexp.graph[2].header));
    EXPECT_EQ(SelText(G().drexp.rate[2]), "");
    std::vector<struct Mixer> before = Mixers(mapped_std_channels.elev);
    Tap(216 + 96 - 8, 76 + 8); // where its rate would be
    std::vector<struct Mixer> after = Mixers(mapped_std_channels.elev);
    // The sizes must agree first, since memcmp reads after.size() records from both lists.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(memcmp(after.data(), before.data(), sizeof(struct Mixer) * after.size()), 0);
}

} // namespace
