/*
 * Builds a page for choosing what the data log records and runs its controls. The settings live in
 * Model.datalog, so callbacks change the model first, then call DATALOG_UpdateState and redraw
 * from it. Item numbers tie the list together: a row is turned into an item, the item indexes a
 * bit in the source mask, and the check box carries it as callback data. PAGE_DatalogInit must run
 * before PAGE_DatalogEvent, which relies on the stored reading and deadline to refresh the
 * remaining space.
 */
#include "pages/320x240x16/datalog_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "telemetry.h"

#include <string.h>

#define LABEL_X       12
#define LABEL_W       80
#define LABEL_H       18
#define VALUE_X       90
#define ENABLE_Y      40
#define RATE_Y        60
#define SELECT_Y      80
#define RESET_X       244
#define REMAINING_X   196
#define REMAINING_W   120 // to the edge of the screen: six digits and the words
#define ALL_X         170
#define NONE_X        244
#define LIST_X        12
#define LIST_Y        100
#define LIST_W        296
#define BOX_SIZE      16
#define LEFT_BOX_X    17
#define RIGHT_BOX_X   172
#define NAME_OFFSET   20
#define NAME_W        80
// Equal to RIGHT_ROWS, so the right column fits in full however few telemetry values there are.
#define MIN_ROWS      34
#define EXTRA_ROWS    22 // the timers and the inputs
#define RIGHT_ROWS    34 // channels, virtual channels, trainer inputs and GPS
#define UPDATE_PERIOD 5  // seconds between readings of the remaining space

// Static prototypes
static int row_count(void);
static int left_item(int row);
static u8 selected(int item);
static u8 logging(void);
static int row_cb(int absrow, int relrow, int y, void *data);
static void create_item(int relrow, int col, int item, int y);
static void restyle(guiLabel_t *box, int item);
static void restyle_all(void);
static const char *tr_cb(guiObject_t *obj, const void *data);
static const char *empty_cb(guiObject_t *obj, const void *data);
static const char *enable_cb(guiObject_t *obj, int dir, void *data);
static const char *enable_input_cb(guiObject_t *obj, int src, int value, void *data);
static const char *rate_cb(guiObject_t *obj, int dir, void *data);
static const char *remaining_cb(guiObject_t *obj, const void *data);
static void reset_cb(guiObject_t *obj, const void *data);
static void all_none_cb(guiObject_t *obj, const void *data);
static void checkbox_cb(guiObject_t *obj, s8 press_type, const void *data);
static u16 seconds(void);

static struct datalog_obj *const gui = &gui_objs.u.datalog;
static struct datalog_page *const dp = &pagemem.u.datalog_page;

void PAGE_DatalogInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_DATALOG));
    const struct LabelDesc *font = &Display.font[FONT_DEFAULT];
    GUI_CreateLabelBox(&gui->enablelbl, LABEL_X, ENABLE_Y, LABEL_W, LABEL_H, font, tr_cb, NULL,
                       "Enable");
    GUI_CreateTextSource(&gui->enable, VALUE_X, ENABLE_Y, TEXTSELECT_96, NULL, enable_cb,
                         enable_input_cb, NULL);
    GUI_CreateButton(&gui->reset, RESET_X, ENABLE_Y, BUTTON_64x16, tr_cb, 0, reset_cb, "Reset");
    GUI_CreateLabelBox(&gui->ratelbl, LABEL_X, RATE_Y, LABEL_W, LABEL_H, font, tr_cb, NULL,
                       "Sample Rate");
    GUI_CreateTextSelect(&gui->rate, VALUE_X, RATE_Y, TEXTSELECT_96, NULL, rate_cb, NULL);
    // Read before its label is created, because remaining_cb prints this stored number and does
    // not ask the log itself.
    dp->remaining = DATALOG_Remaining();
    dp->next_update = (u16)(seconds() + UPDATE_PERIOD);
    GUI_CreateLabelBox(&gui->remaining, REMAINING_X, RATE_Y, REMAINING_W, LABEL_H, font,
                       remaining_cb, NULL, NULL);
    GUI_CreateLabelBox(&gui->selectlbl, LABEL_X, SELECT_Y, LABEL_W, LABEL_H, font, tr_cb, NULL,
                       "Select");
    GUI_CreateButton(&gui->all, ALL_X, SELECT_Y, BUTTON_64x16, tr_cb, 0, all_none_cb, "All");
    GUI_CreateButton(&gui->none, NONE_X, SELECT_Y, BUTTON_64x16, tr_cb, 0, all_none_cb, "None");
    GUI_CreateScrollable(&gui->scrollable, LIST_X, LIST_Y, LIST_W, DLOG_LIST_H, DLOG_ROW_H,
                         (u8)row_count(), row_cb, NULL, NULL, NULL);
}

