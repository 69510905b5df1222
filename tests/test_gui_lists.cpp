// Scrolling lists: which rows exist, scrolling by buttons and by the scroll bar, the selection
// kept on the shown rows, saved positions, and the scroll bar's own drawing and touches.

#include "test_gui_fixture.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#include <string>
#include <vector>

using namespace gui_test;

namespace {

// The list holds exactly 7 rows, 7 * 29 = 203, and ends at the bottom of the screen, 37 + 203 =
// 240.
const int kListY = 37, kListH = 203, kRowH = 29;
const int kBarX = LCD_WIDTH - SCROLLBAR_WIDTH;

// A page with one list. Row r shows a label of r + 1 letters, so a row band on the screen tells
// which row it holds; with columns 2 a button follows the label.
struct ListPage {
    // The GUI works on these objects in place, so the page has to outlive the list. Labels and
    // buttons are indexed by position on the screen, not by row: after scrolling down one row,
    // labels[0] shows row 1.
    guiScrollable_t list;
    guiLabel_t labels[8];
    guiButton_t buttons[8];
    int columns = 1;
    bool selectable = true;
    int plain_row = -1; // a row without selectable objects
    int tall_row = -1;  // a row two units high
    // Row numbers in the order make_row was called. Scrolling can add to it, so a test clears it
    // before creating a second list.
    std::vector<int> created;
    std::vector<int> touched;
};

// Filled by SetUp before a list is created. The labels read their text through pointers into these
// strings, and the size limits a list to 16 rows.
std::string letters[16];

const char *row_text(guiObject_t *, const void *data) {
    return letters[(intptr_t)data].c_str();
}

ListPage *page;

void touch_row(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    // Only the call with press type -1 is recorded, so a tap leaves one entry, the row's absolute
    // number.
    if (press_type == -1) page->touched.push_back((int)(intptr_t)data);
}

// Fills screen slot relrow with row absrow. The absolute number travels as the label's data, so
// row_text and touch_row know the row whichever slot it is in.
int make_row(int absrow, int relrow, int y, void *data) {
    ListPage *p = (ListPage *)data;
    p->created.push_back(absrow);
    static const struct LabelDesc desc = {0, LABEL_FILL, kText, kFill, kFill};
    // A plain row gets neither a touch callback nor a button, which leaves nothing in it to
    // select.
    bool selectable = p->selectable && absrow != p->plain_row;
    GUI_CreateLabelBox(&p->labels[relrow], 0, (u16)y, 200, 24, &desc, row_text,
                       selectable ? touch_row : NULL, (const void *)(intptr_t)absrow);
    if (p->columns > 1 && selectable)
        GUI_CreateButton(&p->buttons[relrow], 210, (u16)y, BUTTON_48, NULL, 0, NULL, NULL);
    return 1;
}

guiObject_t *page_obj(int relrow, int col, void *data) {
    ListPage *p = (ListPage *)data;
    return col == 0 ? &p->labels[relrow].header : &p->buttons[relrow].header;
}

// Height in row units of kRowH pixels. Create passes this function only when a tall row is set;
// otherwise it passes NULL.
int row_size(int absrow, void *data) {
    return absrow == ((ListPage *)data)->tall_row ? 2 : 1;
}

class GuiLists : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (int i = 0; i < 16; i++)
            letters[i] = std::string((size_t)i + 1, 'A');
        // touch_row gets no page pointer, so it finds the current test's page through this global.
        page = &p;
    }
    // The fields of p must be set before this call, because the first rows are made while the list
    // is being created.
    guiScrollable_t *Create(u8 items) {
        GUI_CreateScrollable(&p.list, 0, kListY, LCD_WIDTH, kListH, kRowH, items, make_row,
                             page_obj, p.tall_row >= 0 ? row_size : NULL, &p);
        return &p.list;
    }
    // The row shown in band i of the list, by the letters of its label; -1 for none.
    int shown_row(int band) {
        Refresh();
        int n = Count(0, kListY + kRowH * band, 200, 24, kText);
        // A row r has r + 1 letters of 3 x 8 = 24 solid pixels. 192 text pixels are 8 letters, so
        // row 7; no text pixels means an empty band.
        return n ? n / (kCharW * kFontH) - 1 : -1;
    }
    std::vector<int> shown_rows() {
        Refresh();
        std::vector<int> rows;
        for (int band = 0; band < 7; band++)
            rows.push_back(shown_row(band));
        return rows;
    }
    // The shown row holding the selected object.
    int selected_row() {
        guiObject_t *sel = GUI_GetSelected();
        for (int i = 0; i < 8; i++) {
            // Slots count from the first shown row, so slot 6 with cur_row 3 is row 9. If the list
            // itself or an object outside the page is selected, no slot matches and the result is
            // -1.
            if (sel == &p.labels[i].header || sel == &p.buttons[i].header)
                return p.list.cur_row + i;
        }
        return -1;
    }
    ListPage p;
};

