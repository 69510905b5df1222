#ifndef GUI_LABEL_H
#define GUI_LABEL_H

// Text labels in the theme's box styles. The text comes from a callback at every draw (or is
// the callback data itself); a label of width or height 0 takes the size of its text each time
// it is drawn. Text may hold newlines: every line starts at the same x.

#include "gui/gui.h"
#include "config/display.h"

#define LABEL_AUTO_WIDTH  0x01
#define LABEL_AUTO_HEIGHT 0x02

typedef const char *(*labelStrCallback_t)(guiObject_t *obj, const void *data);
typedef void (*labelPressCallback_t)(guiObject_t *obj, s8 press_type, const void *data);

typedef struct guiLabel {
    guiObject_t header;
    struct LabelDesc desc;
    labelStrCallback_t strCallback;
    labelPressCallback_t pressCallback;
    const void *cb_data;
    u8 autosize; // LABEL_AUTO_*: the box follows the text at every draw
} guiLabel_t;

guiObject_t *GUI_CreateLabelBox(guiLabel_t *label, u16 x, u16 y, u16 width, u16 height,
                                const struct LabelDesc *desc, labelStrCallback_t strCallback,
                                labelPressCallback_t pressCallback, const void *data);
void GUI_SetLabelDesc(struct guiLabel *label, struct LabelDesc *desc);
void GUI_DrawLabelHelper(u16 obj_x, u16 obj_y, u16 obj_w, u16 obj_h, const char *str,
                         const struct LabelDesc *desc, u8 is_selected);
void GUI_DrawLabel(guiObject_t *obj);
u8 GUI_TouchLabel(guiObject_t *obj, struct touch *coords, s8 press_type);

#endif
