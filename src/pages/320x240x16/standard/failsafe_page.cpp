/*
 * Builds a list of output channels in which a press switches a channel's fail-safe on or off and a
 * turn sets its position.
 */
#include "pages/320x240x16/standard/failsafe_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#define FAILSAFE_MAX 125

// Static prototypes
static const char *failsafe_cb(guiObject_t *obj, int dir, void *data);
static void toggle_cb(guiObject_t *obj, void *data);

static char value_str[16];

void PAGE_FailSafeInit(int page) {
    STDMIX_ValueListInit(page, PAGEID_FAILSAFE, toggle_cb, failsafe_cb);
}

static const char *failsafe_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    // Returns before the helper, so the stored position cannot change while off and is back when
    // switched on.
    if (!(limit->flags & CH_FAILSAFE_EN)) return _tr("Off");
    limit->failsafe =
        (s8)GUI_TextSelectHelper(limit->failsafe, -FAILSAFE_MAX, FAILSAFE_MAX, (s8)dir, 1, 5, NULL);
    tfp_snprintf(value_str, sizeof(value_str), "%d", limit->failsafe);
    return value_str;
}

static void toggle_cb(guiObject_t *obj, void *data) {
    // Flips this one bit and leaves the channel's other flags alone.
    Model.limits[(intptr_t)data].flags ^= CH_FAILSAFE_EN;
    _GUI_Redraw(obj);
}
