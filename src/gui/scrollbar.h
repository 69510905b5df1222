#ifndef GUI_SCROLLBAR_H
#define GUI_SCROLLBAR_H

// A vertical scroll bar: an arrow at each end, a track and a thumb. Tapping an arrow moves by
// one, holding it (or holding the up or down button, when nothing else takes the long press)
// moves a page at every repeat. The parent decides the new position through the callback.

#include "gui/gui.h"

#define SCROLLBAR_WIDTH 16

// state bits
#define SCROLLBAR_UP_HELD     0x01
#define SCROLLBAR_UP_FREE     0x02
#define SCROLLBAR_DOWN_HELD   0x04
#define SCROLLBAR_DOWN_FREE   0x08
#define SCROLLBAR_REPEAT      0x80
#define SCROLLBAR_START_STATE (SCROLLBAR_UP_FREE | SCROLLBAR_DOWN_FREE)

// direction +-1 one item, +-2 a page; returns the new position, or -1 to leave it.
typedef int (*scrollbarCallback_t)(guiObject_t *parent, u8 pos, s8 direction, void *data);

typedef struct guiScrollbar {
    guiObject_t header;
    u8 state;
    u8 num_items;
    u8 cur_pos;
    buttonAction_t action;
    guiObject_t *parent;
    scrollbarCallback_t callback;
    void *cb_data;
} guiScrollbar_t;

guiObject_t *GUI_CreateScrollbar(guiScrollbar_t *scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t *parent, scrollbarCallback_t press_cb, void *data);
void GUI_DrawScrollbar(guiObject_t *obj);
u8 GUI_TouchScrollbar(guiObject_t *obj, struct touch *coords, s8 press_type);
void GUI_SetScrollbar(struct guiScrollbar *scrollbar, u8 pos);
u8 GUI_GetScrollbarNumItems(struct guiScrollbar *scrollbar);

#endif
