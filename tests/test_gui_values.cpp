// Value selectors stepped by buttons and touches, the stepping rule, bar graphs and trims at
// their ends and centre, and the curve graph.

#include "test_gui_fixture.h"
#include "gui/bargraph.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// A value 0..100 stepped by 1 and by 10 on long presses, wrapping at both ends.
struct Value {
    int v;
    // Holds the non-zero directions in the order they came, so a test can tell short steps (1, -1)
    // from long ones (2, -2).
    std::vector<int> steps;
    int selects;
    // The returned text points in here, so the Value has to live as long as the selector may draw.
    char text[8];
};

// A call with dir 0 only asks for the text and is not recorded, so drawing leaves no trace in
// steps. The wrap is decided before the helper runs because the helper clamps: at 100 a step of 1
// would stay at 100 instead of going to 0.
const char *step_value(guiObject_t *, int dir, void *data) {
    Value *val = (Value *)data;
    if (dir) {
        val->steps.push_back(dir);
        if (dir > 0 && val->v == 100)
            val->v = 0;
        else if (dir < 0 && val->v == 0)
            val->v = 100;
        else
            val->v = GUI_TextSelectHelper(val->v, 0, 100, (s8)dir, 1, 10, NULL);
    }
    snprintf(val->text, sizeof(val->text), "%d", val->v);
    return val->text;
}

void select_value(guiObject_t *, void *data) {
    ((Value *)data)->selects++;
}

// Shared by the bar and trim tests through read_bar. It has to be set before the refresh that
// draws the bar.
s32 bar_value;
s32 read_bar(void *) {
    return bar_value;
}

s32 line(s32 x, void *) {
    return x;
}

// With a graph range of -100..100 this curve leaves at x = 34, where 3 * 34 = 102.
s32 steep(s32 x, void *) {
    return 3 * x;
}

// The graph asks with a rising pos; returning 0 at pos 3 ends the list and leaves x and y
// untouched.
u8 three_points(s16 *x, s16 *y, u8 pos, void *) {
    const s16 points[3][2] = {{-100, -100}, {0, 0}, {100, 100}};
    if (pos >= 3) return 0;
    *x = points[pos][0];
    *y = points[pos][1];
    return 1;
}

// Global, so touches from an earlier test stay in it until a test clears it.
std::vector<std::pair<int, int>> touched_values;
// The result tells the graph whether the touch changed anything: a non-NULL data pointer leads to
// a redraw, NULL does not. What data points to is not read.
u8 take_touch(s16 x, s16 y, void *data) {
    touched_values.push_back({x, y});
    return data != NULL;
}

class GuiValues : public GuiTest {
  protected:
    void SetUp() override {
        // The base set-up goes first so that it cannot overwrite the width set below.
        GuiTest::SetUp();
        Display.select_width = 0; // the frame would cover the pictures checked here
    }
};

