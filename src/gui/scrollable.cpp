/*
 * Shows a window onto a longer list, keeping objects only for the rows around the current
 * position. Scrolling, stepping with the buttons and showing a given row all end in
 * create_scrollable_objs, which removes the old row objects and has the row callback build new
 * ones in a list of their own. Rows and columns are not stored: row_obj and find_obj count them by
 * walking that list and its row-start marks. A pointer to a row object is therefore stale once the
 * list has scrolled.
 */
#include "gui/scrollable.h"

#include <string.h>

// Static prototypes
static void create_scrollable_objs(guiScrollable_t *scrollable, int row);
static int adjust_row(guiScrollable_t *scrollable, int target);
static int row_size(guiScrollable_t *scrollable, int absrow);
static int scroll_cb(guiObject_t *parent, u8 pos, s8 direction, void *data);
static guiObject_t *set_selected_abs_row_col(guiScrollable_t *scrollable, int row, int col);
static u8 row_shown(guiScrollable_t *scrollable, int row);
static guiObject_t *row_obj(guiScrollable_t *scrollable, int relrow, int col);
static u8 find_obj(guiScrollable_t *scrollable, guiObject_t *obj, int *relrow, int *col,
                   u8 *counted);
static u8 column_obj(guiObject_t *obj);

guiObject_t *GUI_CreateScrollable(guiScrollable_t *scrollable, u16 x, u16 y, u16 width, u16 height,
                                  u8 row_height, u8 item_count, scrollableRowCallback_t row_cb,
                                  scrollableGetObjCallback_t getobj_cb,
                                  scrollableSizeCallback_t size_cb, void *data) {
    memset(scrollable, 0, sizeof(*scrollable));
    guiObject_t *obj = &scrollable->header;
    gui_place_object(obj, x, y, (u16)(width > SCROLLBAR_WIDTH ? width - SCROLLBAR_WIDTH : 0),
                     height, Scrollable, OBJ_SELECTABLE);
    scrollable->item_count = item_count;
    // A row height of 0 becomes 1, since it is the divisor below.
    scrollable->row_height = row_height ? row_height : 1;
    // Rounds to the nearest row: with rows of 30, a height of 100 gives 3 rows and a height of 110
    // gives 4.
    int max_rows = (height + scrollable->row_height / 2) / scrollable->row_height;
    scrollable->max_visible_rows = (u8)(max_rows < item_count ? max_rows : item_count);
    scrollable->row_cb = row_cb;
    scrollable->getobj_cb = getobj_cb;
    scrollable->size_cb = size_cb;
    scrollable->cb_data = data;
    GUI_CreateScrollbar(&scrollable->scrollbar, (u16)(x + width - SCROLLBAR_WIDTH), y, height,
                        item_count, obj, scroll_cb, scrollable);
    create_scrollable_objs(scrollable, 0);
    // With nothing selectable in the rows shown, the list itself takes the selection, so the
    // buttons can still scroll it.
    if (!row_obj(scrollable, -1, 0)) gui_select_silently(obj);
    return obj;
}

void GUI_DrawScrollable(guiObject_t *obj) {
    for (guiObject_t *row_obj = ((guiScrollable_t *)obj)->head; row_obj; row_obj = row_obj->next) {
        if (OBJ_IS_HIDDEN(row_obj)) {
            // A hidden object is not drawn, so its pending redraw is dropped here.
            row_obj->flags &= ~OBJ_DIRTY;
            continue;
        }
        if (OBJ_IS_TRANSPARENT(row_obj))
            GUI_DrawBackground(row_obj->box.x, row_obj->box.y, row_obj->box.width,
                               row_obj->box.height);
        GUI_DrawObject(row_obj);
    }
}

void GUI_RemoveScrollableObjs(guiObject_t *obj) {
    guiScrollable_t *scrollable = (guiScrollable_t *)obj;
    while (scrollable->head) {
        guiObject_t *row_obj = scrollable->head;
        // The object is unlinked before it is removed, so the head never points at an object being
        // removed.
        scrollable->head = row_obj->next;
        row_obj->next = NULL;
        GUI_RemoveObj(row_obj);
    }
    scrollable->visible_rows = scrollable->selectable_rows = 0;
}

guiScrollable_t *GUI_FindScrollableParent(guiObject_t *obj) {
    for (guiObject_t *list = gui_object_list(); list; list = list->next) {
        if (list->Type != Scrollable) continue;
        for (guiObject_t *row_obj = ((guiScrollable_t *)list)->head; row_obj;
             row_obj = row_obj->next) {
            if (row_obj == obj) return (guiScrollable_t *)list;
        }
    }
    return NULL;
}

