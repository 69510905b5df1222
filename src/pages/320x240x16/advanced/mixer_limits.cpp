/*
 * Lets the user edit one output channel's limit record through ten rows of a label and a selector.
 * The init fetches the live record into mp->limit, keeps a copy in origin for Revert and only then
 * creates the widgets, so their callbacks can rely on the pointer. A value callback serves both
 * ways: a nonzero dir changes the field first, and the text returned shows the field as it then
 * stands. Numbers and source names are formatted in one shared buffer, so a returned string lasts
 * only until the next callback. The safety switch governs the safe value: a change of switch goes
 * through update_safeval, which clears or enables the row below.
 */
#include "pages/320x240x16/advanced/mixer_limits.h"
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "inputs.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define REVERT_X  216
#define REVERT_Y  4
#define LABEL_X   8
#define VALUE_X   128
#define FIRST_Y   40
#define ROW_STEP  20
#define LONG_STEP 5

// The order is shared with row_labels and with value_cbs in the init, which are indexed by these
// numbers. A new row needs an entry at the same place in both tables, and LIMIT_ROWS raised to
// match.
enum LimitRow {
    ROW_REVERSE,
    ROW_FAILSAFE,
    ROW_SAFETY,
    ROW_SAFEVAL,
    ROW_MIN,
    ROW_MAX,
    ROW_SCALE_NEG,
    ROW_SCALE_POS,
    ROW_SUBTRIM,
    ROW_SPEED,
};

// Static prototypes
static void update_safeval(void);
static const char *label_cb(guiObject_t *obj, const void *data);
static void revert_cb(guiObject_t *obj, const void *data);
static const char *revert_text_cb(guiObject_t *obj, const void *data);
static const char *reverse_cb(guiObject_t *obj, int dir, void *data);
static void reverse_press_cb(guiObject_t *obj, void *data);
static const char *failsafe_cb(guiObject_t *obj, int dir, void *data);
static void failsafe_press_cb(guiObject_t *obj, void *data);
static const char *safety_cb(guiObject_t *obj, int dir, void *data);
static const char *safety_input_cb(guiObject_t *obj, int src, int value, void *data);
static void safety_press_cb(guiObject_t *obj, void *data);
static const char *safeval_cb(guiObject_t *obj, int dir, void *data);
static const char *min_cb(guiObject_t *obj, int dir, void *data);
static const char *max_cb(guiObject_t *obj, int dir, void *data);
static const char *scale_neg_cb(guiObject_t *obj, int dir, void *data);
static const char *scale_pos_cb(guiObject_t *obj, int dir, void *data);
static const char *subtrim_cb(guiObject_t *obj, int dir, void *data);
static const char *speed_cb(guiObject_t *obj, int dir, void *data);

// The two "Scale%s" entries are not shown from here: label_cb formats them itself, with a sign in
// place of the %s.
static const char *const row_labels[LIMIT_ROWS] = {
    "Reverse",   "Fail-safe", "Safety",  "Safe Val", "Min Limit",
    "Max Limit", "Scale%s",   "Scale%s", "Subtrim",  "Speed",
};

// "None" inverted is still none: the inversion bit goes with it.
static u8 no_bare_invert(int src) {
    // The low seven bits are the source number: 0x80 gives 0, while 0x85 is kept whole.
    return (src & 0x7F) ? (u8)src : 0;
}

static struct mixer_page *const mp = &pagemem.u.mixer_page;
static struct limit_obj *const gui = &gui_objs.u.limit;
static struct Limit origin; // the record as the page found it, for Revert
// Used by the label and the value callbacks alike, so no caller may hold on to the pointer across
// two of them.
static char text[24];

