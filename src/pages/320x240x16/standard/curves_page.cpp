/*
 * Edits the curve points of the live mixers on the throttle or pitch channel, one mixer for each
 * position of the flight-mode switch and, for pitch, one more for hold. Each entry clears the page
 * memory, fetches the mixer pointers and lets reset_cur_mixer choose the mixer for pit_mode. The
 * callbacks then work through mp->cur_mixer, so an edit reaches the model at once, and the checks
 * for NULL cover a hold mode without a curve. The remembered mode and the hand-set bitmaps are
 * statics and outlive the page. A change of pit_mode must be followed by reset_cur_mixer,
 * update_visibility and redraw_values, in that order.
 */
#include "pages/320x240x16/standard/curves_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "curves.h"
#include "inputs.h"
#include "mixer_standard.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

#define POINTS       STDMIX_CURVE_POINTS
#define LAST_POINT   (POINTS - 1)
#define MODE_LABEL_X 112
#define MODE_X       160
#define MODE_Y       36
#define HOLD_Y       56
#define HOLD_SW_X    258 // after a hold selector wide enough for every language
#define POINT_X      4
#define VALUE_X      20
#define LOCK_X       92
#define ROW_Y(i)     (60 + 20 * (i))
#define GRAPH_X      160
#define GRAPH_Y      80
#define GRAPH_SIZE   150
#define LABEL_H      16
#define POINT_MAX    100
#define MSG_Y        120
#define MSG_W        240
#define NUM_MODES    4
// One entry per mode of each page: pit_mode + NUM_MODES * curve_mode.
#define BITMAP_ENTRIES (NUM_MODES * 2)

// Static prototypes
static void curves_init(enum CurvesMode mode);
static int positions(void);
static u8 *bitmap(void);
static void reset_cur_mixer(void);
static void update_visibility(void);
static void redraw_values(void);
static void regenerate(void);
static void set_hold_state(u8 state);
static const char *mode_cb(guiObject_t *obj, int dir, void *data);
static const char *hold_cb(guiObject_t *obj, int dir, void *data);
static const char *hold_switch_cb(guiObject_t *obj, const void *data);
static const char *point_label_cb(guiObject_t *obj, const void *data);
static const char *value_cb(guiObject_t *obj, int dir, void *data);
static const char *lock_name_cb(guiObject_t *obj, const void *data);
static void lock_cb(guiObject_t *obj, const void *data);
static s32 curve_cb(s32 xval, void *data);
static u8 cursor_cb(s16 *x, s16 *y, u8 pos, void *data);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stdcurves_obj *const gui = &gui_objs.u.stdmix.curves;
static enum PitThroMode pit_mode;
static enum CurvesMode curve_mode;
static u8 pit_hold_state;
// Kept outside the model and zero at start, so inner points begin as Auto. Opening a page does not
// recompute them, because regenerate runs only after an edit or a lock change.
static u8 selectable_bitmaps[BITMAP_ENTRIES]; // bit i - 1: point i is set by hand
// Set once the graph exists. The objects share a union with those of other pages, so the graph's
// header must not be read before that.
static u8 graph_shown;
// One buffer per row, so the text of one selector stays valid while the others are drawn.
static char value_str[POINTS][8];
static char hold_str[32];

static const char *const point_names[POINTS] = {"L", "2", "3", "4", "M", "6", "7", "8", "H"};

void PAGE_ThroCurvesInit(int page) {
    (void)page;
    curves_init(CURVESMODE_THROTTLE);
}

void PAGE_PitCurvesInit(int page) {
    (void)page;
    curves_init(CURVESMODE_PITCH);
}

// Refreshes mp->raw, from which cursor_cb takes the stick position. The first test must come
// before the second, since the graph object is not set up on the error path.
void PAGE_CurvesEvent(void) {
    if (!graph_shown || OBJ_IS_HIDDEN(&gui->graph.header)) return;
    if (MIXER_GetCachedInputs(mp->raw, 100)) _GUI_Redraw(&gui->graph.header);
}

