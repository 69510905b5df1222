/*
 * Builds the main screen from the model's layout, then keeps it current by comparing each source
 * with the value last drawn. PAGE_MainInit creates the header and one GUI object per usable
 * element and notes the starting values in mp->elem; PAGE_MainEvent reads the sources again,
 * stores what changed and asks for a redraw. The draw callbacks take the stored values of boxes,
 * bars and trims from mp, not from the source. An element's index in Model.pagecfg2.elem also
 * selects its object in gui->elem and its value in mp->elem, and reaches the callbacks as their
 * data pointer. Touches and buttons open other pages, run the timers or move the trims.
 */
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/pages.h"
#include "inputs.h"
#include "mixer.h"
#include "telemetry.h"
#include "timer.h"
#include "protocol/protocol.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_string.h"

#include <stdint.h>
#include <string.h>

#define NAV_BUTTONS                                                                                \
    (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_DOWN) |          \
     CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))

#define BATTERY_FILE    "media/bat.bmp"
#define TXPOWER_FILE    "media/txpower.bmp"
#define TXPOWER_WIDTH   48
#define TOGGLE_WIDTH    32
#define TOGGLE_FILES    4
#define TOGGLE_PER_FILE 64 // icon number = (file << 6) | position

// Static prototypes
static unsigned elem_class(unsigned type);
static guiObject_t *elem_obj(int idx);
static int box_kind(u8 src);
static s32 box_value(u8 src);
static s32 channel_box_value(u8 src);
static u8 box_is_negative(int idx);
static struct LabelDesc *box_style(int idx, u8 negative);
static void set_box_style(int idx, u8 negative);
static void show_elements(void);
static int toggle_icon(int idx);
static void update_toggle(int idx);
static void toggle_image(int icon, const char **file, u16 *x_off);
static u8 check_voltage(void);
static const char *show_box_cb(guiObject_t *obj, const void *data);
static const char *name_cb(guiObject_t *obj, const void *data);
static const char *voltage_cb(guiObject_t *obj, const void *data);
static const char *txpower_cb(guiObject_t *obj, const void *data);
static int sending(void);
static const char *not_sending_cb(guiObject_t *obj, const void *data);
static s32 bar_value(u8 src);
static s32 trim_value(u8 src);
static s32 graph_cb(void *data);
static void press_icon_cb(guiObject_t *obj, const void *data);
static void press_image_cb(guiObject_t *obj, s8 press_type, const void *data);
static void press_name_cb(guiObject_t *obj, s8 press_type, const void *data);
static void press_box_cb(guiObject_t *obj, s8 press_type, const void *data);
static unsigned _action_cb(u32 button, unsigned flags, void *data);

enum BoxKind { BOX_NONE, BOX_TIMER, BOX_TELEMETRY, BOX_CHANNEL };

const char *const RADIO_TX_POWER_VAL[TXPOWER_LAST] = {"100uW", "300uW", "1mW",   "3mW",
                                                      "10mW",  "30mW",  "100mW", "150mW"};

static const char *const toggle_files[TOGGLE_FILES] = {"media/toggle0.bmp", "media/toggle1.bmp",
                                                       "media/toggle2.bmp", "media/toggle3.bmp"};

static struct mainpage_obj *const gui = &gui_objs.u.mainpage;
static struct main_page *const mp = &pagemem.u.main_page;

// Icons in each toggle file, read when the page is built.
static u8 toggle_count[TOGGLE_FILES];
// One buffer serves all value boxes, so a text from show_box_cb holds until the callback runs for
// the next box.
static char boxstr[TELEM_STR_LEN];
static char battstr[12];
// Room for the ellipsis: at least one character goes before the dots are added, so even the
// longest name, cut by one byte, ends within the three extra bytes.
static char namestr[sizeof(Model.name) + 3];

