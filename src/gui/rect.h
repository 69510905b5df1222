#ifndef GUI_RECT_H
#define GUI_RECT_H

// A plain rectangle: filled, or an outline over the background (style LABEL_TRANSPARENT).

#include "gui/gui.h"
#include "config/display.h"

typedef void (*rectCallback_t)(guiObject_t *obj, const void *data);

typedef struct guiRect {
    guiObject_t header;
    struct LabelDesc desc;
    rectCallback_t CallBack; // called after drawing
    const void *cbData;
} guiRect_t;

guiObject_t *GUI_CreateRect(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height,
                            const struct LabelDesc *desc);
// The same with a callback run after every draw, for pages that draw over the rectangle.
guiObject_t *GUI_CreateRectCB(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height,
                              const struct LabelDesc *desc, rectCallback_t CallBack,
                              const void *cb_data);
void GUI_DrawRect(guiObject_t *obj);

#endif
