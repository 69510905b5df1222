#ifndef PAGES_TRIM_PAGE_H
#define PAGES_TRIM_PAGE_H

// The Trims page (each trim's input, buttons and step) and the trim editor (input, step,
// buttons and switch of one trim, kept only when left with Ok).

#include "common.h"
#include "mixer.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"

#define TRIM_LIST_H     160
#define TRIM_ROW_H      24
#define TRIM_ROWS_SHOWN ((TRIM_LIST_H + TRIM_ROW_H / 2) / TRIM_ROW_H)

struct trim_page {
    u8 index;
    struct Trim trim;
};

struct trim_obj {
    guiLabel_t head[4];
    guiScrollable_t scrollable;
    guiButton_t src[TRIM_ROWS_SHOWN];
    guiLabel_t neg[TRIM_ROWS_SHOWN];
    guiLabel_t pos[TRIM_ROWS_SHOWN];
    guiTextSelect_t step[TRIM_ROWS_SHOWN];
    char src_str[TRIM_ROWS_SHOWN][24];
};

struct trimedit_obj {
    guiLabel_t label[5];
    guiTextSelect_t value[5];
};

void PAGE_TrimInit(int page);
void PAGE_TrimEditInit(int page);

#endif
