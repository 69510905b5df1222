#ifndef PAGES_ADVANCED_MIXER_LIMITS_H
#define PAGES_ADVANCED_MIXER_LIMITS_H

// The limit editor: the output stage of one output channel (reverse, fail-safe, safety switch
// and value, travel limits, both scales, subtrim, speed), edited in place on the model so that
// every change acts at once. Revert brings back the record as it was when the page opened.

#include "common.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/textsel.h"

#define LIMIT_ROWS 10

struct limit_obj {
    guiButton_t revert;
    guiLabel_t label[LIMIT_ROWS];
    guiTextSelect_t value[LIMIT_ROWS];
};

// The page's init: ch is the output channel (0-11).
void PAGE_EditLimitsInit(int ch);

#endif