void PAGE_MainInit(int page) {
    (void)page;
    // Must come before the button callback is registered, because mp->action is part of the memory
    // cleared here.
    memset(mp, 0, sizeof(*mp));
    // Elements that get no object below keep this cleared memory, and PAGE_MainEvent tests for
    // that with OBJ_IS_USED.
    memset(gui, 0, sizeof(*gui));
    PAGE_SetModal(0);
    BUTTON_RegisterCallback(&mp->action, NAV_BUTTONS,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            _action_cb, NULL);

    GUI_CreateIcon(&gui->optico, 0, 0, &icons[ICON_OPTIONS], press_icon_cb, (const void *)0);
    // _action_cb gives up the buttons while an object is selected, so a touch is kept from
    // selecting one.
    GUI_ChangeSelectionOnTouch(0);
    // A model picture in the layout takes the place of the fixed model icon; both open the same
    // page, since both hand 1 to press_icon_cb.
    if (MAINPAGE_FindNextElem(ELEM_MODELICO, 0) < 0)
        GUI_CreateIcon(&gui->modelico, 32, 0, &icons[ICON_MODELICO], press_icon_cb,
                       (const void *)1);
    GUI_CreateLabelBox(&gui->name, 96, 8, 128, 24, &Display.font[FONT_MODELNAME], name_cb,
                       press_name_cb, NULL);

    for (int i = 0; i < TOGGLE_FILES; i++) {
        u16 w, h;
        // A file 320 pixels wide holds 320 / 32 = 10 icons. The count stops at 64 because an icon
        // number has six bits for the position, and a file whose size can't be read counts as
        // empty.
        toggle_count[i] =
            LCD_ImageDimensions(toggle_files[i], &w, &h)
                ? (u8)(w / TOGGLE_WIDTH < TOGGLE_PER_FILE ? w / TOGGLE_WIDTH : TOGGLE_PER_FILE)
                : 0;
    }
    // Needs toggle_count filled in, since toggle_image checks icon positions against it.
    show_elements();

    // Millivolts. The header's battery label and the battery elements of the layout both print
    // this one value.
    mp->battery = (s16)PWR_ReadVoltage();
    // ico and lbl share a union, so the flag decides which of them is valid; check_voltage tests
    // the same flag before it touches the label's style.
    if (Display.flags & SHOW_BAT_ICON) {
        GUI_CreateImage(&gui->batt.ico, 270, 1, 48, 22, BATTERY_FILE);
    } else {
        int style = mp->battery < Transmitter.batt_alarm ? FONT_BATT_ALARM : FONT_BATTERY;
        GUI_CreateLabelBox(&gui->batt.lbl, 275, 10, 45, 20, &Display.font[style], voltage_cb, NULL,
                           NULL);
    }
    // The label and the power picture take the same place in the header. The choice is made once,
    // here; PAGE_MainEvent does not revisit it.
    if (!sending()) {
        GUI_CreateLabelBox(&gui->not_sending, 225, 4, 48, 24, &Display.font[FONT_BATT_ALARM],
                           not_sending_cb, NULL, NULL);
        return;
    }
    // An unknown power falls back to the first picture. The file holds the pictures side by side,
    // 48 pixels each, so power 3 starts at x offset 144.
    unsigned power = Model.tx_power < TXPOWER_LAST ? (unsigned)Model.tx_power : 0;
    GUI_CreateImageOffset(&gui->pwr, 225, 4, 48, 24, (u16)(power * TXPOWER_WIDTH), 0, TXPOWER_FILE,
                          NULL, NULL);
}

