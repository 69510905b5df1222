/*
 * Fills or outlines a rectangle held in the caller's storage, then lets an optional callback draw
 * over it; both ways of creating one end in GUI_CreateRectCB.
 */
#include "gui/rect.h"

#include <string.h>

guiObject_t *GUI_CreateRect(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height,
                            const struct LabelDesc *desc) {
    return GUI_CreateRectCB(rect, x, y, width, height, desc, NULL, NULL);
}

guiObject_t *GUI_CreateRectCB(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height,
                              const struct LabelDesc *desc, rectCallback_t CallBack,
                              const void *cb_data) {
    // Zeroed first, so without a description the style and both colours stay 0.
    memset(rect, 0, sizeof(*rect));
    guiObject_t *obj = &rect->header;
    gui_place_object(obj, x, y, width, height, Rect, 0);
    if (desc) rect->desc = *desc;
    rect->CallBack = CallBack;
    rect->cbData = cb_data;
    return obj;
}

void GUI_DrawRect(guiObject_t *obj) {
    guiRect_t *rect = (guiRect_t *)obj;
    const struct guiBox *box = &obj->box;
    const struct LabelDesc *desc = &rect->desc;
    if (desc->style == LABEL_TRANSPARENT)
        GUI_DrawBackground(box->x, box->y, box->width, box->height);
    else
        LCD_FillRect(box->x, box->y, box->width, box->height, desc->fill_color);
    // A transparent rectangle gets its outline even when both colours match; a filled one skips it
    // then, as it would not show.
    if (desc->style == LABEL_TRANSPARENT || desc->fill_color != desc->outline_color)
        LCD_DrawRect(box->x, box->y, box->width, box->height, desc->outline_color);
    if (rect->CallBack) rect->CallBack(obj, rect->cbData);
}
