#ifndef PAGES_SET_TIMER_PAGE_H
#define PAGES_SET_TIMER_PAGE_H

// The Set permanent timer page: an amount of hours, minutes and seconds added to the permanent
// timer or set as its value. Leaving the page installs the result.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/textsel.h"

#define PERMANENT_TIMER_MAX_MS 360000000u // 100 hours

struct permanent_timer {
    u8 index;
    u8 second;
    u8 minute;
    u8 hour;
    u32 oldvalue;
    u32 newvalue;
};

struct settimer_obj {
    guiLabel_t oldlbl;
    guiLabel_t oldvalue;
    guiLabel_t addlbl;
    guiLabel_t addvalue;
    guiLabel_t unitlbl[3];
    guiTextSelect_t unit[3];
    guiButton_t add;
    guiButton_t set;
    guiLabel_t newlbl;
    guiLabel_t newvalue;
    char str[3][24];
};

void PAGE_SetTimerInit(int index);
void PAGE_SetTimerExit(void);

#endif
