/*
 * Draws live monitors: vertical bars for output channels or raw inputs, and a board of buttons
 * that light up when pressed. A bar page collects its source numbers once at init; the
 * scrollable's row callback then picks the stretch of that list to show and creates its objects.
 * Each event call re-reads just the bars on screen and redraws those whose whole percent changed.
 * The button page polls the buttons instead and runs a lock worked by touch. All pages share one
 * state record that init zeroes, so the type must be set after the memset and before the list is
 * built.
 */
#include "pages/320x240x16/chantest_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"

#include <stdint.h>
#include <string.h>

#define LIST_Y          32
#define LIST_H          208
#define ONE_SCREEN_BARS 18 // more than this: the screens page by 8 bars
#define PAGE_STEP       8
#define PAGED_BARS      16
#define BAR_SPACING     32
#define BAR_WIDTH       10
#define LABEL_W         32
#define NAME_H          19
#define VALUE_H         10
#define ALL_BUTTONS     ((1u << CHANTEST_BUTTONS) - 1)
#define PPMIN_ON        192 // num_ppmin at or above this: trainer inputs are read
// The low six bits hold the count: a num_ppmin of 196 passes the PPMIN_ON test and gives 4 trainer
// inputs.
#define PPMIN_COUNT     0x3F

// Static prototypes
static void show_bar_page(enum monitor_type type);
static int get_channel_idx(u8 *source);
static int num_screens(int bars);
static int row_cb(int absrow, int relrow, int y, void *data);
static void place_row(int first, int count, int y, int bar_h, int value_y, int paged);
static s16 bar_percent(u8 src);
static s32 bar_cb(void *data);
static const char *channum_cb(guiObject_t *obj, const void *data);
static const char *value_cb(guiObject_t *obj, const void *data);
static const char *lock_cb(guiObject_t *obj, const void *data);
static const char *button_name_cb(guiObject_t *obj, const void *data);
static void handle_button_test(void);
static void update_lock(void);
static unsigned lock_action_cb(u32 buttons, unsigned flags, void *data);

static struct chantest_obj *const gui = &gui_objs.u.chantest;
static struct chantest_page *const cp = &pagemem.u.chantest_page;

// Where each button's name stands. x <= 0: the name left-aligned at -x, its indicator 20
// pixels to the left; x > 0: the name right-aligned in a 48-pixel box at x, the indicator at
// x + 50.
static const s16 label_pos[CHANTEST_BUTTONS][2] = {
    {51, 120},   {51, 105},  {-229, 120}, {-229, 105}, {-106, 135}, {21, 135},
    {-259, 135}, {174, 135}, {30, 71},    {30, 56},    {-250, 71},  {-250, 56},
    {185, 220},  {185, 200}, {-95, 220},  {-95, 200},  {200, 180},  {-80, 180},
};

void PAGE_ChantestInit(int page) {
    (void)page;
    show_bar_page(MONITOR_MIXEROUTPUT);
}

void PAGE_InputtestInit(int page) {
    (void)page;
    show_bar_page(MONITOR_RAWINPUT);
}

void PAGE_ButtontestInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(cp, 0, sizeof(*cp));
    cp->type = MONITOR_BUTTONTEST;
    // Starts in the state that waits for the pen to lift, so a touch still held from opening the
    // page does not lock the buttons.
    cp->is_locked = 3;
    PAGE_ShowHeader(PAGE_GetName(PAGEID_BTNMON));
    GUI_CreateLabelBox(&gui->lock, 0, 34, LCD_WIDTH, 20, &Display.font[FONT_NARROW], lock_cb, NULL,
                       NULL);
    for (int i = 0; i < CHANTEST_BUTTONS; i++) {
        // Bit 0 of ignore_buttons belongs to no button here: button i is tested at bit i + 1, the
        // same number its name is looked up by. An ignored button gets no objects, and the event
        // code skips it for that reason.
        if (Transmitter.ignore_buttons & (1u << (i + 1))) continue;
        int x = label_pos[i][0], y = label_pos[i][1];
        // An x of 51 puts the name box at 51 and the indicator at 101; an x of -106 puts the name
        // at 106 and the indicator at 86.
        int name_x = x > 0 ? x : -x, ind_x = x > 0 ? x + 50 : -x - 20;
        struct LabelDesc desc = Display.font[FONT_DEFAULT];
        desc.style = x > 0 ? LABEL_RIGHT : LABEL_LEFT;
        GUI_CreateLabelBox(&gui->chan[i], (u16)ind_x, (u16)y, 16, 16, &Display.font[FONT_SMALLBOX],
                           NULL, NULL, "");
        GUI_CreateLabelBox(&gui->value[i], (u16)name_x, (u16)y, 48, 16, &desc, button_name_cb, NULL,
                           (const void *)(intptr_t)(i + 1));
    }
}

