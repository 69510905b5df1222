#ifndef GUI_KEYBOARD_H
#define GUI_KEYBOARD_H

// The full-screen on-screen keyboard for editing a name (letters, or symbols and digits) or a
// number. Keys are touched, or highlighted with the arrow buttons and typed with enter. Done
// ends editing, exit cancels it: the callback is called and the caller removes the keyboard.
// The caller's int result (the callback data) is set to 0 on exit and to at least 1 when done
// is chosen with the buttons; the caller sets it to 1 before opening.

#include "gui/gui.h"

// flags bits
#define KB_FLAG_CAPS     0x01
#define KB_FLAG_NAVIGATE 0x02 // the highlight follows the buttons

enum KeyboardType {
    KEYBOARD_ALPHA,
    KEYBOARD_NUM, // max_size is the largest value, not a length
    KEYBOARD_SPECIAL,
};

enum DrawCmds {
    KB_DRAW,              // every key, the highlighted one pressed
    KB_COMPARE_AND_PRESS, // the key under a point, pressed
    KB_PRESS,             // one key, pressed
    KB_RELEASE,           // one key, normal
};

typedef void (*keyboardCallback_t)(guiObject_t *obj, void *data);

typedef struct guiKeyboard {
    guiObject_t header;
    u8 last_row;
    u8 last_col;
    u8 lastchar; // the highlighted or touched key, 0 for none
    char *text;  // owned by the caller, room for max_size characters (or digits) and the end
    s32 max_size;
    u8 flags;
    enum KeyboardType type;
    buttonAction_t action;
    keyboardCallback_t CallBack;
    void *cb_data; // the caller's int result
} guiKeyboard_t;

guiObject_t *GUI_CreateKeyboard(guiKeyboard_t *keyboard, enum KeyboardType type, char *text,
                                s32 max_size, keyboardCallback_t CallBack, void *cb_data);
void GUI_DrawKeyboard(guiObject_t *obj);
u8 GUI_TouchKeyboard(guiObject_t *obj, struct touch *coords, s8 press_type);

#endif
