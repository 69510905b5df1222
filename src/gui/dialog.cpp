/*
 * Builds, draws and closes the modal message dialog in storage the caller provides.
 * GUI_CreateDialog links the dialog and then its buttons into the object list, takes over the
 * hardware buttons and moves the selection to a dialog button. Pressing Ok or Cancel leads to
 * DialogClose, which removes everything, runs the callback and restores the earlier selection.
 * txtbox remembers where the message was drawn, so that a later redraw can replace the text
 * without repainting the frame.
 */
#include "gui/dialog.h"
#include "config/language.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

#define DIALOG_TITLE_HEIGHT  24
// The button's 24 pixels plus 3 below it.
#define DIALOG_BUTTON_ROW    (24 + 3) // from the bottom of the dialog
#define DIALOG_TEXT_INDENT   10
#define DIALOG_BUTTON_HEIGHT 24

// Static prototypes
static const char *ok_text(guiObject_t *obj, const void *data);
static const char *cancel_text(guiObject_t *obj, const void *data);
static void ok_pressed(guiObject_t *obj, const void *data);
static void cancel_pressed(guiObject_t *obj, const void *data);

// Only one dialog is open at a time.
static guiObject_t *previous_selected_obj;

guiObject_t *GUI_CreateDialog(guiDialog_t *dialog, u16 x, u16 y, u16 width, u16 height,
                              const char *title, dialogStrCallback_t string_cb,
                              dialogCallback_t CallBack, enum DialogType dgType, void *data) {
    memset(dialog, 0, sizeof(*dialog));
    guiObject_t *obj = &dialog->header;
    // The dialog must be linked before its buttons: input starts at the dialog and walks on from
    // there, and removing it removes what follows it.
    gui_place_object(obj, x, y, width, height, Dialog, OBJ_MODAL);
    dialog->title = title;
    dialog->string_cb = string_cb;
    dialog->CallBack = CallBack;
    dialog->cbData = data;
    dialog->txtbox.x = (u16)(x + DIALOG_TEXT_INDENT);

    u16 button_y = (u16)(y + height - DIALOG_BUTTON_ROW);
    u16 button_w = GUI_ButtonWidth(BUTTON_96);
    guiObject_t *last_button = NULL;
    switch (dgType) {
    case dtOk:
        last_button = GUI_CreateButton(&dialog->but1, (u16)(x + (width - button_w) / 2), button_y,
                                       BUTTON_96, ok_text, 0, ok_pressed, dialog);
        break;
    case dtCancel:
        last_button = GUI_CreateButton(&dialog->but1, (u16)(x + (width - button_w) / 2), button_y,
                                       BUTTON_96, cancel_text, 0, cancel_pressed, dialog);
        break;
    // In a dialog 280 wide with buttons of 96, Ok starts at 43 and Cancel at 141, which leaves a
    // gap of two pixels in the middle.
    case dtOkCancel:
        GUI_CreateButton(&dialog->but1, (u16)(x + (width - 2 * button_w) / 2 - 1), button_y,
                         BUTTON_96, ok_text, 0, ok_pressed, dialog);
        last_button = GUI_CreateButton(&dialog->but2, (u16)(x + width / 2 + 1), button_y, BUTTON_96,
                                       cancel_text, 0, cancel_pressed, dialog);
        break;
    case dtNone:
        break;
    }
    // With two buttons this is Cancel, so an enter press right after opening cancels.
    gui_open_dialog(obj, last_button);
    GUI_HandleModalButtons(1);
    // Must be read before the selection moves to the dialog's button. Without buttons last_button
    // is NULL, which GUI_SetSelected ignores, and the selection stays where it was.
    previous_selected_obj = GUI_GetSelected();
    GUI_SetSelected(last_button);
    return obj;
}