void PAGE_DatalogEvent(void) {
    u16 now = seconds();
    // The signed 16-bit difference keeps the comparison right when the seconds wrap. With a
    // deadline set at 65535, next_update is 65540 - 65536 = 4; at 65535 the difference is -5, so
    // it waits, and at second 5 it is 1, so it reads.
    if ((s16)(now - dp->next_update) <= 0) return;
    int remaining = DATALOG_Remaining();
    if (remaining == dp->remaining) return;
    dp->remaining = remaining;
    dp->next_update = (u16)(now + UPDATE_PERIOD);
    _GUI_Redraw(&gui->remaining.header);
}

// Only the low 16 bits are kept, so the count wraps after 65536 seconds, about 18 hours. Compare
// two results by their signed difference, not directly.
static u16 seconds(void) {
    return (u16)(CLOCK_getms() / 1000);
}

// The longer column decides. With 10 telemetry values the left one needs 32 rows, so 34 is
// returned; with 20 it needs 42.
static int row_count(void) {
    int rows = TELEMETRY_GetNumTelemSrc() + EXTRA_ROWS;
    return rows > MIN_ROWS ? rows : MIN_ROWS;
}

// The timers and telemetry values, then the inputs; -1 past them.
static int left_item(int row) {
    int n = TELEMETRY_GetNumTelemSrc();
    // The number of telemetry values varies by protocol while item numbers are fixed, so rows
    // after the last value jump ahead to the inputs. Row n + DLOG_TELEMETRY, the first one past
    // telemetry, gives exactly DLOG_INPUTS.
    int item = row < n + DLOG_TELEMETRY ? row : row - n + (DLOG_INPUTS - DLOG_TELEMETRY);
    return item < DLOG_CHANNELS ? item : -1;
}

// One bit per item, lowest bit first: item 13 is bit 5 of byte 1.
static u8 selected(int item) {
    return (Model.datalog.source[item / 8] >> (item % 8)) & 1;
}

// Tests the present state of the chosen switch, not whether one is chosen, so the selection
// unlocks as soon as the switch goes off.
static u8 logging(void) {
    return MIXER_SourceAsBoolean(Model.datalog.enable) != 0;
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    int left = left_item(absrow);
    if (left >= 0) create_item(relrow, 0, left, y);
    if (absrow < RIGHT_ROWS) create_item(relrow, 1, DLOG_CHANNELS + absrow, y);
    if (left < 0 && absrow >= RIGHT_ROWS) {
        // A row needs an object; an empty one holds its place.
        GUI_CreateLabelBox(&gui->name[relrow][0], LEFT_BOX_X + NAME_OFFSET, (u16)y, NAME_W, LABEL_H,
                           &Display.font[FONT_DEFAULT], empty_cb, NULL, NULL);
    }
    return 0;
}

