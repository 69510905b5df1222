/*
 * Shows a value's text between two arrows and turns touches and buttons into steps or a select
 * call. The value itself stays with the owner: drawing calls ValueCB with step 0 for the text, the
 * arrows call it with a direction. Buttons become touches at made-up points, so both share one
 * path through GUI_TouchTextSelect, where a press sets the state, arrow repeats step at once and
 * the release acts on what the state recorded. GUI_TextSelectHelper stands apart and works out a
 * stepped value from its arguments alone.
 */
#include "gui/textsel.h"
#include "buttons.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

#define ARROW_WIDTH 16

// The centre picture of each type: arrows only, and with centre presses.
struct textsel_images {
    enum ImageNames plain;
    enum ImageNames press;
};

// Static prototypes
static const struct ImageMap *centre_image(enum TextSelectType type, u8 enable);
static u8 touch_arrow(guiTextSelect_t *select, s8 press_type, u8 state, int dir);
static s64 floor_div(s64 a, s64 b);

// Indexed by enum TextSelectType, so the rows must keep the enum's order. The first row has one
// picture for both cases.
static const struct textsel_images textsel_images[TEXTSELECT_NUM_TYPES] = {
    {FILE_SPIN192, FILE_SPIN192},    // TEXTSELECT_224
    {FILE_SPIN96, FILE_SPINPRESS96}, // TEXTSELECT_128
    {FILE_SPIN32, FILE_SPINPRESS32}, // TEXTSELECT_64
    {FILE_SPIN64, FILE_SPINPRESS64}, // TEXTSELECT_96
    {FILE_SPIN96, FILE_SPINPRESS96}, // TEXTSELECT_ZARN10
};

guiObject_t *GUI_CreateTextSelect(guiTextSelect_t *select, u16 x, u16 y, enum TextSelectType type,
                                  textselSelectCallback_t select_cb,
                                  textselValueCallback_t value_cb, void *cb_data) {
    return GUI_CreateTextSource(select, x, y, type, select_cb, value_cb, NULL, cb_data);
}

guiObject_t *GUI_CreateTextSource(guiTextSelect_t *select, u16 x, u16 y, enum TextSelectType type,
                                  textselSelectCallback_t select_cb,
                                  textselValueCallback_t value_cb,
                                  textselInputCallback_t input_value_cb, void *cb_data) {
    memset(select, 0, sizeof(*select));
    // The unsigned cast also catches negative values; type indexes the picture table later without
    // a further check.
    if ((unsigned)type >= TEXTSELECT_NUM_TYPES) type = TEXTSELECT_128;
    select->type = type;
    select->enable = (u8)(TEXTSELECT_ENABLE_ARROWS | (select_cb ? TEXTSELECT_ENABLE_PRESS : 0));
    select->button = centre_image(type, select->enable);
    guiObject_t *obj = &select->header;
    gui_place_object(obj, x, y, (u16)(select->button->width + 2 * ARROW_WIDTH),
                     select->button->height, TextSelect, OBJ_TRANSPARENT | OBJ_SELECTABLE);
    select->ValueCB = value_cb;
    select->SelectCB = select_cb;
    select->InputValueCB = input_value_cb;
    select->cb_data = cb_data;
    select->desc = Display.font[FONT_TEXTSEL];
    select->fontColor = select->desc.font_color;
    return obj;
}

void GUI_TextSelectEnablePress(guiTextSelect_t *select, u8 enable) {
    u8 new_enable = (u8)(enable ? select->enable | TEXTSELECT_ENABLE_PRESS
                                : select->enable & ~TEXTSELECT_ENABLE_PRESS);
    // Stored before the pictures are compared: for a type whose two pictures are the same the
    // function returns below without a redraw, yet presses must still be switched.
    select->enable = new_enable;
    const struct ImageMap *image = centre_image(select->type, new_enable);
    if (image == select->button) return;
    select->button = image;
    _GUI_Redraw(&select->header);
}

void GUI_TextSelectEnable(guiTextSelect_t *select, u8 enable) {
    u8 new_enable = (u8)(enable ? select->enable | TEXTSELECT_ENABLE_ARROWS
                                : select->enable & ~TEXTSELECT_ENABLE_ARROWS);
    if (new_enable == select->enable) return;
    select->enable = new_enable;
    _GUI_Redraw(&select->header);
}

u8 GUI_IsTextSelectEnabled(guiObject_t *obj) {
    return (((guiTextSelect_t *)obj)->enable & TEXTSELECT_ENABLE_ARROWS) ? 1 : 0;
}

void GUI_DrawTextSelect(guiObject_t *obj) {
    guiTextSelect_t *select = (guiTextSelect_t *)obj;
    const struct guiBox *box = &obj->box;
    // Fetched before the drawing calls and printed after them, so the callback must return text
    // that outlives its own return, such as a static buffer.
    const char *txt = select->ValueCB ? select->ValueCB(obj, 0, select->cb_data) : NULL;
    GUI_DrawImageHelper((u16)(box->x + ARROW_WIDTH), box->y, select->button, 0);
    if (select->enable & TEXTSELECT_ENABLE_ARROWS) {
        GUI_DrawImageHelper(box->x, box->y, &image_map[FILE_ARROW_16_LEFT],
                            (select->state & TEXTSELECT_LEFT) ? 1 : 0);
        GUI_DrawImageHelper((u16)(box->x + box->width - ARROW_WIDTH), box->y,
                            &image_map[FILE_ARROW_16_RIGHT],
                            (select->state & TEXTSELECT_RIGHT) ? 1 : 0);
    }
    if (!txt) return;
    const struct LabelDesc *style = &Display.font[FONT_TEXTSEL];
    u8 old_font = LCD_SetFont(style->font);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)txt, &w, &h);
    // Text wider than the box gets a negative offset; a start left of the screen is then held at
    // 0.
    int x = box->x + ((int)box->width - w) / 2;
    int y = box->y + ((int)box->height - h) / 2 + 1;
    LCD_SetFontColor(style->font_color);
    LCD_PrintStringXY((unsigned)(x < 0 ? 0 : x), (unsigned)(y < 0 ? 0 : y), txt);
    LCD_SetFont(old_font);
}