void PAGE_EditLimitsInit(int ch) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(NULL);
    mp->limit = MIXER_GetLimit(ch);
    // A channel without a limit record gets a page with no rows, so no callback can run on the
    // null pointer.
    if (!mp->limit) return;
    mp->channel = (u8)ch;
    // Copied before update_safeval below, which may already clear the safe value in the live
    // record.
    origin = *mp->limit;
    PAGE_ShowHeader_SetLabel(MIXPAGE_ChanNameProtoCB, (void *)(uintptr_t)ch);
    GUI_CreateButton(&gui->revert, REVERT_X, REVERT_Y, BUTTON_96, revert_text_cb, 0, revert_cb,
                     NULL);
    static const textselValueCallback_t value_cbs[LIMIT_ROWS] = {
        reverse_cb, failsafe_cb,  safety_cb,    safeval_cb, min_cb,
        max_cb,     scale_neg_cb, scale_pos_cb, subtrim_cb, speed_cb,
    };
    for (int row = 0; row < LIMIT_ROWS; row++) {
        // Row 0 lies at y 40 and row 9 at 40 + 9 * 20 = 220.
        u16 y = (u16)(FIRST_Y + row * ROW_STEP);
        GUI_CreateLabelBox(&gui->label[row], LABEL_X, y, 0, 0, &Display.font[FONT_DEFAULT],
                           label_cb, NULL, (const void *)(intptr_t)row);
        // Pressing toggles a flag bit in these three rows: reversal, fail-safe on or off, and
        // inversion of the safety switch. The other rows have no press action.
        textselSelectCallback_t press = row == ROW_REVERSE    ? reverse_press_cb
                                        : row == ROW_FAILSAFE ? failsafe_press_cb
                                        : row == ROW_SAFETY   ? safety_press_cb
                                                              : NULL;
        // The safety row takes a second callback, through which a source can also be chosen by its
        // input number.
        if (row == ROW_SAFETY)
            GUI_CreateTextSource(&gui->value[row], VALUE_X, y, TEXTSELECT_96, press, value_cbs[row],
                                 safety_input_cb, NULL);
        else
            GUI_CreateTextSelect(&gui->value[row], VALUE_X, y, TEXTSELECT_96, press, value_cbs[row],
                                 NULL);
    }
    // Must follow the loop, since it enables or disables a selector created there.
    update_safeval();
}

// The safe value means something only with a safety switch.
static void update_safeval(void) {
    u8 enable = (mp->limit->safetysw & 0x7F) != 0;
    // This clears the live record, so a switch chosen again later starts from a safe value of 0,
    // not from the earlier one.
    if (!enable) mp->limit->safetyval = 0;
    GUI_TextSelectEnable(&gui->value[ROW_SAFEVAL], enable);
    // The change comes from another row's callback or from Revert, so this row has to be told to
    // draw itself again.
    _GUI_Redraw(&gui->value[ROW_SAFEVAL].header);
}

static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // The row number travels inside the data pointer itself; it points at nothing.
    int row = (int)(intptr_t)data;
    if (row == ROW_SCALE_NEG || row == ROW_SCALE_POS) {
        tfp_snprintf(text, sizeof(text), _tr("Scale%s"), row == ROW_SCALE_NEG ? "-" : "+");
        return text;
    }
    return _tr(row_labels[row]);
}

static const char *revert_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Revert");
}

// Puts the whole record back in one copy. The safe value row is then set again, because the
// restored record may have a safety switch where the edited one had none, or the reverse.
static void revert_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    *mp->limit = origin;
    update_safeval();
    for (int row = 0; row < LIMIT_ROWS; row++)
        _GUI_Redraw(&gui->value[row].header);
}

static const char *reverse_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // The direction names the state instead of toggling it: up always means reversed, down always
    // normal, and a second step the same way changes nothing.
    if (dir > 0) mp->limit->flags |= CH_REVERSE;
    if (dir < 0) mp->limit->flags &= (u8)~CH_REVERSE;
    // The title shows the channel name, which carries a "!" while the channel is reversed.
    if (dir) _GUI_Redraw(&gui_objs.page.title.header);
    return _tr((mp->limit->flags & CH_REVERSE) ? "Reversed" : "Normal");
}

static void reverse_press_cb(guiObject_t *obj, void *data) {
    (void)data;
    mp->limit->flags ^= CH_REVERSE;
    _GUI_Redraw(obj);
    _GUI_Redraw(&gui_objs.page.title.header);
}

static const char *failsafe_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // While fail-safe is off, steps are ignored and the stored value is left alone, so it shows up
    // again when a press turns the flag back on.
    if (!(mp->limit->flags & CH_FAILSAFE_EN)) return _tr("Off");
    // The range of -125 to 125 fits the signed byte the value is stored in.
    if (dir)
        mp->limit->failsafe =
            (s8)GUI_TextSelectHelper(mp->limit->failsafe, -125, 125, (s8)dir, 1, LONG_STEP, NULL);
    tfp_snprintf(text, sizeof(text), "%d", mp->limit->failsafe);
    return text;
}

static void failsafe_press_cb(guiObject_t *obj, void *data) {
    (void)data;
    mp->limit->flags ^= CH_FAILSAFE_EN;
    _GUI_Redraw(obj);
}

static const char *safety_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    mp->limit->safetysw = no_bare_invert(INPUT_SelectSource(mp->limit->safetysw, dir, &changed));
    // Going to or from no switch decides whether the safe value may be edited, so its row is
    // brought up to date here.
    if (changed) update_safeval();
    return INPUT_SourceName(text, sizeof(text), mp->limit->safetysw);
}