TEST_F(GuiLists, OnlyTheRowsThatFitExistAndAScrollBarShowsWhenSomeDoNot) {
    guiScrollable_t *list = Create(10);
    EXPECT_EQ(p.created, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(GUI_ScrollableVisibleRows(list), 7);
    EXPECT_EQ(list->header.box.width, LCD_WIDTH - SCROLLBAR_WIDTH);
    EXPECT_FALSE(OBJ_IS_HIDDEN(&list->scrollbar.header));
    EXPECT_EQ(GUI_GetScrollbarNumItems(&list->scrollbar), 10);
    EXPECT_EQ(shown_rows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The scroll bar: arrows at the ends, the track, the thumb at the top.
    EXPECT_EQ(Count(kBarX, kListY, 16, 16, kArrow[0][0]), 16 * 16 - 1);
    // One pixel less than the full square, because the top-left pixel of each arrow is
    // transparent.
    EXPECT_EQ(Count(kBarX, kListY + kListH - 16, 16, 16, kArrow[1][0]), 16 * 16 - 1);
    EXPECT_TRUE(All(kBarX, kListY + 16, 16, 10, kScrollThumb));
    // Two arrows of 16 pixels and a thumb of 10 take 42 of the bar's height, leaving 161 for the
    // rest of the track.
    EXPECT_TRUE(All(kBarX, kListY + 26, 16, kListH - 42, kScrollTrack));
    // The second list uses the same page objects, so the first has to be gone before it is
    // created.
    GUI_RemoveAllObjects();

    p.created.clear();
    list = Create(5);
    EXPECT_EQ(p.created, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(OBJ_IS_HIDDEN(&list->scrollbar.header));
    Refresh();
    EXPECT_TRUE(AllBackground(kBarX, kListY, 16, kListH));
}

TEST_F(GuiLists, DownAndUpWalkTheRowsAndScrollAtTheEnds) {
    guiScrollable_t *list = Create(10);
    struct Step {
        u32 button;
        int selected; // row
        int first;    // first shown row
    };
    // Nothing is selected at first, so the first press lands on row 0. Scrolling starts only when
    // the selection leaves the seven shown rows, and the first shown row is never above 10 - 7 =
    // 3.
    const Step steps[] = {
        {DOWN, 0, 0}, {DOWN, 1, 0}, {DOWN, 2, 0}, {DOWN, 3, 0}, {DOWN, 4, 0}, {DOWN, 5, 0},
        {DOWN, 6, 0}, {DOWN, 7, 1}, {DOWN, 8, 2}, {DOWN, 9, 3}, {DOWN, 0, 0}, // wraps to the top
        {UP, 9, 3},                                                           // and back to the end
        {UP, 8, 3},   {UP, 7, 3},   {UP, 6, 3},   {UP, 5, 3},   {UP, 4, 3},   {UP, 3, 3},
        {UP, 2, 2}, // up on the first shown row scrolls back
        {UP, 1, 1},
    };
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i++);
        Press(s.button);
        EXPECT_EQ(selected_row(), s.selected);
        EXPECT_EQ(GUI_ScrollableCurrentRow(list), s.first);
        std::vector<int> rows;
        for (int r = s.first; r < s.first + 7; r++)
            rows.push_back(r);
        EXPECT_EQ(shown_rows(), rows);
        // The selected row carries the frame.
        int band = s.selected - s.first;
        // The frame is one pixel wide on a 200 x 24 label, with the four corners counted once: 444
        // pixels. The same count over the whole list then shows that no old frame was left on
        // another row.
        EXPECT_EQ(Count(0, kListY + kRowH * band, 200, 24, kSelect), 2 * 200 + 2 * 24 - 4);
        EXPECT_EQ(Count(0, kListY, 200, kListH, kSelect), 2 * 200 + 2 * 24 - 4);
    }
}

TEST_F(GuiLists, ColumnsAreVisitedInOrderAndUpEndsOnThePreviousRowsLast) {
    p.columns = 2;
    Create(10);
    Press(DOWN);
    EXPECT_EQ(GUI_GetSelected(), &p.labels[0].header);
    Press(DOWN);
    EXPECT_EQ(GUI_GetSelected(), &p.buttons[0].header);
    Press(DOWN);
    EXPECT_EQ(GUI_GetSelected(), &p.labels[1].header);
    Press(UP);
    EXPECT_EQ(GUI_GetSelected(), &p.buttons[0].header);
    Press(UP);
    EXPECT_EQ(GUI_GetSelected(), &p.labels[0].header);
    Press(UP); // wraps to the last object of the last row
    EXPECT_EQ(selected_row(), 9);
    // Row 9 sits in slot 6 because the wrap scrolled the list to first row 3.
    EXPECT_EQ(GUI_GetSelected(), &p.buttons[6].header);
}

TEST_F(GuiLists, RowsWithoutSelectableObjectsArePassedInBothDirections) {
    p.plain_row = 1;
    Create(10);
    Press(DOWN);
    Press(DOWN);
    EXPECT_EQ(selected_row(), 2);
    Press(UP);
    EXPECT_EQ(selected_row(), 0);
}

TEST_F(GuiLists, AListWithoutSelectableRowsScrollsOneRowPerPress) {
    p.selectable = false;
    guiScrollable_t *list = Create(10);
    EXPECT_EQ(GUI_GetSelected(), &list->header);
    // The last possible first row is 3, so the fourth press changes nothing. The way up has the
    // same stop at 0.
    const int firsts_down[] = {1, 2, 3, 3};
    for (int first : firsts_down) {
        Press(DOWN);
        EXPECT_EQ(GUI_ScrollableCurrentRow(list), first);
        EXPECT_EQ(shown_row(0), first);
        EXPECT_EQ(GUI_GetSelected(), &list->header);
    }
    const int firsts_up[] = {2, 1, 0, 0};
    for (int first : firsts_up) {
        Press(UP);
        EXPECT_EQ(GUI_ScrollableCurrentRow(list), first);
        EXPECT_EQ(shown_row(0), first);
    }
    Refresh();
    EXPECT_EQ(Count(0, 0, LCD_WIDTH, LCD_HEIGHT, kSelect), 0) << "a list has no frame";
}

TEST_F(GuiLists, TheScrollBarScrollsByARowOrByAPage) {
    guiScrollable_t *list = Create(10);
    Press(DOWN); // row 0 selected
    // Hits the middle of the lower arrow. A short tap moves the list by one row.
    Tap(kBarX + 8, kListY + kListH - 8);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 1);
    EXPECT_EQ(selected_row(), 1) << "the selection moves onto the first shown row";
    // The thumb in the middle of the shown rows: position 1 + 7 / 2.
    EXPECT_EQ(list->scrollbar.cur_pos, 4);
    EXPECT_EQ(shown_rows(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The thumb's top travels over 161 pixels in 9 steps for 10 rows. Position 4 gives 37 + 16 +
    // 644 / 9 = 124.
    int thumb_y = kListY + 16 + 4 * (kListH - 42) / 9;
    EXPECT_TRUE(All(kBarX, thumb_y, 16, 10, kScrollThumb));
    EXPECT_TRUE(All(kBarX, kListY + 16, 16, 10, kScrollTrack));

    // Held: a page at each repeat, up to the end, and no extra row on release.
    HoldTouch(kBarX + 8, kListY + kListH - 8, 650);
    TouchUp();
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 3);
    // At the end of the list the thumb goes to the last position, 9, and not to the middle of the
    // shown rows, which would be 3 + 3 = 6.
    EXPECT_EQ(list->scrollbar.cur_pos, 9);
    EXPECT_EQ(selected_row(), 3);
    Refresh();
    EXPECT_TRUE(All(kBarX, kListY + 16 + kListH - 42, 16, 10, kScrollThumb));

    Tap(kBarX + 8, kListY + 8);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 2);
    Tap(kBarX + 8, kListY + 100); // the track does nothing
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 2);
}