TEST_F(GuiValues, TheSteppingRule) {
    struct Case {
        s32 value, min, max;
        // 1 and -1 take shortstep, 2 and -2 take longstep, and 0 moves nothing but still snaps the
        // value to the short step grid.
        s8 dir;
        u32 shortstep, longstep;
        s32 result;
    };
    // Snapping rounds to the nearest multiple of shortstep with halves going up: 14 gives 10, 15
    // gives 20, and -15 gives -10, not -20. A value at a maximum off the grid stays there (95 of
    // 95), while one at such a minimum is snapped inwards, so -95 becomes -90 even for a downward
    // step.
    const Case cases[] = {
        {95, 0, 100, 1, 10, 50, 100},     // clamped
        {15, 0, 100, 0, 10, 50, 20},      // halves snap up
        {14, 0, 100, 0, 10, 50, 10},      //
        {-14, -100, 100, 0, 10, 50, -10}, // negative values snap the same way
        {-15, -100, 100, 0, 10, 50, -10}, //
        {50, 0, 100, 2, 1, 10, 60},       // long steps
        {50, 0, 100, -2, 1, 10, 40},      //
        {5, 0, 100, 1, 1, 10, 6},         // short steps
        {5, 0, 100, -1, 1, 10, 4},        //
        {0, 0, 100, -1, 1, 10, 0},        // nothing below the minimum
        {100, 0, 100, 2, 1, 10, 100},     // nor above the maximum
        {3, 0, 100, -2, 1, 10, 0},        //
        {93, 0, 95, 0, 10, 50, 90},       // a maximum off the step grid
        {95, 0, 95, 0, 10, 50, 95},       // is not left by snapping
        {-95, -95, 0, 0, 10, 50, -90},    //
        {-95, -95, 0, -1, 10, 50, -90},   // snapped even at the minimum
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " dir " << (int)c.dir);
        // Neither 0 nor 1, so the comparison below fails if the helper leaves the flag unwritten.
        u8 changed = 2;
        EXPECT_EQ(
            GUI_TextSelectHelper(c.value, c.min, c.max, c.dir, c.shortstep, c.longstep, &changed),
            c.result);
        // Snapping counts as a change too: 15 with dir 0 becomes 20 and sets the flag, whereas 100
        // stepped up at the maximum 100 clears it.
        EXPECT_EQ(changed, c.result != c.value);
    }
    // The flag pointer is optional.
    EXPECT_EQ(GUI_TextSelectHelper(7, 0, 10, 1, 1, 5, NULL), 8);
}

