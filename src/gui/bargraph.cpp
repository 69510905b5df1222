/*
 * Draws a value as a filled bar or as a trim marker on a scale of ticks. GUI_DrawBarGraph outlines
 * the box, asks the callback for the value, clamps it to min..max and picks a colour by its side
 * of the centre, then hands it to draw_bar or draw_trim. Both work on the inner area, one pixel in
 * from the outline, and leave what is not covered to fill_empty.
 */
#include "gui/bargraph.h"
#include "config/display.h"

#include <string.h>

// Odd, so the marker has a middle pixel with three on either side; the 3 and 4 in draw_trim come
// from this.
#define TRIM_MARKER   7
#define TRIM_NUM_TICK 7

// Static prototypes
static void draw_bar(guiBarGraph_t *graph, s32 value, u16 color, u8 vertical);
static void draw_trim(guiBarGraph_t *graph, s32 value, u16 color);
static void fill_empty(u16 x, u16 y, u16 w, u16 h, u8 transparent, u16 bg_color);

// Tick k (1..7) has this length, in quarters of the inner size.
static const u8 tick_quarters[TRIM_NUM_TICK] = {2, 3, 2, 4, 2, 3, 2};

// The caller provides the storage and must keep it while the object is in the GUI's list, which
// links the header itself.
guiObject_t *GUI_CreateBarGraph(guiBarGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min,
                                s16 max, u8 direction, bargraphCallback_t Callback, void *cb_data) {
    memset(graph, 0, sizeof(*graph));
    guiObject_t *obj = &graph->header;
    gui_place_object(obj, x, y, width, height, BarGraph, 0);
    graph->min = min;
    graph->max = max;
    graph->direction = direction;
    graph->CallBack = Callback;
    graph->cb_data = cb_data;
    return obj;
}

void GUI_DrawBarGraph(guiObject_t *obj) {
    guiBarGraph_t *graph = (guiBarGraph_t *)obj;
    const struct guiBox *box = &obj->box;
    // Below two pixels there is no inner area, and the width - 2 further down would wrap to a huge
    // unsigned size.
    if (box->width < 2 || box->height < 2) return;
    u8 is_bar = graph->direction == BAR_HORIZONTAL || graph->direction == BAR_VERTICAL;
    const struct disp_bargraph *colors = is_bar ? &Display.bargraph : &Display.trim;
    LCD_DrawRect(box->x, box->y, box->width, box->height, colors->outline_color);

    s32 value = graph->CallBack ? graph->CallBack(graph->cb_data) : 0;
    // The drawing code relies on this clamp: a value outside the range would give lengths and
    // positions outside the box.
    if (value > graph->max) value = graph->max;
    if (value < graph->min) value = graph->min;
    // The colour depends on the middle of the range, not on zero: with 0..100 a value of 30 lies
    // below 50 and gets the negative colour.
    s32 center = (graph->min + graph->max) / 2;
    u16 color = value > center   ? colors->fg_color_pos
                : value < center ? colors->fg_color_neg
                                 : colors->fg_color_zero;
    if (is_bar)
        draw_bar(graph, value, color, graph->direction == BAR_VERTICAL);
    else
        draw_trim(graph, value, color);
}

static void draw_bar(guiBarGraph_t *graph, s32 value, u16 color, u8 vertical) {
    const struct guiBox *box = &graph->header.box;
    u16 ix = (u16)(box->x + 1), iy = (u16)(box->y + 1);
    u16 iw = (u16)(box->width - 2), ih = (u16)(box->height - 2);
    s32 range = graph->max - graph->min;
    u8 transparent = (Display.flags & BAR_TRANSPARENT) ? 1 : 0;
    u16 bg = Display.bargraph.bg_color;
    if (!vertical) {
        // For -100..100, a value of 50 and 98 inner pixels this is 150 * 98 / 200 = 73 filled
        // pixels, leaving 25. An empty range gives an empty bar instead of a division by zero.
        u16 len = range > 0 ? (u16)((value - graph->min) * iw / range) : 0;
        LCD_FillRect(ix, iy, len, ih, color);
        fill_empty((u16)(ix + len), iy, (u16)(iw - len), ih, transparent, bg);
    } else {
        u16 len = range > 0 ? (u16)((value - graph->min) * ih / range) : 0;
        // The bar grows upwards, so its top edge moves while its lower edge stays on the inner
        // bottom.
        LCD_FillRect(ix, (u16)(iy + ih - len), iw, len, color);
        fill_empty(ix, iy, iw, (u16)(ih - len), transparent, bg);
    }
}

static void draw_trim(guiBarGraph_t *graph, s32 value, u16 color) {
    const struct guiBox *box = &graph->header.box;
    int ix = box->x + 1, iy = box->y + 1;
    int iw = box->width - 2, ih = box->height - 2;
    s32 range = graph->max - graph->min;
    u8 transparent = (Display.flags & TRIM_TRANSPARENT) ? 1 : 0;
    // Background first, then marker, then ticks, so the ticks stay visible across the marker.
    fill_empty((u16)ix, (u16)iy, (u16)iw, (u16)ih, transparent, Display.trim.bg_color);
    u16 outline = Display.trim.outline_color;
    if (graph->direction == TRIM_VERTICAL) {
        if (iw >= 2 && ih >= TRIM_MARKER) {
            // The marker's travel is the inner height less its own: with 47 pixels it is 40, and a
            // centred value leaves 20 free above and below.
            int pos = range > 0 ? (ih - TRIM_MARKER) * (value - graph->min) / range : 0;
            LCD_FillRect((u16)(ix + 1), (u16)(iy + ih - pos - TRIM_MARKER), (u16)(iw - 2),
                         TRIM_MARKER, color);
        }
        for (int k = 1; k <= TRIM_NUM_TICK; k++) {
            int len = iw * tick_quarters[k - 1] / 4;
            LCD_DrawFastHLine((u16)(ix + (iw - len) / 2), (u16)(iy + ih * k / 8), (u16)len,
                              outline);
        }
        return;
    }
    if (iw >= TRIM_MARKER && ih >= 2) {
        // pos is the marker's middle: with 47 inner pixels it runs from 3 to 43, so the left edge
        // runs from ix to ix + 40, or back again when inverted.
        int pos = range > 0 ? (iw - TRIM_MARKER) * (value - graph->min) / range + 3 : 3;
        // The marker is centred on its position, from one end of the inner area to the other:
        // the normal one runs left to right, the inverted one right to left.
        int left = graph->direction == TRIM_INVHORIZONTAL ? ix + iw - pos - 4 : ix + pos - 3;
        LCD_FillRect((u16)left, (u16)(iy + 1), TRIM_MARKER, (u16)(ih - 2), color);
    }
    // Ticks stand at eighths of the length, and the fourth, in the middle, spans the full inner
    // height.
    for (int k = 1; k <= TRIM_NUM_TICK; k++) {
        int len = ih * tick_quarters[k - 1] / 4;
        LCD_DrawFastVLine((s16)(ix + iw * k / 8), (s16)(iy + (ih - len) / 2), (s16)len, outline);
    }
}

// In a full redraw GUI_DrawBackground skips such a part, as the whole background has been painted
// already.
static void fill_empty(u16 x, u16 y, u16 w, u16 h, u8 transparent, u16 bg_color) {
    if (w == 0 || h == 0) return;
    if (transparent)
        GUI_DrawBackground(x, y, w, h);
    else
        LCD_FillRect(x, y, w, h, bg_color);
}
