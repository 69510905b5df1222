#ifndef BUTTONS_H
#define BUTTONS_H

// The 18 push buttons: press, release and long-press events for a chain of handlers.

#include "common.h"

enum Buttons {
    BUT_NONE,
    BUT_TRIM_LV_NEG,
    BUT_TRIM_LV_POS,
    BUT_TRIM_RV_NEG,
    BUT_TRIM_RV_POS,
    BUT_TRIM_LH_NEG,
    BUT_TRIM_LH_POS,
    BUT_TRIM_RH_NEG,
    BUT_TRIM_RH_POS,
    BUT_TRIM_L_NEG,
    BUT_TRIM_L_POS,
    BUT_TRIM_R_NEG,
    BUT_TRIM_R_POS,
    BUT_LEFT,
    BUT_RIGHT,
    BUT_DOWN,
    BUT_UP,
    BUT_ENTER,
    BUT_EXIT,
    BUT_LAST,
};
#define CHAN_ButtonMask(btn) ((u32)1 << ((btn) - 1))

void BUTTON_Handler(void);

#endif
