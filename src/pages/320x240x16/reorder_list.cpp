/*
 * Edits a list of item numbers in place in the caller's buffer, with the working state in rl.
 * PAGE_ShowReorderList fills rl and pushes the page, and PAGE_ReorderInit then numbers the items
 * and builds the controls. Button presses reach press_cb, which changes the list and redraws; the
 * two selectors move rl.selected and rl.copyto. Throughout, places from rl.count up to rl.max hold
 * 0, and both positions stay below rl.count.
 */
#include "pages/320x240x16/reorder_list.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"

#include <stdint.h>
#include <string.h>

#define LEFT_X     8
#define SAVE_X     220
#define SAVE_Y     4
#define UP_Y       40
#define DOWN_Y     60
#define VALUE_Y    90
#define APPLY_Y    110
#define COPY_Y     130
#define INSERT_Y   160
#define REMOVE_Y   180
#define LIST_X     112
#define LIST_Y     40
#define LIST_W     200
#define ROW_W      184
#define SHORT_STEP 1
#define LONG_STEP  5

// The values travel as button data and also index action_text, so both must keep the same order.
enum ReorderAction {
    MOVE_UP,
    MOVE_DOWN,
    APPLY,
    INSERT,
    REMOVE,
    SAVE,
};

// Static prototypes
static void fill_list(void);
static void redraw_all(void);
static int row_cb(int absrow, int relrow, int y, void *data);
static const char *item_name(u8 item);
static const char *name_cb(guiObject_t *obj, const void *data);
static const char *button_text_cb(guiObject_t *obj, const void *data);
static void press_cb(guiObject_t *obj, const void *data);
static const char *value_cb(guiObject_t *obj, int dir, void *data);
static const char *copy_cb(guiObject_t *obj, int dir, void *data);
static void move_up(void);
static void move_down(void);
static void copy_item(void);
static void insert_item(void);
static void remove_item(void);
static void save(void);

static const char *const action_text[] = {"Move Up", "Move Down", "Copy To",
                                          "Insert",  "Remove",    "Save"};

// The page state: kept here rather than in the shared page memory, because the page that opens
// the reorder page keeps its own state there.
static struct {
    reorderReturnCallback_t return_page;
    reorderTextCallback_t text_cb;
    // Belongs to the caller and must stay valid while the page is open, since the edits are
    // written straight into it.
    u8 *list;
    u8 count;
    u8 selected;
    // Number of places in the list, used or empty; PAGE_ReorderInit raises it to at least count.
    u8 max;
    u8 copyto;
    u8 has_capacity;
} rl;

static struct reorder_obj *const gui = &gui_objs.u.reorder;

void PAGE_ShowReorderList(u8 *list, u8 count, u8 selected, u8 max_allowed,
                          reorderTextCallback_t text_cb, reorderReturnCallback_t return_page) {
    // An empty list is refused because the selectors run from 0 to count - 1, which needs at least
    // one item.
    if (count == 0 || !list) return;
    rl.list = list;
    rl.count = count;
    // A selection outside the list falls back to the first item. The copy target starts on the
    // same place, so Copy To does nothing until one of the two is moved.
    rl.selected = rl.copyto = selected < count ? selected : 0;
    rl.max = max_allowed;
    rl.text_cb = text_cb;
    rl.return_page = return_page;
    PAGE_PushByID(PAGEID_REORDER, 0);
}