void PAGE_ChantestEvent(void) {
    if (cp->type == MONITOR_BUTTONTEST) {
        handle_button_test();
        return;
    }
    for (int i = 0; i < cp->shown_bars; i++) {
        s16 v = bar_percent(cp->source[cp->first_bar + i]);
        // Values are compared in whole percent, so jitter that stays within one percent causes no
        // redraw.
        if (v == cp->pctvalue[i]) continue;
        cp->pctvalue[i] = v;
        _GUI_Redraw(&gui->bar[i].header);
        _GUI_Redraw(&gui->value[i].header);
    }
}

void PAGE_ChantestExit(void) {
    // Leaving while locked must release the buttons, because the callback record lies in the page
    // state that the next init of these pages zeroes.
    BUTTON_UnregisterCallback(&cp->action);
}

static void show_bar_page(enum monitor_type type) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(cp, 0, sizeof(*cp));
    cp->type = type;
    PAGE_ShowHeader(PAGE_GetName(PAGE_GetID()));
    cp->num_bars = (u8)get_channel_idx(cp->source);
    GUI_CreateScrollable(&gui->scrollable, 0, LIST_Y, LCD_WIDTH, LIST_H, LIST_H,
                         (u8)num_screens(cp->num_bars), row_cb, NULL, NULL, NULL);
}

// The sources the monitor lists, in order; returns their number.
static int get_channel_idx(u8 *source) {
    // Reads cp->type, which must be set by now. Trainer inputs come ahead of the transmitter's
    // own, and outputs are listed only if their channel has a template.
    int n = 0;
    if (cp->type == MONITOR_MIXEROUTPUT) {
        for (int ch = 0; ch < NUM_CHANNELS; ch++) {
            if (Model.templates[ch]) source[n++] = (u8)(INPUT_FIRST_CHANNEL + ch);
        }
        return n;
    }
    if (Model.num_ppmin >= PPMIN_ON) {
        int ppm = Model.num_ppmin & PPMIN_COUNT;
        for (int i = 0; i < ppm && i < NUM_TRAINER_INPUTS; i++)
            source[n++] = (u8)(INPUT_FIRST_PPM + i);
    }
    for (int i = 1; i <= NUM_TX_INPUTS; i++) {
        if (!(Transmitter.ignore_src & (1u << i))) source[n++] = (u8)i;
    }
    return n;
}

// One screen while the bars fit; else screens of 16 bars starting 8 bars apart, none of
// them empty.
static int num_screens(int bars) {
    if (bars <= ONE_SCREEN_BARS) return 1;
    // The division can give one screen too many when bars is a multiple of 8: 24 bars give 4, and
    // the loop cuts that to 3, starting at bars 0, 8 and 16. With 30 bars all 4 stay, the last one
    // showing 6.
    int screens = bars / PAGE_STEP + 1;
    while (screens > 1 && (screens - 1) * PAGE_STEP >= bars)
        screens--;
    return screens;
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)relrow;
    (void)data;
    int paged = cp->num_bars > ONE_SCREEN_BARS;
    // Neighbouring screens overlap by 8 bars. With 30 bars, screen 2 starts at bar 16 and shows
    // the remaining 14 as two rows of 7.
    int first = paged ? absrow * PAGE_STEP : 0;
    int end = cp->num_bars - first;
    if (paged && end > PAGED_BARS) end = PAGED_BARS;
    if (end < 0) end = 0;
    // Must be set before the objects are created: the name callback and the event code find a
    // bar's source by adding first_bar to its place on the screen.
    cp->first_bar = (u8)first;
    cp->shown_bars = (u8)end;
    for (int i = 0; i < end; i++)
        cp->pctvalue[i] = bar_percent(cp->source[first + i]);
    int row_len = paged ? 8 : 9;
    if (end > row_len) {
        // With an odd number the upper row takes the extra bar: 17 bars split into 9 and 8.
        int top = (end + 1) / 2;
        place_row(0, top, y, 70, y + 91, paged);
        place_row(top, end - top, y + 108, 70, y + 198, paged);
    } else {
        place_row(0, end, y, 155, y + 176, paged);
    }
    if (end == 0) // a row creates at least one object
        GUI_CreateLabelBox(&gui->chan[0], 0, (u16)y, 1, 1, &Display.font[FONT_TINY], NULL, NULL,
                           "");
    return 1;
}

// Bars first..first+count-1 of the screen in one centred row: names at y, bars below them.
static void place_row(int first, int count, int y, int bar_h, int value_y, int paged) {
    // The 342 is the 320-pixel width plus twice the 11 pixels by which labels start left of their
    // bars. Nine bars give x0 = 27, so the labels run from 16 to 304. A paged screen counts one
    // bar more, which moves the row 16 pixels left and leaves space at the right edge.
    int x0 = (342 - (count + (paged ? 1 : 0)) * BAR_SPACING) / 2;
    for (int k = 0; k < count; k++) {
        int i = first + k;
        int x = x0 + k * BAR_SPACING;
        // The callbacks get the place on the screen, not the source number, so they follow
        // first_bar.
        const void *data = (const void *)(intptr_t)i;
        GUI_CreateLabelBox(&gui->chan[i], (u16)(x - 11), (u16)y, LABEL_W, NAME_H,
                           &Display.font[FONT_TINY], channum_cb, NULL, data);
        GUI_CreateBarGraph(&gui->bar[i], (u16)x, (u16)(y + 20), BAR_WIDTH, (u16)bar_h, -100, 100,
                           BAR_VERTICAL, bar_cb, (void *)data);
        GUI_CreateLabelBox(&gui->value[i], (u16)(x - 11), (u16)value_y, LABEL_W, VALUE_H,
                           &Display.font[FONT_TINY], value_cb, NULL, data);
    }
}

