#ifndef PAGES_REORDER_LIST_H
#define PAGES_REORDER_LIST_H

// The reorder page: the user rearranges an ordered list of items (moves one up or down, copies
// one over another and, when the caller gives a capacity, inserts and removes items). Items are
// numbers: 1 ... count are the caller's items in the order they had when the page opened, 255 a
// new item, 0 an empty place. Save hands the caller the new list and goes back; the exit icon
// goes back without a word to the caller.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"

#define REORDER_LIST_HEIGHT 192
#define REORDER_ROW_HEIGHT  24
#define REORDER_SHOWN_ROWS  ((REORDER_LIST_HEIGHT + REORDER_ROW_HEIGHT / 2) / REORDER_ROW_HEIGHT)
#define REORDER_NEW_ITEM    255

struct reorder_obj {
    guiButton_t up;
    guiButton_t down;
    guiTextSelect_t value;
    guiButton_t apply;
    guiTextSelect_t copy;
    guiButton_t insert;
    guiButton_t remove;
    guiButton_t save;
    guiLabel_t name[REORDER_SHOWN_ROWS];
    guiScrollable_t scrollable;
};

// Names item number idx (1 ... count, or REORDER_NEW_ITEM).
typedef const char *(*reorderTextCallback_t)(u8 idx);
// Receives the result list, then a null pointer.
typedef void (*reorderReturnCallback_t)(u8 *list);

// list must hold max_allowed places (at least count); max_allowed 0: no inserting or removing.
void PAGE_ShowReorderList(u8 *list, u8 count, u8 selected, u8 max_allowed,
                          reorderTextCallback_t text_cb, reorderReturnCallback_t return_page);
void PAGE_ReorderInit(int page);

#endif
