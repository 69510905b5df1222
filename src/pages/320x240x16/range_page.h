#ifndef PAGES_RANGE_PAGE_H
#define PAGES_RANGE_PAGE_H

// The range test: the model's transmit power is lowered to the least the protocol offers
// until the test is stopped or the page is left.

#include "common.h"
#include "mixer.h"
#include "gui/button.h"
#include "gui/label.h"

struct range_obj {
    guiLabel_t info;
    guiButton_t button;
};

struct range_page {
    int testing;
    enum TxPower old_power;
    char infostr[80];
};

void PAGE_RangeInit(int page);
void PAGE_RangeExit(void);

#endif
