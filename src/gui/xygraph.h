#ifndef GUI_XYGRAPH_H
#define GUI_XYGRAPH_H

// The curve graph: a function plotted over a grid with axes, its marked points, and touches
// turned into values for editing them.

#include "gui/gui.h"

// The curve: y for x.
typedef s32 (*xygraphCallback_t)(s32 xval, void *data);
// Fills point number pos; nonzero while there is one.
typedef u8 (*xygraphPointCallback_t)(s16 *x, s16 *y, u8 pos, void *data);
// A touch at the values (x, y); nonzero when it changed something.
typedef u8 (*xygraphTouchCallback_t)(s16 x, s16 y, void *data);

typedef struct guiXYGraph {
    guiObject_t header;
    s16 min_x;
    s16 min_y;
    s16 max_x;
    s16 max_y;
    u16 grid_x; // grid spacing in value units, 0 for none
    u16 grid_y;
    xygraphCallback_t CallBack;
    xygraphPointCallback_t point_cb;
    xygraphTouchCallback_t touch_cb;
    void *cb_data;
} guiXYGraph_t;

guiObject_t *GUI_CreateXYGraph(guiXYGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min_x,
                               s16 min_y, s16 max_x, s16 max_y, u16 gridx, u16 gridy,
                               xygraphCallback_t Callback, xygraphPointCallback_t point_cb,
                               xygraphTouchCallback_t touch_cb, void *cb_data);
void GUI_DrawXYGraph(guiObject_t *obj);
u8 GUI_TouchXYGraph(guiObject_t *obj, struct touch *coords, u8 long_press);

#endif