// Needs as many mixers as the switch has positions. With three positions, throttle must have 3,
// and pitch 3, or 4 when the last one is the hold mixer.
static void curves_init(enum CurvesMode mode) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(mp, 0, sizeof(*mp));
    graph_shown = 0;
    curve_mode = mode;
    PAGE_ShowHeader(NULL);
    PAGE_ShowHeader_SetLabel(
        STDMIX_TitleString,
        STDMIX_TitleData(mode == CURVESMODE_THROTTLE ? PAGEID_THROCURVES : PAGEID_PITCURVES,
                         SWITCHFUNC_FLYMODE));
    int count;
    pit_hold_state = 0;
    if (mode == CURVESMODE_THROTTLE) {
        count = STDMIX_GetMixers(mp->mixer_ptr, mapped_std_channels.throttle, STDMIX_FUNC_MIXERS);
    } else {
        count = STDMIX_GetMixers(mp->mixer_ptr, mapped_std_channels.pitch, STDMIX_FUNC_MIXERS);
        // The hold mixer follows the flight-mode ones: slot 3 after three positions, slot 2 after
        // two. It counts as hold only if its switch matches the hold switch, so a third
        // flight-mode mixer in slot 2 is not mistaken for one.
        struct Mixer *last = mp->mixer_ptr[3] ? mp->mixer_ptr[3] : mp->mixer_ptr[2];
        u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
        if (last && hold && (last->sw & 0x7F) == (hold & 0x7F)) pit_hold_state = 1;
    }
    // Leaving here keeps graph_shown at 0, so the event handler ignores the page. Passing the
    // check means that mixer_ptr is filled for each flight mode the selector can reach.
    if (count == 0 || count != positions() + pit_hold_state) {
        GUI_CreateLabelBox(&gui->msg, 0, MSG_Y, MSG_W, LABEL_H, &Display.font[FONT_NARROW], NULL,
                           NULL, "Invalid model ini!");
        return;
    }
    // A mode remembered from the other page that this switch has not: the nearest it has. The
    // throttle never has a hold mode.
    if (pit_mode >= positions() && (mode == CURVESMODE_THROTTLE || pit_mode != PITTHROMODE_HOLD))
        pit_mode = (enum PitThroMode)(positions() - 1);
    // Comes before the objects are created, because their callbacks read mp->cur_mixer.
    reset_cur_mixer();

    GUI_CreateLabelBox(&gui->modelbl, MODE_LABEL_X, MODE_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "Mode");
    GUI_CreateTextSelect(&gui->mode, MODE_X, MODE_Y - 1, TEXTSELECT_128, NULL, mode_cb, NULL);
    GUI_CreateLabelBox(&gui->holdlbl, MODE_LABEL_X, HOLD_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "Enabled");
    GUI_CreateTextSelect(&gui->hold, MODE_X, HOLD_Y - 1, TEXTSELECT_96, NULL, hold_cb, NULL);
    GUI_CreateLabelBox(&gui->holdsw, HOLD_SW_X, HOLD_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       hold_switch_cb, NULL, NULL);
    // The point index travels in the data pointer. The ends have no lock button, so point i uses
    // lock[i - 1]: points 1 to 7 map to buttons 0 to 6.
    for (int i = 0; i < POINTS; i++) {
        GUI_CreateLabelBox(&gui->point[i], POINT_X, (u16)(ROW_Y(i) + 1), 16, LABEL_H,
                           &Display.font[FONT_DEFAULT], point_label_cb, NULL, (void *)(intptr_t)i);
        GUI_CreateTextSelect(&gui->value[i], VALUE_X, (u16)ROW_Y(i), TEXTSELECT_64, NULL, value_cb,
                             (void *)(intptr_t)i);
        if (i > 0 && i < LAST_POINT) {
            GUI_CreateButton(&gui->lock[i - 1], LOCK_X, (u16)ROW_Y(i), BUTTON_64x16, lock_name_cb,
                             0, lock_cb, (void *)(intptr_t)i);
        }
    }
    GUI_CreateXYGraph(&gui->graph, GRAPH_X, GRAPH_Y, GRAPH_SIZE, GRAPH_SIZE, CHAN_MIN_VALUE,
                      CHAN_MIN_VALUE, CHAN_MAX_VALUE, CHAN_MAX_VALUE, 0, 0, curve_cb, cursor_cb,
                      NULL, NULL);
    graph_shown = 1;
    // Comes last, as it touches each of the objects made above.
    update_visibility();
}

static int positions(void) {
    return INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_FLYMODE]);
}

// The set of hand-set points for the mode on show. Idle Up 2 is 2 and throttle is 1, so that pair
// uses entry 2 + 4 * 1 = 6; the remainder keeps the index inside the array.
static u8 *bitmap(void) {
    return &selectable_bitmaps[(pit_mode + NUM_MODES * curve_mode) % BITMAP_ENTRIES];
}

// The hold curve is the one after the flight-mode curves, found through the second mixer's
// switch; without a hold mixer (or a second mixer) there is none.
static void reset_cur_mixer(void) {
    mp->cur_mixer = NULL;
    if (pit_mode != PITTHROMODE_HOLD) {
        mp->cur_mixer = mp->mixer_ptr[pit_mode];
        return;
    }
    if (!mp->mixer_ptr[1] || !pit_hold_state) return;
    // With a two-position switch the hold curve is mixer 2, with three positions mixer 3. The
    // range test keeps n inside mixer_ptr.
    int n = INPUT_NumSwitchPos(mp->mixer_ptr[1]->sw & 0x7F);
    if (n > 0 && n < STDMIX_FUNC_MIXERS) mp->cur_mixer = mp->mixer_ptr[n];
}