TEST_F(GuiValues, ButtonsStepTheSelectedValueWithWrapAndFastSteps) {
    guiTextSelect_t select;
    Value val{0, {}, 0, ""};
    GUI_CreateTextSelect(&select, 50, 50, TEXTSELECT_128, NULL, step_value, &val);
    EXPECT_EQ(select.header.box.width, 128);
    EXPECT_EQ(select.header.box.height, 16);
    // Button presses reach the selected object, so without this the presses below would not step
    // the value.
    GUI_SetSelected(&select.header);

    Press(RIGHT);
    Press(RIGHT);
    EXPECT_EQ(val.v, 2);
    Press(LEFT);
    Press(LEFT);
    Press(LEFT); // wraps
    EXPECT_EQ(val.v, 100);
    // Exactly five entries: each short press gives one step of size 1, and the wrap from 0 to 100
    // is reported as a plain -1.
    EXPECT_EQ(val.steps, (std::vector<int>{1, 1, -1, -1, -1}));
    Press(RIGHT);
    EXPECT_EQ(val.v, 0);

    // Held: a long step at 500 ms and every 100 ms after, nothing on release.
    val.steps.clear();
    // Long steps fall at 500, 600 and 700 ms, so 750 ms gives three of them and takes the value
    // from 0 to 30.
    HoldButtons(RIGHT, 750);
    // Lets go of the button for one millisecond; a short step on this release would show up as a
    // fourth entry.
    HoldButtons(0, 1);
    EXPECT_EQ(val.steps, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(val.v, 30);
    // Only 500 and 600 ms fit into 650 ms: 30 - 2 * 10 = 10.
    HoldButtons(LEFT, 650);
    HoldButtons(0, 1);
    EXPECT_EQ(val.v, 10);

    // The new value shows on the next refresh, centred, in the selector font colour.
    Refresh();
    // "10" measures 8 wide: from 50 + 60, at row 50 + 5.
    EXPECT_EQ(Row(108, 55, 12, kTextselText), "..###.###...");
    // Two digits and nothing more, so no pixels of the values shown before are left in the
    // selector.
    EXPECT_EQ(Count(50, 50, 128, 16, kTextselText), 2 * kCharW * kFontH);
}

TEST_F(GuiValues, ArrowTouchesStepOnReleaseOrRepeatWhileHeld) {
    guiTextSelect_t select;
    Value val{50, {}, 0, ""};
    // The 96 pixels split into a left arrow at x 50..65, the middle at 66..129 and a right arrow
    // at 130..145.
    GUI_CreateTextSelect(&select, 50, 50, TEXTSELECT_96, NULL, step_value, &val);
    Refresh();
    // One pixel of each picture is not in its body colour, hence the - 1 here and in the counts
    // below.
    EXPECT_EQ(Count(50, 50, 16, 16, kArrow[3][0]), 16 * 16 - 1);  // left arrow
    EXPECT_EQ(Count(130, 50, 16, 16, kArrow[2][0]), 16 * 16 - 1); // right arrow
    // The middle picture is also covered by the two digits of "50".
    EXPECT_EQ(Count(66, 50, 64, 16, kSpin), 64 * 16 - 1 - 2 * kCharW * kFontH);

    TouchDown(52, 55);
    // Touching down only changes the picture; the step waits for the release, because a longer
    // touch may still turn into a repeat.
    EXPECT_TRUE(val.steps.empty());
    Refresh();
    EXPECT_EQ(Count(50, 50, 16, 16, kArrow[3][1]), 16 * 16 - 1); // pressed
    TouchUp();
    EXPECT_EQ(val.steps, std::vector<int>{-1});
    Refresh();
    EXPECT_EQ(Count(50, 50, 16, 16, kArrow[3][0]), 16 * 16 - 1);

    // Column 145 is the last one of the right arrow.
    Tap(145, 55);
    EXPECT_EQ(val.steps, (std::vector<int>{-1, 1}));
    val.steps.clear();
    // Repeats at 500 and 600 ms make two long steps, 50 to 70. The release after a repeat adds no
    // short step.
    HoldTouch(131, 60, 650);
    TouchUp();
    EXPECT_EQ(val.steps, (std::vector<int>{2, 2}));
    EXPECT_EQ(val.v, 70);
    Tap(90, 55); // the middle, without a select callback
    EXPECT_EQ(val.steps.size(), 2u);
}

TEST_F(GuiValues, TheMiddleCallsTheSelectCallbackOnlyWhenPressesAreEnabled) {
    guiTextSelect_t select;
    Value val{50, {}, 0, ""};
    GUI_CreateTextSelect(&select, 50, 50, TEXTSELECT_96, select_value, step_value, &val);
    GUI_SetSelected(&select.header);
    Refresh();
    // With a select callback the middle uses the picture that looks pressable; its size and text
    // are those of the plain one.
    EXPECT_EQ(Count(66, 50, 64, 16, kSpinPress), 64 * 16 - 1 - 2 * kCharW * kFontH);
    Tap(90, 55);
    Press(ENTER);
    // One call from the touch and one from ENTER.
    EXPECT_EQ(val.selects, 2);

    GUI_TextSelectEnablePress(&select, 0);
    // The middle has to change its picture, so switching presses off asks for a redraw.
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&select.header));
    Refresh();
    EXPECT_EQ(Count(66, 50, 64, 16, kSpin), 64 * 16 - 1 - 2 * kCharW * kFontH);
    Tap(90, 55);
    Press(ENTER);
    // Still 2: neither the touch nor ENTER gets through any more.
    EXPECT_EQ(val.selects, 2);
    // Setting the state it already has must not cause a redraw. The refresh above cleared the
    // earlier request, so the check below sees only this call.
    GUI_TextSelectEnablePress(&select, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&select.header));
    EXPECT_TRUE(val.steps.empty());
}

TEST_F(GuiValues, WithArrowsDisabledEveryTouchAndButtonIsAPressInTheMiddle) {
    guiTextSelect_t select;
    Value val{50, {}, 0, ""};
    GUI_CreateTextSelect(&select, 50, 50, TEXTSELECT_96, select_value, step_value, &val);
    GUI_SetSelected(&select.header);
    GUI_TextSelectEnable(&select, 0);
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&select.header));
    Refresh();
    // The arrow areas show the screen background, checked one pixel inside their edges.
    EXPECT_TRUE(AllBackground(51, 51, 14, 14));
    EXPECT_TRUE(AllBackground(131, 51, 14, 14));
    Tap(52, 55);
    Tap(140, 55);
    Press(LEFT);
    Press(RIGHT);
    Press(ENTER);
    // Two touches where the arrows were and three buttons make five calls, and none of them
    // reaches step_value with a direction.
    EXPECT_EQ(val.selects, 5);
    EXPECT_TRUE(val.steps.empty());
}