u8 GUI_TouchTextSelect(guiObject_t *obj, struct touch *coords, s8 press_type) {
    guiTextSelect_t *select = (guiTextSelect_t *)obj;
    const struct guiBox *box = &obj->box;
    if (press_type >= 0) {
        if (!coords) return 0;
        // With the arrows disabled their areas fall through to the centre test, so the whole box
        // then acts as the centre.
        if (select->enable & TEXTSELECT_ENABLE_ARROWS) {
            if (coords->x >= box->x && coords->x < box->x + ARROW_WIDTH)
                return touch_arrow(select, press_type, TEXTSELECT_LEFT, -2);
            if (coords->x >= box->x + box->width - ARROW_WIDTH)
                return touch_arrow(select, press_type, TEXTSELECT_RIGHT, 2);
        }
        if (press_type == 0 && select->state == 0 && select->SelectCB &&
            (select->enable & TEXTSELECT_ENABLE_PRESS)) {
            select->state = TEXTSELECT_CENTER;
            _GUI_Redraw(obj);
            return 1;
        }
        return 0;
    }
    u8 state = select->state;
    if (state == 0) return 0;
    // The state is cleared before a callback runs, so the callback finds the selector idle and
    // nothing here touches it afterwards.
    select->state = 0;
    _GUI_Redraw(obj);
    if (state & TEXTSELECT_REPEAT) return 1; // the repeats have stepped already
    switch (state) {
    case TEXTSELECT_LEFT:
        if (select->ValueCB) select->ValueCB(obj, -1, select->cb_data);
        return 1;
    case TEXTSELECT_RIGHT:
        if (select->ValueCB) select->ValueCB(obj, 1, select->cb_data);
        return 1;
    case TEXTSELECT_CENTER:
        if (select->SelectCB) select->SelectCB(obj, select->cb_data);
        return 1;
    default:
        tfp_printf("Error: Should not get here\n");
        return 0;
    }
}

void GUI_PressTextSelect(guiObject_t *obj, u32 button, s8 press_type) {
    const struct guiBox *box = &obj->box;
    struct touch coords = {0, (u16)(box->y + 1), 0, 0};
    // The point only has to fall in the right zone: in a box 128 wide the right arrow starts at
    // offset 112 and the point lies at 113. A release passes no point, because the state alone
    // decides it.
    if (button == CHAN_ButtonMask(BUT_RIGHT))
        coords.x = (u16)(box->x + box->width - 15);
    else if (button == CHAN_ButtonMask(BUT_LEFT))
        coords.x = (u16)(box->x + 1);
    else if (button == CHAN_ButtonMask(BUT_ENTER))
        coords.x = (u16)(box->x + box->width / 2);
    else
        return;
    GUI_TouchTextSelect(obj, press_type < 0 ? NULL : &coords, press_type);
}

s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep,
                         u8 *_changed) {
    // 64 bits hold an s32 value plus or minus a u32 step without overflow, so the clamping below
    // sees the true sum.
    s64 v = value;
    if (dir > 0 && value < max)
        v += dir == 1 ? shortstep : longstep;
    else if (dir < 0 && value > min)
        v -= dir == -1 ? shortstep : longstep;
    // Adding half a step before the floor division rounds to the nearest multiple: with step 5, 12
    // up gives 17, then 19 / 5 = 3, so 15. A value past an end takes the end unsnapped, so a step
    // up from 15 with max 18 gives 18.
    if (v > max)
        v = max;
    else if (v < min)
        v = min;
    else if (shortstep >= 2)
        v = floor_div(v + shortstep / 2, shortstep) * shortstep;
    // A range whose ends are no multiples of the step must not be left by snapping.
    if (v > max)
        v = max;
    else if (v < min)
        v = min;
    // Compared with the value passed in, so snapping or clamping counts as a change even with dir
    // 0.
    if (_changed) *_changed = v != value;
    return (s32)v;
}

static const struct ImageMap *centre_image(enum TextSelectType type, u8 enable) {
    const struct textsel_images *images = &textsel_images[type];
    return &image_map[(enable & TEXTSELECT_ENABLE_PRESS) ? images->press : images->plain];
}

static u8 touch_arrow(guiTextSelect_t *select, s8 press_type, u8 state, int dir) {
    if (press_type == 0) {
        if (select->state == 0) {
            select->state = state;
            _GUI_Redraw(&select->header);
        }
        return 1;
    }
    if (select->ValueCB) select->ValueCB(&select->header, dir, select->cb_data);
    select->state |= TEXTSELECT_REPEAT;
    _GUI_Redraw(&select->header);
    return 1;
}

// Floor division, so that negative values snap like positive ones.
static s64 floor_div(s64 a, s64 b) {
    // Division truncates towards zero: -1 / 5 is 0 with a remainder, so 1 is taken off to give -1.
    // A step of 5 down from 2 thus reaches -3 and snaps to -5, not to 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
