#ifndef GUI_BUTTON_H
#define GUI_BUTTON_H

// Bitmap buttons with an optional text, and icons (a button showing only a picture window).
// The button draws its pressed look (the picture state below) while it holds the touch or the
// enter press, and calls its callback on release.

#include "gui/gui.h"
#include "config/display.h"

#define FLAG_ENABLE    0x01
#define FLAG_LONGPRESS 0x02 // the current touch has reached the long-press repeat

enum ButtonType {
    BUTTON_MENUITEM,
    BUTTON_ZARN10, // no picture on this screen
    BUTTON_96,
    BUTTON_48,
    BUTTON_96x16,
    BUTTON_64x16,
    BUTTON_48x16,
    BUTTON_32x16,
    BUTTON_NUM_TYPES
};

typedef const char *(*buttonStrCallback_t)(guiObject_t *obj, const void *data);
typedef void (*buttonCallback_cb)(guiObject_t *obj, const void *data);

typedef struct guiButton {
    guiObject_t header;
    struct LabelDesc desc;
    const struct ImageMap *image;
    buttonStrCallback_t strCallback;
    buttonCallback_cb CallBack;
    const void *cb_data;
    u16 fontColor;
    u8 flags;
} guiButton_t;

guiObject_t *GUI_CreateButton(guiButton_t *button, u16 x, u16 y, enum ButtonType type,
                              buttonStrCallback_t strCallback, u16 fontColor,
                              buttonCallback_cb CallBack, const void *cb_data);
guiObject_t *GUI_CreateIcon(guiButton_t *button, u16 x, u16 y, const struct ImageMap *image,
                            buttonCallback_cb CallBack, const void *cb_data);
u16 GUI_ButtonWidth(enum ButtonType type);
u16 GUI_ButtonHeight(enum ButtonType type);
u8 GUI_IsButtonEnabled(guiObject_t *obj);
u8 GUI_IsButtonLongPress(guiObject_t *obj);
void GUI_DrawButton(guiObject_t *obj);
// press_type 0 press, 1 long-press repeat, -1 release; nonzero when handled.
u8 GUI_TouchButton(guiObject_t *obj, int press_type);

#endif
