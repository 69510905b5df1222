#ifndef PAGES_TX_CONFIGURE_H
#define PAGES_TX_CONFIGURE_H

// The transmitter configuration: three screens of settings of the Transmitter record (kept in
// tx.ini by the usual change detection), the stick calibration and the touch-screen
// calibration followed by a touch test.
//
// Stick calibration runs its own loop: no page events, timers or alarms meanwhile, and the
// radio stays stopped afterwards. It measures in the units the inputs read (-10000..10000 on
// the desktop) and keeps the old calibration when a stick did not travel both ways.
// A touch calibration that completes is handed to the touch driver and kept in
// Transmitter.touch, so it is applied again at the next start.

#include "common.h"
#include "mixer.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"

#define TXCFG_ROW_LABELS  10
#define TXCFG_ROW_CONTROL 8

enum calibrateState {
    CALI_CENTER,
    CALI_MAXMIN,
    CALI_SUCCESS,
    CALI_SUCCESSEXIT,
    CALI_EXIT,
};

// The objects of one screen of settings; only one screen exists at a time.
struct tx_obj_row {
    guiLabel_t label[TXCFG_ROW_LABELS];
    union {
        guiButton_t but;
        guiTextSelect_t ts;
    } control[TXCFG_ROW_CONTROL];
};

struct calibrate_obj {
    guiLabel_t title;
    guiLabel_t msg;
    guiLabel_t msg1; // the touch target's marker
};

struct tx_obj {
    guiScrollable_t scrollable;
    union {
        struct tx_obj_row g1, g2, g3;
    } u;
    struct calibrate_obj calib;
};

struct tx_configure_page {
    u8 enable;
    u8 state; // of the touch calibration
    s8 selected;
    u8 failed_input; // stick calibration: the input that did not travel, 0 none
    struct touch coords;
    struct touch coords1;
    struct StickCalibration calibration[4]; // as it was before calibrating
    s32 max[4], min[4], zero[4];            // measured in the inputs' own units
    char msgstr[200];
    char coordstr[40];
};

extern enum calibrateState calibrate_state;

void PAGE_TxConfigureInit(int page);
void PAGE_CalibInit(int page);
void PAGE_TouchInit(int page);
void PAGE_TouchEvent(void);
void PAGE_TouchExit(void);

#endif