struct BarCase {
    const char *name;
    s32 value;
    // Found as (value + 10000) * 100 / 20000 and limited to 0..100: -5000 gives 25, and 20000 is
    // cut to 100.
    int length; // of the 100-pixel inner area
    u16 color;
};

// -100 %, -50 %, 0, +50 %, +100 %, and beyond the ends.
const BarCase kBarCases[] = {
    {"-100 %", -10000, 0, kBarNeg}, {"-50 %", -5000, 25, kBarNeg},   {"0", 0, 50, kBarZero},
    {"+50 %", 5000, 75, kBarPos},   {"+100 %", 10000, 100, kBarPos}, {"above", 20000, 100, kBarPos},
    {"below", -32000, 0, kBarNeg},
};

TEST_F(GuiValues, HorizontalBarsFillFromTheLeft) {
    guiBarGraph_t bar;
    GUI_CreateBarGraph(&bar, 20, 20, 102, 12, -10000, 10000, BAR_HORIZONTAL, read_bar, NULL);
    EXPECT_FALSE(OBJ_IS_SELECTABLE(&bar.header));
    for (const BarCase &c : kBarCases) {
        SCOPED_TRACE(c.name);
        bar_value = c.value;
        // The bar does not notice by itself that bar_value changed, so each pass has to request
        // the redraw.
        _GUI_Redraw(&bar.header);
        Refresh();
        std::string row = std::string((size_t)c.length, '#') + std::string(100 - c.length, '.');
        EXPECT_EQ(Row(21, 25, 100, c.color), row);
        EXPECT_EQ(Count(21, 21, 100, 10, c.color), 10 * c.length);
        // The part not filled must be repainted as well, or a shorter bar would leave the end of
        // the longer one before it.
        EXPECT_EQ(Count(21, 21, 100, 10, kBarBg), 10 * (100 - c.length));
        // Both pairs of sides count the four corners twice, hence - 4. The fill must not eat into
        // this line.
        EXPECT_EQ(Count(20, 20, 102, 12, kBarOutline), 2 * 102 + 2 * 12 - 4);
    }
}

TEST_F(GuiValues, VerticalBarsFillFromTheBottom) {
    guiBarGraph_t bar;
    GUI_CreateBarGraph(&bar, 20, 20, 12, 102, -10000, 10000, BAR_VERTICAL, read_bar, NULL);
    for (const BarCase &c : kBarCases) {
        SCOPED_TRACE(c.name);
        bar_value = c.value;
        _GUI_Redraw(&bar.header);
        Refresh();
        // The inner area ends at row 120, so the fill starts at 121 - length: a length of 25
        // covers rows 96..120.
        EXPECT_TRUE(All(21, 121 - c.length, 10, c.length, c.color));
        EXPECT_TRUE(All(21, 21, 10, 100 - c.length, kBarBg));
    }
}

TEST_F(GuiValues, ATransparentBarShowsTheBackgroundBesideIt) {
    Display.flags = BAR_TRANSPARENT;
    guiBarGraph_t bar;
    bar_value = 0;
    GUI_CreateBarGraph(&bar, 20, 20, 102, 12, -10000, 10000, BAR_HORIZONTAL, read_bar, NULL);
    Refresh();
    // Paints over the screen, so that the half beside the bar can only show the background if the
    // redraw restores it.
    Paint();
    _GUI_Redraw(&bar.header);
    Refresh();
    EXPECT_TRUE(All(21, 21, 50, 10, kBarZero));
    EXPECT_TRUE(AllBackground(71, 21, 50, 10));
}

