#ifndef PAGES_CHANTEST_PAGE_H
#define PAGES_CHANTEST_PAGE_H

// The channel monitor (the model's channels that have a template, as bars in percent), the
// input monitor (trainer inputs and the transmitter's sticks and switches) and the button
// monitor (one indicator per button; a tap on the screen locks the buttons, so that every
// one of them, exit included, can be tried without it acting).

#include "common.h"
#include "buttons.h"
#include "gui/bargraph.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define CHANTEST_MAX_BARS   (NUM_TX_INPUTS + NUM_TRAINER_INPUTS) // the most any monitor lists
#define CHANTEST_SHOWN_BARS 22                                   // room on one screen
#define CHANTEST_BUTTONS    18

enum monitor_type {
    MONITOR_MIXEROUTPUT,
    MONITOR_RAWINPUT,
    MONITOR_BUTTONTEST,
};

struct chantest_obj {
    guiLabel_t lock;
    guiLabel_t chan[CHANTEST_SHOWN_BARS];  // the button monitor: the indicators
    guiLabel_t value[CHANTEST_SHOWN_BARS]; // the button monitor: the names
    guiBarGraph_t bar[CHANTEST_SHOWN_BARS];
    guiScrollable_t scrollable;
};

struct chantest_page {
    enum monitor_type type;
    u8 num_bars;   // listed by the monitor
    u8 shown_bars; // on the current screen
    u8 first_bar;  // of the current screen
    u8 is_locked;  // button monitor: 0 free, 1 locking, 2 locked, 3 unlocking
    u8 pressed[CHANTEST_BUTTONS];
    u8 source[CHANTEST_MAX_BARS]; // the source of each bar
    s16 pctvalue[CHANTEST_SHOWN_BARS];
    char valuestr[CHANTEST_SHOWN_BARS][8];
    char namestr[CHANTEST_SHOWN_BARS][16];
    buttonAction_t action;
};

void PAGE_ChantestInit(int page);
void PAGE_InputtestInit(int page);
void PAGE_ButtontestInit(int page);
void PAGE_ChantestEvent(void);
void PAGE_ChantestExit(void);

#endif