void PAGE_MainEvent(void) {
    // Nothing is lost while a modal dialog is open: the stored values stay as they were, and the
    // first call afterwards finds the differences.
    if (PAGE_GetModal()) return;
    u8 battery_elements = 0;
    for (int i = 0; i < NUM_ELEMS; i++) {
        const struct elem *elem = &Model.pagecfg2.elem[i];
        // The layout list is packed, so the first element at position 0,0 ends it.
        if (!ELEM_USED(*elem)) break;
        guiObject_t *obj = elem_obj(i);
        // show_elements creates no object for a box, bar or trim whose source is out of range.
        if (!OBJ_IS_USED(obj)) continue;
        switch (ELEM_TYPE(*elem)) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: {
            int kind = box_kind(elem->src);
            s32 v = box_value(elem->src);
            // The sign is tested before the seconds because division truncates towards zero: going
            // from 300 to -200 ms leaves the seconds at 0 but must change the style. The new sign
            // is passed in directly, as box_is_negative would still see the old stored value.
            // After a sign change the code goes on to store and redraw.
            if (kind == BOX_TIMER) {
                // Shown in whole seconds; the sign changes the style at once.
                if ((v < 0) != (mp->elem[i] < 0))
                    set_box_style(i, v < 0);
                else if (v / 1000 == mp->elem[i] / 1000)
                    break;
            } else if (kind == BOX_TELEMETRY) {
                // Done before the values are compared, because an alarm or a loss of reception can
                // change the style while the value stands still.
                set_box_style(i, box_is_negative(i));
                if (v == mp->elem[i]) break;
            } else if (v / 100 == mp->elem[i] / 100) {
                // Channel values count 100 to the percent: 4250 and 4299 both read 42, so nothing
                // is drawn. Everything from -99 to 99 reads 0.
                break; // a channel, shown in whole percent
            }
            // Stored before the redraw, since show_box_cb prints the stored value and not the
            // source.
            mp->elem[i] = v;
            _GUI_Redraw(obj);
            break;
        }
        // Toggles keep no value in mp->elem; their icon is worked out from the inputs at each
        // call.
        case ELEM_TOGGLE:
            update_toggle(i);
            break;
        case ELEM_BAR: {
            // Bars and trims are compared at full resolution, without the rounding used for the
            // boxes.
            s32 v = bar_value(elem->src);
            if (v == mp->elem[i]) break;
            mp->elem[i] = v;
            _GUI_Redraw(obj);
            break;
        }
        case ELEM_VTRIM:
        case ELEM_HTRIM: {
            s32 v = trim_value(elem->src);
            if (v == mp->elem[i]) break;
            mp->elem[i] = v;
            _GUI_Redraw(obj);
            break;
        }
        // Just noted here. The voltage is read once after the loop, and battery elements are
        // redrawn together if it moved.
        case ELEM_BATTERY:
            battery_elements = 1;
            break;
        default:
            break;
        }
    }
    // check_voltage has to stand first: it also refreshes the header's battery, which would go
    // stale in a layout without battery elements if the operands were swapped.
    if (check_voltage() && battery_elements) {
        for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++) {
            if (ELEM_TYPE(Model.pagecfg2.elem[i]) == ELEM_BATTERY) _GUI_Redraw(elem_obj(i));
        }
    }
}

void PAGE_MainExit(void) {
    // The action lies in page memory that other pages use too, so it must be off the button list
    // before the next page writes there.
    BUTTON_UnregisterCallback(&mp->action);
}

void GetElementSize(unsigned int type, u16 *w, u16 *h) {
    // Width and height in the order of the ELEM_ constants; a new kind needs its row here. The
    // last two, battery and transmit power, have no fixed size and give 0,0.
    static const u8 sizes[ELEM_LAST][2] = {
        {113, 24}, {113, 39}, {32, 31}, {10, 59}, {10, 140}, {125, 10}, {96, 96}, {0, 0}, {0, 0},
    };
    // The type field in the position word is four bits wide and can hold values up to 15, beyond
    // the end of the table.
    if (type >= ELEM_LAST) {
        *w = *h = 0;
        return;
    }
    *w = sizes[type][0];
    *h = sizes[type][1];
    // A model with its own icon takes that picture's size. If the file can't be read, the size
    // from the table stands.
    if (type == ELEM_MODELICO && Model.icon[0]) {
        u16 iw, ih;
        if (LCD_ImageDimensions(CONFIG_GetCurrentIcon(), &iw, &ih)) {
            *w = iw;
            *h = ih;
        }
    }
}

int GetWidgetLoc(struct elem *elem, u16 *x, u16 *y, u16 *w, u16 *h) {
    *x = (u16)ELEM_X(*elem);
    *y = (u16)ELEM_Y(*elem);
    // For an unused element x and y are set, both 0, but w and h are left untouched, so callers
    // must check the result before using them.
    if (!ELEM_USED(*elem)) return 0;
    unsigned type = ELEM_TYPE(*elem);
    GetElementSize(type, w, h);
    // Mind the argument order: AdjustIconSize takes the height before the width.
    if (type == ELEM_MODELICO) AdjustIconSize(x, y, h, w);
    return 1;
}