// Works as safety_cb does, but takes the source from the input number src instead of stepping to
// it.
static const char *safety_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)obj;
    (void)value;
    (void)data;
    u8 changed = 0;
    mp->limit->safetysw = no_bare_invert(INPUT_SelectInput(mp->limit->safetysw, src, &changed));
    if (changed) update_safeval();
    return INPUT_SourceName(text, sizeof(text), mp->limit->safetysw);
}

static void safety_press_cb(guiObject_t *obj, void *data) {
    (void)data;
    // No switch means nothing to invert. Flipping the bit leaves the source number as it was, so
    // update_safeval is not needed.
    if (!(mp->limit->safetysw & 0x7F)) return;
    mp->limit->safetysw ^= INPUT_SOURCE_INVERT;
    _GUI_Redraw(obj);
}

static const char *safeval_cb(guiObject_t *obj, int dir, void *data) {
    (void)data;
    // Agrees with the record: update_safeval stores 0 whenever it disables this row.
    if (!GUI_IsTextSelectEnabled(obj)) return "0";
    // Up to 150 either way is more than a signed byte holds, hence the s16.
    if (dir)
        mp->limit->safetyval =
            (s16)GUI_TextSelectHelper(mp->limit->safetyval, -150, 150, (s8)dir, 1, LONG_STEP, NULL);
    tfp_snprintf(text, sizeof(text), "%d", mp->limit->safetyval);
    return text;
}

static const char *min_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // The lower limit is stored as a positive amount and shown negative: 100 appears as -100, and
    // a step up to -99 stores 99. Both negations are needed for up to mean towards zero.
    if (dir)
        mp->limit->min =
            (u8)-GUI_TextSelectHelper(-(int)mp->limit->min, -250, 0, (s8)dir, 1, LONG_STEP, NULL);
    tfp_snprintf(text, sizeof(text), "%d", -(int)mp->limit->min);
    return text;
}

static const char *max_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    if (dir)
        mp->limit->max =
            (u8)GUI_TextSelectHelper(mp->limit->max, 0, 250, (s8)dir, 1, LONG_STEP, NULL);
    tfp_snprintf(text, sizeof(text), "%d", mp->limit->max);
    return text;
}

// 0 stands for "the same as the positive scale".
static const char *scale_neg_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    struct Limit *l = mp->limit;
    int value = l->servoscale_neg ? l->servoscale_neg : l->servoscale;
    // The range starts at 1, which keeps 0 free as the mark for following the positive scale.
    if (dir) value = GUI_TextSelectHelper(value, 1, 250, (s8)dir, 1, LONG_STEP, NULL);
    // With a positive scale of 100 and 0 stored, the row shows 100. A step to 101 stores 101; a
    // step back to 100 stores 0 again, and the row follows the positive scale once more.
    if (dir) l->servoscale_neg = (u8)(value == l->servoscale ? 0 : value);
    tfp_snprintf(text, sizeof(text), "%d", value);
    return text;
}

static const char *scale_pos_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    struct Limit *l = mp->limit;
    u8 changed = 0;
    if (dir)
        l->servoscale =
            (u8)GUI_TextSelectHelper(l->servoscale, 1, 250, (s8)dir, 1, LONG_STEP, &changed);
    // A negative scale of 0 shows this value, so its row changes along with this one. A negative
    // scale with a value of its own is not affected.
    if (changed && !l->servoscale_neg) _GUI_Redraw(&gui->value[ROW_SCALE_NEG].header);
    tfp_snprintf(text, sizeof(text), "%d", l->servoscale);
    return text;
}

static const char *subtrim_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // Counted in tenths: -500 to 500 is -50.0 to 50.0, and the long step of 10 is one whole unit.
    if (dir)
        mp->limit->subtrim =
            (s16)GUI_TextSelectHelper(mp->limit->subtrim, -500, 500, (s8)dir, 1, 10, NULL);
    int value = mp->limit->subtrim;
    // The sign is printed apart because the whole part may be zero: -5 has to read "-0.5", but -5
    // / 10 is 0 and would lose it. In the same way -123 gives "-12.3".
    tfp_snprintf(text, sizeof(text), "%s%d.%d", value < 0 ? "-" : "", abs(value) / 10,
                 abs(value) % 10);
    return text;
}

static const char *speed_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    if (dir)
        mp->limit->speed =
            (u8)GUI_TextSelectHelper(mp->limit->speed, 0, 250, (s8)dir, 1, LONG_STEP, NULL);
    tfp_snprintf(text, sizeof(text), "%d", mp->limit->speed);
    return text;
}