TEST_F(GuiValues, TrimMarkersMoveBetweenTheEndsUnderTheTicks) {
    struct Case {
        const char *name;
        u8 direction;
        s32 value;
        // The 7-pixel marker has 100 - 7 = 93 positions to move over. At the centre 93 / 2 = 46
        // gives 21 + 46 = 67; the inverted and vertical trims count from the other end, 21 + 93 -
        // 46 = 68.
        int marker; // first column (or row for the vertical trim) of the 7-pixel marker
        u16 color;
    };
    // Horizontal trims at (20, 100), 102 x 12: inner area x 21..120. The vertical one at
    // (200, 20), 12 x 102: inner area y 21..120.
    const Case cases[] = {
        {"min", TRIM_HORIZONTAL, -100, 21, kTrimNeg},
        {"centre", TRIM_HORIZONTAL, 0, 67, kTrimZero},
        {"max", TRIM_HORIZONTAL, 100, 114, kTrimPos},
        {"inverted min", TRIM_INVHORIZONTAL, -100, 114, kTrimNeg},
        {"inverted centre", TRIM_INVHORIZONTAL, 0, 68, kTrimZero},
        {"inverted max", TRIM_INVHORIZONTAL, 100, 21, kTrimPos},
        {"vertical min", TRIM_VERTICAL, -100, 114, kTrimNeg},
        {"vertical centre", TRIM_VERTICAL, 0, 68, kTrimZero},
        {"vertical max", TRIM_VERTICAL, 100, 21, kTrimPos},
    };
    // Rounded down, so 100 * 3 / 8 = 37.5 becomes 37.
    const int ticks[7] = {12, 25, 37, 50, 62, 75, 87}; // inner size 100 * k / 8
    const int lengths[7] = {5, 7, 5, 10, 5, 7, 5};     // of the inner size 10
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        guiBarGraph_t trim;
        bar_value = c.value;
        bool vertical = c.direction == TRIM_VERTICAL;
        if (vertical)
            GUI_CreateBarGraph(&trim, 200, 20, 12, 102, -100, 100, c.direction, read_bar, NULL);
        else
            GUI_CreateBarGraph(&trim, 20, 100, 102, 12, -100, 100, c.direction, read_bar, NULL);
        Refresh();
        // The marker with one pixel of the background colour across it at either side.
        int marker_pixels = 0;
        for (int i = 0; i < 7; i++) {
            int along = c.marker + i;
            // j runs across the trim from 1 to 8 of the ten inner pixels, leaving out the two at
            // the sides.
            for (int j = 1; j < 9; j++) {
                int x = vertical ? 201 + j : along, y = vertical ? along : 101 + j;
                bool tick = false;
                for (int k = 0; k < 7; k++) {
                    int at = 21 + ticks[k];
                    int start = (10 - lengths[k]) / 2;
                    // Ticks lie over the marker, so a pixel on one must have the tick colour. The
                    // centre marker covers 67..73 and meets the long tick at 21 + 50 = 71.
                    if (along == at && j >= start && j < start + lengths[k]) tick = true;
                }
                u16 want = tick ? kTrimOutline : c.color;
                EXPECT_EQ(sim::Pixel(x, y), rgb(want)) << "at " << x << ", " << y;
                // Counts what stays visible of the marker: 7 * 8 = 56 at the minimum, 56 - 8 = 48
                // at the centre.
                marker_pixels += !tick;
            }
        }
        int inner_x = vertical ? 201 : 21, inner_y = vertical ? 21 : 101;
        int inner_w = vertical ? 10 : 100, inner_h = vertical ? 100 : 10;
        // Equal counts mean that the marker colour appears nowhere else in the inner area.
        EXPECT_EQ(Count(inner_x, inner_y, inner_w, inner_h, c.color), marker_pixels);
        // Every tick is in place.
        for (int k = 0; k < 7; k++) {
            // Centres the tick across the trim: length 5 starts at 2, length 7 at 1 and length 10
            // at 0.
            int start = (10 - lengths[k]) / 2;
            if (vertical)
                EXPECT_TRUE(All(201 + start, 21 + ticks[k], lengths[k], 1, kTrimOutline));
            else
                EXPECT_TRUE(All(21 + ticks[k], 101 + start, 1, lengths[k], kTrimOutline));
        }
        // Outline and ticks share one colour: 224 pixels of border plus 44 of ticks.
        EXPECT_EQ(Count(inner_x - 1, inner_y - 1, inner_w + 2, inner_h + 2, kTrimOutline),
                  2 * (inner_w + 2) + 2 * (inner_h + 2) - 4 + 5 + 7 + 5 + 10 + 5 + 7 + 5);
        // The trim lives in this loop's scope, so it is taken off the screen before the scope
        // ends.
        GUI_RemoveAllObjects();
    }
}