// Finds the first element of the same class at or after idx, or -1. The search includes idx
// itself, so a caller going on from a hit passes the hit plus one. Looking for a small box also
// finds big ones, and the reverse.
int MAINPAGE_FindNextElem(unsigned int type, int idx) {
    unsigned cls = elem_class(type);
    for (int i = idx < 0 ? 0 : idx; i < NUM_ELEMS; i++) {
        const struct elem *elem = &Model.pagecfg2.elem[i];
        if (!ELEM_USED(*elem)) return -1;
        if (elem_class(ELEM_TYPE(*elem)) == cls) return i;
    }
    return -1;
}

// Cuts the size to what fits between the position and the screen's right and lower edges. With a
// screen width of 320, a picture 96 wide at x 280 becomes 40 wide; a position at or beyond the
// edge gives 0.
void AdjustIconSize(u16 *x, u16 *y, u16 *h, u16 *w) {
    *w = *x >= LCD_WIDTH ? 0 : *w > LCD_WIDTH - *x ? (u16)(LCD_WIDTH - *x) : *w;
    *h = *y >= LCD_HEIGHT ? 0 : *h > LCD_HEIGHT - *y ? (u16)(LCD_HEIGHT - *y) : *h;
}

// Small-box and Big-box are one class, so are V-trim and H-trim.
static unsigned elem_class(unsigned type) {
    if (type == ELEM_BIGBOX) return ELEM_SMALLBOX;
    if (type == ELEM_HTRIM) return ELEM_VTRIM;
    return type;
}

static guiObject_t *elem_obj(int idx) {
    // The bar, box and image of an element share a union, and the header is reached through box
    // whichever is in use, so it must lie at the same place in all three.
    return &gui->elem[idx].box.header;
}

static int box_kind(u8 src) {
    // The tests build on one another: with 0 and too large numbers gone, whatever lies below the
    // first telemetry number is a timer, and what remains at the end is a channel.
    if (src == 0 || src > MAINPAGE_BOX_LAST) return BOX_NONE;
    if (src < MAINPAGE_BOX_TELEM_FIRST) return BOX_TIMER;
    if (src < MAINPAGE_BOX_CHAN_FIRST) return BOX_TELEMETRY;
    return BOX_CHANNEL;
}

static s32 box_value(u8 src) {
    switch (box_kind(src)) {
    case BOX_TIMER:
        return TIMER_GetValue(src - MAINPAGE_BOX_TIMER_FIRST);
    case BOX_TELEMETRY:
        // Telemetry values are numbered from 1, timers and channels from 0. The first telemetry
        // source therefore becomes 1, while source 63, the first channel, becomes channel 0.
        return TELEMETRY_GetValue(src - MAINPAGE_BOX_TELEM_FIRST + 1);
    case BOX_CHANNEL:
        return channel_box_value(src);
    default:
        return 0;
    }
}

static s32 channel_box_value(u8 src) {
    // Boxes show the channel with its scalar applied, unlike the bars, which ask for the safety
    // setting alone. Joining two enumerators gives an integer, which C++ does not turn back into
    // the enum without the cast.
    return MIXER_GetChannel(src - MAINPAGE_BOX_CHAN_FIRST,
                            (enum LimitMask)(APPLY_SAFETY | APPLY_SCALAR));
}

// A telemetry box is drawn as negative while its value is in alarm or nothing arrives.
static u8 box_is_negative(int idx) {
    u8 src = Model.pagecfg2.elem[idx].src;
    switch (box_kind(src)) {
    case BOX_TIMER:
        // Reads the stored value, so mp->elem must be filled before this is asked about a timer.
        // The telemetry state below is read live.
        return mp->elem[idx] < 0;
    case BOX_TELEMETRY:
        return TELEMETRY_HasAlarm(src - MAINPAGE_BOX_TELEM_FIRST + 1) || !TELEMETRY_IsUpdated(0xff);
    default:
        return 0;
    }
}

static struct LabelDesc *box_style(int idx, u8 negative) {
    u8 big = ELEM_TYPE(Model.pagecfg2.elem[idx]) == ELEM_BIGBOX;
    int style = big ? (negative ? FONT_BIGBOXNEG : FONT_BIGBOX)
                    : (negative ? FONT_SMALLBOXNEG : FONT_SMALLBOX);
    return &Display.font[style];
}

