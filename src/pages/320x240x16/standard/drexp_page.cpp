/*
 * Shows up to three columns, one per position of the function's switch, each editing the scalar
 * and expo of one live mixer above a graph of the result. drexp_type selects the function and is
 * kept between visits. PAGE_DrExpInit and type_cb fetch that function's mixers into mp->mixer_ptr,
 * and the column callbacks look their mixer up there by column number. After a fetch, refresh must
 * run to hide the columns that have no mixer. PAGE_DrExpCurvesEvent keeps the raw inputs current
 * and redraws the graphs for the moving cursors.
 */
#include "pages/320x240x16/standard/drexp_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "curves.h"
#include "inputs.h"
#include "mixer_standard.h"

#include <string.h>

#define MAX_SCALAR  125
#define COLUMNS     3
#define SRC_LABEL_X 112
#define SRC_X       144
#define SRC_LABEL_W 64
#define SRC_Y       36
#define HEAD_Y      56
#define RATE_Y      76
#define EXPO_Y      96
#define GRAPH_Y     116
#define COLUMN_W    96
#define GRAPH_H     120
#define LABEL_H     16
#define EXPO_MAX    100
#define MSG_Y       120
#define MSG_W       240

// The order matters: a value is added to SWITCHFUNC_DREXP_AIL to find the function's switch,
// indexes the names in type_cb and sets the limits of its selector.
enum DREXPType {
    DREXP_AIL,
    DREXP_ELE,
    DREXP_RUD,
};

// Static prototypes
static u8 function_dest(void);
static int fetch_mixers(void);
static void refresh(void);
static const char *type_cb(guiObject_t *obj, int dir, void *data);
static const char *head_cb(guiObject_t *obj, const void *data);
static const char *rate_cb(guiObject_t *obj, int dir, void *data);
static const char *expo_cb(guiObject_t *obj, int dir, void *data);
static s32 curve_cb(s32 xval, void *data);
static u8 cursor_cb(s16 *x, s16 *y, u8 pos, void *data);
static void select_notify(guiObject_t *obj);
static void column_changed(int c);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stddrexp_obj *const gui = &gui_objs.u.stdmix.drexp;
static enum DREXPType drexp_type;
// The column last edited or selected, so that select_notify can skip the redraw while the
// selection stays within one column.
static u8 current_pit_mode;
// Zero until the graphs are created, which keeps the event handler away from objects that are not
// set up, as after the error message.
static u8 graphs_shown;
// Shared by the rate and expo callbacks of all columns, so a returned text holds only until the
// next of these calls.
static char value_str[16];

static const u16 column_x[COLUMNS] = {4, 112, 216};

