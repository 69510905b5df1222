/*
 * Fills a scrolling list in which a row edits one entry of Model.timer in place, with no OK step.
 * The timer's index travels as the callback data of the row's controls, and the callbacks turn it
 * back into an index. row_cb creates the objects for all timer types, some at the same position,
 * and apply_visibility then shows those the current type uses. Changing the type, a source or the
 * start value resets the timer, and a new type also runs apply_visibility again.
 */
#include "pages/320x240x16/timer_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer_standard.h"
#include "timer.h"

#define LIST_X     0
#define LIST_Y     40
#define LIST_W     320
#define LIST_H     200
// Two rows of 100 fill the 200 of LIST_H, matching TIMER_ROWS_SHOWN, the size of the object arrays
// that relrow indexes. A smaller row height would need larger arrays.
#define ROW_H      100
#define LABEL_X    30
#define LABEL_W    100
#define LABEL_H    18
#define VALUE_X    130
#define LINE       20
#define START_MAX  5940 // seconds: 99 minutes
#define START_STEP 5
#define START_LONG 30

// Static prototypes
static int row_cb(int absrow, int relrow, int y, void *data);
static void apply_visibility(int relrow);
static void show(guiObject_t *obj, u8 shown);
static u8 advanced(void);
static u8 throttle_only(void);
static const char *name_cb(guiObject_t *obj, const void *data);
static const char *tr_cb(guiObject_t *obj, const void *data);
static const char *switch_label_cb(guiObject_t *obj, const void *data);
static const char *type_cb(guiObject_t *obj, int dir, void *data);
static const char *src_cb(guiObject_t *obj, int dir, void *data);
static const char *resetsrc_cb(guiObject_t *obj, int dir, void *data);
static const char *src_input_cb(guiObject_t *obj, int src, int value, void *data);
static const char *resetsrc_input_cb(guiObject_t *obj, int src, int value, void *data);
static void invert_cb(guiObject_t *obj, void *data);
static void resetsrc_invert_cb(guiObject_t *obj, void *data);
static const char *source_text(guiObject_t *obj, u8 src);
static u8 step_source(u8 src, int dir, u8 *changed);
static const char *start_cb(guiObject_t *obj, int dir, void *data);
static const char *perm_value_cb(guiObject_t *obj, const void *data);
static void reset_perm_cb(guiObject_t *obj, const void *data);
static const char *set_to_name_cb(guiObject_t *obj, const void *data);
static void set_to_cb(guiObject_t *obj, const void *data);
static int row_of(void *data);

static struct timer_obj *const gui = &gui_objs.u.timer;
static u16 current_selected;
// Two texts per shown row: slot 2 * row for the switch and 2 * row + 1 for the reset switch, so
// that names visible together don't share a buffer.
static char source_str[TIMER_ROWS_SHOWN * 2][24];
static char start_str[TIMER_ROWS_SHOWN][24];

// Indexed by enum TimerType, so the order has to follow the enum. type_cb translates the entry
// when it returns it.
static const char *const type_names[TIMER_LAST] = {"stopwatch", "stop-prop", "countdown",
                                                   "cntdn-prop", "permanent"};

void PAGE_TimerInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TIMER));
    GUI_CreateScrollable(&gui->scrollable, LIST_X, LIST_Y, LIST_W, LIST_H, ROW_H, NUM_TIMERS,
                         row_cb, NULL, NULL, NULL);
    // Shown as a quick page it selects nothing, so that left and right go on to the next one.
    if (PAGE_GetCurrentID() == PAGEID_TIMER)
        PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

void PAGE_TimerEvent(void) {}

// absrow is the timer's index, relrow the slot on the screen whose objects show it.
static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    // The index itself is stored in the pointer, which is never dereferenced; for timer 0 it is a
    // null pointer.
    void *t = (void *)(intptr_t)absrow;
    const struct LabelDesc *font = &Display.font[FONT_DEFAULT];
    GUI_CreateLabelBox(&gui->name[relrow], LABEL_X, (u16)y, LABEL_W, LABEL_H, font, name_cb, NULL,
                       t);
    GUI_CreateTextSelect(&gui->type[relrow], VALUE_X, (u16)y, TEXTSELECT_96, NULL, type_cb, t);
    GUI_CreateLabelBox(&gui->switchlbl[relrow], LABEL_X, (u16)(y + LINE), LABEL_W, LABEL_H, font,
                       switch_label_cb, NULL, t);
    GUI_CreateTextSource(&gui->src[relrow], VALUE_X, (u16)(y + LINE), TEXTSELECT_96, invert_cb,
                         src_cb, src_input_cb, t);
    // The reset button of a permanent timer and the reset switch of the other types share this
    // line; apply_visibility leaves at most one of the two pairs shown.
    GUI_CreateLabelBox(&gui->resetpermlbl[relrow], LABEL_X, (u16)(y + 2 * LINE), LABEL_W, LABEL_H,
                       font, tr_cb, NULL, "Reset");
    GUI_CreateButton(&gui->resetperm[relrow], VALUE_X, (u16)(y + 2 * LINE), BUTTON_96x16,
                     perm_value_cb, 0, reset_perm_cb, t);
    GUI_CreateLabelBox(&gui->resetlbl[relrow], LABEL_X, (u16)(y + 2 * LINE), LABEL_W, LABEL_H, font,
                       tr_cb, NULL, "Reset sw");
    GUI_CreateTextSource(&gui->resetsrc[relrow], VALUE_X, (u16)(y + 2 * LINE), TEXTSELECT_96,
                         resetsrc_invert_cb, resetsrc_cb, resetsrc_input_cb, t);
    // In standard mode there is no reset switch, so Start moves up into its line: for y = 40 it
    // lies at 80 instead of 100.
    int r = y + (advanced() ? 3 : 2) * LINE;
    GUI_CreateLabelBox(&gui->startlbl[relrow], LABEL_X, (u16)r, LABEL_W, LABEL_H, font, tr_cb, NULL,
                       "Start");
    GUI_CreateTextSelect(&gui->start[relrow], VALUE_X, (u16)r, TEXTSELECT_96, NULL, start_cb, t);
    // Start uses this same line in advanced mode. They don't clash, since one belongs to permanent
    // timers and the other to countdowns.
    GUI_CreateButton(&gui->setperm[relrow], VALUE_X, (u16)(y + 3 * LINE), BUTTON_96x16,
                     set_to_name_cb, 0, set_to_cb, t);
    // Comes last because it hides objects created above and reads the timer's index from the type
    // selector.
    apply_visibility(relrow);
    return 0;
}