// The box has no text; its font entry alone shows whether the item is selected. Its callback data
// holds the item number itself, cast to a pointer, which checkbox_cb and restyle_all cast back and
// must never dereference.
static void create_item(int relrow, int col, int item, int y) {
    u16 x = col ? RIGHT_BOX_X : LEFT_BOX_X;
    guiLabel_t *box = &gui->checkbox[relrow][col];
    GUI_CreateLabelBox(box, x, (u16)(y + 1), BOX_SIZE, BOX_SIZE,
                       &Display.font[selected(item) ? FONT_SMALLBOXNEG : FONT_SMALLBOX], empty_cb,
                       checkbox_cb, (void *)(intptr_t)item);
    // Each cell has its own buffer, since the label is handed this text directly and several names
    // are on screen together.
    char *name = gui->name_str[relrow][col];
    DATALOG_Source(name, sizeof(gui->name_str[relrow][col]), item);
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LEFT; // beside its box
    GUI_CreateLabelBox(&gui->name[relrow][col], (u16)(x + NAME_OFFSET), (u16)y, NAME_W, LABEL_H,
                       &desc, NULL, NULL, name);
}

static void restyle(guiLabel_t *box, int item) {
    GUI_SetLabelDesc(box, &Display.font[selected(item) ? FONT_SMALLBOXNEG : FONT_SMALLBOX]);
}

// Touches only the rows on screen, (140 + 10) / 20 = 7 of them. Others take their look from the
// mask when create_item builds them.
static void restyle_all(void) {
    for (int r = 0; r < DLOG_ROWS_SHOWN; r++) {
        for (int c = 0; c < 2; c++) {
            guiLabel_t *box = &gui->checkbox[r][c];
            // A cell may have no box, as where the left column has run out of items.
            if (OBJ_IS_USED(&box->header)) restyle(box, (int)(intptr_t)box->cb_data);
        }
    }
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

static const char *empty_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return "";
}

static const char *enable_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    Model.datalog.enable = (u8)INPUT_SelectSource(Model.datalog.enable, dir, &changed);
    if (changed) DATALOG_UpdateState();
    return INPUT_SourceName(gui->enable_str, sizeof(gui->enable_str), Model.datalog.enable);
}

static const char *enable_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)obj;
    (void)value;
    (void)data;
    u8 changed = 0;
    Model.datalog.enable = (u8)INPUT_SelectInput(Model.datalog.enable, src, &changed);
    if (changed) DATALOG_UpdateState();
    return INPUT_SourceName(gui->enable_str, sizeof(gui->enable_str), Model.datalog.enable);
}

static const char *rate_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    // Limits the rate to DLOG_RATE_1SEC up to the entry before DLOG_RATE_LAST, which is only an
    // end marker.
    Model.datalog.rate = (u8)GUI_TextSelectHelper(Model.datalog.rate, DLOG_RATE_1SEC,
                                                  DLOG_RATE_LAST - 1, (s8)dir, 1, 1, &changed);
    if (changed) DATALOG_UpdateState();
    return DATALOG_RateString(Model.datalog.rate);
}

static const char *remaining_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    tfp_snprintf(gui->remaining_str, sizeof(gui->remaining_str), _tr("%d bytes left"),
                 dp->remaining);
    return gui->remaining_str;
}

static void reset_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    DATALOG_Reset();
    // Read again at once, so the label shows the space after the erase without waiting for the
    // next periodic reading.
    dp->remaining = DATALOG_Remaining();
    _GUI_Redraw(&gui->remaining.header);
}

static void all_none_cb(guiObject_t *obj, const void *data) {
    (void)data;
    if (logging()) return;
    // One handler serves both buttons and tells them apart by the object's address. The whole mask
    // is filled, so items scrolled out of view change too.
    memset(Model.datalog.source, obj == &gui->all.header ? 0xFF : 0, DATALOG_BYTES);
    DATALOG_UpdateState();
    restyle_all();
}

static void checkbox_cb(guiObject_t *obj, s8 press_type, const void *data) {
    if (press_type != 0 || logging()) return;
    int item = (int)(intptr_t)data;
    // The mask must change before restyle, which reads the new state back from the model.
    DATALOG_ApplyMask(item, !selected(item));
    restyle((guiLabel_t *)obj, item);
    DATALOG_UpdateState();
}
