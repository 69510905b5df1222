/*
 * Works out a new timer value in milliseconds from the three unit selectors and keeps it in the
 * page memory until the page is left. PAGE_SetTimerInit reads the current value, unit_cb edits the
 * amount, and add_set_cb turns it into tp->newvalue. PAGE_SetTimerExit writes that value whether
 * or not a button was pressed, so it has to be valid from the start.
 */
#include "pages/320x240x16/set_timer_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "timer.h"

#include <string.h>

#define LEFT_X     30
#define UNIT_LBL_X 170
#define UNIT_X     240
#define TIME_W     128
#define TIME_H     30
#define OLD_Y      40
#define ADD_Y      100
#define UNIT_Y     116
#define UNIT_LINE  20
#define BUTTON_Y   156
#define ADD_X      30
#define SET_X      94
#define NEW_Y      186
#define MS_HOUR    3600000u
#define MS_MINUTE  60000u
#define MS_SECOND  1000u

enum { UNIT_HOUR, UNIT_MINUTE, UNIT_SECOND };

// Static prototypes
static u32 entered(void);
static const char *tr_cb(guiObject_t *obj, const void *data);
static const char *time_cb(guiObject_t *obj, const void *data);
static const char *unit_cb(guiObject_t *obj, int dir, void *data);
static const char *button_name_cb(guiObject_t *obj, const void *data);
static void add_set_cb(guiObject_t *obj, const void *data);

static struct settimer_obj *const gui = &gui_objs.u.settimer;
static struct permanent_timer *const tp = &pagemem.u.permanent_timer;

static const char *const unit_names[3] = {"Hour", "Minute", "Second"};
// Indexed by the unit enum, as unit_names is. The largest amount, 99:59:59, is 359999000 ms and
// stays below PERMANENT_TIMER_MAX_MS.
static const u8 unit_max[3] = {99, 59, 59};

void PAGE_SetTimerInit(int index) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(tp, 0, sizeof(*tp));
    // An index outside the timers selects timer 0, so the exit code can use it without another
    // check.
    tp->index = (u8)(index >= 0 && index < NUM_TIMERS ? index : 0);
    // Both start equal, so leaving without pressing Add or Set writes back the value read here.
    tp->oldvalue = tp->newvalue = (u32)TIMER_GetValue(tp->index);
    PAGE_ShowHeader(PAGE_GetName(PAGEID_SETTIMER));
    const struct LabelDesc *font = &Display.font[FONT_DEFAULT];
    const struct LabelDesc *big = &Display.font[FONT_BIGBOX];
    GUI_CreateLabelBox(&gui->oldlbl, LEFT_X, OLD_Y, 0, 0, font, tr_cb, NULL, "actual value");
    GUI_CreateLabelBox(&gui->oldvalue, LEFT_X, OLD_Y + 16, TIME_W, TIME_H, big, time_cb, NULL,
                       &tp->oldvalue);
    GUI_CreateLabelBox(&gui->addlbl, LEFT_X, ADD_Y, 0, 0, font, tr_cb, NULL, "value to add or set");
    // No data pointer here: time_cb then computes the entered amount at each draw.
    GUI_CreateLabelBox(&gui->addvalue, LEFT_X, ADD_Y + 16, TIME_W, TIME_H, big, time_cb, NULL,
                       NULL);
    // The unit number is the selector's data and tells unit_cb which field and limit to use.
    for (int u = 0; u < 3; u++) {
        GUI_CreateLabelBox(&gui->unitlbl[u], UNIT_LBL_X, (u16)(UNIT_Y + 1 + UNIT_LINE * u), 0, 0,
                           font, tr_cb, NULL, unit_names[u]);
        GUI_CreateTextSelect(&gui->unit[u], UNIT_X, (u16)(UNIT_Y + UNIT_LINE * u), TEXTSELECT_64,
                             NULL, unit_cb, (void *)(intptr_t)u);
    }
    GUI_CreateButton(&gui->add, ADD_X, BUTTON_Y, BUTTON_64x16, button_name_cb, 0, add_set_cb,
                     "Add");
    GUI_CreateButton(&gui->set, SET_X, BUTTON_Y, BUTTON_64x16, button_name_cb, 0, add_set_cb,
                     "Set");
    GUI_CreateLabelBox(&gui->newlbl, LEFT_X, NEW_Y, 0, 0, font, tr_cb, NULL, "resulting value");
    GUI_CreateLabelBox(&gui->newvalue, LEFT_X, NEW_Y + 16, TIME_W, TIME_H, big, time_cb, NULL,
                       &tp->newvalue);
}

void PAGE_SetTimerExit(void) {
    TIMER_SetValue(tp->index, (s32)tp->newvalue);
    // The model's stored value is updated together with the running timer, so the two agree.
    Model.timer[tp->index].val = tp->newvalue;
}

static u32 entered(void) {
    // For example 1 hour, 2 minutes and 3 seconds give 3600000 + 120000 + 3000 = 3723000.
    return tp->hour * MS_HOUR + tp->minute * MS_MINUTE + tp->second * MS_SECOND;
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

// data: the value shown, or none for the amount entered.
static const char *time_cb(guiObject_t *obj, const void *data) {
    // Each of the three time labels has its own buffer, so formatting one does not overwrite the
    // text returned for another.
    int slot = obj == &gui->oldvalue.header ? 0 : obj == &gui->addvalue.header ? 1 : 2;
    u32 value = data ? *(const u32 *)data : entered();
    TIMER_SetString(gui->str[slot], (s32)value);
    return gui->str[slot];
}

static const char *unit_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int u = (int)(intptr_t)data;
    u8 *field = u == UNIT_HOUR ? &tp->hour : u == UNIT_MINUTE ? &tp->minute : &tp->second;
    u8 changed = 0;
    *field = (u8)GUI_TextSelectHelper(*field, 0, unit_max[u], (s8)dir, 1, 10, &changed);
    // Only the entered amount is redrawn; the resulting value changes when Add or Set is pressed.
    if (changed) _GUI_Redraw(&gui->addvalue.header);
    // Static because the text is used after the return, with one buffer per unit so that the three
    // selectors do not share it.
    static char str[3][8];
    tfp_snprintf(str[u], sizeof(str[u]), "%2d", *field);
    return str[u];
}

static const char *button_name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

static void add_set_cb(guiObject_t *obj, const void *data) {
    (void)data;
    u32 value = entered();
    // Adds to the value read on opening, not to the last result, so pressing Add twice gives the
    // same as once.
    if (obj == &gui->add.header) value += tp->oldvalue;
    // A sum above the limit becomes 0 instead of being cut to the limit: 60 hours plus 50 hours is
    // 396000000 ms and gives 0, while exactly 100 hours is kept.
    tp->newvalue = value > PERMANENT_TIMER_MAX_MS ? 0 : value;
    _GUI_Redraw(&gui->newvalue.header);
}