guiObject_t *GUI_ScrollableGetNextSelectable(guiScrollable_t *scrollable, guiObject_t *obj) {
    int relrow, col;
    u8 counted;
    if (obj) {
        if (!find_obj(scrollable, obj, &relrow, &col, &counted)) return NULL;
        // If obj is a column itself, the next one is col + 1. If it has become hidden or
        // unselectable, col already counts the columns before it, so that same number names the
        // next one.
        guiObject_t *next = row_obj(scrollable, relrow, col + counted);
        if (next) return next;
        // The row is finished, so the search goes on in later rows and scrolls as needed; past the
        // last row the result is NULL, without wrapping.
        return set_selected_abs_row_col(scrollable, scrollable->cur_row + relrow + 1, 0);
    }
    if (row_obj(scrollable, -1, 0)) return set_selected_abs_row_col(scrollable, 0, 0);
    // No selectable object is shown: bring the row just below the window into view and select
    // nothing.
    create_scrollable_objs(scrollable, scrollable->cur_row + scrollable->visible_rows);
    return NULL;
}

guiObject_t *GUI_ScrollableGetPrevSelectable(guiScrollable_t *scrollable, guiObject_t *obj) {
    int relrow, col;
    u8 counted;
    if (obj) {
        if (!find_obj(scrollable, obj, &relrow, &col, &counted)) return NULL;
        if (col > 0) return row_obj(scrollable, relrow, col - 1);
        // Column -1 makes the search begin at the row before the one passed, so this row is not
        // visited again.
        return set_selected_abs_row_col(scrollable, scrollable->cur_row + relrow, -1);
    }
    if (row_obj(scrollable, -1, 0))
        return set_selected_abs_row_col(scrollable, scrollable->item_count, -1);
    if (scrollable->cur_row > 0) create_scrollable_objs(scrollable, scrollable->cur_row - 1);
    return NULL;
}

guiObject_t *GUI_GetScrollableObj(guiScrollable_t *scrollable, int row, int col) {
    if (!scrollable->getobj_cb || !row_shown(scrollable, row)) return NULL;
    // The callback takes the row relative to the first one shown, not the absolute row.
    return scrollable->getobj_cb(row - scrollable->cur_row, col, scrollable->cb_data);
}

guiObject_t *GUI_ShowScrollableRowCol(guiScrollable_t *scrollable, int absrow, int col) {
    if (absrow < 0 || absrow >= scrollable->item_count) return NULL;
    if (!row_shown(scrollable, absrow)) create_scrollable_objs(scrollable, absrow);
    // With a callback, the meaning of col is the callback's own; without one, col counts the
    // visible selectable objects of the row.
    if (scrollable->getobj_cb) return GUI_GetScrollableObj(scrollable, absrow, col);
    return row_obj(scrollable, absrow - scrollable->cur_row, col);
}

guiObject_t *GUI_ShowScrollableRowOffset(guiScrollable_t *scrollable, int row_idx) {
    // The high byte is the first row and the low byte an index among the selectable objects shown:
    // 0x0302 means first row 3, third object.
    int first = (row_idx >> 8) & 0xFF;
    int idx = row_idx & 0xFF;
    // A position saved from a longer list shows its end.
    if (first >= scrollable->item_count)
        first = scrollable->item_count ? scrollable->item_count - 1 : 0;
    // For first 0 the negation is still 0 and takes the scroll-into-view path, which also ends at
    // row 0.
    create_scrollable_objs(scrollable, -first);
    guiObject_t *found = NULL;
    int i = 0;
    for (guiObject_t *obj = scrollable->head; obj; obj = obj->next) {
        if (!column_obj(obj)) continue;
        // Kept at each step, so an index past the end gives the last selectable object, and NULL
        // results only when there is none.
        found = obj;
        if (i++ == idx) break;
    }
    return found;
}

int GUI_ScrollableGetObjRowOffset(guiScrollable_t *scrollable, guiObject_t *obj) {
    // The inverse of GUI_ShowScrollableRowOffset; an object that is not found or not selectable is
    // saved as index 0.
    int i = 0, idx = 0;
    for (guiObject_t *row_obj = scrollable->head; row_obj; row_obj = row_obj->next) {
        if (row_obj == obj) {
            idx = column_obj(row_obj) ? i : 0;
            break;
        }
        if (column_obj(row_obj)) i++;
    }
    return (scrollable->cur_row << 8) + idx;
}