// Redraws the box only when its style changes.
static void set_box_style(int idx, u8 negative) {
    GUI_SetLabelDesc(&gui->elem[idx].box, box_style(idx, negative));
}

static void show_elements(void) {
    for (int i = 0; i < NUM_ELEMS; i++) {
        struct elem *elem = &Model.pagecfg2.elem[i];
        u16 x, y, w, h;
        if (!GetWidgetLoc(elem, &x, &y, &w, &h)) break;
        // The index travels inside the pointer itself; the callbacks cast it back and never follow
        // it.
        const void *data = (const void *)(intptr_t)i;
        switch (ELEM_TYPE(*elem)) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            // Leaves the switch, not the loop: the element stays without an object and the next
            // one is still built.
            if (box_kind(elem->src) == BOX_NONE) break;
            // Must precede the creation, because box_is_negative looks at the stored value to pick
            // a timer's style.
            mp->elem[i] = box_value(elem->src);
            GUI_CreateLabelBox(&gui->elem[i].box, x, y, w, h, box_style(i, box_is_negative(i)),
                               show_box_cb, press_box_cb, data);
            break;
        case ELEM_TOGGLE: {
            const char *file;
            u16 x_off;
            // The first icon merely gives the image a file to be created with; update_toggle then
            // picks the right icon or hides the image.
            toggle_image(elem->extra[0], &file, &x_off);
            GUI_CreateImageOffset(&gui->elem[i].img, x, y, w, h, x_off, 0, file, NULL, NULL);
            // Shown as the switch stands from the first frame on.
            update_toggle(i);
            break;
        }
        case ELEM_BAR:
            // Sources count from 1 here and bar_value subtracts one, so 0 has to be refused before
            // it is called.
            if (elem->src == 0 || elem->src > NUM_CHANNELS) break;
            mp->elem[i] = bar_value(elem->src);
            GUI_CreateBarGraph(&gui->elem[i].bar, x, y, w, h, CHAN_MIN_VALUE, CHAN_MAX_VALUE,
                               BAR_VERTICAL, graph_cb, (void *)data);
            break;
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            if (elem->src == 0 || elem->src > NUM_TRIMS) break;
            // Scaled to channel units by trim_value, which lets trims share the bars' range and
            // graph_cb.
            mp->elem[i] = trim_value(elem->src);
            GUI_CreateBarGraph(&gui->elem[i].bar, x, y, w, h, CHAN_MIN_VALUE, CHAN_MAX_VALUE,
                               ELEM_TYPE(*elem) == ELEM_VTRIM ? TRIM_VERTICAL : TRIM_INVHORIZONTAL,
                               graph_cb, (void *)data);
            break;
        case ELEM_MODELICO:
            GUI_CreateImageOffset(&gui->elem[i].img, x, y, w, h, 0, 0, CONFIG_GetCurrentIcon(),
                                  press_image_cb, (const void *)1);
            break;
        case ELEM_BATTERY:
            GUI_CreateLabelBox(&gui->elem[i].box, x, y, 0, 0, &Display.font[FONT_MICRO], voltage_cb,
                               NULL, NULL);
            break;
        case ELEM_TXPOWER:
            GUI_CreateLabelBox(&gui->elem[i].box, x, y, 0, 0, &Display.font[FONT_MICRO], txpower_cb,
                               NULL, NULL);
            break;
        default:
            break;
        }
    }
}

// The icon number the toggle shows for its input now; 0 hides it.
static int toggle_icon(int idx) {
    const struct elem *elem = &Model.pagecfg2.elem[idx];
    // The top bit of the source is dropped, leaving the input number.
    unsigned n = elem->src & 0x7F;
    if (n == 0 || n >= MIXER_RAW_SIZE) return 0;
    volatile s32 *raw = MIXER_GetInputs();
    // These inputs have two icons: extra[1] while the value is above zero, extra[0] otherwise.
    if (n <= INP_RUDDER || n > NUM_TX_INPUTS) return elem->extra[raw[n] > 0 ? 1 : 0];
    // The others are read as up to three neighbouring inputs with an icon for each position. With
    // extra {5, 0, 7}, a positive raw[n + 2] gives 7, while a positive raw[n + 1] alone gives 0
    // and hides the toggle. The bound on n + j keeps the reads inside the mixer's array.
    for (unsigned j = 0; j < 3 && n + j < MIXER_RAW_SIZE; j++) {
        if (elem->extra[j] && raw[n + j] > 0) return elem->extra[j];
    }
    return 0;
}

