#ifndef PAGES_TELEMTEST_PAGE_H
#define PAGES_TELEMTEST_PAGE_H

// The Telemetry monitor: every value of the protocol's telemetry set with its name, drawn
// negative while it is stale and blinking while its alarm sounds. A sounding alarm switches to
// this page (PAGE_ShowTelemetryAlarm), except from the telemetry config page.

#include "common.h"
#include "gui/label.h"
#include "telemetry.h"

#define TELEM_LAYOUT_MAX 27 // entries of the largest layout

struct telempos {
    u16 x;
    u16 y;
    u8 width;
    u8 height;
};

struct telem_layout {
    struct telempos label;
    struct telempos value;
    u8 source; // 0 ends a table
};

struct telemtest_page {
    struct Telemetry telem; // as last shown
};

struct telemtest_obj {
    guiLabel_t msg;
    guiLabel_t label[TELEM_LAYOUT_MAX];
    guiLabel_t value[TELEM_LAYOUT_MAX];
    char msg_str[80];
    char label_str[TELEM_LAYOUT_MAX][TELEM_STR_LEN];
    char value_str[TELEM_LAYOUT_MAX][TELEM_STR_LEN];
};

void PAGE_TelemtestInit(int page);
void PAGE_TelemtestEvent(void);
void PAGE_ShowTelemetryAlarm(void);

#endif