int GUI_ScrollableCurrentRow(guiScrollable_t *scrollable) {
    return scrollable->cur_row;
}

int GUI_ScrollableVisibleRows(guiScrollable_t *scrollable) {
    return scrollable->visible_rows;
}

// row < 0: show the list from row -row; else scroll as little as needed to show row.
static void create_scrollable_objs(guiScrollable_t *scrollable, int row) {
    int first = row < 0 ? -row : adjust_row(scrollable, row);
    int last_row = scrollable->item_count ? scrollable->item_count - 1 : 0;
    if (first > last_row) first = last_row;
    // An unchanged position keeps the existing objects. The head test lets the first build
    // through, when cur_row is already 0.
    if (scrollable->head && first == scrollable->cur_row) return;
    GUI_RemoveScrollableObjs(&scrollable->header);
    scrollable->cur_row = (u8)first;

    const struct guiBox *box = &scrollable->header.box;
    int y = box->y;
    int bottom = box->y + box->height;
    int count = 0;
    // Objects created by the row callback join the current object list, so an empty one is put in
    // place for the loop and the page's own list is restored afterwards.
    guiObject_t *saved = gui_set_object_list(NULL);
    guiObject_t *tail = NULL;
    for (int r = 0; scrollable->row_cb && y < bottom && first + r < scrollable->item_count &&
                    r < scrollable->max_visible_rows;
         r++) {
        scrollable->row_cb(first + r, r, y, scrollable->cb_data);
        // New objects are expected at the end of the list, so the first one after the old tail
        // starts this row. Later row counting relies on these marks and matches only if each row
        // creates at least one object.
        guiObject_t *row_start = tail ? tail->next : gui_object_list();
        if (row_start) {
            row_start->flags |= OBJ_ROW_START;
            for (tail = row_start; tail->next; tail = tail->next) {}
        }
        y += scrollable->row_height * row_size(scrollable, first + r);
        // A row that would reach well below the list is not counted as shown.
        if (y - bottom > scrollable->row_height - 4) break;
        // With rows of 20 and the bottom at 100, a row ending at 116 counts and one ending at 117
        // does not. The objects of an uncounted row stay in the list, but asking for that row
        // scrolls to it.
        count++;
    }
    scrollable->head = gui_set_object_list(saved);
    for (guiObject_t *obj = scrollable->head; obj; obj = obj->next)
        obj->flags |= OBJ_SCROLLABLE;
    scrollable->visible_rows = scrollable->selectable_rows = (u8)count;

    guiScrollbar_t *scrollbar = &scrollable->scrollbar;
    if (count >= scrollable->item_count) {
        GUI_SetHidden(&scrollbar->header, 1);
        return;
    }
    GUI_SetHidden(&scrollbar->header, 0);
    // The bar sits at its ends only when the list does; between them it marks the middle of the
    // window. First row 5 with 6 rows shown gives 8.
    int pos;
    if (first == 0)
        pos = 0;
    else if (first + count >= scrollable->item_count)
        pos = scrollable->item_count - 1;
    else
        pos = first + count / 2;
    GUI_SetScrollbar(scrollbar, (u8)pos);
}

static int adjust_row(guiScrollable_t *scrollable, int target) {
    if (target >= scrollable->item_count) target = scrollable->item_count - 1;
    if (target < 0) target = 0;
    // A row above the window becomes its first row.
    if (target <= scrollable->cur_row) return target;
    int height = scrollable->header.box.height;
    // Tries each later start until the target fits whole. With height 100, rows of 20 and cur_row
    // 0, target 5 gives 1, since rows 1 to 5 fill the height. A target taller than the list ends
    // up as the first row.
    for (int start = scrollable->cur_row; start < target; start++) {
        int sum = 0, last_fit = start - 1;
        for (int r = start; r < scrollable->item_count; r++) {
            sum += scrollable->row_height * row_size(scrollable, r);
            if (sum > height) break;
            last_fit = r;
        }
        if (last_fit >= target) return start;
    }
    return target;
}

static int row_size(guiScrollable_t *scrollable, int absrow) {
    return scrollable->size_cb ? scrollable->size_cb(absrow, scrollable->cb_data) : 1;
}

