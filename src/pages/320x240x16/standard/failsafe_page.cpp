#include "pages/320x240x16/standard/failsafe_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#define ROW_Y(j)     (40 + 24 * (j))
#define NAME_X       30
#define VALUE_X      150
#define FAILSAFE_MAX 125

// Static prototypes
static void build_rows(int first);
static const char *failsafe_cb(guiObject_t *obj, int dir, void *data);
static void toggle_cb(guiObject_t *obj, void *data);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stdchan_obj *const gui = &gui_objs.u.stdmix.chan;
static char value_str[16];

void PAGE_FailSafeInit(int page) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_FAILSAFE));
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
        GUI_CreateTextSelect(&gui->value[j], VALUE_X, (u16)ROW_Y(j), TEXTSELECT_128, toggle_cb,
                             failsafe_cb, (void *)(intptr_t)ch);
    }
}

static const char *failsafe_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    if (!(limit->flags & CH_FAILSAFE_EN)) return _tr("Off");
    limit->failsafe =
        (s8)GUI_TextSelectHelper(limit->failsafe, -FAILSAFE_MAX, FAILSAFE_MAX, (s8)dir, 1, 5, NULL);
    tfp_snprintf(value_str, sizeof(value_str), "%d", limit->failsafe);
    return value_str;
}

static void toggle_cb(guiObject_t *obj, void *data) {
    Model.limits[(intptr_t)data].flags ^= CH_FAILSAFE_EN;
    _GUI_Redraw(obj);
}