void PAGE_DrExpInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(mp, 0, sizeof(*mp));
    graphs_shown = 0;
    PAGE_ShowHeader(PAGE_GetName(PAGEID_DREXP));
    PAGE_ShowHeader_SetLabel(STDMIX_TitleString,
                             STDMIX_TitleData(PAGEID_DREXP, SWITCHFUNC_DREXP_AIL + drexp_type));
    int count = fetch_mixers();
    // Each switch position needs its own mixer: a three-position switch with two mixers ends in
    // the message, and no selectors are created.
    if (count !=
        INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL + drexp_type])) {
        GUI_CreateLabelBox(&gui->msg, 0, MSG_Y, MSG_W, LABEL_H, &Display.font[FONT_NARROW], NULL,
                           NULL, "Invalid model ini!");
        return;
    }
    // Right-aligned up to the selector, so that the selector does not cover it.
    struct LabelDesc src_desc = Display.font[FONT_DEFAULT];
    // Changes a local copy, so the shared default font keeps its own alignment.
    src_desc.style = LABEL_RIGHT;
    // The box starts at 112 - 64 = 48 and is 64 + 144 - 112 - 4 = 92 wide, so it ends at 140, four
    // pixels before the selector.
    GUI_CreateLabelBox(&gui->srclbl, SRC_LABEL_X - SRC_LABEL_W, SRC_Y,
                       SRC_LABEL_W + SRC_X - SRC_LABEL_X - 4, LABEL_H, &src_desc, STDMIX_tr_cb,
                       NULL, "Src");
    GUI_CreateTextSelect(&gui->src, SRC_X, SRC_Y, TEXTSELECT_64, NULL, type_cb, NULL);
    for (int c = 0; c < COLUMNS; c++) {
        GUI_CreateLabelBox(&gui->head[c], column_x[c], HEAD_Y, COLUMN_W, LABEL_H,
                           &Display.font[FONT_DEFAULT], head_cb, NULL, (void *)(intptr_t)c);
    }
    for (int c = 0; c < COLUMNS; c++) {
        GUI_CreateTextSelect(&gui->rate[c], column_x[c], RATE_Y, TEXTSELECT_96, NULL, rate_cb,
                             (void *)(intptr_t)c);
        GUI_CreateTextSelect(&gui->expo[c], column_x[c], EXPO_Y, TEXTSELECT_96, NULL, expo_cb,
                             (void *)(intptr_t)c);
    }
    // The vertical range is 125 * 100 = 12500 each way, to fit rates up to MAX_SCALAR. The column
    // number is passed as data, which is how the callbacks find their mixer.
    for (int c = 0; c < COLUMNS; c++) {
        GUI_CreateXYGraph(&gui->graph[c], column_x[c], GRAPH_Y, COLUMN_W, GRAPH_H, CHAN_MIN_VALUE,
                          -MAX_SCALAR * 100, CHAN_MAX_VALUE, MAX_SCALAR * 100, 0, 0, curve_cb,
                          cursor_cb, NULL, (void *)(intptr_t)c);
    }
    graphs_shown = 1;
    GUI_SelectionNotify(select_notify);
    // Runs once all columns exist, since it sets the visibility of each of their objects.
    refresh();
}

void PAGE_DrExpCurvesEvent(void) {
    // The flag is tested first, so the inputs are read only while there are graphs to update.
    if (!graphs_shown || !MIXER_GetCachedInputs(mp->raw, 100)) return;
    for (int c = 0; c < COLUMNS; c++)
        _GUI_Redraw(&gui->graph[c].header);
}

static u8 function_dest(void) {
    switch (drexp_type) {
    case DREXP_ELE:
        return mapped_std_channels.elev;
    case DREXP_RUD:
        return mapped_std_channels.rudd;
    // Aileron is the default, so the function returns a channel for whatever value it is given.
    default:
        return mapped_std_channels.aile;
    }
}

static int fetch_mixers(void) {
    return STDMIX_GetMixers(mp->mixer_ptr, function_dest(), STDMIX_FUNC_MIXERS);
}

// Columns beyond the switch's positions, or without a mixer, are hidden.
static void refresh(void) {
    int positions =
        INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL + drexp_type]);
    for (int c = 0; c < COLUMNS; c++) {
        // The number of positions matters only for the last column: with a two-position switch it
        // is hidden even if a third mixer exists. The other columns depend on their mixer alone.
        u8 hide = (c == COLUMNS - 1 && positions < COLUMNS) || !mp->mixer_ptr[c];
        GUI_SetHidden(&gui->head[c].header, hide);
        GUI_SetHidden(&gui->rate[c].header, hide);
        GUI_SetHidden(&gui->expo[c].header, hide);
        GUI_SetHidden(&gui->graph[c].header, hide);
    }
    GUI_RedrawAllObjects();
}

static const char *type_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    drexp_type = (enum DREXPType)GUI_TextSelectHelper(drexp_type, DREXP_AIL, DREXP_RUD, (s8)dir, 1,
                                                      1, &changed);
    if (changed) {
        // The new function's mixers must be in place before the refresh, which decides by them
        // what to hide and redraws the columns from them.
        fetch_mixers();
        PAGE_ShowHeader_SetLabel(STDMIX_TitleString,
                                 STDMIX_TitleData(PAGEID_DREXP, SWITCHFUNC_DREXP_AIL + drexp_type));
        refresh();
    }
    static const char *const names[COLUMNS] = {"AIL", "ELE", "RUD"};
    return _tr(names[drexp_type]);
}