// The hold controls show only in hold mode. With hold switched off there is no curve to edit, so
// the points, locks and graph disappear as well.
static void update_visibility(void) {
    u8 hold_mode = pit_mode == PITTHROMODE_HOLD;
    GUI_SetHidden(&gui->holdlbl.header, !hold_mode);
    GUI_SetHidden(&gui->holdsw.header, !hold_mode);
    GUI_SetHidden(&gui->hold.header, !hold_mode);
    u8 hide_points = hold_mode && !pit_hold_state;
    for (int i = 0; i < POINTS; i++) {
        GUI_SetHidden(&gui->point[i].header, hide_points);
        GUI_SetHidden(&gui->value[i].header, hide_points);
        if (i > 0 && i < LAST_POINT) {
            GUI_SetHidden(&gui->lock[i - 1].header, hide_points);
            // Each mode has its own bitmap, so the enabled state and the Manual or Auto text must
            // be renewed when the mode changes. The two end points are never disabled here.
            GUI_TextSelectEnable(&gui->value[i], (*bitmap() >> (i - 1)) & 1);
            _GUI_Redraw(&gui->lock[i - 1].header);
        }
    }
    GUI_SetHidden(&gui->graph.header, hide_points);
}

static void redraw_values(void) {
    _GUI_Redraw(&gui->graph.header);
    for (int i = 0; i < POINTS; i++)
        _GUI_Redraw(&gui->value[i].header);
}

// Points between two anchors (the ends and the points set by hand) lie on the line between them.
static void regenerate(void) {
    if (!mp->cur_mixer) return;
    s8 *p = mp->cur_mixer->curve.points;
    int a = 0;
    for (int i = 1; i <= LAST_POINT; i++) {
        // The last point counts as an anchor whatever the bitmap says, so the points after the
        // last hand-set one are filled too.
        if (i != LAST_POINT && !((*bitmap() >> (i - 1)) & 1)) continue;
        for (int j = a + 1; j < i; j++) {
            // Computed as int, since a difference of up to 200 does not fit in s8. With p[0] =
            // -100 and point 4 set by hand to 20, points 1 to 3 become -70, -40 and -10.
            p[j] = (s8)(p[a] + (p[i] - p[a]) * (j - a) / (i - a));
            _GUI_Redraw(&gui->value[j].header);
        }
        a = i;
    }
    _GUI_Redraw(&gui->graph.header);
}

// Adds or removes the hold mixer by rebuilding the whole list for the channel. Any early return
// leaves pit_hold_state as it was, and the selector then still shows the old state.
static void set_hold_state(u8 state) {
    struct Mixer copies[STDMIX_FUNC_MIXERS];
    int count = 0;
    // Works on copies, because mixer_ptr points at the live mixers that MIXER_SetMixers replaces.
    for (; count < STDMIX_FUNC_MIXERS && mp->mixer_ptr[count]; count++)
        copies[count] = *mp->mixer_ptr[count];
    if (count < 2) return;
    int n = INPUT_NumSwitchPos(copies[1].sw & 0x7F);
    u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
    // The flight-mode mixers must all be present, and index n must be a valid slot for the hold
    // mixer.
    if (n < 1 || n >= STDMIX_FUNC_MIXERS || count < n) return;
    if (state) {
        if (!hold) return; // nothing to switch a hold curve with
        // A new hold mixer starts as a copy of the first one, taking over its destination, source
        // and curve. One that is already there keeps its curve and only gets its switch set again.
        if (count == n) copies[n] = copies[0];
        copies[n].sw = (u8)(INPUT_GetFirstSwitch(hold) | INPUT_SOURCE_INVERT);
        count = n + 1;
    } else {
        // The hold mixer is left out of the new list, so its curve is lost: switching hold on
        // again starts from the first mixer's curve.
        count = n;
    }
    MIXER_SetMixers(copies, count);
    // The pointers must be fetched again after the list was replaced, and before reset_cur_mixer
    // picks one of them.
    STDMIX_GetMixers(mp->mixer_ptr, copies[0].dest, STDMIX_FUNC_MIXERS);
    pit_hold_state = state;
    reset_cur_mixer();
    redraw_values();
}