TEST_F(GuiLists, AHeldArrowShowsPressed) {
    Create(10);
    Refresh();
    TouchDown(kBarX + 8, kListY + 8);
    Refresh();
    EXPECT_EQ(Count(kBarX, kListY, 16, 16, kArrow[0][1]), 16 * 16 - 1);
    TouchUp();
    Refresh();
    EXPECT_EQ(Count(kBarX, kListY, 16, 16, kArrow[0][0]), 16 * 16 - 1);
}

TEST_F(GuiLists, TouchesReachTheRowsThatAreShown) {
    guiScrollable_t *list = Create(10);
    Tap(kBarX + 8, kListY + kListH - 8);
    Tap(10, kListY + 5);
    Tap(10, kListY + kRowH * 6 + 5);
    Tap(250, kListY + 5); // beside the labels
    // After one step down the top band holds row 1 and the bottom band row 7. The tap at x 250 is
    // right of the 200 pixel labels and adds nothing.
    EXPECT_EQ(p.touched, (std::vector<int>{1, 7}));
    EXPECT_EQ(selected_row(), 7);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 1);
}

TEST_F(GuiLists, ASavedPositionBringsBackTheRowsAndTheSelection) {
    p.columns = 2;
    guiScrollable_t *list = Create(10);
    // With two objects per row, press 1 selects the label of row 0 and press 18 the button of row
    // 8. Showing row 8 at the bottom makes row 2 the first.
    for (int i = 0; i < 18; i++)
        Press(DOWN);
    EXPECT_EQ(selected_row(), 8);
    EXPECT_EQ(GUI_GetSelected(), &p.buttons[6].header);
    int saved = GUI_ScrollableGetObjRowOffset(list, GUI_GetSelected());
    // The first shown row is in the upper part and the index among the shown objects in the low
    // byte. The button in slot 6 has index 6 * 2 + 1 = 13, so the value is 525.
    EXPECT_EQ(saved, (2 << 8) + 13);
    GUI_RemoveAllObjects();

    list = Create(10);
    guiObject_t *obj = GUI_ShowScrollableRowOffset(list, saved);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 2);
    EXPECT_EQ(obj, &p.buttons[6].header);
    // An index past the shown objects gives the last of them.
    obj = GUI_ShowScrollableRowOffset(list, (1 << 8) + 40);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 1);
    // Seven rows of two objects give indexes 0 to 13, so 40 is cut to 13. That is the same button
    // object as before, now standing for row 7.
    EXPECT_EQ(obj, &p.buttons[6].header);
}

