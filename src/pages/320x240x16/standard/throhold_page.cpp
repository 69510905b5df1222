/*
 * Edits the safety switch and safety value of the throttle channel's entry in Model.limits. There
 * is no separate on/off flag: the hold is on exactly when safetysw is nonzero, and both the step
 * and the press callback change it through set_hold. hold_cb also enables the position selector to
 * match, and position_cb shows and steps the position only while the hold is on.
 */
#include "pages/320x240x16/standard/throhold_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer_standard.h"

#define LABEL_X      30
#define VALUE_X      150
#define HOLD_Y       80
#define POSITION_Y   120
#define HOLD_DEFAULT -110
#define POSITION_MAX 200

// Static prototypes
static struct Limit *throttle_limit(void);
static const char *hold_cb(guiObject_t *obj, int dir, void *data);
static void hold_toggle_cb(guiObject_t *obj, void *data);
static const char *position_cb(guiObject_t *obj, int dir, void *data);
static void set_hold(u8 on);

static struct stdthrohold_obj *const gui = &gui_objs.u.stdmix.throhold;
static char value_str[16];

void PAGE_ThroHoldInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(NULL);
    PAGE_ShowHeader_SetLabel(STDMIX_TitleString,
                             STDMIX_TitleData(PAGEID_THROHOLD, SWITCHFUNC_HOLD));
    GUI_CreateLabelBox(&gui->label[0], LABEL_X, HOLD_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "Thr hold");
    GUI_CreateTextSelect(&gui->value[0], VALUE_X, HOLD_Y, TEXTSELECT_128, hold_toggle_cb, hold_cb,
                         NULL);
    GUI_CreateLabelBox(&gui->label[1], LABEL_X, POSITION_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "Hold position");
    GUI_CreateTextSelect(&gui->value[1], VALUE_X, POSITION_Y, TEXTSELECT_128, NULL, position_cb,
                         NULL);
}

static struct Limit *throttle_limit(void) {
    // The modulo keeps the index below NUM_OUT_CHANNELS whatever channel number is mapped.
    return &Model.limits[mapped_std_channels.throttle % NUM_OUT_CHANNELS];
}

static const char *hold_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 on = throttle_limit()->safetysw != 0;
    u8 changed = 0;
    u8 next = (u8)GUI_TextSelectHelper(on, 0, 1, (s8)dir, 1, 1, &changed);
    if (changed) set_hold(next);
    // Read again rather than taken from next: with no hold switch assigned, set_hold(1) leaves
    // safetysw at 0 and the row must still say Off.
    on = throttle_limit()->safetysw != 0;
    GUI_TextSelectEnable(&gui->value[1], on);
    return _tr(on ? "On" : "Off");
}

static void hold_toggle_cb(guiObject_t *obj, void *data) {
    (void)data;
    set_hold(throttle_limit()->safetysw == 0);
    _GUI_Redraw(obj);
}

static const char *position_cb(guiObject_t *obj, int dir, void *data) {
    (void)data;
    struct Limit *limit = throttle_limit();
    // While the hold is off, the stored position is neither shown nor stepped, but it is kept for
    // the next time.
    if (!GUI_IsTextSelectEnabled(obj) || !limit->safetysw) return _tr("Off");
    limit->safetyval = (s16)GUI_TextSelectHelper(limit->safetyval, -POSITION_MAX, POSITION_MAX,
                                                 (s8)dir, 1, 5, NULL);
    tfp_snprintf(value_str, sizeof(value_str), "%d", limit->safetyval);
    return value_str;
}

static void set_hold(u8 on) {
    struct Limit *limit = throttle_limit();
    if (on) {
        // The source is stored with INPUT_SOURCE_INVERT set, the same form the switch assignment
        // page writes. A switch of 0 must stay a plain 0, since the flag alone would make safetysw
        // nonzero and read as on.
        u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
        limit->safetysw = hold ? (u8)(hold | INPUT_SOURCE_INVERT) : 0;
        // A position of 0 counts as not set and becomes -110 when the hold is turned on; another
        // value, such as -100, survives turning it off and on.
        if (limit->safetyval == 0) limit->safetyval = HOLD_DEFAULT;
    } else {
        limit->safetysw = 0;
    }
    // The position text depends on the hold, so its row is redrawn with every change made here.
    _GUI_Redraw(&gui->value[1].header);
}
