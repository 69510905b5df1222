// The object core: what a refresh redraws, hidden and transparent objects, the selection and
// its frame, button navigation, touch routing and the modal dialog.

#include "test_gui_fixture.h"
#include "inputs.h"
#include "gui/button.h"
#include "gui/dialog.h"
#include "gui/label.h"
#include "gui/rect.h"
#include "gui/textsel.h"

#include <vector>

using namespace gui_test;

namespace {

// GUI callbacks are plain functions, so the recorders below keep what they saw at namespace scope.
// SetUp resets the vectors and the trim counter before a test; long_press_seen, input_source and
// input_value are instead seeded by the tests that read them.
std::vector<guiObject_t *> presses; // every button whose callback ran, in order
void record_press(guiObject_t *obj, const void *) {
    presses.push_back(obj);
}

// A cleared selection is recorded too, as a null entry, so the vector can be compared step by step
// with the expected selections.
std::vector<guiObject_t *> notified;
void record_selection(guiObject_t *obj) {
    notified.push_back(obj);
}

// The press types a label callback received, in order: 0 for the press, 1 for a repeat while held,
// -1 for the release.
std::vector<int> label_touches;
void record_label_touch(guiObject_t *, s8 press_type, const void *) {
    label_touches.push_back(press_type);
}

bool long_press_seen;
// The question is asked from inside the callback, because that is where a button's owner has to
// tell a long press from a short one.
void check_long_press(guiObject_t *obj, const void *) {
    long_press_seen = GUI_IsButtonLongPress(obj);
}

std::vector<int> dialog_results;
void record_dialog(u8 state, void *) {
    dialog_results.push_back(state);
}

int trim_events;
unsigned count_trim(u32, unsigned, void *) {
    trim_events++;
    return 1;
}

// A fixed text whatever the arguments, since these tests move the selection and the input, not the
// displayed value.
const char *value_text(guiObject_t *, int, void *) {
    return "v";
}

// The source and value last handed to take_input; a test zeroes them first to see whether the
// callback ran.
int input_source, input_value;
const char *take_input(guiObject_t *, int src, int value, void *) {
    input_source = src;
    input_value = value;
    return "v";
}

class GuiCore : public GuiTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, then the records are emptied, so nothing recorded by
        // an earlier test or during that setup is counted.
        GuiTest::SetUp();
        presses.clear();
        notified.clear();
        label_touches.clear();
        dialog_results.clear();
        trim_events = 0;
    }
    // Both trailing colours are kFill, so a label box is one uniform colour and its kFill count is
    // the box area less the block of its letter.
    struct LabelDesc filled = {0, LABEL_FILL, kText, kFill, kFill};
    // The frame drawn at the given select width on a w x h box: the number of its pixels.
    static int frame_pixels(int w, int h, int width) {
        int n = 0;
        // Adds one ring per step, each two pixels narrower and lower than the last; the 4 takes
        // off the corners that both sides count. For 40 x 20 at width 3 the rings are 116 + 108 +
        // 100 = 324, and width 0 gives 0.
        for (int i = 0; i < width; i++)
            n += 2 * (w - 2 * i) + 2 * (h - 2 * i) - 4;
        return n;
    }
};