TEST_F(GuiLists, RowsAndColumnsCanBeShownOnRequest) {
    p.columns = 2;
    guiScrollable_t *list = Create(10);
    EXPECT_EQ(GUI_GetScrollableObj(list, 3, 1), &p.buttons[3].header);
    EXPECT_EQ(GUI_GetScrollableObj(list, 8, 0), nullptr); // not shown
    guiObject_t *obj = GUI_ShowScrollableRowCol(list, 8, 1);
    // The list scrolls just far enough to show row 8 in its last slot, 8 - 6 = 2.
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 2);
    EXPECT_EQ(obj, &p.buttons[6].header);
    obj = GUI_ShowScrollableRowCol(list, 0, 0);
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 0);
    EXPECT_EQ(obj, &p.labels[0].header);
    EXPECT_EQ(GUI_FindScrollableParent(obj), list);
    EXPECT_EQ(GUI_FindScrollableParent(&list->scrollbar.header), nullptr);
    EXPECT_TRUE(OBJ_IS_SCROLLABLE(obj));
    EXPECT_TRUE(OBJ_IS_ROW_START(obj));
    EXPECT_FALSE(OBJ_IS_ROW_START(&p.buttons[0].header));
}

TEST_F(GuiLists, TallRowsTakeMoreRoom) {
    p.tall_row = 2;
    guiScrollable_t *list = Create(10);
    // Rows 0, 1, 2 (two units), 3, 4, 5 fill the 7 row units.
    EXPECT_EQ(GUI_ScrollableVisibleRows(list), 6);
    EXPECT_EQ(p.created, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Row 2 takes two units, so row 3 starts four units down, at 37 + 4 * 29 = 153, though it is
    // still in slot 3.
    EXPECT_EQ(p.labels[3].header.box.y, kListY + 4 * kRowH);
    for (int i = 0; i < 7; i++)
        Press(DOWN);
    EXPECT_EQ(selected_row(), 6);
    // Rows 1 to 6 take 1 + 2 + 1 + 1 + 1 + 1 = 7 units, so dropping row 0 is enough to bring in
    // row 6.
    EXPECT_EQ(GUI_ScrollableCurrentRow(list), 1);
}

TEST_F(GuiLists, RemovingTheListRemovesItsRowsAndItsScrollBar) {
    guiScrollable_t *list = Create(10);
    guiLabel_t after;
    static const struct LabelDesc desc = {0, LABEL_FILL, kText, kFill, kFill};
    // Made after the list, so it shows whether removal takes only the list's own objects and
    // leaves a later one linked.
    GUI_CreateLabelBox(&after, 0, 0, 20, 20, &desc, NULL, NULL, "x");
    GUI_RemoveObj(&list->header);
    EXPECT_FALSE(OBJ_IS_USED(&p.labels[0].header));
    EXPECT_FALSE(OBJ_IS_USED(&list->scrollbar.header));
    EXPECT_TRUE(OBJ_IS_USED(&after.header));
    // The label is now both the head of the object list and its last entry, so no row or scroll
    // bar is still linked.
    EXPECT_EQ(gui_object_list(), &after.header);
    EXPECT_EQ(after.header.next, nullptr);
}

} // namespace