void PAGE_ReorderInit(int page) {
    (void)page;
    // Taken before the next line raises max, which would hide that the caller gave no capacity.
    // With count 4 and max 0, has_capacity becomes 0 and max becomes 4, so the list scrolls over
    // four rows without Insert and Remove buttons.
    rl.has_capacity = rl.max != 0;
    if (rl.max < rl.count) rl.max = rl.count;
    fill_list();
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(NULL);
    GUI_CreateButton(&gui->save, SAVE_X, SAVE_Y, BUTTON_96, button_text_cb, 0, press_cb,
                     (const void *)(intptr_t)SAVE);
    GUI_CreateButton(&gui->up, LEFT_X, UP_Y, BUTTON_96x16, button_text_cb, 0, press_cb,
                     (const void *)(intptr_t)MOVE_UP);
    GUI_CreateButton(&gui->down, LEFT_X, DOWN_Y, BUTTON_96x16, button_text_cb, 0, press_cb,
                     (const void *)(intptr_t)MOVE_DOWN);
    GUI_CreateTextSelect(&gui->value, LEFT_X, VALUE_Y, TEXTSELECT_96, NULL, value_cb, NULL);
    GUI_CreateButton(&gui->apply, LEFT_X, APPLY_Y, BUTTON_96x16, button_text_cb, 0, press_cb,
                     (const void *)(intptr_t)APPLY);
    GUI_CreateTextSelect(&gui->copy, LEFT_X, COPY_Y, TEXTSELECT_96, NULL, copy_cb, NULL);
    if (rl.has_capacity) {
        GUI_CreateButton(&gui->insert, LEFT_X, INSERT_Y, BUTTON_96x16, button_text_cb, 0, press_cb,
                         (const void *)(intptr_t)INSERT);
        GUI_CreateButton(&gui->remove, LEFT_X, REMOVE_Y, BUTTON_96x16, button_text_cb, 0, press_cb,
                         (const void *)(intptr_t)REMOVE);
    }
    GUI_CreateScrollable(&gui->scrollable, LIST_X, LIST_Y, LIST_W, REORDER_LIST_HEIGHT,
                         REORDER_ROW_HEIGHT, rl.max, row_cb, NULL, NULL, NULL);
    GUI_ShowScrollableRowCol(&gui->scrollable, rl.selected, 0);
}

// The caller's buffer content is not used: the page numbers the items itself.
static void fill_list(void) {
    // With count 3 and max 5 the list becomes 1 2 3 0 0.
    for (int i = 0; i < rl.max; i++)
        rl.list[i] = i < rl.count ? (u8)(i + 1) : 0;
}

static void redraw_all(void) {
    // Brings the selected place into view first, then redraws what depends on it. The row labels
    // are objects of their own and need their own redraw to move the mark.
    GUI_ShowScrollableRowCol(&gui->scrollable, rl.selected, 0);
    _GUI_Redraw(&gui->value.header);
    _GUI_Redraw(&gui->copy.header);
    _GUI_Redraw(&gui->scrollable.header);
    for (int i = 0; i < REORDER_SHOWN_ROWS; i++) {
        // A list shorter than the visible area does not fill all the labels, so unused ones are
        // skipped.
        if (OBJ_IS_USED(&gui->name[i].header)) _GUI_Redraw(&gui->name[i].header);
    }
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LISTBOX;
    // The label is chosen by the row on the screen, but its data is the place in the list, so
    // scrolling reuses the same few labels for other places.
    GUI_CreateLabelBox(&gui->name[relrow], LIST_X, (u16)y, ROW_W, REORDER_ROW_HEIGHT, &desc,
                       name_cb, NULL, (const void *)(intptr_t)absrow);
    return 0;
}

static const char *item_name(u8 item) {
    // Empty places never reach the caller's callback, which therefore need not handle 0.
    if (item == 0 || !rl.text_cb) return "";
    return rl.text_cb(item);
}

// The place being worked on is shown marked.
static const char *name_cb(guiObject_t *obj, const void *data) {
    int place = (int)(intptr_t)data;
    guiLabel_t *label = (guiLabel_t *)obj;
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LISTBOX;
    // The style is worked out anew at each call, as the selection can move without the rows being
    // rebuilt.
    if (place == rl.selected) {
        desc.style = LABEL_FILL;
        desc.fill_color = Display.listbox.fg_color;
        desc.outline_color = desc.fill_color;
        desc.font_color = Display.listbox.fg_select;
    }
    label->desc = desc;
    return place < rl.max ? item_name(rl.list[place]) : "";
}

