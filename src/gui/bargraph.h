#ifndef GUI_BARGRAPH_H
#define GUI_BARGRAPH_H

// Bars for channel values and trim indicators with tick marks. The value comes from a callback
// at every draw and is shown clamped to the graph's range.

#include "gui/gui.h"

enum BarGraphDirection {
    BAR_HORIZONTAL,
    BAR_VERTICAL,
    TRIM_HORIZONTAL,
    TRIM_INVHORIZONTAL, // the minimum is at the right end
    TRIM_VERTICAL,
};

typedef s32 (*bargraphCallback_t)(void *data);

typedef struct guiBarGraph {
    guiObject_t header;
    s16 min;
    s16 max;
    u8 direction;
    bargraphCallback_t CallBack;
    void *cb_data;
} guiBarGraph_t;

guiObject_t *GUI_CreateBarGraph(guiBarGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min,
                                s16 max, u8 direction, bargraphCallback_t Callback, void *cb_data);
void GUI_DrawBarGraph(guiObject_t *obj);

#endif