TEST_F(GuiCore, RefreshRedrawsOnlyTheDirtyObjects) {
    guiLabel_t a, b, c;
    GUI_CreateLabelBox(&a, 10, 10, 40, 12, &filled, NULL, NULL, "A");
    GUI_CreateLabelBox(&b, 10, 30, 40, 12, &filled, NULL, NULL, "B");
    GUI_CreateLabelBox(&c, 10, 50, 40, 12, &filled, NULL, NULL, "C");
    Refresh();
    // Looks at the left 18 columns only, which the centred letter does not reach.
    EXPECT_TRUE(All(10, 10, 18, 12, kFill));
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&a.header));

    // Covers the drawn screen in a colour no object uses, so that whatever the next refresh leaves
    // alone still shows as kPaint. The pixel counter is read after this, which keeps the painting
    // out of the difference.
    Paint();
    _GUI_Redraw(&b.header);
    u32 before = sim::PixelsDrawn();
    Refresh();
    // The box of b and the block of its letter, nothing else.
    EXPECT_EQ(sim::PixelsDrawn() - before, (u32)(40 * 12 + kCharW * kFontH));
    // The letter's block hides the fill completely, so exactly that many pixels are missing from
    // the 480 of the box.
    EXPECT_EQ(Count(10, 30, 40, 12, kFill), 40 * 12 - kCharW * kFontH);
    EXPECT_TRUE(All(10, 10, 40, 12, kPaint));
    EXPECT_TRUE(All(10, 50, 40, 12, kPaint));
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(GuiCore, RefreshWithNothingDirtyDrawsNoPixel) {
    guiLabel_t a;
    guiButton_t b;
    GUI_CreateLabelBox(&a, 10, 10, 40, 12, &filled, NULL, NULL, "A");
    GUI_CreateButton(&b, 100, 100, BUTTON_96, NULL, 0, record_press, NULL);
    GUI_SetSelected(&b.header);
    // Draws everything, including the selected button, before the counter is read. The two
    // refreshes after it must add nothing, so a redraw flag left set would show up as extra
    // pixels.
    GUI_DrawScreen();
    u32 before = sim::PixelsDrawn();
    Refresh();
    Refresh();
    EXPECT_EQ(sim::PixelsDrawn(), before);
}

TEST_F(GuiCore, RemovingObjectsRepaintsTheWholeScreenOnce) {
    guiLabel_t a, b;
    GUI_CreateLabelBox(&a, 10, 10, 40, 12, &filled, NULL, NULL, "A");
    GUI_CreateLabelBox(&b, 10, 30, 40, 12, &filled, NULL, NULL, "B");
    Refresh();
    Paint();
    GUI_RemoveObj(&b.header);
    EXPECT_FALSE(OBJ_IS_USED(&b.header));
    Refresh();
    EXPECT_TRUE(AllBackground(0, 30, LCD_WIDTH, 12));
    // Column 50 is just right of both labels (10 + 40). Paint gone from there shows that the
    // screen was cleared, not just the box of the removed label, and the next check shows that the
    // remaining label was drawn again on top.
    EXPECT_TRUE(AllBackground(50, 0, 270, LCD_HEIGHT));
    EXPECT_EQ(Count(10, 10, 40, 12, kFill), 40 * 12 - kCharW * kFontH);
    // The request for a full repaint is used up by one refresh, so a second one draws nothing.
    u32 before = sim::PixelsDrawn();
    Refresh();
    EXPECT_EQ(sim::PixelsDrawn(), before);

    // Removing the last object repaints too, and leaves an empty list.
    Paint();
    GUI_RemoveObj(&a.header);
    EXPECT_TRUE(GUI_IsEmpty());
    Refresh();
    EXPECT_TRUE(AllBackground(0, 0, LCD_WIDTH, LCD_HEIGHT));
}

