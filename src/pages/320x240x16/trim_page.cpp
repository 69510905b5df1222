/*
 * Runs two pages over Model.trims: a list and an editor for one trim. In the list the step is
 * changed straight in the model, and a press on the source opens the editor for that trim. The
 * editor works on a copy in tp->trim that ok_cb writes back, so leaving without OK drops the
 * edits. Both pages share step_trim and step_text for choosing and showing a step, and neg_in_use
 * for whether the negative button counts.
 */
#include "pages/320x240x16/trim_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"

#include <string.h>

#define HEAD_Y       40
#define HEAD_H       15
#define LIST_X       4
#define LIST_Y       64
#define LIST_W       312
#define SRC_X        4
#define NEG_X        78
#define POS_X        140
#define STEP_X       202
#define LABEL_W      60
#define LABEL_H      16
#define EDIT_LABEL_X 64
#define EDIT_VALUE_X 160
#define EDIT_ROW_Y   80
#define EDIT_LINE    24
#define OK_X         264
#define OK_Y         4
// Step values run from 1 to 193: 190 numeric ones and the three special ones above them.
#define STEP_SPAN    193 // positions of the step selector
// Also the highest button number: step_button includes it in its range.
#define NUM_BUTTONS  18

// The order sets the row on the screen, indexes edit->value and has to match edit_labels.
enum { EDIT_INPUT, EDIT_STEP, EDIT_NEG, EDIT_POS, EDIT_SWITCH, EDIT_ROWS };

// Static prototypes
static int row_cb(int absrow, int relrow, int y, void *data);
static const char *tr_cb(guiObject_t *obj, const void *data);
static const char *src_name_cb(guiObject_t *obj, const void *data);
static void src_press_cb(guiObject_t *obj, const void *data);
static const char *neg_cb(guiObject_t *obj, const void *data);
static const char *pos_cb(guiObject_t *obj, const void *data);
static const char *list_step_cb(guiObject_t *obj, int dir, void *data);
static u8 step_trim(u8 step, int dir);
static const char *step_text(u8 step);
static u8 neg_in_use(u8 step);
static void edit_follow_step(void);
static const char *edit_input_cb(guiObject_t *obj, int dir, void *data);
static const char *edit_input_moved_cb(guiObject_t *obj, int src, int value, void *data);
static const char *edit_step_cb(guiObject_t *obj, int dir, void *data);
static const char *edit_button_cb(guiObject_t *obj, int dir, void *data);
static u8 step_button(u8 button, int dir);
static const char *edit_switch_cb(guiObject_t *obj, int dir, void *data);
static const char *edit_switch_moved_cb(guiObject_t *obj, int src, int value, void *data);
static void ok_cb(guiObject_t *obj, const void *data);

static struct trim_obj *const gui = &gui_objs.u.trim;
static struct trimedit_obj *const edit = &gui_objs.u.trimedit;
static struct trim_page *const tp = &pagemem.u.trim_page;
static u16 current_selected;
// One buffer each for the input and the switch name, as the editor shows both at once.
static char str_buf[2][24];

static const char *const edit_labels[EDIT_ROWS] = {"Input", "Trim Step", "Trim -", "Trim +",
                                                   "Switch"};

void PAGE_TrimInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TRIM));
    static const struct {
        u16 x, w;
        const char *text;
    } heads[4] = {
        {4, 64, "Input"}, {72, 64, "Trim -"}, {134, 64, "Trim +"}, {196, 108, "Trim Step"}};
    for (int i = 0; i < 4; i++) {
        GUI_CreateLabelBox(&gui->head[i], heads[i].x, HEAD_Y, heads[i].w, HEAD_H,
                           &Display.font[FONT_NARROW], tr_cb, NULL, heads[i].text);
    }
    GUI_CreateScrollable(&gui->scrollable, LIST_X, LIST_Y, LIST_W, TRIM_LIST_H, TRIM_ROW_H,
                         NUM_TRIMS, row_cb, NULL, NULL, NULL);
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

// absrow is the trim's index, handed to the callbacks as their data, and relrow the slot of the
// row's objects. The two button names are plain labels here; they are changed in the editor.
static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    void *i = (void *)(intptr_t)absrow;
    GUI_CreateButton(&gui->src[relrow], SRC_X, (u16)y, BUTTON_64x16, src_name_cb, 0, src_press_cb,
                     i);
    GUI_CreateLabelBox(&gui->neg[relrow], NEG_X, (u16)y, LABEL_W, LABEL_H,
                       &Display.font[FONT_DEFAULT], neg_cb, NULL, i);
    GUI_CreateLabelBox(&gui->pos[relrow], POS_X, (u16)y, LABEL_W, LABEL_H,
                       &Display.font[FONT_DEFAULT], pos_cb, NULL, i);
    GUI_CreateTextSelect(&gui->step[relrow], STEP_X, (u16)y, TEXTSELECT_96, NULL, list_step_cb, i);
    return 2;
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

