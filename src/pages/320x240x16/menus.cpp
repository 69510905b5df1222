/*
 * Shows three menus with one list, told apart by the page class kept in mp->menu_id.
 * menu_get_next_rowidx filters the page table by that class and by the model's mixer mode;
 * counting the rows and finding a row's page both go through it, so the two agree. A row's button
 * carries its page id as data, from which name_cb takes the text and press_cb the page to open.
 */
#include "pages/320x240x16/menus.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"

#include <stdint.h>

#define MENU_NUMBER_W 16
#define MENU_NUMBER_H 20
#define MENU_BUTTON_X 20
#define NUM_MENUS     3

// Static prototypes
static void _menu_init(u8 menu_id);
static int menu_get_next_rowidx(int id);
static int menu_row_count(void);
static int menu_row_page(int row);
static int row_cb(int absrow, int relrow, int y, void *data);
static const char *name_cb(guiObject_t *obj, const void *data);
static void press_cb(guiObject_t *obj, const void *data);

static struct menu_obj *const gui = &gui_objs.u.menu;
static struct menu_page *const mp = &pagemem.u.menu_page;
// The list position of each menu, kept while other pages are shown.
static u16 current_selected[NUM_MENUS];

void PAGE_MenuInit(int page) {
    (void)page;
    _menu_init(PAGE_CLASS_MAINMENU);
}

void PAGE_ModelMenuInit(int page) {
    (void)page;
    _menu_init(PAGE_CLASS_MODELMENU);
}

void PAGE_TxMenuInit(int page) {
    (void)page;
    _menu_init(PAGE_CLASS_TXMENU);
}

static void _menu_init(u8 menu_id) {
    // Must be set before the rows are counted, because the filter reads it.
    mp->menu_id = menu_id;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGE_GetID()));
    GUI_CreateScrollable(&gui->scrollable, 0, MENU_LIST_Y, LCD_WIDTH, MENU_LIST_HEIGHT,
                         MENU_ROW_HEIGHT, (u8)menu_row_count(), row_cb, NULL, NULL, NULL);
    // The class keeps the menu's number in its upper four bits, counted from 1: a menu_id of 0x20
    // gives entry 1. The scrollable gets the address of the entry, so each menu has a position of
    // its own.
    PAGE_SetScrollable(&gui->scrollable, &current_selected[(menu_id >> 4) - 1]);
}

// The first page at or after id that this menu lists, -1 when there is none.
static int menu_get_next_rowidx(int id) {
    for (; id < PAGE_GetNumPages(); id++) {
        u8 cls = PAGE_GetClass(id);
        if ((cls & PAGE_CLASS_MENU_MASK) == mp->menu_id && PAGE_ClassInMixerMode(cls)) return id;
    }
    return -1;
}

static int menu_row_count(void) {
    int count = 0;
    for (int id = menu_get_next_rowidx(0); id >= 0; id = menu_get_next_rowidx(id + 1))
        count++;
    return count;
}

static int menu_row_page(int row) {
    // Walks the filtered pages from the start, one step per row; a row past the end gives -1.
    int id = menu_get_next_rowidx(0);
    for (; id >= 0 && row > 0; row--)
        id = menu_get_next_rowidx(id + 1);
    return id;
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    int id = menu_row_page(absrow);
    // absrow is the place in the whole list and gives the printed number, while relrow picks one
    // of the few row objects, which are used again as the list scrolls.
    tfp_snprintf(gui->number[relrow], sizeof(gui->number[relrow]), "%d.", absrow + 1);
    GUI_CreateLabelBox(&gui->idx[relrow], 0, (u16)y, MENU_NUMBER_W, MENU_NUMBER_H,
                       &Display.font[FONT_DEFAULT], NULL, NULL, gui->number[relrow]);
    GUI_CreateButton(&gui->name[relrow], MENU_BUTTON_X, (u16)y, BUTTON_MENUITEM, name_cb, 0,
                     press_cb, (const void *)(intptr_t)id);
    return 1;
}

static const char *name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return PAGE_GetName((int)(intptr_t)data);
}

static void press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    PAGE_PushByID((enum PageID)(intptr_t)data, 0);
}
