/*
 * Assigns a switch to each standard function. PAGE_SwitchAssignInit loads the current switches
 * into switch_idx, switch_cb steps one entry of it, and save_switches copies the whole array to
 * mapped_std_channels, brings the throttle hold into line and calls STDMIXER_SaveSwitches. A
 * change therefore takes effect at once, with no separate confirmation.
 */
#include "pages/320x240x16/standard/switchassign_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer_standard.h"

#define LABEL_X      10
#define VALUE_X      150
#define ROW_Y(i)     (40 + 30 * (i))
#define FIRST_SWITCH 5 // the first source that is a switch

// Static prototypes
static const char *switch_cb(guiObject_t *obj, int dir, void *data);
static void save_switches(void);

static struct stdswitch_obj *const gui = &gui_objs.u.stdmix.sw;
static u8 switch_idx[SWITCHFUNC_LAST];
static char value_str[24];

static const char *const function_names[SWITCHFUNC_LAST] = {
    "Fly mode", "Thr hold", "Gyro sense", "D/R&Exp -AIL", "D/R&Exp -ELE", "D/R&Exp -RUD",
};

void PAGE_SwitchAssignInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_SWITCHASSIGN));
    STDMIXER_InitSwitches();
    for (int t = 0; t < SWITCHFUNC_LAST; t++) {
        switch_idx[t] = (u8)INPUT_GetFirstSwitch(mapped_std_channels.switches[t]);
        GUI_CreateLabelBox(&gui->label[t], LABEL_X, (u16)ROW_Y(t), 0, 0,
                           &Display.font[FONT_DEFAULT], STDMIX_tr_cb, NULL, function_names[t]);
        GUI_CreateTextSelect(&gui->value[t], VALUE_X, (u16)ROW_Y(t), TEXTSELECT_128, NULL,
                             switch_cb, (void *)(intptr_t)t);
    }
}

static const char *switch_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int t = (int)(intptr_t)data;
    if (dir) {
        int sw = INPUT_SelectAbbrevSource(switch_idx[t], dir);
        // Sources below FIRST_SWITCH are not switches: a step from 5 that lands on 4 is put back
        // to 5, so stepping cannot leave a function without a switch.
        switch_idx[t] = (u8)(sw < FIRST_SWITCH ? FIRST_SWITCH : sw);
        save_switches();
    }
    return INPUT_SourceNameAbbrevSwitch(value_str, sizeof(value_str), switch_idx[t]);
}

static void save_switches(void) {
    for (int t = 0; t < SWITCHFUNC_LAST; t++)
        mapped_std_channels.switches[t] = switch_idx[t];
    struct Limit *limit = &Model.limits[mapped_std_channels.throttle];
    // Only a hold that is already on is moved; one that is off stays off. The copy above has to
    // run first so that the new hold switch is read here, and a hold switch of 0 turns the hold
    // off.
    if (limit->safetysw) {
        u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
        limit->safetysw = hold ? (u8)(hold | INPUT_SOURCE_INVERT) : 0;
    }
    STDMIXER_SaveSwitches();
}
