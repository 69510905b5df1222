/*
 * Edits how far each output channel travels down and up, as servoscale_neg and servoscale in
 * Model.limits. STDMIX_ChannelListInit is given build_rows, which fills the visible rows from a
 * first channel, each with a down and an up selector. The two callbacks share one convention, that
 * a servoscale_neg of 0 means the same travel as up, and each rewrites the limit of its own side
 * when its travel changes.
 */
#include "pages/320x240x16/standard/traveladj_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#define ROW_Y(j)      (56 + 22 * (j))
#define NAME_X        10
#define DOWN_X        90
#define UP_X          196
#define HEAD_Y        36
#define HEAD_W        96
#define HEAD_H        16
#define TRAVEL_MAX    175
#define DEFAULT_LIMIT 150 // the limit a travel within it leaves in place

// Static prototypes
static void build_rows(int first);
static const char *down_cb(guiObject_t *obj, int dir, void *data);
static const char *up_cb(guiObject_t *obj, int dir, void *data);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stdchan_obj *const gui = &gui_objs.u.stdmix.chan;
static char value_str[16];

void PAGE_TravelAdjInit(int page) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TRAVELADJ));
    mp->firstObj = NULL;
    GUI_CreateLabelBox(&gui->head[0], DOWN_X, HEAD_Y, HEAD_W, HEAD_H, &Display.font[FONT_NARROW],
                       STDMIX_tr_cb, NULL, "Down");
    GUI_CreateLabelBox(&gui->head[1], UP_X, HEAD_Y, HEAD_W, HEAD_H, &Display.font[FONT_NARROW],
                       STDMIX_tr_cb, NULL, "Up");
    STDMIX_ChannelListInit(page, build_rows);
}

static void build_rows(int first) {
    STDMIX_ClearRows();
    // Stops at the model's last channel, so the list may end with fewer than STDMIX_ROWS rows.
    for (int j = 0; j < STDMIX_ROWS && first + j < Model.num_channels; j++) {
        int ch = first + j;
        STDMIX_ChannelName(j, ch, NAME_X, (u16)ROW_Y(j));
        GUI_CreateTextSelect(&gui->value[j], DOWN_X, (u16)ROW_Y(j), TEXTSELECT_96, NULL, down_cb,
                             (void *)(intptr_t)ch);
        GUI_CreateTextSelect(&gui->value2[j], UP_X, (u16)ROW_Y(j), TEXTSELECT_96, NULL, up_cb,
                             (void *)(intptr_t)ch);
    }
}

// The down side follows the up side while servoscale_neg is 0.
static const char *down_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    int shown = -(limit->servoscale_neg ? limit->servoscale_neg : limit->servoscale);
    u8 changed = 0;
    // The range ends at -1, not 0, because a stored 0 would mean following the up side. Values are
    // negative here, so a step up shortens the travel: -100 becomes -99.
    shown = GUI_TextSelectHelper(shown, -TRAVEL_MAX, -1, (s8)dir, 1, 5, &changed);
    if (changed) {
        int magnitude = -shown;
        limit->servoscale_neg = (u8)magnitude;
        // Recomputed from the travel on each change: 160 gives a limit of 160, and going back to
        // 140 gives 150 again.
        limit->min = (u8)(magnitude > DEFAULT_LIMIT ? magnitude : DEFAULT_LIMIT);
        // Equal travels are stored as 0, so from here on the down side follows the up side again.
        if (magnitude == limit->servoscale) limit->servoscale_neg = 0;
    }
    tfp_snprintf(value_str, sizeof(value_str), "%d", shown);
    return value_str;
}

static const char *up_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    u8 changed = 0;
    int old = limit->servoscale;
    int value = GUI_TextSelectHelper(old, 1, TRAVEL_MAX, (s8)dir, 1, 5, &changed);
    if (changed) {
        limit->servoscale = (u8)value;
        limit->max = (u8)(value > DEFAULT_LIMIT ? value : DEFAULT_LIMIT);
        // Keeps the down side where it was once the two differ: with up at 100 and down following,
        // a step to 101 stores 100 as servoscale_neg, so down still shows -100.
        if (limit->servoscale_neg == 0) limit->servoscale_neg = (u8)old;
    }
    tfp_snprintf(value_str, sizeof(value_str), "+%d", limit->servoscale);
    return value_str;
}
