#ifndef BUTTONS_H
#define BUTTONS_H

// The 18 push buttons: press, release and long-press events for a chain of handlers.
//
//   BUTTON_Handler             scans the buttons once (every main-loop pass) and sends events
//   BUTTON_RegisterCallback    adds or moves a handler record in the chain
//   BUTTON_UnregisterCallback  takes it out again
//   BUTTON_InterruptLongPress  ends the long-press repeat of the current hold
//   BUTTON_Init                empties the chain and forgets the held buttons (power-on state)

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
#define CHAN_ButtonMask(btn) ((u32)1 << ((btn)-1))

enum ButtonFlags {
    BUTTON_PRESS = 0x01,
    BUTTON_RELEASE = 0x02,
    BUTTON_LONGPRESS = 0x04,
    BUTTON_REPEAT = 0x20, // reserved: never sent
    BUTTON_HAD_LONGPRESS = 0x40,
    BUTTON_PRIORITY = 0x80, // registration only: the handler goes to the front of the chain
};

// Returns nonzero when it consumed the event.
typedef unsigned (*buttonCallback_t)(u32 button, unsigned flags, void *data);

// Owned by the registering module; the chain links it while it is registered.
typedef struct buttonAction {
    u32 button;
    u8 flags;
    buttonCallback_t callback;
    void *data;
    struct buttonAction *next;
} buttonAction_t;

void BUTTON_Init(void);
unsigned BUTTON_RegisterCallback(buttonAction_t *action, u32 button, unsigned flags,
                                 buttonCallback_t callback, void *data);
void BUTTON_UnregisterCallback(buttonAction_t *action);
void BUTTON_Handler(void);
void BUTTON_InterruptLongPress(void);

#endif
