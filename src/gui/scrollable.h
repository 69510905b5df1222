#ifndef GUI_SCROLLABLE_H
#define GUI_SCROLLABLE_H

// The scrolling list: it creates the objects of only the rows that fit in its box, through the
// page's row callback, and rebuilds them when it scrolls. The row objects form a list of their
// own, flagged OBJ_SCROLLABLE; the first object of every row is flagged OBJ_ROW_START (a row
// callback creates at least one object). The columns of a row are its selectable, visible
// objects in creation order; column -1 is the last of them.
//
// The list keeps its scroll bar at its right edge, hidden while every row fits. Up and down
// walk through the rows and scroll at the ends; a list without selectable rows scrolls one row
// per press.

#include "gui/gui.h"
#include "gui/scrollbar.h"

// Creates the objects of row absrow (relrow among the shown rows) at screen row y.
typedef int (*scrollableRowCallback_t)(int absrow, int relrow, int y, void *data);
// The page's object at a shown row and column.
typedef guiObject_t *(*scrollableGetObjCallback_t)(int relrow, int col, void *data);
// How many row heights row absrow takes.
typedef int (*scrollableSizeCallback_t)(int absrow, void *data);

typedef struct guiScrollable {
    guiObject_t header; // the list area, without the scroll bar
    u8 item_count;
    u8 row_height;
    u8 selectable_rows;
    u8 cur_row; // the first shown row
    u8 visible_rows;
    u8 max_visible_rows;
    guiObject_t *head; // the row objects
    struct guiScrollbar scrollbar;
    scrollableRowCallback_t row_cb;
    scrollableGetObjCallback_t getobj_cb;
    scrollableSizeCallback_t size_cb;
    void *cb_data;
} guiScrollable_t;

guiObject_t *GUI_CreateScrollable(guiScrollable_t *scrollable, u16 x, u16 y, u16 width, u16 height,
                                  u8 row_height, u8 item_count, scrollableRowCallback_t row_cb,
                                  scrollableGetObjCallback_t getobj_cb,
                                  scrollableSizeCallback_t size_cb, void *data);
void GUI_DrawScrollable(guiObject_t *obj);
void GUI_RemoveScrollableObjs(guiObject_t *obj);
guiScrollable_t *GUI_FindScrollableParent(guiObject_t *obj);
guiObject_t *GUI_ScrollableGetNextSelectable(guiScrollable_t *scrollable, guiObject_t *obj);
guiObject_t *GUI_ScrollableGetPrevSelectable(guiScrollable_t *scrollable, guiObject_t *obj);
guiObject_t *GUI_GetScrollableObj(guiScrollable_t *scrollable, int row, int col);
guiObject_t *GUI_ShowScrollableRowCol(guiScrollable_t *scrollable, int absrow, int col);
// Shows the list from row row_idx >> 8 and returns its (row_idx & 0xFF)-th selectable object.
guiObject_t *GUI_ShowScrollableRowOffset(guiScrollable_t *scrollable, int row_idx);
// (first shown row << 8) + the index of obj among the selectable row objects.
int GUI_ScrollableGetObjRowOffset(guiScrollable_t *scrollable, guiObject_t *obj);
int GUI_ScrollableCurrentRow(guiScrollable_t *scrollable);
int GUI_ScrollableVisibleRows(guiScrollable_t *scrollable);

#endif
