// The main-screen layout editor and the toggle icon editor, on the whole firmware booted with
// the shipped file system.

#include "page_fixture.h"
#include "inputs.h"
#include "protocol/protocol.h"
#include "pages/320x240x16/main_layout.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/toggle_select.h"
#include "target/common/emu/hardware.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using namespace page_test;

// Element indexes of the default layout.
const int kGearToggle = 2;  // a two-position switch
const int kFmodeToggle = 3; // a three-position switch
const int kCh1Box = 4;

// Fixture for driving the editor by simulated touches and buttons while reading the result
// straight from Model, the GUI objects and the page memory. The helpers use ASSERT, which on
// failure leaves just the helper, so a test carries on after a failed Open() or Add().
class LayoutEditor : public PageTest {
  protected:
    struct mainlayout_obj *ml() {
        return &gui_objs.u.mainlayout;
    }
    struct layout_page *lp() {
        return &pagemem.u.layout_page;
    }
    struct elem &Elem(int i) {
        return Model.pagecfg2.elem[i];
    }
    // Counts used elements from index 0 and stops at the first free one, so the result is the
    // number of elements only while the list is packed. The bound is tested before Elem(n),
    // because a full list would otherwise be read one past its end.
    int Used() {
        int n = 0;
        while (n < NUM_ELEMS && ELEM_USED(Elem(n)))
            n++;
        return n;
    }
    // Model 4: the default layout, bound already (no binding dialog holds the splash page).
    void BootDefaultLayout() {
        std::string text = sim::ReadFile("models/model4.ini");
        // The section header with its newline is 8 characters long, so the id becomes the first
        // line inside the section. The header must be present, as the result of find() is used
        // unchecked.
        text.insert(text.find("[radio]\n") + 8, "fixed_id=123456\n");
        sim::WriteFile("models/model4.ini", text);
        BootToMain("splash_delay=1\ncurrent_model=4\n");
    }
    void Open() {
        PAGE_PushByID(PAGEID_MAINCFG, 0);
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
    }
    // Presses the centre of the object, for 50 ms unless a test needs a long touch. The arrows of
    // a text selector lie near its ends, so tests tap those by coordinates instead.
    void TapObj(guiObject_t *obj, u32 hold_ms = 50) {
        Tap(obj->box.x + obj->box.width / 2, obj->box.y + obj->box.height / 2, hold_ms);
    }
    void TapElem(int i) { TapObj(&ml()->elem[i].header); }
    // The add dialog, its type stepped right `steps` times from Small-box, then "Add".
    void Add(int steps) {
        // This button opens the add dialog. The dialog has to be up before the next taps, or they
        // would land on the page behind it.
        Tap(48, 15);
        ASSERT_TRUE(GUI_IsModal());
        // The arrow is hit 8 pixels inside the selector's right edge, at x = 96 + 128 - 8 = 216.
        // With 0 steps the type stays Small-box, with 1 it becomes Big-box.
        for (int i = 0; i < steps; i++)
            Tap(96 + 128 - 8, 48); // the type selector's right arrow
        TapObj(&ml()->dlgbut[0].header);
    }
    // Asks the selector's own callback for its text with a step of 0, so reading the value does
    // not change it.
    std::string Text(guiTextSelect_t *ts) { return ts->ValueCB(&ts->header, 0, ts->cb_data); }
    // A label either has a callback that builds its text or holds the text itself in cb_data. One
    // of the two must be set.
    std::string LabelText(guiLabel_t *l) {
        return l->strCallback ? l->strCallback(&l->header, l->cb_data) : (const char *)l->cb_data;
    }
    // Powers the firmware down and boots it again within the same process, so that what a test
    // sees afterwards has gone through the saved files.
    void Restart() {
        sim::PowerOff();
        sim::Advance(1500);
        ASSERT_FALSE(sim::Running());
        // Globals and the working directory outlive the simulated power cycle, so the power-down
        // flag is cleared and the directory set back by hand before the next boot.
        gui.powerdown = 0;
        ASSERT_EQ(chdir((root + "/../..").c_str()), 0);
        sim::Boot(1000);
        // Polls in steps of 100 ms, 50 at most, and stops as soon as the main page is up.
        for (int i = 0; i < 50 && PAGE_GetID() != PAGEID_MAIN; i++)
            sim::Advance(100);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
};

TEST_F(LayoutEditor, ShowsEveryElementAsABlockOfItsStyle) {
    BootDefaultLayout();
    Open();
    ASSERT_EQ(Used(), 20);
    EXPECT_EQ(LabelText(&ml()->elem[0]), "Timer1");
    // Toggles are captioned by their place among the toggles, counted from 1: element 2 shows 1
    // and element 3 shows 2.
    EXPECT_EQ(LabelText(&ml()->elem[kGearToggle]), "1");
    EXPECT_EQ(LabelText(&ml()->elem[kFmodeToggle]), "2");
    EXPECT_EQ(LabelText(&ml()->elem[kCh1Box]), "Ch1");
    // The Big-box of timer 1 at 20,40, 113 x 39, filled with the box colour.
    EXPECT_GT(Count(20, 40, 113, 39, 0x4235), 113 * 39 / 2);
    // The threshold is 330 of the 992 pixels, well below the full area because the caption is
    // drawn over the block.
    EXPECT_GT(Count(144, 44, 32, 31, 0x3186), 32 * 31 / 3); // a toggle
    Shot("layout");
}

TEST_F(LayoutEditor, AddedBigBoxIsCentredAndA28thElementIsRefused) {
    BootToMain();
    // Empties the element list and the quick pages together, since both live in pagecfg2. It is
    // done before Open() so that the editor starts from the empty layout.
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    Open();
    Add(1); // Big-box
    ASSERT_EQ(Used(), 1);
    EXPECT_EQ(ELEM_TYPE(Elem(0)), ELEM_BIGBOX);
    EXPECT_EQ(ELEM_X(Elem(0)), 103); // (320 - 113) / 2
    EXPECT_EQ(ELEM_Y(Elem(0)), 116); // (208 - 39) / 2 + 32
    EXPECT_EQ(lp()->selected_for_move, 0);
    // Shown inverted while it is selected for moving.
    EXPECT_GT(Count(103, 116, 113, 39, (u16)~0x4235), 113 * 39 / 2);

    for (int i = 1; i < NUM_ELEMS; i++)
        Add(0);
    ASSERT_EQ(Used(), NUM_ELEMS);
    // A copy of the full configuration lets the next check show that the refused add changed
    // neither an element nor a quick page.
    struct PageCfg2 full = Model.pagecfg2;
    Add(0);
    EXPECT_EQ(memcmp(&full, &Model.pagecfg2, sizeof(full)), 0);
    ASSERT_TRUE(GUI_IsModal());
    // A dialog without text gives an empty string here, so the check fails normally instead of
    // building a string from null.
    EXPECT_NE(std::string(ml()->dialog.cbData ? (const char *)ml()->dialog.cbData : "")
                  .find("The layout is full"),
              std::string::npos);
    EXPECT_NE(sim::Console().find("No free element available (max = 27)"), std::string::npos);
    Shot("layout_full");
    Press(ENTER);
    EXPECT_FALSE(GUI_IsModal());
    EXPECT_EQ(Used(), NUM_ELEMS);
}

// Starts from x = 103. A short press moves by one pixel, a repeat by ten, and the box must end
// exactly on the limit even when the last step would pass it.
TEST_F(LayoutEditor, LongPressMovesByTenAndStopsAtTheEdges) {
    BootToMain();
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    Open();
    Add(1); // Big-box at 103,116
    Press(RIGHT);
    EXPECT_EQ(ELEM_X(Elem(0)), 104);
    sim::SetButtons(RIGHT);
    sim::Advance(750); // the press, then repeats at 500, 600 and 700 ms
    sim::SetButtons(0);
    sim::Advance(250);
    EXPECT_EQ(ELEM_X(Elem(0)), 105 + 30);
    LongPress(RIGHT);
    // From 135 there are 72 pixels left to the limit of 320 - 113 = 207. Three seconds of repeats
    // ask for far more than that, so the box has to be stopped at the edge.
    sim::SetButtons(RIGHT);
    sim::Advance(3000);
    sim::SetButtons(0);
    sim::Advance(250);
    EXPECT_EQ(ELEM_X(Elem(0)), 320 - 113);
    EXPECT_EQ(Text(&ml()->x), "207");
    // Upwards the limit is 32, not 0: the rows above belong to the top bar. From 116 that is 84
    // pixels, again not a multiple of ten.
    sim::SetButtons(UP);
    sim::Advance(3000);
    sim::SetButtons(0);
    sim::Advance(250);
    EXPECT_EQ(ELEM_Y(Elem(0)), 32);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
    Press(EXIT); // ends the move, stays on the page
    EXPECT_EQ(lp()->selected_for_move, -1);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(LayoutEditor, DeletingTheMiddleOfThreeBoxesKeepsTheListPacked) {
    BootToMain();
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    // The first two values are x and y, the last is the source. Distinct sources and positions
    // make it possible to tell which box was removed.
    s16 boxes[3][6] = {{10, 40, 0, 0, 0, 1}, {10, 80, 0, 0, 0, 2}, {10, 120, 0, 0, 0, 63}};
    for (int i = 0; i < 3; i++)
        create_element(&Elem(i), ELEM_SMALLBOX, boxes[i]);
    // Copied before the deletion, because afterwards this element must be found unchanged at index
    // 1.
    struct elem third = Elem(2);
    Open();
    TapElem(1);
    Press(ENTER); // the element dialog
    ASSERT_TRUE(GUI_IsModal());
    EXPECT_EQ(ml()->dialog.header.box.x, 45);
    EXPECT_EQ(ml()->scrollable.item_count, 3);
    TapObj(&ml()->dlgbut[1].header); // "Delete" in the second row
    EXPECT_EQ(Used(), 2);
    EXPECT_EQ(memcmp(&Elem(1), &third, sizeof(third)), 0);
    EXPECT_FALSE(ELEM_USED(Elem(2)));
    EXPECT_EQ(ml()->scrollable.item_count, 2); // the dialog again, for the class's first box
    // The deleted element was the selected one, so the selection falls back to the first box.
    EXPECT_EQ(lp()->selected_for_move, 0);
}

TEST_F(LayoutEditor, BoxSourceSkipsTelemetryWhileItIsOff) {
    BootToMain("splash_delay=1\ncurrent_model=2\n");
    ASSERT_NE(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    s16 box[6] = {10, 40, 0, 0, 0, 4}; // timer 4
    create_element(&Elem(0), ELEM_SMALLBOX, box);
    Open();
    TapElem(0);
    Press(ENTER);
    ASSERT_TRUE(GUI_IsModal());
    guiObject_t *sel = &ml()->dlgts[0].header;
    Tap(sel->box.x + sel->box.width - 8, sel->box.y + 8); // right arrow
    // One step leads from timer 4 straight to 63, the first channel, so 5 to 62 are passed over.
    // The step back must skip the same range.
    EXPECT_EQ(Elem(0).src, 63);
    EXPECT_EQ(Text(&ml()->dlgts[0]), "Ch1");
    Tap(sel->box.x + 8, sel->box.y + 8); // and back
    EXPECT_EQ(Elem(0).src, 4);
}

TEST_F(LayoutEditor, LongTouchOpensTheElementDialogOnce) {
    BootDefaultLayout();
    Open();
    // The touch is held long enough to repeat. The repeats must neither open a second dialog nor
    // move the selection.
    TapObj(&ml()->elem[kCh1Box].header, 1500); // long: repeats while held
    ASSERT_TRUE(GUI_IsModal());
    EXPECT_EQ(lp()->selected_for_move, kCh1Box);
    EXPECT_EQ(ml()->scrollable.item_count, 6); // the layout's two big and four small boxes
    // Big and small boxes share one list in which toggles are left out: elements 0 and 1 come
    // first, 2 and 3 are toggles, so element 4 is in row 2.
    EXPECT_EQ(Text(&ml()->dlgts[2]), "Ch1");   // the class's third box, all six rows shown
    TapObj(&ml()->dialog.but1.header);
    EXPECT_FALSE(GUI_IsModal());
    EXPECT_EQ(lp()->selected_for_move, kCh1Box); // still selected for moving
}

TEST_F(LayoutEditor, LoadAppliesALayoutFileFromTheFileList) {
    BootDefaultLayout();
    Open();
    Tap(48, 15);
    TapObj(&ml()->dlgbut[1].header); // "Load"
    EXPECT_FALSE(GUI_IsModal());
    ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    // The layout files come first, in name order.
    struct modelload_obj *list = &gui_objs.u.modelload;
    std::vector<std::string> names;
    DIR *dir = opendir((root + "/layout").c_str());
    ASSERT_NE(dir, nullptr);
    // Rebuilds the expected list from the directory, so the test keeps working when layouts are
    // added. Sorting follows because readdir() returns names in no fixed order.
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".ini") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    int bars = (int)(std::find(names.begin(), names.end(), "bars.ini") - names.begin());
    // A missing name would give an index equal to the size of the list, which this check catches.
    ASSERT_LT(bars, (int)names.size());
    int shown = -1;
    // The screen shows a limited number of rows. Each used row holds its index in the full list,
    // and this is compared with the sorted position of the wanted file.
    for (int i = 0; i < LOADSAVE_SHOWN_ROWS; i++)
        if (OBJ_IS_USED(&list->label[i].header) && list->row[i] == bars) shown = i;
    ASSERT_GE(shown, 0);
    TapObj(&list->label[shown].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
    // layout/bars.ini begins with Big-box=103,40,Timer1.
    EXPECT_EQ(ELEM_TYPE(Elem(0)), ELEM_BIGBOX);
    EXPECT_EQ(ELEM_X(Elem(0)), 103);
    EXPECT_EQ(ELEM_Y(Elem(0)), 40);
    EXPECT_EQ(Elem(0).src, MAINPAGE_BOX_TIMER_FIRST);
    EXPECT_EQ(ml()->elem[0].header.box.x, 103); // the editor shows the new layout
    EXPECT_EQ(LabelText(&ml()->elem[0]), "Timer1");
}

TEST_F(LayoutEditor, QuickPageCanBeClearedAgain) {
    BootToMain();
    // Page 0 stands for no quick page. The right arrow must lead from it to a valid page and the
    // left arrow back to it.
    Model.pagecfg2.quickpage[0] = 0;
    Open();
    Tap(48, 15);
    guiTextSelect_t *quick = &ml()->dlgts[1];
    EXPECT_EQ(Text(quick), "None");
    guiObject_t *sel = &quick->header;
    Tap(sel->box.x + sel->box.width - 8, sel->box.y + 8);
    int page = Model.pagecfg2.quickpage[0];
    EXPECT_GT(page, 0);
    EXPECT_TRUE(PAGE_IsValidQuickPage(page));
    EXPECT_EQ(Text(quick), PAGE_GetName(page));
    Shot("layout_add_dialog");
    Tap(sel->box.x + 8, sel->box.y + 8);
    EXPECT_EQ(Model.pagecfg2.quickpage[0], 0);
    EXPECT_EQ(Text(quick), "None");
}

TEST_F(LayoutEditor, LayoutChangedInTheEditorIsSavedAndShownAfterARestart) {
    BootToMain();
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    Open();
    Add(0); // Small-box at (320 - 113) / 2, (208 - 24) / 2 + 32
    ASSERT_EQ(Used(), 1);
    Press(RIGHT);
    Press(ENTER);
    guiObject_t *sel = &ml()->dlgts[0].header;
    Tap(sel->box.x + sel->box.width - 8, sel->box.y + 8); // from none to timer 1
    EXPECT_EQ(Elem(0).src, MAINPAGE_BOX_TIMER_FIRST);
    TapObj(&ml()->dialog.but1.header); // Ok
    Press(EXIT);
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    Restart();
    // The header and the element line are searched as one string, so the element has to come
    // directly after the header. X is 103 + 1 from the single press.
    EXPECT_NE(sim::ReadFile("models/model1.ini").find("[gui-320x240]\nSmall-box=104,124,Timer1\n"),
              std::string::npos)
        << sim::ReadFile("models/model1.ini");
    ASSERT_EQ(Used(), 1);
    guiLabel_t *box = &gui_objs.u.mainpage.elem[0].box;
    ASSERT_TRUE(OBJ_IS_USED(&box->header));
    EXPECT_EQ(box->header.box.x, 104);
    EXPECT_EQ(box->header.box.y, 124);
    EXPECT_GT(Count(104, 124, 113, 24, Display.font[FONT_SMALLBOX].fill_color), 113 * 24 / 2);
    Shot("main_after_layout");
}

// Adds the way from the main page through the element dialog to the icon editor, on top of the
// layout helpers.
class ToggleEditor : public LayoutEditor {
  protected:
    struct toggle_obj *to() {
        return &gui_objs.u.toggle;
    }
    void OpenFor(int elem) {
        Open();
        TapElem(elem);
        Press(ENTER);
        ASSERT_TRUE(GUI_IsModal());
        EXPECT_EQ(ml()->dialog.header.box.x, 11); // the wide dialog of toggles
        // The rows of the dialog count toggles, not elements. The subtraction works because the
        // toggles used here have adjacent indexes starting at kGearToggle.
        int row = elem - kGearToggle;
        TapObj(&ml()->dlgbut2[row].header); // "Edit"
        ASSERT_EQ(PAGE_GetID(), PAGEID_TGLEDIT);
        sim::Advance(300);
    }
};

TEST_F(ToggleEditor, PositionsFollowTheSwitch) {
    BootDefaultLayout();
    const struct { int elem, positions; } cases[] = {{kGearToggle, 2}, {kFmodeToggle, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elem);
        OpenFor(c.elem);
        for (int p = 0; p < 3; p++) {
            // Each of the three possible positions is checked, so a surplus label for the
            // two-position switch fails as well. The text is read only where a label is in use.
            EXPECT_EQ(OBJ_IS_USED(&to()->togglelabel[p].header) != 0, p < c.positions) << p;
            if (p < c.positions) {
                EXPECT_EQ(LabelText(&to()->togglelabel[p]), "Pos " + std::to_string(p));
            }
        }
        Shot(c.elem == kGearToggle ? "toggle_gear" : "toggle_fmode");
        Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
        // Each round has to end on the main page, because OpenFor() opens the editor anew.
        TapObj(&ml()->dialog.but1.header); // Ok of the reopened dialog
        Press(EXIT);                       // end the move
        Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
}

TEST_F(ToggleEditor, GridSetsAndRevertRestoresAndLeavingReopensTheDialog) {
    BootDefaultLayout();
    u8 before[3];
    // Saved before the editor is opened, as edits go directly into the element and Revert is
    // compared with these three bytes.
    memcpy(before, Elem(kFmodeToggle).extra, 3);
    OpenFor(kFmodeToggle);
    EXPECT_EQ(to()->symbolicon[0].header.box.x, 8);
    EXPECT_EQ(to()->symbolicon[8].header.box.x, 48);
    EXPECT_EQ(to()->symbolicon[8].header.box.y, 120);
    TapObj(&to()->toggleicon[1].header); // edit position 1
    TapObj(&to()->symbolicon[8].header);
    int icon8 = 0;
    // Grid cell 8 must store the icon reached by eight steps from 0. Icon numbers need not be
    // consecutive, so the expected value is found by stepping.
    for (int k = 0; k < 8; k++)
        icon8 = get_next_icon(icon8);
    EXPECT_EQ(Elem(kFmodeToggle).extra[1], icon8);
    EXPECT_EQ(Elem(kFmodeToggle).extra[0], before[0]);
    TapObj(&to()->toggleicon[1].header); // the edited position again: cleared
    EXPECT_EQ(Elem(kFmodeToggle).extra[1], 0);
    TapObj(&to()->revert.header);
    EXPECT_EQ(memcmp(Elem(kFmodeToggle).extra, before, 3), 0);
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAINCFG);
    EXPECT_TRUE(GUI_IsModal());
    // Leaving the icon editor must bring back both the dialog and the selection, so the user can
    // go on with the same toggle.
    EXPECT_EQ(lp()->selected_for_move, kFmodeToggle);
}

} // namespace
