/*
 * Plots a callback's curve with a grid, axes and marked points, and maps a touch back to values.
 * The object holds no curve data: a redraw asks CallBack once per pixel column and point_cb for
 * points until it returns 0, so what those callbacks read must be up to date before the redraw.
 * The grid, curve, points and touches scale by the span max + 1 - min, which counts both end
 * values. Pixel rows run downwards, so y is measured up from the bottom of the box.
 */
#include "gui/xygraph.h"
#include "config/display.h"

#include <string.h>

#define POINT_HALF 2 // points are 5 x 5 squares

// Static prototypes
static void draw_grid(guiXYGraph_t *graph);
static void draw_curve(guiXYGraph_t *graph);
static void draw_points(guiXYGraph_t *graph);

guiObject_t *GUI_CreateXYGraph(guiXYGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min_x,
                               s16 min_y, s16 max_x, s16 max_y, u16 gridx, u16 gridy,
                               xygraphCallback_t Callback, xygraphPointCallback_t point_cb,
                               xygraphTouchCallback_t touch_cb, void *cb_data) {
    memset(graph, 0, sizeof(*graph));
    guiObject_t *obj = &graph->header;
    gui_place_object(obj, x, y, width, height, XYGraph, 0);
    graph->min_x = min_x;
    graph->min_y = min_y;
    graph->max_x = max_x;
    graph->max_y = max_y;
    graph->grid_x = gridx;
    graph->grid_y = gridy;
    graph->CallBack = Callback;
    graph->point_cb = point_cb;
    graph->touch_cb = touch_cb;
    graph->cb_data = cb_data;
    return obj;
}

void GUI_DrawXYGraph(guiObject_t *obj) {
    guiXYGraph_t *graph = (guiXYGraph_t *)obj;
    const struct guiBox *box = &obj->box;
    if (box->width == 0 || box->height == 0) return;
    LCD_FillRect(box->x, box->y, box->width, box->height, Display.xygraph.bg_color);
    // Only a range with max above min is plotted; otherwise the graph shows just its background
    // and, if it has one, its outline.
    if (graph->max_x > graph->min_x && graph->max_y > graph->min_y) {
        draw_grid(graph);
        draw_curve(graph);
        draw_points(graph);
    }
    // Drawn last so that the curve and points do not cover the frame.
    if (Display.xygraph.outline_color != Display.xygraph.bg_color)
        LCD_DrawRect(box->x, box->y, box->width, box->height, Display.xygraph.outline_color);
}

u8 GUI_TouchXYGraph(guiObject_t *obj, struct touch *coords, u8 long_press) {
    (void)long_press;
    guiXYGraph_t *graph = (guiXYGraph_t *)obj;
    const struct guiBox *box = &obj->box;
    if (!graph->touch_cb || !coords || box->width == 0 || box->height == 0) return 0;
    s32 span_x = graph->max_x + 1 - graph->min_x;
    s32 span_y = graph->max_y + 1 - graph->min_y;
    // Undoes the drawing scale: with values 0..100 in 50 pixels, the last column gives 49 * 101 /
    // 50 = 98. For y the row is first counted from the bottom, so the bottom row gives min_y.
    s32 xv = graph->min_x + (s32)(coords->x - box->x) * span_x / box->width;
    s32 yv = graph->min_y + (s32)(box->height - 1 - (coords->y - box->y)) * span_y / box->height;
    if (!graph->touch_cb((s16)xv, (s16)yv, graph->cb_data)) return 0;
    _GUI_Redraw(obj);
    return 1;
}