// Only the objects of the timer's type are shown (and selectable).
static void apply_visibility(int relrow) {
    int t = (int)(intptr_t)gui->type[relrow].cb_data;
    enum TimerType type = Model.timer[t].type;
    u8 perm = type == TIMER_PERMANENT;
    u8 countdown = type == TIMER_COUNTDOWN || type == TIMER_COUNTDOWN_PROP;
    show(&gui->resetpermlbl[relrow].header, perm);
    show(&gui->resetperm[relrow].header, perm);
    show(&gui->resetlbl[relrow].header, !perm && advanced());
    show(&gui->resetsrc[relrow].header, !perm && advanced());
    show(&gui->startlbl[relrow].header, countdown);
    show(&gui->start[relrow].header, countdown);
    show(&gui->setperm[relrow].header, perm);
    // The label's text depends on the type (Control or Switch), so it is drawn again although it
    // stays visible.
    _GUI_Redraw(&gui->switchlbl[relrow].header);
}

// Hidden and selectable are set together so that the selection can't land on an object that isn't
// drawn.
static void show(guiObject_t *obj, u8 shown) {
    GUI_SetHidden(obj, !shown);
    GUI_SetSelectable(obj, shown);
}

static u8 advanced(void) {
    return Model.mixer_mode != MIXER_STANDARD;
}

// A standard-mode helicopter times its throttle channel only.
static u8 throttle_only(void) {
    return Model.type == MODELTYPE_HELI && Model.mixer_mode == MIXER_STANDARD;
}

// Finds the slot that shows a timer by comparing its data with that of the type selectors. The
// used check matters for timer 0, whose data is a null pointer and could match an empty slot.
// Returns -1 when no slot shows the timer; callers then fall back to buffer 0 or skip the row
// update.
static int row_of(void *data) {
    for (int i = 0; i < TIMER_ROWS_SHOWN; i++)
        if (OBJ_IS_USED(&gui->type[i].header) && gui->type[i].cb_data == data) return i;
    return -1;
}

static const char *name_cb(guiObject_t *obj, const void *data) {
    int t = (int)(intptr_t)data;
    int row = row_of((void *)data);
    char *str = row >= 0 ? gui->name_str[row] : gui->name_str[0];
    (void)obj;
    tfp_snprintf(str, sizeof(gui->name_str[0]), _tr("Timer%d"), t + 1);
    return str;
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

static const char *switch_label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    enum TimerType type = Model.timer[(intptr_t)data].type;
    u8 prop = type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
    return _tr(prop ? "Control" : "Switch");
}

static const char *type_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int t = (int)(intptr_t)data;
    struct Timer *timer = &Model.timer[t];
    // A stored type outside the enum counts as stopwatch. It then differs from the stored value,
    // so the block below writes the correction back, even when dir is 0.
    int type = timer->type < TIMER_LAST ? timer->type : TIMER_STOPWATCH;
    // Stepping up wraps from permanent to stopwatch, while stepping down stops at stopwatch.
    if (dir > 0)
        type = type == TIMER_PERMANENT ? TIMER_STOPWATCH : type + 1;
    else if (dir < 0 && type > TIMER_STOPWATCH)
        type--;
    if (type != (int)timer->type) {
        timer->type = (enum TimerType)type;
        TIMER_Reset((unsigned)t);
        int row = row_of(data);
        if (row >= 0) apply_visibility(row);
    }
    return _tr(type_names[type]);
}