static void update_toggle(int idx) {
    guiImage_t *image = &gui->elem[idx].img;
    int icon = toggle_icon(idx);
    if (icon == 0) {
        GUI_SetHidden(&image->header, 1);
        return;
    }
    const char *file;
    u16 x_off;
    toggle_image(icon, &file, &x_off);
    // The picture is set before the image is unhidden, so it does not come back with its former
    // icon.
    GUI_ChangeImage(image, file, x_off, 0);
    GUI_SetHidden(&image->header, 0);
}

static void toggle_image(int icon, const char **file, u16 *x_off) {
    // Icon 70 is 64 + 6: file 1, position 6, x offset 192. A position the file doesn't have, or a
    // file that could not be read, falls back to the first icon of file 0.
    unsigned f = ((unsigned)icon >> 6) & (TOGGLE_FILES - 1);
    unsigned pos = (unsigned)icon & (TOGGLE_PER_FILE - 1);
    if (pos >= toggle_count[f]) f = pos = 0;
    *file = toggle_files[f];
    *x_off = (u16)(pos * TOGGLE_WIDTH);
}

// Nonzero when the voltage moved enough to be shown anew; a single 10 mV rise is ignored.
static u8 check_voltage(void) {
    s32 v = (s32)PWR_ReadVoltage();
    // Compared in steps of 10 mV. With 7405 stored, 7418 is ignored, 7420 is taken and 7399 is
    // taken at once. An ignored rise leaves the stored value alone, so a slow climb still shows at
    // its second step.
    s32 shown = mp->battery / 10;
    if (v / 10 == shown || v / 10 == shown + 1) return 0;
    mp->battery = (s16)v;
    if (!(Display.flags & SHOW_BAT_ICON)) {
        int style = v < Transmitter.batt_alarm ? FONT_BATT_ALARM : FONT_BATTERY;
        GUI_SetLabelDesc(&gui->batt.lbl, &Display.font[style]);
    }
    // Reaches the icon as well, through the union it shares with the label.
    _GUI_Redraw(&gui->batt.lbl.header);
    return 1;
}

// The boxes, bars and trims draw the value the page last took, so that what is on the screen
// is always what the updates compare with.
static const char *show_box_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    u8 src = Model.pagecfg2.elem[idx].src;
    s32 v = mp->elem[idx];
    switch (box_kind(src)) {
    case BOX_TIMER:
        TIMER_SetString(boxstr, v);
        break;
    case BOX_TELEMETRY:
        TELEMETRY_GetValueStrByValue(boxstr, src - MAINPAGE_BOX_TELEM_FIRST + 1, v);
        break;
    case BOX_CHANNEL:
        snprintf(boxstr, sizeof(boxstr), "%3d%%", (int)(v / 100));
        break;
    default:
        boxstr[0] = '\0';
        break;
    }
    return boxstr;
}

// The model name, shortened with an ellipsis where it is wider than its label.
static const char *name_cb(guiObject_t *obj, const void *data) {
    (void)data;
    // The text has to be measured in the label's own font; the previous font is put back before
    // returning.
    u8 old_font = LCD_SetFont(((guiLabel_t *)obj)->desc.font);
    strlcpy(namestr, Model.name, sizeof(Model.name));
    size_t len = strlen(namestr);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)namestr, &w, &h);
    // Each pass drops one more character and puts the dots after what is left: "Glider" becomes
    // "Glide...", then "Glid...". One pixel of the width is kept free, and the loop ends with the
    // dots alone if nothing fits.
    while (w + 1 > obj->box.width && len > 0) {
        do {
            len--;
        } while (len > 0 && ((u8)namestr[len] & 0xC0) == 0x80); // a whole UTF-8 character
        // Four bytes: the three dots and the terminating zero.
        memcpy(namestr + len, "...", 4);
        LCD_GetStringDimensions((const u8 *)namestr, &w, &h);
    }
    LCD_SetFont(old_font);
    return namestr;
}