TEST_F(GuiValues, ACurveGraphPlotsTheCurveOverGridAndAxes) {
    guiXYGraph_t graph;
    // 101 x 101 pixels for -100..100 in both directions, grid every 50.
    GUI_CreateXYGraph(&graph, 20, 20, 101, 101, -100, -100, 100, 100, 50, 50, line, NULL, NULL,
                      NULL);
    Refresh();
    // The curve y = x: column i shows the value -100 + 201 * i / 101, and the line from the
    // previous column joins it.
    auto row_of = [](int i) {
        // Integer division matters here: column 50 gives 10050 / 101 = 99, so v is -1. The row
        // then is 121 - 99 * 101 / 201 - 1 = 71.
        int v = -100 + 201 * i / 101;
        return 20 + 101 - (v + 100) * 101 / 201 - 1;
    };
    // Starts at 1 because each column is compared with the one before it.
    for (int i = 1; i < 100; i++) {
        SCOPED_TRACE(i);
        if (row_of(i) > 20 && row_of(i) < 120) { // else under the outline
            EXPECT_EQ(sim::Pixel(20 + i, row_of(i)), rgb(kGraphFg));
        }
        // The joining line may fill any row between the two points, so only rows outside lo..hi
        // must be free of the curve colour.
        int lo = std::min(row_of(i - 1), row_of(i)), hi = std::max(row_of(i - 1), row_of(i));
        for (int y = 21; y < 120; y++) {
            if (y < lo || y > hi) {
                EXPECT_NE(sim::Pixel(20 + i, y), rgb(kGraphFg)) << y;
            }
        }
    }
    // Grid lines at -50 and 50 (0 has the axis), the axes through 0; the curve and the axes
    // cross over them.
    auto only = [](int x, int y, int w, int h, std::vector<u16> colors) {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) {
                // Each pixel has to match one of the given colours; the first that matches none
                // ends the search.
                bool ok = false;
                for (u16 c : colors)
                    ok = ok || sim::Pixel(i, j) == rgb(c);
                if (!ok) return false;
            }
        return true;
    };
    // The value -50 lies at column 20 + 50 * 101 / 201 = 45, and 50 at 20 + 75 = 95.
    for (int x : {45, 95})
        EXPECT_TRUE(only(x, 21, 1, 99, {kGraphGrid, kGraphAxis, kGraphFg})) << x;
    for (int y : {46, 96})
        EXPECT_TRUE(only(21, y, 99, 1, {kGraphGrid, kGraphAxis, kGraphFg})) << y;
    EXPECT_TRUE(only(70, 21, 1, 99, {kGraphAxis, kGraphFg}));
    EXPECT_TRUE(only(21, 71, 99, 1, {kGraphAxis, kGraphFg}));
    // Between the lines: the background and the curve.
    EXPECT_TRUE(only(21, 21, 24, 25, {kGraphBg, kGraphFg}));
    // The cell between the axes and the next grid lines, x 46..69 and y 72..95.
    EXPECT_TRUE(only(46, 72, 24, 24, {kGraphBg, kGraphFg}));
    // The border is complete, so neither curve nor grid is drawn over it.
    EXPECT_EQ(Count(20, 20, 101, 101, kGraphOutline), 4 * 101 - 4);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(GuiValues, ACurveGraphWithoutGridMarksItsPointsInsideTheBox) {
    guiXYGraph_t graph;
    GUI_CreateXYGraph(&graph, 20, 20, 101, 101, -100, -100, 100, 100, 0, 0, NULL, three_points,
                      NULL, NULL);
    Refresh();
    // A grid spacing of 0 switches the grid off.
    EXPECT_EQ(Count(21, 21, 99, 99, kGraphGrid), 0);
    // (0, 0) at the middle: a whole 5 x 5 square; the corners are cut at the box.
    EXPECT_TRUE(All(68, 69, 5, 5, kGraphPoint));
    EXPECT_TRUE(All(21, 119, 2, 1, kGraphPoint)); // (-100, -100), under the outline elsewhere
    EXPECT_TRUE(All(118, 21, 2, 3, kGraphPoint)); // (100, 100)
    // Counted over the whole screen: 25 + 2 + 6 = 33 pixels leave none for marks spilling out of
    // the box.
    EXPECT_EQ(Count(0, 0, LCD_WIDTH, LCD_HEIGHT, kGraphPoint), 25 + 2 + 6);
}