// Steps a source and reports through changed whether it moved, which the callers use to decide on
// a reset. In throttle-only mode the choice has two states, none and the throttle channel: from 0,
// up gives the throttle, another up changes nothing, and down gives 0 again.
static u8 step_source(u8 src, int dir, u8 *changed) {
    *changed = 0;
    if (!dir) return src;
    if (!throttle_only()) return (u8)INPUT_SelectSource(src, dir, changed);
    u8 throttle = (u8)(INPUT_FIRST_CHANNEL + mapped_std_channels.throttle);
    u8 next = src;
    // Going up keeps the inversion flag; going down to none drops it with the source.
    if (dir > 0 && (src & 0x7F) != throttle)
        next = (u8)(throttle | (src & INPUT_SOURCE_INVERT));
    else if (dir < 0 && (src & 0x7F))
        next = 0;
    *changed = next != src;
    return next;
}

// Finds the text buffer by comparing obj with the selectors of both rows. The press is enabled
// only while a source is set, as without one there is nothing to invert.
static const char *source_text(guiObject_t *obj, u8 src) {
    int slot = 0;
    for (int i = 0; i < TIMER_ROWS_SHOWN; i++) {
        if (obj == &gui->src[i].header) slot = 2 * i;
        if (obj == &gui->resetsrc[i].header) slot = 2 * i + 1;
    }
    GUI_TextSelectEnablePress((guiTextSelect_t *)obj, (src & 0x7F) != 0);
    return INPUT_SourceName(source_str[slot], sizeof(source_str[slot]), src);
}

static const char *src_cb(guiObject_t *obj, int dir, void *data) {
    int t = (int)(intptr_t)data;
    u8 changed;
    Model.timer[t].src = step_source(Model.timer[t].src, dir, &changed);
    if (changed) TIMER_Reset((unsigned)t);
    return source_text(obj, Model.timer[t].src);
}

static const char *resetsrc_cb(guiObject_t *obj, int dir, void *data) {
    int t = (int)(intptr_t)data;
    u8 changed;
    Model.timer[t].resetsrc = step_source(Model.timer[t].resetsrc, dir, &changed);
    if (changed) TIMER_Reset((unsigned)t);
    return source_text(obj, Model.timer[t].resetsrc);
}

// Takes over an input given directly instead of by stepping. In throttle-only mode it is ignored
// and the current name returned, because the input might be something other than the throttle.
static const char *src_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)value;
    int t = (int)(intptr_t)data;
    if (!throttle_only()) {
        u8 changed = 0;
        Model.timer[t].src = (u8)INPUT_SelectInput(Model.timer[t].src, src, &changed);
        if (changed) TIMER_Reset((unsigned)t);
    }
    return source_text(obj, Model.timer[t].src);
}

static const char *resetsrc_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)value;
    int t = (int)(intptr_t)data;
    if (!throttle_only()) {
        u8 changed = 0;
        Model.timer[t].resetsrc = (u8)INPUT_SelectInput(Model.timer[t].resetsrc, src, &changed);
        if (changed) TIMER_Reset((unsigned)t);
    }
    return source_text(obj, Model.timer[t].resetsrc);
}

// The low seven bits are the source number; while they are 0 the press does nothing and the timer
// isn't reset. XOR makes a second press restore the original sense.
static void invert_cb(guiObject_t *obj, void *data) {
    int t = (int)(intptr_t)data;
    if (!(Model.timer[t].src & 0x7F)) return;
    Model.timer[t].src ^= INPUT_SOURCE_INVERT;
    TIMER_Reset((unsigned)t);
    _GUI_Redraw(obj);
}

static void resetsrc_invert_cb(guiObject_t *obj, void *data) {
    int t = (int)(intptr_t)data;
    if (!(Model.timer[t].resetsrc & 0x7F)) return;
    Model.timer[t].resetsrc ^= INPUT_SOURCE_INVERT;
    TIMER_Reset((unsigned)t);
    _GUI_Redraw(obj);
}

static const char *start_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int t = (int)(intptr_t)data;
    u8 changed = 0;
    // The start value is kept in seconds and turned into milliseconds for the text below, so 90 is
    // passed on as 90000.
    Model.timer[t].timer = (u16)GUI_TextSelectHelper(Model.timer[t].timer, 0, START_MAX, (s8)dir,
                                                     START_STEP, START_LONG, &changed);
    if (changed) TIMER_Reset((unsigned)t);
    int row = row_of(data);
    char *str = start_str[row >= 0 ? row : 0];
    TIMER_SetString(str, (s32)Model.timer[t].timer * 1000);
    return str;
}

static const char *perm_value_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int t = (int)(intptr_t)data;
    int row = row_of((void *)data);
    char *str = gui->time_str[row >= 0 ? row : 0];
    // val goes to TIMER_SetString unscaled: it is already in milliseconds, unlike the start value.
    TIMER_SetString(str, (s32)Model.timer[t].val);
    return str;
}

// Nothing is reset here; the dialog is handed the timer's index as its data.
static void reset_perm_cb(guiObject_t *obj, const void *data) {
    PAGE_ShowResetPermTimerDialog(obj, (void *)data);
}

static const char *set_to_name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Set to");
}

static void set_to_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    PAGE_PushByID(PAGEID_SETTIMER, (int)(intptr_t)data);
}