static const char *voltage_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // A reading of one volt or less is treated as no reading.
    if (mp->battery <= 1000) return "-.--V";
    // 7405 mV prints as " 7.40V". The last digit is cut off, not rounded, which matches the 10 mV
    // steps in check_voltage.
    snprintf(battstr, sizeof(battstr), "%2d.%02dV", mp->battery / 1000, (mp->battery % 1000) / 10);
    return battstr;
}

static const char *txpower_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    unsigned power = Model.tx_power < TXPOWER_LAST ? (unsigned)Model.tx_power : 0;
    return _tr(RADIO_TX_POWER_VAL[power]);
}

// Whether the model's protocol puts anything on air once started.
static int sending(void) {
    return PROTOCOL_HasRadio(Model.protocol) && PROTOCOL_HasModule(Model.protocol);
}

static const char *not_sending_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("No RF");
}

static s32 bar_value(u8 src) {
    return MIXER_GetChannel(src - 1u, APPLY_SAFETY);
}

static s32 trim_value(u8 src) {
    // A trim of 25 becomes 2500, on the same scale as a channel value.
    return *MIXER_GetTrim(src - 1u) * 100;
}

static s32 graph_cb(void *data) {
    return mp->elem[(intptr_t)data];
}

// data 0: the options icon; 1: the model icon.
static void press_icon_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    if ((intptr_t)data == 0)
        PAGE_PushByID(PAGEID_MENU, 0);
    else
        PAGE_PushByID(Model.mixer_mode == MIXER_STANDARD ? PAGEID_MODELMNU : PAGEID_MIXER, 0);
}

static void press_image_cb(guiObject_t *obj, s8 press_type, const void *data) {
    if (press_type == -1) press_icon_cb(obj, data);
}

static void press_name_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    (void)data;
    if (press_type == -1) PAGE_PushByID(PAGEID_LOADSAVE, 0); // the model list
}

static void press_box_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    // press_type is 0 when the touch begins, 1 when it has been held long and -1 when it ends.
    u8 src = Model.pagecfg2.elem[(intptr_t)data].src;
    switch (box_kind(src)) {
    case BOX_TIMER: {
        unsigned timer = src - MAINPAGE_BOX_TIMER_FIRST;
        if (press_type == 0) {
            // A new touch clears whatever an earlier one left behind, so its own release counts.
            mp->ignore_release = 0;
        } else if (press_type == 1) {
            TIMER_Reset(timer);
            // The release after a long touch still arrives; without this mark it would start or
            // stop the timer that was just reset.
            mp->ignore_release = 1;
        } else if (mp->ignore_release) {
            mp->ignore_release = 0;
        } else {
            TIMER_StartStop(timer);
        }
        break;
    }
    case BOX_TELEMETRY:
        if (press_type == -1) PAGE_PushByID(PAGEID_TELEMMON, 0);
        break;
    default:
        break;
    }
}

static unsigned _action_cb(u32 button, unsigned flags, void *data) {
    // With an object selected, the buttons are left to the GUI.
    if (GUI_GetSelected()) return 0;
    // Presses and long presses are claimed but do nothing yet; the action waits for the release,
    // whose flags tell whether the button was held long.
    if (!(flags & BUTTON_RELEASE)) return 1;
    if (button == CHAN_ButtonMask(BUT_ENTER)) {
        // A long ENTER is claimed without any effect.
        if (!(flags & BUTTON_HAD_LONGPRESS)) PAGE_PushByID(PAGEID_MENU, 0);
    } else if (button == CHAN_ButtonMask(BUT_EXIT) && (flags & BUTTON_HAD_LONGPRESS)) {
        // Holding EXIT resets all timers together; a short EXIT goes on to the quick pages below.
        for (unsigned i = 0; i < NUM_TIMERS; i++)
            TIMER_Reset(i);
    } else if (!PAGE_QuickPage(button, (u8)flags, data)) {
        // Reached when the button opened no quick page, so quick pages take precedence over the
        // trims.
        MIXER_UpdateTrim(button, flags, data);
    }
    return 1;
}