// Output channels as the protocol gets them; everything else as the mixer reads it.
static s16 bar_percent(u8 src) {
    // Dividing by 100 turns 10000 into 100 percent and drops the fraction towards zero, so -150
    // shows as -1.
    if (src >= INPUT_FIRST_CHANNEL && src < INPUT_FIRST_VIRT)
        return (s16)(Channels[src - INPUT_FIRST_CHANNEL] / 100);
    return (s16)(MIXER_GetInputs()[src] / 100);
}

static s32 bar_cb(void *data) {
    return cp->pctvalue[(intptr_t)data];
}

static const char *channum_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    char *str = cp->namestr[i];
    u8 src = cp->source[cp->first_bar + i];
    if (cp->type == MONITOR_RAWINPUT) {
        char name[INPUT_NAME_LEN];
        // The language is switched off just for this lookup, to get the untranslated name, and
        // must be switched on again before anything else is drawn.
        CONFIG_EnableLanguage(0);
        INPUT_SourceNameReal(name, sizeof(name), src);
        CONFIG_EnableLanguage(1);
        // Odd entries start one line lower, so that long neighbouring names do not collide at 32
        // pixels spacing. The list index decides this, and as screens start 8 bars apart, a bar
        // keeps its line on each screen.
        tfp_snprintf(str, sizeof(cp->namestr[0]), "%s%s", (cp->first_bar + i) % 2 ? "\n" : "",
                     name);
    } else if (src >= INPUT_FIRST_VIRT) {
        INPUT_SourceName(str, sizeof(cp->namestr[0]), src);
    } else {
        tfp_snprintf(str, sizeof(cp->namestr[0]), "\n%d", src - INPUT_FIRST_CHANNEL + 1);
    }
    return str;
}

static const char *value_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    // Each bar has its own buffer, so formatting one value leaves the text of the others intact.
    tfp_snprintf(cp->valuestr[i], sizeof(cp->valuestr[0]), "%d", cp->pctvalue[i]);
    return cp->valuestr[i];
}

static const char *lock_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return cp->is_locked == 1 || cp->is_locked == 2 ? _tr("Touch to Unlock") : _tr("Touch to Lock");
}

static const char *button_name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return INPUT_ButtonName((unsigned)(intptr_t)data);
}

static void handle_button_test(void) {
    update_lock();
    // The buttons are read directly rather than through callbacks, so the indicators keep working
    // while the lock holds the buttons.
    u32 buttons = ScanButtons();
    for (int i = 0; i < CHANTEST_BUTTONS; i++) {
        if (!OBJ_IS_USED(&gui->chan[i].header)) continue;
        u8 pressed = (buttons >> i) & 1;
        // The stored states start at 0, matching the unpressed font the indicators were created
        // with, so only a change sets a new font.
        if (pressed == cp->pressed[i]) continue;
        cp->pressed[i] = pressed;
        GUI_SetLabelDesc(&gui->chan[i], &Display.font[pressed ? FONT_SMALLBOXNEG : FONT_SMALLBOX]);
    }
}

// One tap locks the buttons, the next one frees them; each state waits for the pen to change.
static void update_lock(void) {
    int pen = SPITouch_IRQ();
    // States: 0 is free with the pen up, 1 locked with the pen still down, 2 locked with the pen
    // up, 3 free with the pen still down. A tap goes 0, 1, 2 and the next one 2, 3, 0; without 1
    // and 3 a held pen would toggle the lock on every call.
    switch (cp->is_locked) {
    case 0:
        if (!pen) return;
        // Asks for presses, releases and long presses of all the buttons, with priority, so that
        // the lock gets them ahead of the page's normal handling.
        BUTTON_RegisterCallback(&cp->action, ALL_BUTTONS,
                                BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                                lock_action_cb, NULL);
        cp->is_locked = 1;
        _GUI_Redraw(&gui->lock.header);
        break;
    case 1:
        if (!pen) cp->is_locked = 2;
        break;
    case 2:
        if (!pen) return;
        BUTTON_UnregisterCallback(&cp->action);
        cp->is_locked = 3;
        _GUI_Redraw(&gui->lock.header);
        break;
    default:
        if (!pen) cp->is_locked = 0;
        break;
    }
}

static unsigned lock_action_cb(u32 buttons, unsigned flags, void *data) {
    (void)buttons;
    (void)flags;
    (void)data;
    // Claims each event without acting on it, which is what makes a locked button do nothing but
    // light its indicator.
    return 1;
}