static int scroll_cb(guiObject_t *parent, u8 pos, s8 direction, void *data) {
    (void)parent;
    (void)pos;
    guiScrollable_t *scrollable = (guiScrollable_t *)data;
    // A direction of 1 or -1 moves one row; anything larger moves by the number of rows shown.
    int step = direction;
    if (direction > 1) step = scrollable->visible_rows;
    if (direction < -1) step = -scrollable->visible_rows;
    int new_row = scrollable->cur_row + step;
    int max_row = scrollable->item_count - scrollable->visible_rows;
    if (new_row > max_row) new_row = max_row;
    if (new_row < 0) new_row = 0;

    // The selected position must be read before the rebuild, which removes the selected object. It
    // stays on its row while that is in view, otherwise it moves to the nearest edge: paging down
    // from row 0 to row 5 moves a selection on row 2 to row 5.
    int sel_row = -1, sel_col = 0, relrow, col;
    u8 counted;
    guiObject_t *sel = GUI_GetSelected();
    if (sel && find_obj(scrollable, sel, &relrow, &col, &counted)) {
        sel_row = scrollable->cur_row + relrow;
        sel_col = col;
        if (sel_row < new_row) {
            sel_row = new_row;
            sel_col = 0;
        }
    }
    create_scrollable_objs(scrollable, -new_row);
    if (sel_row >= 0) {
        int last_shown = scrollable->cur_row + scrollable->visible_rows - 1;
        if (sel_row > last_shown) {
            sel_row = last_shown;
            sel_col = 0;
        }
        GUI_SetSelected(set_selected_abs_row_col(scrollable, sel_row, sel_col));
    }
    return -1;
}

// The object at (row, col), scrolling it into view. Rows without selectable objects are passed
// over: forward for a column, backward for column -1 (the last object of an earlier row).
static guiObject_t *set_selected_abs_row_col(guiScrollable_t *scrollable, int row, int col) {
    // Despite the name, nothing is selected here; the object is only returned. Each row is
    // scrolled into view before it is examined, because other rows have no objects, so a failed
    // search can still leave the list moved.
    if (col == -1) {
        for (row = row - 1; row >= 0; row--) {
            if (row >= scrollable->item_count) continue;
            if (!row_shown(scrollable, row)) create_scrollable_objs(scrollable, row);
            guiObject_t *obj = row_obj(scrollable, row - scrollable->cur_row, -1);
            if (obj) return obj;
        }
        return NULL;
    }
    if (row < 0) return NULL;
    // Only the first row is asked for col; later rows start at column 0. Column 2 of a row with
    // two columns thus leads to the first column of the next row that has one.
    for (; row < scrollable->item_count; row++, col = 0) {
        if (!row_shown(scrollable, row)) create_scrollable_objs(scrollable, row);
        guiObject_t *obj = row_obj(scrollable, row - scrollable->cur_row, col);
        if (obj) return obj;
    }
    return NULL;
}

static u8 row_shown(guiScrollable_t *scrollable, int row) {
    return row >= scrollable->cur_row && row < scrollable->cur_row + scrollable->visible_rows;
}

// Column col (-1: the last) of shown row relrow; relrow -1: the first selectable row object.
static guiObject_t *row_obj(guiScrollable_t *scrollable, int relrow, int col) {
    int r = -1, c = 0;
    guiObject_t *last = NULL;
    for (guiObject_t *obj = scrollable->head; obj; obj = obj->next) {
        if (OBJ_IS_ROW_START(obj)) {
            // The next row has begun, so the wanted row is complete.
            if (r == relrow && relrow >= 0) break;
            r++;
        }
        if (relrow >= 0 && r != relrow) continue;
        if (!column_obj(obj)) continue;
        if (relrow < 0) return obj;
        // Column -1 never matches the count, so the loop runs to the end of the row and last holds
        // its final column.
        if (c++ == col) return obj;
        last = obj;
    }
    return col == -1 ? last : NULL;
}

// Row and column of a row object; counted tells whether obj itself is a column (else col is
// the number of columns before it).
static u8 find_obj(guiScrollable_t *scrollable, guiObject_t *obj, int *relrow, int *col,
                   u8 *counted) {
    int r = -1, c = 0;
    for (guiObject_t *row_obj = scrollable->head; row_obj; row_obj = row_obj->next) {
        if (OBJ_IS_ROW_START(row_obj)) {
            r++;
            c = 0;
        }
        if (row_obj == obj) {
            *relrow = r < 0 ? 0 : r;
            *col = c;
            *counted = column_obj(row_obj);
            return 1;
        }
        if (column_obj(row_obj)) c++;
    }
    return 0;
}

// Hidden or unselectable objects take no column number, so hiding one shifts the columns after it.
static u8 column_obj(guiObject_t *obj) {
    return OBJ_IS_SELECTABLE(obj) && !OBJ_IS_HIDDEN(obj);
}
