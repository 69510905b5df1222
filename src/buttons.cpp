#include "buttons.h"
#include "autodimmer.h"

#define LONG_PRESS_DELAY_MS  500
#define LONG_PRESS_REPEAT_MS 100
#define EVENT_FLAGS                                                                                \
    (BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_REPEAT | BUTTON_HAD_LONGPRESS)

static buttonAction_t *buttonHEAD;
// The record that consumed the last press or long press: the only one offered the release.
static buttonAction_t *buttonPressed;
static u8 interrupt_longpress;

static u32 last_buttons;
static u32 last_buttons_pressed;
static u32 long_press_at;
static u8 longpress_release;

static int in_chain(const buttonAction_t *action) {
    for (const buttonAction_t *a = buttonHEAD; a; a = a->next) {
        if (a == action) return 1;
    }
    return 0;
}

static void unlink_action(buttonAction_t *action) {
    for (buttonAction_t **link = &buttonHEAD; *link; link = &(*link)->next) {
        if (*link == action) {
            *link = action->next;
            action->next = NULL;
            return;
        }
    }
}

// Offers the event along the chain until a handler consumes it. Handlers may change the chain
// from inside their callback, so the walk goes on from wherever the current record now is.
static void exec_callbacks(u32 buttons, unsigned flags) {
    buttonAction_t *action = buttonHEAD;
    while (action) {
        buttonAction_t *next = action->next;
        int offered = (action->button & buttons) && (action->flags & flags) && action->callback &&
                      (!(flags & BUTTON_RELEASE) || action == buttonPressed);
        if (offered) {
            if (action->callback(buttons, flags, action->data)) {
                int holds = (flags & (BUTTON_PRESS | BUTTON_LONGPRESS)) && in_chain(action);
                buttonPressed = holds ? action : NULL;
                return;
            }
            if (in_chain(action))
                next = action->next;
            else if (next && !in_chain(next))
                return;
        }
        action = next;
    }
}

void BUTTON_Init(void) {
    buttonHEAD = NULL;
    buttonPressed = NULL;
    interrupt_longpress = 0;
    last_buttons = 0;
    last_buttons_pressed = 0;
    long_press_at = 0;
    longpress_release = 0;
}

unsigned BUTTON_RegisterCallback(buttonAction_t *action, u32 button, unsigned flags,
                                 buttonCallback_t callback, void *data) {
    if (!action) return 0;
    unlink_action(action);
    if (flags & BUTTON_PRIORITY) {
        action->next = buttonHEAD;
        buttonHEAD = action;
    } else {
        buttonAction_t **link = &buttonHEAD;
        for (; *link; link = &(*link)->next) {
            const buttonAction_t *a = *link;
            if ((a->button & button) && (a->flags & flags & EVENT_FLAGS) &&
                !(a->flags & BUTTON_PRIORITY)) {
                tfp_printf("WARNING: Button %08x with flags %d is already assigned\n",
                           (unsigned)button, flags);
            }
        }
        action->next = NULL;
        *link = action;
    }
    action->button = button;
    action->flags = (u8)flags;
    action->callback = callback;
    action->data = data;
    return 1;
}

void BUTTON_UnregisterCallback(buttonAction_t *action) {
    if (!action) return;
    unlink_action(action);
    if (buttonPressed == action) buttonPressed = NULL;
}

void BUTTON_InterruptLongPress(void) {
    interrupt_longpress = 1;
}

void BUTTON_Handler(void) {
    u32 now = CLOCK_getms();
    u32 buttons = ScanButtons();
    u32 pressed = buttons & ~last_buttons;
    u32 released = last_buttons & ~buttons;

    // Releases go first: when one button is let go and another pressed between two scans, the
    // release must still reach the handler that took the first button's press.
    if (released) {
        interrupt_longpress = 0;
        exec_callbacks(released,
                       longpress_release ? BUTTON_RELEASE | BUTTON_HAD_LONGPRESS : BUTTON_RELEASE);
        longpress_release = 0;
    }
    if (pressed && !longpress_release) {
        AUTODIMMER_Check();
        exec_callbacks(pressed, BUTTON_PRESS);
        last_buttons_pressed = pressed;
        long_press_at = now + LONG_PRESS_DELAY_MS;
        longpress_release = 0;
        interrupt_longpress = 0;
    }
    // Only the buttons of the last press that are still down repeat.
    u32 held = last_buttons_pressed & buttons;
    if (held && buttons == last_buttons && !interrupt_longpress && (s32)(now - long_press_at) > 0) {
        exec_callbacks(held, BUTTON_LONGPRESS);
        longpress_release = 1;
        long_press_at += LONG_PRESS_REPEAT_MS;
    }
    last_buttons = buttons;
}