static void draw_grid(guiXYGraph_t *graph) {
    const struct guiBox *box = &graph->header.box;
    s32 w = box->width, h = box->height;
    s32 span_x = graph->max_x + 1 - graph->min_x;
    s32 span_y = graph->max_y + 1 - graph->min_y;
    u16 grid = Display.xygraph.grid_color;
    if (graph->grid_x) {
        // Lines are counted from min_x, not from 0, and none falls on an end: -100..100 with
        // spacing 50 gives lines at -50 and 50, with 0 left to the axis.
        for (s32 v = graph->min_x + graph->grid_x; v < graph->max_x; v += graph->grid_x) {
            if (v == 0) continue; // the axis is drawn there
            LCD_DrawFastVLine((s16)(box->x + (v - graph->min_x) * w / span_x), (s16)box->y, (s16)h,
                              grid);
        }
    }
    if (graph->grid_y) {
        for (s32 v = graph->min_y + graph->grid_y; v < graph->max_y; v += graph->grid_y) {
            if (v == 0) continue;
            s32 row = box->y + h - (v - graph->min_y) * h / span_y;
            if (row >= box->y + h) continue; // a grid finer than a pixel
            LCD_DrawFastHLine(box->x, (u16)row, (u16)w, grid);
        }
    }
    u16 axis = Display.xygraph.axis_color;
    // Zero has to lie strictly inside the range; at an end no axis is drawn.
    if (graph->min_x < 0 && graph->max_x > 0)
        LCD_DrawFastVLine((s16)(box->x + w * -graph->min_x / (graph->max_x - graph->min_x)),
                          (s16)box->y, (s16)h, axis);
    if (graph->min_y < 0 && graph->max_y > 0)
        LCD_DrawFastHLine(box->x,
                          (u16)(box->y + h - h * -graph->min_y / (graph->max_y - graph->min_y)),
                          (u16)w, axis);
}

static void draw_curve(guiXYGraph_t *graph) {
    if (!graph->CallBack) return;
    const struct guiBox *box = &graph->header.box;
    s32 w = box->width, h = box->height;
    s32 span_x = graph->max_x + 1 - graph->min_x;
    s32 span_y = graph->max_y + 1 - graph->min_y;
    s32 last_row = 0;
    for (s32 i = 0; i < w; i++) {
        s32 xv = graph->min_x + span_x * i / w;
        s32 yv = graph->CallBack(xv, graph->cb_data);
        // A curve leaving the range runs along the edge instead of over the objects around.
        if (yv > graph->max_y) yv = graph->max_y;
        if (yv < graph->min_y) yv = graph->min_y;
        // The clamped value keeps the row in the box: with height 50 and values 0..100, 0 gives
        // the bottom row and 100 lies 100 * 50 / 101 = 49 rows higher, on the top one.
        s32 row = box->y + h - (yv - graph->min_y) * h / span_y - 1;
        if (i > 0)
            LCD_DrawLine((u16)(box->x + i - 1), (u16)last_row, (u16)(box->x + i), (u16)row,
                         Display.xygraph.fg_color);
        last_row = row;
    }
}

static void draw_points(guiXYGraph_t *graph) {
    if (!graph->point_cb) return;
    const struct guiBox *box = &graph->header.box;
    s32 w = box->width, h = box->height;
    s32 span_x = graph->max_x + 1 - graph->min_x;
    s32 span_y = graph->max_y + 1 - graph->min_y;
    s32 right = box->x + w - 1, bottom = box->y + h - 1;
    s16 px, py;
    // pos is wider than the u8 it is passed as, so the loop ends at 256 instead of wrapping to 0
    // for a callback that keeps returning nonzero.
    for (unsigned pos = 0; pos < 256 && graph->point_cb(&px, &py, (u8)pos, graph->cb_data); pos++) {
        s32 cx = box->x + (px - graph->min_x) * w / span_x;
        s32 cy = box->y + h - (py - graph->min_y) * h / span_y;
        s32 x0 = cx - POINT_HALF, x1 = cx + POINT_HALF;
        s32 y0 = cy - POINT_HALF, y1 = cy + POINT_HALF;
        if (x0 < box->x) x0 = box->x;
        if (y0 < box->y) y0 = box->y;
        if (x1 > right) x1 = right;
        if (y1 > bottom) y1 = bottom;
        // A point wholly outside the box ends up with crossed edges: right 59 and cx 65 give x0 63
        // and x1 59. Without the skip the negative width would wrap to a huge u16.
        if (x0 > x1 || y0 > y1) continue;
        LCD_FillRect((u16)x0, (u16)y0, (u16)(x1 - x0 + 1), (u16)(y1 - y0 + 1),
                     Display.xygraph.point_color);
    }
}