// Serves both to change the mode and to supply the text, so it does the costly updates only when
// the mode really differs.
static const char *mode_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    int last = positions() - 1;
    int mode = pit_mode;
    if (curve_mode == CURVESMODE_THROTTLE) {
        mode = GUI_TextSelectHelper(mode, 0, last, (s8)dir, 1, 1, NULL);
    } else {
        mode = GUI_TextSelectHelper(mode, 0, PITTHROMODE_HOLD, (s8)dir, 1, 1, NULL);
        // Skips the modes that the switch does not have. With two positions last is 1: a step up
        // from 1 gives 2 and lands on hold (3), and a step down from 3 gives 2 and lands on 1.
        if (mode > last && mode != PITTHROMODE_HOLD) mode = dir > 0 ? PITTHROMODE_HOLD : last;
    }
    if (mode != (int)pit_mode) {
        pit_mode = (enum PitThroMode)mode;
        reset_cur_mixer();
        update_visibility();
        redraw_values();
    }
    return STDMIX_ModeName(pit_mode);
}

static const char *hold_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // Returns before the helper, so the hold state can change only in hold mode.
    if (pit_mode != PITTHROMODE_HOLD) return "";
    u8 changed = 0;
    u8 state = (u8)GUI_TextSelectHelper(pit_hold_state, 0, 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        set_hold_state(state);
        update_visibility();
    }
    // Shows the state actually reached, not the one asked for, since set_hold_state may refuse.
    return _tr(pit_hold_state ? "On" : "Off");
}

static const char *hold_switch_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    char sw[24];
    INPUT_SourceNameAbbrevSwitch(sw, sizeof(sw), mapped_std_channels.switches[SWITCHFUNC_HOLD]);
    tfp_snprintf(hold_str, sizeof(hold_str), "%s %s", _tr("Switch"), sw);
    // Where the word and the name do not both fit before the edge of the screen, the name alone.
    u8 old = LCD_SetFont(Display.font[FONT_DEFAULT].font);
    u16 w = 0, h = 0;
    LCD_GetStringDimensions((const u8 *)hold_str, &w, &h);
    // The font is a global setting of the display, changed here only to measure the text, so the
    // previous one is put back.
    LCD_SetFont(old);
    // On a screen 320 pixels wide this leaves 61 pixels for the text.
    if (HOLD_SW_X + w + 1 > LCD_WIDTH) tfp_snprintf(hold_str, sizeof(hold_str), "%s", sw);
    return hold_str;
}

static const char *point_label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr(point_names[(intptr_t)data]);
}

static const char *value_cb(guiObject_t *obj, int dir, void *data) {
    int i = (int)(intptr_t)data;
    if (!mp->cur_mixer) return "";
    s8 *p = &mp->cur_mixer->curve.points[i];
    // A disabled selector only displays its point; the value of an Auto point comes from
    // regenerate.
    if (GUI_IsTextSelectEnabled(obj)) {
        u8 changed = 0;
        *p = (s8)GUI_TextSelectHelper(*p, -POINT_MAX, POINT_MAX, (s8)dir, 1, 5, &changed);
        // A changed point is an anchor, so the Auto points on both sides of it have to follow.
        if (changed) regenerate();
    }
    tfp_snprintf(value_str[i], sizeof(value_str[i]), "%d", *p);
    return value_str[i];
}

static const char *lock_name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    return _tr((*bitmap() >> (i - 1)) & 1 ? "Manual" : "Auto");
}

// Switches point i between Manual and Auto. Bit i - 1 stands for it, so point 1 is bit 0 and point
// 7 is bit 6.
static void lock_cb(guiObject_t *obj, const void *data) {
    int i = (int)(intptr_t)data;
    u8 bit = (u8)(1 << (i - 1));
    if (*bitmap() & bit) {
        *bitmap() &= (u8)~bit;
        GUI_TextSelectEnable(&gui->value[i], 0);
        // The point has stopped being an anchor, so it moves back onto the line between its
        // neighbouring anchors.
        regenerate();
    } else {
        *bitmap() |= bit;
        // The point keeps its present value as the starting value, so no other point moves.
        GUI_TextSelectEnable(&gui->value[i], 1);
    }
    _GUI_Redraw(obj);
}

// Draws the curve alone, while cursor_cb also applies the mixer's scalar and offset.
static s32 curve_cb(s32 xval, void *data) {
    (void)data;
    return mp->cur_mixer ? CURVE_Evaluate(xval, &mp->cur_mixer->curve) : 0;
}

static u8 cursor_cb(s16 *x, s16 *y, u8 pos, void *data) {
    (void)data;
    struct Mixer *mix = mp->cur_mixer;
    // There is one cursor, at position 0; returning 0 reports that there is none.
    if (pos != 0 || !mix) return 0;
    s32 xval = mp->raw[mix->src & 0x7F];
    // Limited to the graph's range before the value is narrowed to s16.
    if (xval > CHAN_MAX_VALUE) xval = CHAN_MAX_VALUE;
    if (xval < CHAN_MIN_VALUE) xval = CHAN_MIN_VALUE;
    *x = (s16)xval;
    *y = (s16)STDMIX_EvalMixerCb(xval, mix, CHAN_MAX_VALUE, CHAN_MIN_VALUE);
    return 1;
}