TEST_F(GuiValues, ACurveLeavingTheRangeRunsAlongTheEdge) {
    guiXYGraph_t graph;
    GUI_CreateXYGraph(&graph, 20, 20, 101, 101, -100, -100, 100, 100, 0, 0, steep, NULL, NULL,
                      NULL);
    Refresh();
    // Nothing may be drawn above the box, nor below it in the next check, although 3 * x reaches
    // 300 and -300.
    EXPECT_EQ(Count(0, 0, LCD_WIDTH, 20, kGraphFg), 0);
    EXPECT_EQ(Count(0, 121, LCD_WIDTH, LCD_HEIGHT - 121, kGraphFg), 0);
    // From x = 34 on the curve is above the range: along the top edge, nothing inside.
    EXPECT_EQ(Count(90, 21, 30, 99, kGraphFg), 0);
    // Guards against the checks above passing merely because no curve was drawn.
    EXPECT_GT(Count(21, 21, 60, 99, kGraphFg), 0);
}

TEST_F(GuiValues, TouchesOnACurveGraphBecomeValues) {
    guiXYGraph_t changing, fixed;
    // Only its address matters: it makes take_touch report a change.
    int changes = 1;
    GUI_CreateXYGraph(&changing, 20, 20, 101, 101, -100, -100, 100, 100, 0, 0, line, NULL,
                      take_touch, &changes);
    GUI_CreateXYGraph(&fixed, 150, 20, 101, 101, -100, -100, 100, 100, 0, 0, line, NULL, take_touch,
                      NULL);
    Refresh();
    touched_values.clear();
    Tap(20, 20);
    Tap(70, 70);
    Tap(120, 120);
    // The offset 0..100 in the box maps to -100 + 201 * offset / 101, so 50 gives -1 and 100 gives
    // 99. The y axis points up, so the top row yields 99 and the bottom row -100.
    EXPECT_EQ(touched_values, (std::vector<std::pair<int, int>>{{-100, 99}, {-1, -1}, {99, -100}}));
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&changing.header));
    Tap(200, 70);
    EXPECT_EQ(touched_values.size(), 4u);
    // The callback was called, as the count shows, but it returned 0 and so no redraw is due.
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&fixed.header));
    // A held touch asks again at every repeat.
    HoldTouch(70, 70, 650);
    TouchUp();
    // One hold adds three calls, 4 + 3 = 7, where each tap before added one.
    EXPECT_EQ(touched_values.size(), 7u);
}

} // namespace