// Finds the row's own buffer by comparing obj with the source buttons, so that the names of the
// visible rows don't overwrite one another.
static const char *src_name_cb(guiObject_t *obj, const void *data) {
    int slot = 0;
    for (int r = 0; r < TRIM_ROWS_SHOWN; r++)
        if (obj == &gui->src[r].header) slot = r;
    return INPUT_SourceName(gui->src_str[slot], sizeof(gui->src_str[slot]),
                            MIXER_MapChannel(Model.trims[(intptr_t)data].src));
}

static void src_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    PAGE_PushByID(PAGEID_TRIMEDIT, (int)(intptr_t)data);
}

static const char *neg_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    const struct Trim *trim = &Model.trims[(intptr_t)data];
    // Momentary and toggle trims read None whatever button is stored; the stored one isn't
    // cleared.
    return neg_in_use(trim->step) ? INPUT_ButtonName(trim->neg) : _tr("None");
}

static const char *pos_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return INPUT_ButtonName(Model.trims[(intptr_t)data].pos);
}

static const char *list_step_cb(guiObject_t *obj, int dir, void *data) {
    int i = (int)(intptr_t)data;
    u8 step = step_trim(Model.trims[i].step, dir);
    if (step != Model.trims[i].step) {
        Model.trims[i].step = step;
        // Whether the negative button reads None depends on the step, so the label in the same row
        // is drawn again.
        for (int r = 0; r < TRIM_ROWS_SHOWN; r++)
            if (obj == &gui->step[r].header) _GUI_Redraw(&gui->neg[r].header);
    }
    return step_text(step);
}

// The selector runs On/Off, Toggle, Momentary, then 0.1 ... 9.9, 10 ... 100.
static u8 step_trim(u8 step, int dir) {
    // Selector positions are the step values rotated by three places, which puts the special steps
    // first although they have the highest values. Steps 191, 192 and 193 become positions 0, 1
    // and 2, and step 1 (0.1) becomes 3.
    int pos = (step + 2) % STEP_SPAN;
    pos = GUI_TextSelectHelper(pos, 0, STEP_SPAN - 1, (s8)dir, 1, 5, NULL);
    // The way back: position 0 gives 190 + 1 = 191, and position 3 gives 0 + 1 = 1. With dir 0 a
    // step from 1 to 193 comes back unchanged, so callers can compare to detect a change.
    return (u8)(((pos + STEP_SPAN - 3) % STEP_SPAN) + 1);
}

// Below 100 a step counts tenths, from 100 on whole units: 15 reads 1.5, 99 reads 9.9, 100 reads
// 10 and 190 reads 100. Numeric texts share one static buffer, so a result lasts only until the
// next numeric call.
static const char *step_text(u8 step) {
    static char str[8];
    if (step == TRIM_MOMENTARY) return _tr("Momentary");
    if (step == TRIM_TOGGLE) return _tr("Toggle");
    if (step == TRIM_ONOFF) return _tr("On/Off");
    if (step >= 100)
        tfp_snprintf(str, sizeof(str), "%d", step - 90);
    else
        tfp_snprintf(str, sizeof(str), "%d.%d", step / 10, step % 10);
    return str;
}

// True for the numeric steps and also for On/Off, which uses two buttons.
static u8 neg_in_use(u8 step) {
    return step != TRIM_MOMENTARY && step != TRIM_TOGGLE;
}

void PAGE_TrimEditInit(int page) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // An index out of range opens trim 0.
    tp->index = (u8)(page >= 0 && page < NUM_TRIMS ? page : 0);
    // The edits go to this copy, so the trim in the model keeps its old settings until OK.
    tp->trim = Model.trims[tp->index];
    PAGE_ShowHeader(_tr("Trim"));
    PAGE_CreateOkButton(OK_X, OK_Y, ok_cb);
    for (int r = 0; r < EDIT_ROWS; r++) {
        u16 y = (u16)(EDIT_ROW_Y + EDIT_LINE * r);
        // Every label starts at the same place, level with its selector.
        struct LabelDesc desc = Display.font[FONT_DEFAULT];
        desc.style = LABEL_LEFT;
        GUI_CreateLabelBox(&edit->label[r], EDIT_LABEL_X, y, EDIT_VALUE_X - EDIT_LABEL_X - 2, 16,
                           &desc, tr_cb, NULL, edit_labels[r]);
        switch (r) {
        case EDIT_INPUT:
            GUI_CreateTextSource(&edit->value[r], EDIT_VALUE_X, y, TEXTSELECT_96, NULL,
                                 edit_input_cb, edit_input_moved_cb, NULL);
            break;
        case EDIT_STEP:
            GUI_CreateTextSelect(&edit->value[r], EDIT_VALUE_X, y, TEXTSELECT_96, NULL,
                                 edit_step_cb, NULL);
            break;
        case EDIT_NEG:
            // The callback gets the address of the field to change, so one function serves both
            // button rows.
            GUI_CreateTextSelect(&edit->value[r], EDIT_VALUE_X, y, TEXTSELECT_96, NULL,
                                 edit_button_cb, &tp->trim.neg);
            break;
        case EDIT_POS:
            GUI_CreateTextSelect(&edit->value[r], EDIT_VALUE_X, y, TEXTSELECT_96, NULL,
                                 edit_button_cb, &tp->trim.pos);
            break;
        default:
            GUI_CreateTextSource(&edit->value[r], EDIT_VALUE_X, y, TEXTSELECT_96, NULL,
                                 edit_switch_cb, edit_switch_moved_cb, NULL);
            break;
        }
    }
    // Has to follow the loop, as it enables or disables selectors created there.
    edit_follow_step();
}