void GUI_DrawDialog(guiObject_t *obj) {
    guiDialog_t *dialog = (guiDialog_t *)obj;
    const struct guiBox *box = &obj->box;
    // In a full redraw the frame has just been painted over.
    if (dialog->txtbox.width && dialog->txtbox.height && !gui_full_redraw()) {
        // Wipes the old message by its remembered size, since the new one may be shorter. The size
        // is 0 before the first draw, which therefore paints the frame too.
        GUI_DialogDrawBackground(dialog->txtbox.x, dialog->txtbox.y, dialog->txtbox.width,
                                 dialog->txtbox.height);
    } else {
        const struct LabelDesc *title = &Display.font[FONT_DIALOGTITLE];
        LCD_DrawRect(box->x, box->y, box->width, box->height, title->fill_color);
        LCD_FillRect(box->x, box->y, box->width, DIALOG_TITLE_HEIGHT, title->fill_color);
        GUI_DialogDrawBackground((u16)(box->x + 1), (u16)(box->y + DIALOG_TITLE_HEIGHT),
                                 (u16)(box->width - 2),
                                 (u16)(box->height - DIALOG_TITLE_HEIGHT - 1));
        if (dialog->title) {
            u8 old_font = LCD_SetFont(title->font);
            LCD_SetFontColor(title->font_color);
            LCD_PrintStringXY(box->x + DIALOG_TEXT_INDENT, box->y + 5, dialog->title);
            LCD_SetFont(old_font);
        }
    }
    const char *txt =
        dialog->string_cb ? dialog->string_cb(obj, dialog->cbData) : (const char *)dialog->cbData;
    if (!txt) txt = "";
    const struct LabelDesc *body = &Display.font[FONT_DIALOGBODY];
    u8 old_font = LCD_SetFont(body->font);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)txt, &w, &h);
    // A dialog 120 high with a text of 20 has 120 - 20 - 24 - 24 = 52 to spare, so the text starts
    // 26 below the title bar. The sum is signed, as a long message makes it negative.
    int space = (int)box->height - h - DIALOG_TITLE_HEIGHT - DIALOG_BUTTON_HEIGHT;
    // A message taller than the space starts just below the title bar.
    dialog->txtbox.y = (u16)(box->y + (space > 0 ? space / 2 : 0) + DIALOG_TITLE_HEIGHT);
    dialog->txtbox.width = w;
    dialog->txtbox.height = h;
    LCD_SetFontColor(body->font_color);
    LCD_PrintStringXY(dialog->txtbox.x, dialog->txtbox.y, txt);
    LCD_SetFont(old_font);
}

void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h) {
    if (w == 0 || h == 0) return;
    LCD_FillRect(x, y, w, h, Display.font[FONT_DIALOGBODY].fill_color);
}

void DialogClose(guiObject_t *obj, u8 state) {
    // Closing clears the used mark, so a second close does nothing and the callback runs once.
    if (!obj || !OBJ_IS_USED(obj)) return;
    guiDialog_t *dialog = (guiDialog_t *)obj;
    // Without string_cb, cbData is the message text and not the callback's data, so the callback
    // gets NULL.
    void *data = dialog->string_cb ? dialog->cbData : NULL;
    guiObject_t *reselect = previous_selected_obj;
    // Cleared before the callback runs, because a dialog opened there stores its own previous
    // selection here.
    previous_selected_obj = NULL;
    // Removed first, so the callback finds the GUI without this dialog and can open another. The
    // fields stay readable, as removal only unlinks the record.
    GUI_RemoveObj(obj);
    if (dialog->CallBack) dialog->CallBack(state, data);
    if (GUI_IsModal() && GUI_IsModal()->Type == Dialog) {
        // The callback opened the next dialog: that one gives the selection back when it
        // closes.
        if (!previous_selected_obj) previous_selected_obj = reselect;
        return;
    }
    // The callback may have removed the old selection (a page change).
    if (reselect && OBJ_IS_USED(reselect)) GUI_SetSelected(reselect);
}

static const char *ok_text(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Ok");
}

static const char *cancel_text(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Cancel");
}

// The buttons were created with the dialog as their data; its header is the first member, so the
// pointer serves as the object too.
static void ok_pressed(guiObject_t *obj, const void *data) {
    (void)obj;
    DialogClose((guiObject_t *)data, 1);
}

static void cancel_pressed(guiObject_t *obj, const void *data) {
    (void)obj;
    DialogClose((guiObject_t *)data, 0);
}