TEST_F(GuiCore, RemovingFromAnObjectOnRemovesItAndEverythingAfterIt) {
    guiLabel_t l[4];
    for (int i = 0; i < 4; i++)
        GUI_CreateLabelBox(&l[i], 10, (u16)(10 + 20 * i), 40, 12, &filled, NULL, NULL, "x");
    // The list is in creation order, so starting at l[2] takes l[2] and l[3] and leaves l[0] and
    // l[1].
    GUI_RemoveHierObjects(&l[2].header);
    EXPECT_TRUE(OBJ_IS_USED(&l[1].header));
    EXPECT_FALSE(OBJ_IS_USED(&l[2].header));
    EXPECT_FALSE(OBJ_IS_USED(&l[3].header));
    guiLabel_t stranger;
    // The label is never created, so its header is zeroed to give the call defined contents to
    // look at.
    memset(&stranger, 0, sizeof(stranger));
    GUI_RemoveHierObjects(&stranger.header); // not in the list: nothing happens
    EXPECT_TRUE(OBJ_IS_USED(&l[0].header));
    // Starting at the first object empties the list.
    GUI_RemoveHierObjects(&l[0].header);
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(GuiCore, TransparentObjectsAreDrawnOverTheBackground) {
    guiButton_t button;
    guiRect_t rect;
    struct LabelDesc solid = {0, LABEL_FILL, kText, kFill, kFill};
    GUI_CreateButton(&button, 20, 20, BUTTON_48, NULL, 0, NULL, NULL);
    GUI_CreateRect(&rect, 100, 20, 48, 24, &solid);
    Refresh();
    // With paint beneath both objects, a pixel that neither the object nor the background covers
    // would stay kPaint.
    Paint();
    _GUI_Redraw(&button.header);
    _GUI_Redraw(&rect.header);
    Refresh();
    // The transparent pixel of the button picture shows the background, not the paint.
    EXPECT_TRUE(IsBackground(20, 20));
    // 48 x 24 is 1152 pixels, and one, the top left corner, is transparent, leaving 1151 in the
    // button colour.
    EXPECT_EQ(Count(20, 20, 48, 24, kButton0), 48 * 24 - 1);
    EXPECT_TRUE(All(100, 20, 48, 24, kFill));
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(GuiCore, HiddenObjectsAreErasedAndNeitherDrawnNorTouched) {
    guiButton_t button;
    GUI_CreateButton(&button, 20, 20, BUTTON_48, NULL, 0, record_press, NULL);
    Refresh();
    Paint();
    // Hiding asks for a redraw by itself: the refresh puts background over the box, while the
    // paint above row 20 stays.
    GUI_SetHidden(&button.header, 1);
    Refresh();
    EXPECT_TRUE(AllBackground(20, 20, 48, 24));
    EXPECT_TRUE(All(0, 0, LCD_WIDTH, 20, kPaint));

    Paint();
    // The hidden button is the sole object, so a full redraw must leave nothing but background.
    GUI_RedrawAllObjects();
    Refresh();
    EXPECT_TRUE(AllBackground(0, 0, LCD_WIDTH, LCD_HEIGHT));

    Tap(30, 30);
    // One millisecond of ENTER followed by one with no button makes a press and a release. Neither
    // this nor the tap before it may call the hidden button or select it.
    HoldButtons(ENTER, 1);
    HoldButtons(0, 1);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(GUI_GetSelected(), nullptr);

    // Showing the button again also marks it for redraw, and touches reach it once more.
    GUI_SetHidden(&button.header, 0);
    Refresh();
    EXPECT_EQ(Count(20, 20, 48, 24, kButton0), 48 * 24 - 1);
    Tap(30, 30);
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(GuiCore, SelectionMovesInCreationOrderAndWraps) {
    guiButton_t b0, b1, b2;
    guiLabel_t plain, pressable;
    guiTextSelect_t select;
    // From here on each selection change made by a button press is logged for comparison with the
    // step table.
    GUI_SelectionNotify(record_selection);
    GUI_CreateButton(&b0, 0, 0, BUTTON_48, NULL, 0, NULL, NULL);
    GUI_CreateLabelBox(&plain, 0, 30, 40, 12, &filled, NULL, NULL, "p");
    GUI_CreateButton(&b1, 0, 60, BUTTON_48, NULL, 0, NULL, NULL);
    GUI_CreateLabelBox(&pressable, 0, 90, 40, 12, &filled, NULL, record_label_touch, "q");
    GUI_CreateButton(&b2, 0, 120, BUTTON_48, NULL, 0, NULL, NULL);
    GUI_CreateTextSelect(&select, 0, 150, TEXTSELECT_96, NULL, value_text, NULL);
    // Leaves four stops in creation order: b0, b1, pressable and select. The label without a
    // callback cannot be selected, and b2 is skipped while hidden.
    GUI_SetHidden(&b2.header, 1);

    struct Step {
        u32 button;
        guiObject_t *selected;
    };
    // DOWN from the last stop wraps to b0, and UP from b0 wraps to select. EXIT clears the
    // selection, after which UP and DOWN both start at b0; UP does not start at the end of the
    // list.
    const Step steps[] = {
        {DOWN, &b0.header}, {DOWN, &b1.header},   {DOWN, &pressable.header}, {DOWN, &select.header},
        {DOWN, &b0.header}, {UP, &select.header}, {UP, &pressable.header},   {EXIT, nullptr},
        {UP, &b0.header},   {EXIT, nullptr},      {DOWN, &b0.header},
    };
    std::vector<guiObject_t *> expected;
    for (const Step &s : steps) {
        Press(s.button);
        EXPECT_EQ(GUI_GetSelected(), s.selected) << "after step " << expected.size();
        // Pushed after the check, so the size printed in a failure is the zero-based index of the
        // step.
        expected.push_back(s.selected);
    }
    EXPECT_EQ(notified, expected);

    // Taking the selectable bit away clears the selection, without a notification.
    GUI_SetSelectable(&b0.header, 0);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    EXPECT_EQ(notified.size(), expected.size());
    // b0 is no longer selectable, so the first candidate is now b1.
    GUI_Select1stSelectableObj();
    EXPECT_EQ(GUI_GetSelected(), &b1.header);
}

TEST_F(GuiCore, HoldingDownStepsAtEveryRepeat) {
    guiButton_t b[4];
    for (int i = 0; i < 4; i++)
        GUI_CreateButton(&b[i], 0, (u16)(30 * i), BUTTON_48, NULL, 0, NULL, NULL);
    // Starting at b[0], the two repeats and the release make three steps, which end on b[3]; four
    // buttons are just enough to see this without wrapping.
    GUI_SetSelected(&b[0].header);
    // The press does nothing, the repeats at 500 and 600 ms step, the release steps once more.
    HoldButtons(DOWN, 650);
    EXPECT_EQ(GUI_GetSelected(), &b[2].header);
    HoldButtons(0, 1);
    EXPECT_EQ(GUI_GetSelected(), &b[3].header);
}

TEST_F(GuiCore, TheSelectionFrameHasTheThemeWidth) {
    struct LabelDesc fill = {0, LABEL_FILL, kText, kFill, kFill};
    for (u8 width : {0, 1, 3}) {
        SCOPED_TRACE(width);
        // The width is read from the display settings, so it is set before the objects are drawn.
        Display.select_width = width;
        guiRect_t other;
        guiLabel_t label;
        GUI_CreateLabelBox(&label, 20, 20, 40, 20, &fill, NULL, record_label_touch, "");
        GUI_CreateRect(&other, 100, 20, 40, 20, &fill);
        GUI_SetSelected(&label.header);
        Refresh();
        // Three counts pin the frame down: the box holds the expected number of pixels, its inside
        // holds none, and the whole screen holds no more than the box. The frame therefore lies
        // within the object's edges, not around them.
        EXPECT_EQ(Count(20, 20, 40, 20, kSelect), frame_pixels(40, 20, width));
        EXPECT_EQ(Count(20 + width, 20 + width, 40 - 2 * width, 20 - 2 * width, kSelect), 0);
        EXPECT_EQ(Count(0, 0, LCD_WIDTH, LCD_HEIGHT, kSelect), frame_pixels(40, 20, width));
        GUI_SetSelected(&other.header);
        Refresh();
        EXPECT_EQ(Count(20, 20, 40, 20, kSelect), 0) << "the old frame is gone";
        EXPECT_EQ(Count(100, 20, 40, 20, kSelect), frame_pixels(40, 20, width));
        // The objects are locals of the loop body, so they must leave the GUI list before the
        // iteration ends and their memory goes out of use.
        GUI_RemoveAllObjects();
    }
}

TEST_F(GuiCore, ATapPressesTheButtonAndCallsItOnRelease) {
    guiButton_t button;
    GUI_CreateButton(&button, 100, 100, BUTTON_96, NULL, 0, record_press, NULL);
    Refresh();
    // Touch and release are split here because the press only changes the picture; the callback
    // waits for the release.
    TouchDown(110, 110);
    EXPECT_TRUE(presses.empty());
    Refresh();
    // The count is the full picture less its transparent pixel, so no selection frame covers the
    // button while it is pressed.
    EXPECT_EQ(Count(100, 100, 96, 24, kButton1), 96 * 24 - 1); // the pressed picture
    TouchUp();
    EXPECT_EQ(presses, std::vector<guiObject_t *>{&button.header});
    EXPECT_EQ(GUI_GetSelected(), &button.header); // selected on touch
    Refresh();
    EXPECT_TRUE(All(101, 101, 94, 22, kButton0)); // inside its selection frame
    // A one-pixel frame on 96 x 24 is 192 + 48 - 4 = 236 pixels, including the corner that is
    // transparent in the picture.
    EXPECT_EQ(Count(100, 100, 96, 24, kSelect), frame_pixels(96, 24, 1));

    // Outside the box nothing happens.
    Tap(99, 110);
    // The box covers columns 100 to 195 and rows 100 to 123, so these taps and the one before miss
    // it by a single pixel.
    Tap(196, 110);
    Tap(150, 124);
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(GuiCore, WithoutSelectionOnTouchATapLeavesTheSelection) {
    guiButton_t a, b;
    GUI_CreateButton(&a, 0, 0, BUTTON_48, NULL, 0, record_press, NULL);
    GUI_CreateButton(&b, 0, 100, BUTTON_48, NULL, 0, record_press, NULL);
    GUI_SetSelected(&a.header);
    // Separates pressing from selecting: b still gets its callback while a keeps the selection.
    // Turning the option on again below lets the same tap move the selection.
    GUI_ChangeSelectionOnTouch(0);
    Tap(10, 110);
    EXPECT_EQ(presses, std::vector<guiObject_t *>{&b.header});
    EXPECT_EQ(GUI_GetSelected(), &a.header);
    GUI_ChangeSelectionOnTouch(1);
    Tap(10, 110);
    EXPECT_EQ(GUI_GetSelected(), &b.header);
}

TEST_F(GuiCore, AFingerSlidingOntoAnotherButtonStillReleasesTheFirst) {
    guiButton_t a, b;
    GUI_CreateButton(&a, 0, 0, BUTTON_96, NULL, 0, record_press, NULL);
    GUI_CreateButton(&b, 0, 100, BUTTON_96, NULL, 0, record_press, NULL);
    TouchDown(10, 10);
    HoldTouch(10, 110, 800); // long-press repeats now land on b
    // The release belongs to the button that was touched first, wherever the finger is by then, so
    // a is called once and b never.
    TouchUp();
    EXPECT_EQ(presses, std::vector<guiObject_t *>{&a.header});
}

TEST_F(GuiCore, ALongTouchOrEnterHoldIsToldToTheButtonCallback) {
    guiButton_t button;
    GUI_CreateButton(&button, 0, 0, BUTTON_96, NULL, 0, check_long_press, NULL);
    struct Case {
        const char *name;
        bool by_touch;
        u32 ms;
        bool long_press;
    };
    // A held button first repeats at 500 ms; 100 ms stays below that and 700 ms goes past it, for
    // touch and ENTER alike.
    const Case cases[] = {{"tap", true, 100, false},
                          {"long touch", true, 700, true},
                          {"enter tap", false, 100, false},
                          {"enter held", false, 700, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with the wrong answer, so a callback that never runs fails the check instead of
        // passing on an old value.
        long_press_seen = !c.long_press;
        if (c.by_touch) {
            HoldTouch(10, 10, c.ms);
            TouchUp();
        } else {
            // ENTER acts on the selected object, so the button has to be selected first.
            GUI_SetSelected(&button.header);
            HoldButtons(ENTER, c.ms);
            HoldButtons(0, 1);
        }
        EXPECT_EQ(long_press_seen, c.long_press);
        EXPECT_EQ(gui_get_touched(), nullptr);
    }
}

TEST_F(GuiCore, LabelsWithoutPressCallbackLetTouchesThrough) {
    guiLabel_t plain, pressable;
    guiButton_t under_plain, under_pressable;
    // Both labels are created before the buttons they overlap, so a touch is offered to them
    // first.
    GUI_CreateLabelBox(&plain, 0, 0, 100, 30, &filled, NULL, NULL, "p");
    GUI_CreateLabelBox(&pressable, 0, 100, 100, 30, &filled, NULL, record_label_touch, "q");
    GUI_CreateButton(&under_plain, 0, 0, BUTTON_96, NULL, 0, record_press, NULL);
    GUI_CreateButton(&under_pressable, 0, 100, BUTTON_96, NULL, 0, record_press, NULL);
    Tap(10, 110); // the pressable label is first in the list and takes it
    EXPECT_EQ(label_touches, (std::vector<int>{0, -1}));
    EXPECT_TRUE(presses.empty());
    Tap(10, 10); // the plain one lets the button under it have it
    EXPECT_EQ(presses, std::vector<guiObject_t *>{&under_plain.header});
}

TEST_F(GuiCore, EnterOnASelectedLabelCallsItsPressCallback) {
    guiLabel_t label;
    GUI_CreateLabelBox(&label, 0, 0, 100, 30, &filled, NULL, record_label_touch, "q");
    GUI_SetSelected(&label.header);
    // The press gives 0, the repeats at 500 and 600 ms give 1 each, and the release gives -1.
    HoldButtons(ENTER, 650);
    HoldButtons(0, 1);
    EXPECT_EQ(label_touches, (std::vector<int>{0, 1, 1, -1}));
}

TEST_F(GuiCore, ADialogTakesAllInputUntilItCloses) {
    guiButton_t page_button;
    guiLabel_t page_label;
    guiDialog_t dialog;
    buttonAction_t trim;
    // Stands for a handler outside the GUI, to show that the dialog holds back buttons from it as
    // well as from the page.
    BUTTON_RegisterCallback(&trim, CHAN_ButtonMask(BUT_TRIM_LV_NEG), BUTTON_PRESS, count_trim,
                            NULL);
    GUI_CreateButton(&page_button, 10, 200, BUTTON_96, NULL, 0, record_press, NULL);
    GUI_CreateLabelBox(&page_label, 200, 200, 60, 12, &filled, NULL, NULL, "L");
    GUI_SetSelected(&page_button.header);
    GUI_DrawScreen();

    GUI_CreateDialog(&dialog, 40, 40, 240, 140, "T", NULL, record_dialog, dtOkCancel,
                     (void *)"Hello");
    EXPECT_EQ(GUI_IsModal(), &dialog.header);
    EXPECT_EQ(GUI_GetSelected(), &dialog.but2.header); // Cancel
    Refresh();
    // Title bar with its one-letter title at (50, 45), the body below it.
    EXPECT_EQ(Count(40, 40, 240, 24, kTitleFill), 240 * 24 - kCharW * kFontH);
    EXPECT_TRUE(All(50, 45, kCharW, kFontH, kTitleText));
    // The body starts at row 64, right below the 24-row title bar (40 + 24), and the check stays
    // one pixel inside the left and right edges.
    EXPECT_TRUE(All(41, 64, 238, 40, kBodyFill));
    EXPECT_TRUE(IsBackground(39, 100)) << "the page around the dialog is left alone";

    // The point lies on page_button, which would be pressed if the dialog were not open.
    Tap(20, 210);
    Press(CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(trim_events, 0);
    // With two buttons in the dialog, DOWN from Cancel wraps to the other one and back. The page
    // button is never reached, although it is still in the list.
    Press(DOWN);
    EXPECT_EQ(GUI_GetSelected(), &dialog.but1.header);
    Press(DOWN);
    EXPECT_EQ(GUI_GetSelected(), &dialog.but2.header);
    Press(UP);
    EXPECT_EQ(GUI_GetSelected(), &dialog.but1.header);

    // A page object removed under the dialog does not repaint the page.
    Refresh();
    // The refresh before this clears what the selection moves left to redraw, so pixels drawn
    // after the removal could come only from the removal.
    Paint();
    GUI_RemoveObj(&page_label.header);
    u32 before = sim::PixelsDrawn();
    Refresh();
    EXPECT_EQ(sim::PixelsDrawn(), before);

    // EXIT reports 0, as Cancel does, even though the other button is selected. Closing also gives
    // the selection back to the object that had it before the dialog opened.
    Press(EXIT);
    EXPECT_EQ(dialog_results, std::vector<int>{0});
    EXPECT_EQ(GUI_IsModal(), nullptr);
    EXPECT_EQ(GUI_GetSelected(), &page_button.header);
    EXPECT_FALSE(OBJ_IS_USED(&dialog.but1.header));
    Refresh();
    EXPECT_TRUE(AllBackground(40, 40, 240, 140));

    // The same trim press and tap that were swallowed above now get through, each counted once.
    Press(CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EXPECT_EQ(trim_events, 1);
    Tap(20, 210);
    EXPECT_EQ(presses.size(), 1u);
    // The action is a local of this test, so it is unregistered before it goes out of scope.
    BUTTON_UnregisterCallback(&trim);
}

TEST_F(GuiCore, DialogButtonsCloseWithTheirResult) {
    struct Case {
        enum DialogType type;
        int buttons;
        int tap_x;
        int result;
    };
    // Dialog at (40, 40), 240 x 140: buttons on row 153.
    const Case cases[] = {{dtOk, 1, 40 + 72 + 10, 1},
                          {dtCancel, 1, 40 + 72 + 10, 0},
                          {dtOkCancel, 2, 40 + 24 - 1 + 10, 1},
                          {dtOkCancel, 2, 40 + 121 + 10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        dialog_results.clear();
        guiDialog_t dialog;
        GUI_CreateDialog(&dialog, 40, 40, 240, 140, "T", NULL, record_dialog, c.type, (void *)"m");
        EXPECT_EQ(OBJ_IS_USED(&dialog.but2.header) ? 2 : 1, c.buttons);
        EXPECT_EQ(dialog.but1.header.box.y, 153);
        Tap(c.tap_x, 160);
        EXPECT_EQ(dialog_results, std::vector<int>{c.result});
        // The tap removes the dialog and its buttons from the list, so the next case can build a
        // new one from scratch.
        EXPECT_TRUE(GUI_IsEmpty());
    }
    // Without buttons the dialog stays until the page closes it.
    guiDialog_t dialog;
    GUI_CreateDialog(&dialog, 40, 40, 240, 140, "T", NULL, record_dialog, dtNone, (void *)"m");
    // Drops the result of the last case, so the check after EXIT sees only what this dialog
    // reports.
    dialog_results.clear();
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    Press(EXIT);
    EXPECT_TRUE(dialog_results.empty());
    // The second argument is handed to the result callback unchanged.
    DialogClose(&dialog.header, 1);
    EXPECT_EQ(dialog_results, std::vector<int>{1});
}

TEST_F(GuiCore, AMovedInputReachesTheSelectedSourceSelector) {
    guiTextSelect_t source;
    guiButton_t button;
    GUI_CreateTextSource(&source, 0, 0, TEXTSELECT_96, NULL, value_text, take_input, NULL);
    GUI_CreateButton(&button, 0, 100, BUTTON_48, NULL, 0, NULL, NULL);
    for (int i = 0; i < 2 * NUM_TX_INPUTS; i++)
        INPUT_CheckChanges(); // settles the change detector on the current inputs
    input_source = input_value = 0;

    GUI_SetSelected(&button.header);
    // With a plain button selected the moved input has no taker, so the selector's callback must
    // not run.
    GUI_HandleInput(3, 1234);
    EXPECT_EQ(input_source, 0);

    GUI_SetSelected(&source.header);
    // Clears the selector's redraw flag, so the last check proves that the input set it.
    Refresh();
    // Both positions change before a single check, and the selector must end up with the one that
    // went to its maximum, not the one that went to its minimum.
    sim::SetInput(INP_GEAR1, CHAN_MAX_VALUE);
    sim::SetInput(INP_GEAR0, CHAN_MIN_VALUE);
    INPUT_CheckChanges();
    EXPECT_EQ(input_source, INP_GEAR1);
    EXPECT_EQ(input_value, CHAN_MAX_VALUE);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&source.header));
}

} // namespace