// Momentary and toggle trims use one button and no switch; on/off ones two buttons.
static void edit_follow_step(void) {
    u8 step = tp->trim.step;
    // The special steps have the highest values, so whatever lies below TRIM_ONOFF is an amount.
    // The switch selector is enabled for those alone.
    u8 numeric = step < TRIM_ONOFF;
    GUI_TextSelectEnable(&edit->value[EDIT_NEG], neg_in_use(step));
    GUI_TextSelectEnable(&edit->value[EDIT_SWITCH], numeric);
}

static const char *edit_input_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    tp->trim.src = (u8)INPUT_SelectSource(tp->trim.src, dir, NULL);
    return INPUT_SourceName(str_buf[0], sizeof(str_buf[0]), MIXER_MapChannel(tp->trim.src));
}

static const char *edit_input_moved_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)obj;
    (void)value;
    (void)data;
    tp->trim.src = (u8)MIXER_MapChannel((unsigned)INPUT_SelectInput(tp->trim.src, src, NULL));
    return INPUT_SourceName(str_buf[0], sizeof(str_buf[0]), MIXER_MapChannel(tp->trim.src));
}

static const char *edit_step_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 step = step_trim(tp->trim.step, dir);
    // The other selectors are touched only on a real change, not when the call is just for the
    // text.
    if (step != tp->trim.step) {
        tp->trim.step = step;
        edit_follow_step();
    }
    return step_text(step);
}

static const char *edit_button_cb(guiObject_t *obj, int dir, void *data) {
    u8 *button = (u8 *)data;
    // While the step leaves this button unused the row reads None. The stored button is kept, so
    // it shows again after a change back.
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    *button = step_button(*button, dir);
    return INPUT_ButtonName(*button);
}

// Buttons that are not fitted are passed over; with none fitted that way, it stays.
static u8 step_button(u8 button, int dir) {
    int step = dir > 0 ? 1 : dir < 0 ? -1 : 0;
    if (!step) return button;
    // Walks on to the next fitted button: if 5 and 6 are ignored, up from 4 gives 7. It doesn't
    // wrap, and the bounds keep the shift count between 0 and 18.
    for (int next = button + step; next >= 0 && next <= NUM_BUTTONS; next += step) {
        if (!(Transmitter.ignore_buttons & (1u << next))) return (u8)next;
    }
    return button;
}

static const char *edit_switch_cb(guiObject_t *obj, int dir, void *data) {
    (void)data;
    // With one of the special steps the selector is disabled; it then reads None and the stored
    // switch stays untouched.
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    tp->trim.sw = (u8)INPUT_SelectSource(tp->trim.sw, dir, NULL);
    return INPUT_SourceName(str_buf[1], sizeof(str_buf[1]), tp->trim.sw);
}

static const char *edit_switch_moved_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)value;
    (void)data;
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    // The moved input replaces the switch outright, without stepping. The check above keeps it
    // from changing a trim whose step uses no switch.
    tp->trim.sw = (u8)src;
    return INPUT_SourceNameAbbrevSwitch(str_buf[1], sizeof(str_buf[1]), tp->trim.sw);
}

// The trim's values stay as the trim buttons left them while the editor was open.
static void ok_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    struct Trim *trim = &Model.trims[tp->index];
    // Must come before the assignment below, which overwrites the whole trim: without it the value
    // would jump back to what it was when the editor opened.
    memcpy(tp->trim.value, trim->value, sizeof(trim->value));
    *trim = tp->trim;
    // The trim's buttons may have changed, so they are registered anew once the model holds them.
    MIXER_RegisterTrimButtons();
    PAGE_Pop();
}
