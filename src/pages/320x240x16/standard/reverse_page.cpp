/*
 * Lists the output channels and edits the CH_REVERSE flag of each in Model.limits;
 * STDMIX_ValueListInit builds the rows around a press and a step callback.
 */
#include "pages/320x240x16/standard/reverse_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

// Static prototypes
static const char *reverse_cb(guiObject_t *obj, int dir, void *data);
static void toggle_cb(guiObject_t *obj, void *data);

void PAGE_ReverseInit(int page) {
    STDMIX_ValueListInit(page, PAGEID_REVERSE, toggle_cb, reverse_cb);
}

static const char *reverse_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    // data carries the channel number itself, not a pointer.
    struct Limit *limit = &Model.limits[(intptr_t)data];
    // Steps set a fixed state by direction, so repeating one changes nothing; dir 0 only reads.
    if (dir > 0)
        limit->flags |= CH_REVERSE;
    else if (dir < 0)
        limit->flags &= (u8)~CH_REVERSE;
    return _tr(limit->flags & CH_REVERSE ? "Reversed" : "Normal");
}

static void toggle_cb(guiObject_t *obj, void *data) {
    Model.limits[(intptr_t)data].flags ^= CH_REVERSE;
    _GUI_Redraw(obj);
}
