#ifndef PAGES_DATALOG_PAGE_H
#define PAGES_DATALOG_PAGE_H

// The Datalog page: the switch that turns logging on, the sample rate, the room left in the
// log, erasing it, and which timers, telemetry values, inputs and channels are recorded. The
// selection is locked while logging is on.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"
#include "telemetry.h"

#define DLOG_LIST_H     140
#define DLOG_ROW_H      20
#define DLOG_ROWS_SHOWN ((DLOG_LIST_H + DLOG_ROW_H / 2) / DLOG_ROW_H)

struct datalog_page {
    u16 next_update; // second of the clock the remaining space is next read
    int remaining;   // as last shown
};

struct datalog_obj {
    guiLabel_t enablelbl;
    guiTextSelect_t enable;
    guiButton_t reset;
    guiLabel_t ratelbl;
    guiTextSelect_t rate;
    guiLabel_t remaining;
    guiLabel_t selectlbl;
    guiButton_t all;
    guiButton_t none;
    guiScrollable_t scrollable;
    guiLabel_t checkbox[DLOG_ROWS_SHOWN][2];
    guiLabel_t name[DLOG_ROWS_SHOWN][2];
    char enable_str[24];
    char remaining_str[40];
    char name_str[DLOG_ROWS_SHOWN][2][TELEM_STR_LEN];
};

void PAGE_DatalogInit(int page);
void PAGE_DatalogEvent(void);

#endif
