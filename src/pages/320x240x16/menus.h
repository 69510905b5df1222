#ifndef PAGES_MENUS_H
#define PAGES_MENUS_H

// The three menus: the main menu, the model menu and the transmitter menu. Each is a scrolling
// list of numbered buttons, one per page the page table assigns to the menu (and to the model's
// mixer mode); a button opens its page on the page stack. Every menu reopens at the row last
// used in it.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define MENU_LIST_Y      37
#define MENU_LIST_HEIGHT 203
#define MENU_ROW_HEIGHT  29
// Rows whose objects exist at a time: as many as the list shows.
#define MENU_SHOWN_ROWS ((MENU_LIST_HEIGHT + MENU_ROW_HEIGHT / 2) / MENU_ROW_HEIGHT)

struct menu_obj {
    guiScrollable_t scrollable;
    guiLabel_t idx[MENU_SHOWN_ROWS];
    guiButton_t name[MENU_SHOWN_ROWS];
    char number[MENU_SHOWN_ROWS][5]; // the texts of idx: "1." ...
};

struct menu_page {
    u8 menu_id; // PAGE_CLASS_MAINMENU, _MODELMENU or _TXMENU
};

void PAGE_MenuInit(int page);
void PAGE_ModelMenuInit(int page);
void PAGE_TxMenuInit(int page);

#endif
