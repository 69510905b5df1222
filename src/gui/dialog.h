#ifndef GUI_DIALOG_H
#define GUI_DIALOG_H

// The modal message dialog: a title bar, a message and Ok and/or Cancel buttons. While it is
// open it takes every touch and button; closing it removes it with its buttons, calls its
// callback with the result and gives the selection back.

#include "gui/gui.h"
#include "gui/button.h"

enum DialogType {
    dtOk,
    dtCancel,
    dtOkCancel,
    dtNone,
};

typedef const char *(*dialogStrCallback_t)(guiObject_t *obj, void *data);
typedef void (*dialogCallback_t)(u8 state, void *data);

typedef struct guiDialog {
    guiObject_t header;
    struct guiBox txtbox; // where the message was last drawn
    guiButton_t but1;
    guiButton_t but2;
    const char *title;
    dialogStrCallback_t string_cb; // none: cbData is the message
    dialogCallback_t CallBack;
    void *cbData;
} guiDialog_t;

guiObject_t *GUI_CreateDialog(guiDialog_t *dialog, u16 x, u16 y, u16 width, u16 height,
                              const char *title, dialogStrCallback_t string_cb,
                              dialogCallback_t CallBack, enum DialogType dgType, void *data);
void GUI_DrawDialog(guiObject_t *obj);
void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h);
// state 1 Ok, 0 Cancel.
void DialogClose(guiObject_t *obj, u8 state);

#endif
