/*
 * Draws a vertical scroll bar and turns taps, held arrows and long button presses into requests to
 * the parent. Touches and buttons both end in call_parent, which hands the parent the current
 * position and a direction and stores the answer through GUI_SetScrollbar, which redraws only on a
 * change. The state bits carry a press through to its repeats and its release, so a repeat or
 * release without a held arrow is ignored.
 */
#include "gui/scrollbar.h"
#include "config/display.h"

#include <string.h>

#define ARROW_SIZE 16
#define THUMB_SIZE 10
#define UP_DOWN    (CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_DOWN))

// Static prototypes
static unsigned scrollbar_buttons(u32 button, unsigned flags, void *data);
static u8 call_parent(guiScrollbar_t *scrollbar, s8 direction);

guiObject_t *GUI_CreateScrollbar(guiScrollbar_t *scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t *parent, scrollbarCallback_t press_cb, void *data) {
    memset(scrollbar, 0, sizeof(*scrollbar));
    guiObject_t *obj = &scrollbar->header;
    gui_place_object(obj, x, y, SCROLLBAR_WIDTH, height, Scrollbar, 0);
    scrollbar->state = SCROLLBAR_START_STATE;
    scrollbar->num_items = num_items;
    scrollbar->parent = parent;
    scrollbar->callback = press_cb;
    scrollbar->cb_data = data;
    // The scrollbar itself is the callback data, so it has to stay in place as long as the action
    // is registered.
    BUTTON_RegisterCallback(&scrollbar->action, UP_DOWN, BUTTON_LONGPRESS, scrollbar_buttons,
                            scrollbar);
    return obj;
}

void GUI_DrawScrollbar(guiObject_t *obj) {
    guiScrollbar_t *scrollbar = (guiScrollbar_t *)obj;
    const struct guiBox *box = &obj->box;
    // At least two items keep the divisor num_items - 1 above zero, and the height test leaves a
    // track no shorter than the thumb.
    if (scrollbar->num_items < 2 || box->height < 2 * ARROW_SIZE + THUMB_SIZE) return;
    GUI_DrawImageHelper(box->x, box->y, &image_map[FILE_ARROW_16_UP],
                        (scrollbar->state & SCROLLBAR_UP_HELD) ? 1 : 0);
    GUI_DrawImageHelper(box->x, (u16)(box->y + box->height - ARROW_SIZE),
                        &image_map[FILE_ARROW_16_DOWN],
                        (scrollbar->state & SCROLLBAR_DOWN_HELD) ? 1 : 0);
    LCD_FillRect(box->x, (u16)(box->y + ARROW_SIZE), SCROLLBAR_WIDTH,
                 (u16)(box->height - 2 * ARROW_SIZE), Display.scrollbar.bg_color);
    // A position past the end is shown at the end, inside the track.
    int pos =
        scrollbar->cur_pos < scrollbar->num_items ? scrollbar->cur_pos : scrollbar->num_items - 1;
    // The top of the thumb travels over the track less the thumb's own height: with height 142, 11
    // items and position 5 it sits 16 + 5 * 100 / 10 = 66 pixels below the top of the box.
    int thumb_y = box->y + ARROW_SIZE +
                  pos * (box->height - 2 * ARROW_SIZE - THUMB_SIZE) / (scrollbar->num_items - 1);
    LCD_FillRect(box->x, (u16)thumb_y, SCROLLBAR_WIDTH, THUMB_SIZE, Display.scrollbar.fg_color);
}

u8 GUI_TouchScrollbar(guiObject_t *obj, struct touch *coords, s8 press_type) {
    guiScrollbar_t *scrollbar = (guiScrollbar_t *)obj;
    const struct guiBox *box = &obj->box;
    if (press_type == 0) {
        if (!coords) return 0;
        // Assigning the state drops an earlier SCROLLBAR_REPEAT, which would otherwise suppress
        // the single step on release.
        if (coords->y < box->y + ARROW_SIZE)
            scrollbar->state = SCROLLBAR_UP_HELD;
        else if (coords->y >= box->y + box->height - ARROW_SIZE)
            scrollbar->state = SCROLLBAR_DOWN_HELD;
        else
            return 0;
        _GUI_Redraw(obj);
        return 1;
    }
    u8 up = scrollbar->state & SCROLLBAR_UP_HELD;
    u8 down = scrollbar->state & SCROLLBAR_DOWN_HELD;
    if (!up && !down) return 0;
    if (press_type > 0) {
        scrollbar->state |= SCROLLBAR_REPEAT;
        return call_parent(scrollbar, up ? -2 : 2);
    }
    // A hold has already moved by pages, so only a plain tap moves by one item here.
    if (!(scrollbar->state & SCROLLBAR_REPEAT)) call_parent(scrollbar, up ? -1 : 1);
    scrollbar->state = up ? SCROLLBAR_UP_FREE : SCROLLBAR_DOWN_FREE;
    _GUI_Redraw(obj);
    return 1;
}

// Stores the position without asking the parent, so the parent can call it with no callback in
// return.
void GUI_SetScrollbar(struct guiScrollbar *scrollbar, u8 pos) {
    if (pos == scrollbar->cur_pos) return;
    scrollbar->cur_pos = pos;
    _GUI_Redraw(&scrollbar->header);
}

u8 GUI_GetScrollbarNumItems(struct guiScrollbar *scrollbar) {
    return scrollbar->num_items;
}

static unsigned scrollbar_buttons(u32 button, unsigned flags, void *data) {
    guiScrollbar_t *scrollbar = (guiScrollbar_t *)data;
    if (!(flags & BUTTON_LONGPRESS)) return 0;
    if (button & CHAN_ButtonMask(BUT_DOWN))
        call_parent(scrollbar, 2);
    else if (button & CHAN_ButtonMask(BUT_UP))
        call_parent(scrollbar, -2);
    else
        return 0;
    return 1;
}

// Asks the parent for the new position; nonzero when the position changed.
static u8 call_parent(guiScrollbar_t *scrollbar, s8 direction) {
    if (!scrollbar->callback) return 0;
    int pos =
        scrollbar->callback(scrollbar->parent, scrollbar->cur_pos, direction, scrollbar->cb_data);
    if (pos < 0 || pos == scrollbar->cur_pos) return 0;
    GUI_SetScrollbar(scrollbar, (u8)pos);
    return 1;
}