static const char *button_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr(action_text[(intptr_t)data]);
}

static const char *value_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    // The upper limit is count - 1 rather than max - 1, so the selection cannot land on an empty
    // place.
    rl.selected = (u8)GUI_TextSelectHelper(rl.selected, 0, rl.count - 1, (s8)dir, SHORT_STEP,
                                           LONG_STEP, &changed);
    if (changed) redraw_all();
    return item_name(rl.list[rl.selected]);
}

static const char *copy_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    rl.copyto = (u8)GUI_TextSelectHelper(rl.copyto, 0, rl.count - 1, (s8)dir, SHORT_STEP, LONG_STEP,
                                         &changed);
    // Shows where the copy would go; the mark stays on rl.selected.
    if (changed) GUI_ShowScrollableRowCol(&gui->scrollable, rl.copyto, 0);
    return item_name(rl.list[rl.copyto]);
}

static void press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    switch ((intptr_t)data) {
    case MOVE_UP:
        move_up();
        break;
    case MOVE_DOWN:
        move_down();
        break;
    case APPLY:
        copy_item();
        break;
    case INSERT:
        insert_item();
        break;
    case REMOVE:
        remove_item();
        break;
    case SAVE:
        save();
        // Returns without redraw_all, because the page has been popped and its objects are no
        // longer its own to draw.
        return;
    }
    redraw_all();
}

static void move_up(void) {
    if (rl.selected == 0) return;
    u8 item = rl.list[rl.selected];
    rl.list[rl.selected] = rl.list[rl.selected - 1];
    rl.list[rl.selected - 1] = item;
    // The selection follows the moved item, so repeated presses carry it further. With 1 2 3 and
    // selected 2, one press gives 1 3 2 and selected 1.
    rl.selected--;
}

static void move_down(void) {
    if (rl.selected + 1 >= rl.count) return;
    u8 item = rl.list[rl.selected];
    rl.list[rl.selected] = rl.list[rl.selected + 1];
    rl.list[rl.selected + 1] = item;
    rl.selected++;
}

static void copy_item(void) {
    // Overwrites the target, so its item is lost and the copied number occurs twice: 1 2 3 with
    // selected 0 and copyto 2 becomes 1 2 1.
    if (rl.copyto != rl.selected) rl.list[rl.copyto] = rl.list[rl.selected];
}

static void insert_item(void) {
    if (rl.count >= rl.max) return;
    // Opens a gap at the selected place, so the new item lands in front of the selected one and
    // becomes the selection. From 1 2 3 0 with count 3 and selected 1, two bytes move and the
    // result is 1 255 2 3. The check above guarantees room for the last byte.
    memmove(&rl.list[rl.selected + 1], &rl.list[rl.selected], (size_t)(rl.count - rl.selected));
    rl.list[rl.selected] = REORDER_NEW_ITEM;
    rl.count++;
}

static void remove_item(void) {
    // The last remaining item cannot be removed, which keeps count - 1 valid as an upper limit.
    if (rl.count < 2) return;
    memmove(&rl.list[rl.selected], &rl.list[rl.selected + 1], (size_t)(rl.count - rl.selected - 1));
    // The shift leaves the old last item behind; clearing it keeps the places after count empty.
    rl.list[rl.count - 1] = 0;
    rl.count--;
    // Only removing the final item can put the selection past the end: with count 3 and selected 2
    // it moves back to 1.
    if (rl.selected >= rl.count) rl.selected = (u8)(rl.count - 1);
    if (rl.copyto >= rl.count) rl.copyto = (u8)(rl.count - 1);
}

static void save(void) {
    if (rl.return_page) {
        // No length is passed: an unfilled list shows its end by the first 0, a full one by its
        // capacity.
        rl.return_page(rl.list);
        rl.return_page(NULL);
    }
    PAGE_Pop();
}
