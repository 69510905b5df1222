/*
 * Lists the output channels with their subtrims, which subtrim_cb steps directly in Model.limits
 * and turns into text; the rows get no press callback.
 */
#include "pages/320x240x16/standard/subtrim_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#include <stdlib.h>

#define SUBTRIM_MAX 500 // tenths of a percent

// Static prototypes
static const char *subtrim_cb(guiObject_t *obj, int dir, void *data);

static char value_str[16];

void PAGE_SubtrimInit(int page) {
    STDMIX_ValueListInit(page, PAGEID_SUBTRIM, NULL, subtrim_cb);
}

static const char *subtrim_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Limit *limit = &Model.limits[(intptr_t)data];
    limit->subtrim =
        (s16)GUI_TextSelectHelper(limit->subtrim, -SUBTRIM_MAX, SUBTRIM_MAX, (s8)dir, 1, 5, NULL);
    // The sign is printed apart because the whole part loses it for small values: -5 has magnitude
    // 5, split into 0 and 5, and reads -0.5.
    int magnitude = abs(limit->subtrim);
    tfp_snprintf(value_str, sizeof(value_str), "%s%d.%d", limit->subtrim < 0 ? "-" : "",
                 magnitude / 10, magnitude % 10);
    return value_str;
}
