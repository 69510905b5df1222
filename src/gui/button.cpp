/*
 * Creates, draws and operates bitmap buttons and icons, which differ only in having a text
 * callback and in where their picture comes from. Both creators go through create_button, which
 * sizes the object by its picture and links it into the GUI's list. Touches and the enter press
 * arrive in GUI_TouchButton, which marks the button for redrawing and runs the callback on
 * release; GUI_DrawButton chooses the pressed picture by asking the GUI core which object is being
 * touched.
 */
#include "gui/button.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

// Static prototypes
static guiObject_t *create_button(guiButton_t *button, u16 x, u16 y, const struct ImageMap *image,
                                  buttonStrCallback_t strCallback, u16 fontColor,
                                  buttonCallback_cb CallBack, const void *cb_data);

// Indexed by enum ButtonType, so the order must be the same. The type without a picture gives a
// button of size 0 by 0.
static const struct ImageMap *const button_images[BUTTON_NUM_TYPES] = {
    &image_map[FILE_BTN_MENUITEM], NULL,
    &image_map[FILE_BTN96_24],     &image_map[FILE_BTN48_24],
    &image_map[FILE_BTN96_16],     &image_map[FILE_BTN64_16],
    &image_map[FILE_BTN48_16],     &image_map[FILE_BTN32_16],
};

guiObject_t *GUI_CreateButton(guiButton_t *button, u16 x, u16 y, enum ButtonType type,
                              buttonStrCallback_t strCallback, u16 fontColor,
                              buttonCallback_cb CallBack, const void *cb_data) {
    // The cast to unsigned turns a negative type into a large number, so one comparison catches
    // both ends.
    const struct ImageMap *image = (unsigned)type < BUTTON_NUM_TYPES ? button_images[type] : NULL;
    return create_button(button, x, y, image, strCallback, fontColor, CallBack, cb_data);
}

guiObject_t *GUI_CreateIcon(guiButton_t *button, u16 x, u16 y, const struct ImageMap *image,
                            buttonCallback_cb CallBack, const void *cb_data) {
    return create_button(button, x, y, image, NULL, 0, CallBack, cb_data);
}

u16 GUI_ButtonWidth(enum ButtonType type) {
    const struct ImageMap *image = (unsigned)type < BUTTON_NUM_TYPES ? button_images[type] : NULL;
    return image ? image->width : 0;
}

u16 GUI_ButtonHeight(enum ButtonType type) {
    const struct ImageMap *image = (unsigned)type < BUTTON_NUM_TYPES ? button_images[type] : NULL;
    return image ? image->height : 0;
}

u8 GUI_IsButtonEnabled(guiObject_t *obj) {
    return (((guiButton_t *)obj)->flags & FLAG_ENABLE) ? 1 : 0;
}

u8 GUI_IsButtonLongPress(guiObject_t *obj) {
    return (((guiButton_t *)obj)->flags & FLAG_LONGPRESS) ? 1 : 0;
}

void GUI_DrawButton(guiObject_t *obj) {
    guiButton_t *button = (guiButton_t *)obj;
    const struct guiBox *box = &obj->box;
    // Index 1 takes the picture one height further down in the bitmap, the pressed look.
    GUI_DrawImageHelper(box->x, box->y, button->image, gui_get_touched() == obj ? 1 : 0);
    if (!button->strCallback) return;
    const char *txt = button->strCallback(obj, button->cb_data);
    if (!txt) return;
    const struct LabelDesc *style = &Display.font[FONT_BUTTON];
    // The font is state shared by all drawing code, so the old one is put back at the end.
    u8 old_font = LCD_SetFont(style->font);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)txt, &w, &h);
    // Signed arithmetic, because a text wider than the button gives a negative offset: 96 wide
    // with a text of 40 starts 28 in, with a text of 120 it starts 12 before the button. Only the
    // screen edge limits that.
    int x = box->x + ((int)box->width - w) / 2;
    int y = box->y + ((int)box->height - h) / 2 + 1;
    LCD_SetFontColor(style->font_color);
    LCD_PrintStringXY((unsigned)(x < 0 ? 0 : x), (unsigned)(y < 0 ? 0 : y), txt);
    LCD_SetFont(old_font);
}

// A press clears the long-press mark and a repeat sets it. The mark is still there on release, so
// the callback can tell a long press through GUI_IsButtonLongPress.
u8 GUI_TouchButton(guiObject_t *obj, int press_type) {
    guiButton_t *button = (guiButton_t *)obj;
    if (press_type == 0) {
        button->flags &= ~FLAG_LONGPRESS;
        _GUI_Redraw(obj);
        return 1;
    }
    if (press_type > 0) {
        button->flags |= FLAG_LONGPRESS;
        return 0;
    }
    // Marked before the callback, which may remove the button or change the page.
    _GUI_Redraw(obj);
    if (button->CallBack) button->CallBack(obj, button->cb_data);
    return 1;
}

static guiObject_t *create_button(guiButton_t *button, u16 x, u16 y, const struct ImageMap *image,
                                  buttonStrCallback_t strCallback, u16 fontColor,
                                  buttonCallback_cb CallBack, const void *cb_data) {
    // Clearing must come before gui_place_object, or it would wipe the list link and flags set
    // there.
    memset(button, 0, sizeof(*button));
    guiObject_t *obj = &button->header;
    gui_place_object(obj, x, y, image ? image->width : 0, image ? image->height : 0, Button,
                     OBJ_TRANSPARENT | OBJ_SELECTABLE);
    button->desc.font = Display.font[FONT_DEFAULT].font;
    button->image = image;
    button->strCallback = strCallback;
    button->CallBack = CallBack;
    button->cb_data = cb_data;
    button->fontColor = fontColor;
    button->flags = FLAG_ENABLE;
    return obj;
}
