#include "pages/320x240x16/standard/subtrim_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#include <stdlib.h>

#define ROW_Y(j)    (40 + 24 * (j))
#define NAME_X      30
#define VALUE_X     150
#define SUBTRIM_MAX 500 // tenths of a percent

// Static prototypes
static void build_rows(int first);
static const char *subtrim_cb(guiObject_t *obj, int dir, void *data);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stdchan_obj *const gui = &gui_objs.u.stdmix.chan;
static char value_str[16];

void PAGE_SubtrimInit(int page) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_SUBTRIM));
    mp->firstObj = NULL;
    STDMIX_ChannelListInit(page, build_rows);
}

static void build_rows(int first) {
    if (mp->firstObj) GUI_RemoveHierObjects(mp->firstObj);
    mp->firstObj = NULL;
    for (int j = 0; j < STDMIX_ROWS && first + j < Model.num_channels; j++) {
        int ch = first + j;
        mp->limit = &Model.limits[ch];
        guiObject_t *obj = GUI_CreateLabelBox(&gui->name[j], NAME_X, (u16)ROW_Y(j), 0, 0,
                                              &Display.font[FONT_DEFAULT], STDMIX_channelname_cb,
                                              NULL, (void *)(intptr_t)ch);
        if (!mp->firstObj) mp->firstObj = obj;
        GUI_CreateTextSelect(&gui->value[j], VALUE_X, (u16)ROW_Y(j), TEXTSELECT_128, NULL,
                             subtrim_cb, (void *)(intptr_t)ch);
    }
}

static const char *subtrim_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    limit->subtrim =
        (s16)GUI_TextSelectHelper(limit->subtrim, -SUBTRIM_MAX, SUBTRIM_MAX, (s8)dir, 1, 5, NULL);
    int magnitude = abs(limit->subtrim);
    tfp_snprintf(value_str, sizeof(value_str), "%s%d.%d", limit->subtrim < 0 ? "-" : "",
                 magnitude / 10, magnitude % 10);
    return value_str;
}