static const char *head_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // The column number doubles as the mode, so the heads read Normal, Idle Up 1 and Idle Up 2.
    return STDMIX_ModeName((enum PitThroMode)(intptr_t)data);
}

static const char *rate_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int c = (int)(intptr_t)data;
    struct Mixer *mix = mp->mixer_ptr[c];
    // A hidden column may have no mixer, so the pointer is checked before use.
    if (!mix) return "";
    u8 changed = 0;
    mix->scalar = (s8)GUI_TextSelectHelper(mix->scalar, 0, MAX_SCALAR, (s8)dir, 1, 5, &changed);
    if (changed) column_changed(c);
    tfp_snprintf(value_str, sizeof(value_str), "%d%%", mix->scalar);
    return value_str;
}

// Edits a mixer whose curve takes its expo from the first two points. Only point 0 is shown, with
// 0 displayed as LIN.
static const char *expo_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int c = (int)(intptr_t)data;
    struct Mixer *mix = mp->mixer_ptr[c];
    if (!mix) return "";
    u8 changed = 0;
    s8 expo = (s8)GUI_TextSelectHelper(mix->curve.points[0], -EXPO_MAX, EXPO_MAX, (s8)dir, 1, 5,
                                       &changed);
    if (changed) {
        // Both points get the same value, which makes the expo symmetric. If they differed before,
        // the first edit makes them equal.
        mix->curve.points[0] = expo;
        mix->curve.points[1] = expo;
        column_changed(c);
    }
    if (mix->curve.points[0] == 0) return _tr("LIN");
    tfp_snprintf(value_str, sizeof(value_str), "%d%%", mix->curve.points[0]);
    return value_str;
}

static s32 curve_cb(s32 xval, void *data) {
    struct Mixer *mix = mp->mixer_ptr[(intptr_t)data];
    if (!mix) return 0;
    // Multiplies before dividing to keep the precision: a curve value of 8000 at a rate of 50
    // gives 4000. The mixer's offset is not part of the drawn line, but cursor_cb includes it.
    return CURVE_Evaluate(xval, &mix->curve) * mix->scalar / 100;
}

static u8 cursor_cb(s16 *x, s16 *y, u8 pos, void *data) {
    struct Mixer *mix = mp->mixer_ptr[(intptr_t)data];
    if (pos != 0 || !mix) return 0;
    // mp->raw is filled by PAGE_DrExpCurvesEvent and is zero until then, as the page memory is
    // cleared on entry.
    s32 xval = mp->raw[mix->src & 0x7F];
    // Limited to the horizontal range of the graph before the value is narrowed to s16.
    if (xval > CHAN_MAX_VALUE) xval = CHAN_MAX_VALUE;
    if (xval < CHAN_MIN_VALUE) xval = CHAN_MIN_VALUE;
    *x = (s16)xval;
    *y = (s16)STDMIX_EvalMixerCb(xval, mix, MAX_SCALAR * 100, -MAX_SCALAR * 100);
    return 1;
}

// Selecting a rate or expo makes its column the current one; selecting any other object changes
// nothing.
static void select_notify(guiObject_t *obj) {
    for (int c = 0; c < COLUMNS; c++) {
        if (obj == &gui->rate[c].header || obj == &gui->expo[c].header) {
            if (c != current_pit_mode) column_changed(c);
            return;
        }
    }
}

// Called after an edit as well as on a new selection, so the graph follows the changed rate or
// expo at once.
static void column_changed(int c) {
    current_pit_mode = (u8)c;
    _GUI_Redraw(&gui->graph[c].header);
}
