#ifndef PAGES_TIMER_PAGE_H
#define PAGES_TIMER_PAGE_H

// The Timers page: one row per model timer with its type, its switch (or throttle control),
// its reset switch, its start value and, for the permanent timer, its total with a reset and
// a page to set it.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"

#define TIMER_ROWS_SHOWN 2

struct timer_obj {
    guiScrollable_t scrollable;
    guiLabel_t name[TIMER_ROWS_SHOWN];
    guiTextSelect_t type[TIMER_ROWS_SHOWN];
    guiLabel_t switchlbl[TIMER_ROWS_SHOWN];
    guiTextSelect_t src[TIMER_ROWS_SHOWN];
    guiLabel_t resetpermlbl[TIMER_ROWS_SHOWN];
    guiButton_t resetperm[TIMER_ROWS_SHOWN];
    guiLabel_t resetlbl[TIMER_ROWS_SHOWN];
    guiTextSelect_t resetsrc[TIMER_ROWS_SHOWN];
    guiLabel_t startlbl[TIMER_ROWS_SHOWN];
    guiTextSelect_t start[TIMER_ROWS_SHOWN];
    guiButton_t setperm[TIMER_ROWS_SHOWN];
    char name_str[TIMER_ROWS_SHOWN][24];
    char time_str[TIMER_ROWS_SHOWN][24];
};

void PAGE_TimerInit(int page);
void PAGE_TimerEvent(void);

#endif
