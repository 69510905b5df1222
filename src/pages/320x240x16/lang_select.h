#ifndef PAGES_LANG_SELECT_H
#define PAGES_LANG_SELECT_H

// The language selection: English and one row per translation file of the folder "language",
// numbered as Transmitter.language counts them. Choosing a row loads that language at once and
// goes back to the previous page.

#include "common.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define LANG_LIST_HEIGHT 192
#define LANG_ROW_HEIGHT  24
#define LANG_MIN_ROWS    8 // the list is filled up to this many rows with empty ones
#define LANG_SHOWN_ROWS  ((LANG_LIST_HEIGHT + LANG_ROW_HEIGHT / 2) / LANG_ROW_HEIGHT)
#define LANG_NAME_LEN    40

struct lang_obj {
    guiScrollable_t scrollable;
    guiLabel_t label[LANG_SHOWN_ROWS];
    char name[LANG_SHOWN_ROWS][LANG_NAME_LEN];
    u8 row[LANG_SHOWN_ROWS]; // the language each shown label stands for
};

void PAGE_LanguageInit(int page);

#endif
