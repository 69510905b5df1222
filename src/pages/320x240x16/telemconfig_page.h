#ifndef PAGES_TELEMCONFIG_PAGE_H
#define PAGES_TELEMCONFIG_PAGE_H

// The Telemetry config page: the model's six telemetry alarms, each a value of the protocol's
// telemetry, a direction and a threshold in that value's units.

#include "common.h"
#include "gui/label.h"
#include "gui/textsel.h"

struct telemconfig_obj {
    guiLabel_t msg;
    guiLabel_t name[NUM_TELEM_ALARMS];
    guiTextSelect_t src[NUM_TELEM_ALARMS];
    guiTextSelect_t gtlt[NUM_TELEM_ALARMS];
    guiTextSelect_t value[NUM_TELEM_ALARMS];
    char name_str[NUM_TELEM_ALARMS][16];
    char src_str[NUM_TELEM_ALARMS][40];
    char value_str[NUM_TELEM_ALARMS][40];
    char msg_str[80];
};

void PAGE_TelemconfigInit(int page);
void PAGE_TelemconfigEvent(void);

#endif
