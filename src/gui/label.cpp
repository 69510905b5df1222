/*
 * Draws text in a box, asking for the string anew at every draw: GUI_DrawLabel takes it from the
 * callback or the callback data, and draw_label paints the box and then the text.
 * GUI_DrawLabelHelper gives the same drawing without a label object. The size drawn is stored back
 * in the object's box, and for an automatic side the next draw compares with it to clear what a
 * longer text had covered.
 */
#include "gui/label.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

// Static prototypes
static void normalize_desc(struct LabelDesc *desc, u8 autosize);
static void draw_label(u16 x, u16 y, u16 w, u16 h, const char *str, const struct LabelDesc *desc,
                       u8 is_selected, u16 *drawn_w, u16 *drawn_h);
static const char *label_text(guiLabel_t *label);

guiObject_t *GUI_CreateLabelBox(guiLabel_t *label, u16 x, u16 y, u16 width, u16 height,
                                const struct LabelDesc *desc, labelStrCallback_t strCallback,
                                labelPressCallback_t pressCallback, const void *data) {
    memset(label, 0, sizeof(*label));
    guiObject_t *obj = &label->header;
    gui_place_object(obj, x, y, width, height, Label, pressCallback ? OBJ_SELECTABLE : 0);
    // Automatic sides are remembered here because drawing replaces the 0 in the box with the real
    // size.
    label->autosize = (u8)((width ? 0 : LABEL_AUTO_WIDTH) | (height ? 0 : LABEL_AUTO_HEIGHT));
    if (desc) label->desc = *desc;
    normalize_desc(&label->desc, label->autosize);
    label->strCallback = strCallback;
    label->pressCallback = pressCallback;
    label->cb_data = data;
    return obj;
}

void GUI_SetLabelDesc(struct guiLabel *label, struct LabelDesc *desc) {
    struct LabelDesc new_desc = *desc;
    normalize_desc(&new_desc, label->autosize);
    // Compared after normalizing, so passing font 0 to a label that already has the default font
    // causes no redraw.
    if (memcmp(&new_desc, &label->desc, sizeof(new_desc)) == 0) return;
    label->desc = new_desc;
    _GUI_Redraw(&label->header);
}

void GUI_DrawLabelHelper(u16 obj_x, u16 obj_y, u16 obj_w, u16 obj_h, const char *str,
                         const struct LabelDesc *desc, u8 is_selected) {
    // The description is used as given: a font of 0 is not replaced here, while a width or height
    // of 0 still takes the size of the text.
    draw_label(obj_x, obj_y, obj_w, obj_h, str, desc, is_selected, NULL, NULL);
}

void GUI_DrawLabel(guiObject_t *obj) {
    guiLabel_t *label = (guiLabel_t *)obj;
    struct guiBox *box = &obj->box;
    const char *str = label_text(label);
    u16 w = (label->autosize & LABEL_AUTO_WIDTH) ? 0 : box->width;
    u16 h = (label->autosize & LABEL_AUTO_HEIGHT) ? 0 : box->height;
    if (label->autosize) {
        // A text that got shorter must not leave the end of the old one behind.
        u8 old_font = LCD_SetFont(label->desc.font);
        u16 text_w, text_h;
        LCD_GetStringDimensions((const u8 *)str, &text_w, &text_h);
        LCD_SetFont(old_font);
        // The added 1 matches the extra pixel in draw_label; if the two differ, the strips cleared
        // below no longer meet the new box.
        u16 new_w = w ? w : (u16)(text_w + 1);
        u16 new_h = h ? h : text_h;
        // When a box shrinks from 50x20 to 30x10, this clears the 20 pixels on the right at full
        // height, and the next step the 30x10 strip under the new text.
        if (new_w < box->width)
            GUI_DrawBackground((u16)(box->x + new_w), box->y, (u16)(box->width - new_w),
                               box->height);
        if (new_h < box->height)
            GUI_DrawBackground(box->x, (u16)(box->y + new_h),
                               new_w < box->width ? new_w : box->width, (u16)(box->height - new_h));
    }
    draw_label(box->x, box->y, w, h, str, &label->desc, GUI_GetSelected() == obj, &box->width,
               &box->height);
}

u8 GUI_TouchLabel(guiObject_t *obj, struct touch *coords, s8 press_type) {
    (void)coords;
    guiLabel_t *label = (guiLabel_t *)obj;
    if (label->pressCallback) label->pressCallback(obj, press_type, label->cb_data);
    return 1;
}

static void normalize_desc(struct LabelDesc *desc, u8 autosize) {
    if (autosize) desc->style = LABEL_NO_BOX;
    if (desc->font == 0) desc->font = Display.font[FONT_DEFAULT].font;
}

static void draw_label(u16 x, u16 y, u16 w, u16 h, const char *str, const struct LabelDesc *desc,
                       u8 is_selected, u16 *drawn_w, u16 *drawn_h) {
    if (!str) str = "";
    u8 old_font = LCD_SetFont(desc->font);
    u16 text_w, text_h;
    LCD_GetStringDimensions((const u8 *)str, &text_w, &text_h);
    text_w++;
    if (w == 0) w = text_w;
    if (h == 0) h = text_h;
    if (drawn_w) *drawn_w = w;
    if (drawn_h) *drawn_h = h;

    if (desc->style == LABEL_LISTBOX)
        LCD_FillRect(x, y, w, h, is_selected ? Display.listbox.fg_color : Display.listbox.bg_color);
    else if (desc->style == LABEL_FILL)
        LCD_FillRect(x, y, w, h, desc->fill_color);
    else
        GUI_DrawBackground(x, y, w, h);

    // Signed, because an outlined box narrower than 4 pixels leaves a negative width, which then
    // falls into the left-aligned case.
    int area_x = x, area_w = w;
    if (desc->style != LABEL_LISTBOX && desc->fill_color != desc->outline_color) {
        LCD_DrawRect(x, y, w, h, desc->outline_color);
        area_x += 2;
        area_w -= 4;
    }

    // With area_x 10, area_w 100 and text_w 41, centred text starts at 10 + 30 + 1 = 41 and
    // right-aligned text at 69. Text that does not fit starts at the left in every style, so its
    // beginning is what shows.
    int text_x;
    if (text_w < area_w && desc->style == LABEL_RIGHT)
        text_x = area_x + area_w - text_w;
    else if (text_w < area_w && desc->style != LABEL_LEFT)
        text_x = area_x + (area_w - text_w + 1) / 2 + 1;
    else
        text_x = area_x + 1;
    // A height of 20 and a text height of 11 put the text 5 pixels down. Text taller than the box
    // gives a negative offset, so the position is clamped to 0 before the unsigned cast.
    int text_y = y + ((int)h - text_h + 1) / 2;
    if (desc->font == Display.font[FONT_NARROW].font) text_y++;

    u16 color;
    if (desc->style == LABEL_LISTBOX)
        color = is_selected ? Display.listbox.fg_select : Display.listbox.bg_select;
    else if (is_selected && desc->style != LABEL_FILL)
        color = (u16)~desc->font_color;
    else
        color = desc->font_color;
    LCD_SetFontColor(color);
    LCD_PrintStringXY((unsigned)(text_x < 0 ? 0 : text_x), (unsigned)(text_y < 0 ? 0 : text_y),
                      str);
    // The font is shared screen state and is put back; the font colour stays as set here.
    LCD_SetFont(old_font);
}

static const char *label_text(guiLabel_t *label) {
    if (label->strCallback) return label->strCallback(&label->header, label->cb_data);
    return (const char *)label->cb_data;
}
