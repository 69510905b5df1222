/*
 * Lets the user edit a curve on a working copy and see it as a graph. PAGE_EditCurvesInit copies
 * the curve behind edit->curveptr, which must be set beforehand, and builds the controls that suit
 * its type. The selectors and touches on the graph change the copy, and OK writes it back. They
 * share edit->pointnum, which holds the selected point, or the selected side of an expo or
 * deadband curve.
 */
#include "pages/320x240x16/advanced/mixer_curves.h"
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "curves.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define LEFT_X       8
#define GRAPH_X      112
#define GRAPH_Y      36
#define GRAPH_SIZE   200
// The graph works in hundredths of a percent, so a curve point of 100 is drawn at 10000.
#define GRAPH_MIN    -10000
#define GRAPH_MAX    10000
#define GRAPH_GRID   2500
// A value of pointnum, not an index: both sides are edited together. It must pass through
// edited_param before it is used on points.
#define SYMMETRIC    -1
#define LONG_STEP    5
// In tenths of a percent, so 25.5 at most. This fills an unsigned byte, although the points are
// signed.
#define DEADBAND_MAX 255

// Static prototypes
static int is_point_curve(const struct Curve *c);
static int has_two_sides(const struct Curve *c);
static int edited_param(void);
static void keep_symmetric(void);
static void changed_values(void);
static const char *tr_cb(guiObject_t *obj, const void *data);
static const char *type_cb(guiObject_t *obj, int dir, void *data);
static const char *smooth_cb(guiObject_t *obj, int dir, void *data);
static const char *point_cb(guiObject_t *obj, int dir, void *data);
static const char *posneg_cb(guiObject_t *obj, int dir, void *data);
static const char *value_cb(guiObject_t *obj, int dir, void *data);
static s32 graph_cb(s32 xval, void *data);
static u8 graph_points_cb(s16 *x, s16 *y, u8 pos, void *data);
static u8 graph_touch_cb(s16 x, s16 y, void *data);
static void ok_cb(guiObject_t *obj, const void *data);
static void cancel_cb(guiObject_t *obj, const void *data);

static struct mixer_page *const mp = &pagemem.u.mixer_page;
static struct curve_obj *const gui = &gui_objs.u.curve;
static struct curve_edit *const edit = &mp->edit;
// Callbacks return a pointer to this buffer, so it has to outlive them; the next callback that
// formats text overwrites it.
static char text[24];

void PAGE_EditCurvesInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Without a curve to edit, the page stays empty.
    if (!edit->curveptr) return;
    edit->curve = *edit->curveptr;
    // Curves with neither points to choose nor two sides stay at 0, so the value control edits
    // points[0].
    edit->pointnum = 0;
    edit->reverse = mp->cur_mixer && (mp->cur_mixer->src & 0x80) ? 1 : 0;
    struct Curve *c = &edit->curve;
    // Equal sides open as symmetric. Otherwise the positive side is selected first, so opening the
    // page does not alter the negative one.
    if (has_two_sides(c) && c->points[0] == c->points[1]) edit->pointnum = SYMMETRIC;

    GUI_CreateTextSelect(&gui->type, LEFT_X, 8, TEXTSELECT_96, NULL, type_cb, NULL);
    // Only point curves can change type here, and only to another number of points.
    GUI_TextSelectEnable(&gui->type, (u8)is_point_curve(c));
    PAGE_CreateCancelButton(160, 4, cancel_cb);
    PAGE_CreateOkButton(264, 4, ok_cb);
    const struct LabelDesc *desc = &Display.font[FONT_DEFAULT];
    // Height from which the value control is placed. Point curves have an extra row, so theirs
    // starts at 120 instead of 80.
    int y = 40;
    if (is_point_curve(c)) {
        GUI_CreateLabelBox(&gui->smooth_label, LEFT_X, 40, 0, 0, desc, tr_cb, NULL, "Smooth");
        GUI_CreateTextSelect(&gui->smooth, LEFT_X, 56, TEXTSELECT_96, NULL, smooth_cb, NULL);
        GUI_CreateLabelBox(&gui->point_label, LEFT_X, 80, 0, 0, desc, tr_cb, NULL, "Point");
        GUI_CreateTextSelect(&gui->point, LEFT_X, 96, TEXTSELECT_96, NULL, point_cb, NULL);
        y = 80;
    } else if (has_two_sides(c)) {
        GUI_CreateLabelBox(&gui->point_label, LEFT_X, 40, 0, 0, desc, tr_cb, NULL, "Pos/Neg");
        GUI_CreateTextSelect(&gui->point, LEFT_X, 56, TEXTSELECT_96, NULL, posneg_cb, NULL);
    }
    GUI_CreateLabelBox(&gui->value_label, LEFT_X, (u16)(y + 40), 0, 0, desc, tr_cb, NULL, "Value");
    GUI_CreateTextSelect(&gui->value, LEFT_X, (u16)(y + 56), TEXTSELECT_96, NULL, value_cb, NULL);
    GUI_CreateXYGraph(&gui->graph, GRAPH_X, GRAPH_Y, GRAPH_SIZE, GRAPH_SIZE, GRAPH_MIN, GRAPH_MIN,
                      GRAPH_MAX, GRAPH_MAX, GRAPH_GRID, GRAPH_GRID, graph_cb, graph_points_cb,
                      graph_touch_cb, NULL);
}

static int is_point_curve(const struct Curve *c) {
    return CURVE_TYPE(c) >= CURVE_3POINT && CURVE_TYPE(c) <= CURVE_13POINT;
}

static int has_two_sides(const struct Curve *c) {
    return CURVE_TYPE(c) == CURVE_EXPO || CURVE_TYPE(c) == CURVE_DEADBAND;
}

static int edited_param(void) {
    return edit->pointnum < 0 ? 0 : edit->pointnum;
}

// Copies the positive side over the negative one in symmetric mode and does nothing otherwise. It
// has to run before the curve is stored.
static void keep_symmetric(void) {
    if (edit->pointnum == SYMMETRIC) edit->curve.points[1] = edit->curve.points[0];
}

static void changed_values(void) {
    keep_symmetric();
    _GUI_Redraw(&gui->graph.header);
    _GUI_Redraw(&gui->value.header);
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

// Called with dir 0 to fetch the text and with another value to step the type. Point values stay
// at their index and are not resampled when the number of points changes.
static const char *type_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    struct Curve *c = &edit->curve;
    if (dir && is_point_curve(c)) {
        u8 changed = 0;
        int type = GUI_TextSelectHelper(CURVE_TYPE(c), CURVE_3POINT, CURVE_13POINT, (s8)dir, 1, 1,
                                        &changed);
        if (changed) {
            // Puts the smooth flag back, since the helper works on the bare type.
            c->type = (enum CurveType)((c->type & CURVE_SMOOTH) | (u32)type);
            int last = (int)CURVE_NumPoints(c) - 1;
            // Keeps the selection inside the shorter curve: with index 10 selected, a change to
            // three points moves it to index 2.
            if (edit->pointnum > last) edit->pointnum = (s8)last;
            _GUI_Redraw(&gui->point.header);
            changed_values();
        }
    }
    return CURVE_GetName(text, c);
}

static const char *smooth_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    struct Curve *c = &edit->curve;
    // The direction sets the state instead of toggling it, so repeated steps the same way change
    // nothing.
    if (dir > 0) c->type = (enum CurveType)(c->type | CURVE_SMOOTH);
    if (dir < 0) c->type = (enum CurveType)(c->type & ~CURVE_SMOOTH);
    if (dir) _GUI_Redraw(&gui->graph.header);
    return _tr((c->type & CURVE_SMOOTH) ? "Yes" : "No");
}

static const char *point_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    int last = (int)CURVE_NumPoints(&edit->curve) - 1;
    edit->pointnum =
        (s8)GUI_TextSelectHelper(edit->pointnum, 0, last, (s8)dir, 1, LONG_STEP, &changed);
    // Selecting another point leaves the curve as it is, so the graph needs no redraw. The text
    // counts from 1, while pointnum counts from 0.
    if (changed) _GUI_Redraw(&gui->value.header);
    tfp_snprintf(text, sizeof(text), "%d", edit->pointnum + 1);
    return text;
}

static const char *posneg_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    static const char *const names[] = {"Symmetric", "Pos", "Neg"};
    u8 changed = 0;
    edit->pointnum =
        (s8)GUI_TextSelectHelper(edit->pointnum, SYMMETRIC, 1, (s8)dir, 1, 1, &changed);
    // Choosing Symmetric overwrites the negative side at once; going back to Neg does not restore
    // its old value.
    if (changed) changed_values();
    // The offset of 1 maps -1, 0 and 1 to the three names.
    return _tr(names[edit->pointnum + 1]);
}

static const char *value_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    s8 *param = &edit->curve.points[edited_param()];
    u8 changed = 0;
    if (CURVE_TYPE(&edit->curve) == CURVE_DEADBAND) {
        // Deadband is read through u8 to reach the upper half of its range: 200 is stored as -56
        // but must show as 20.0. Without the cast it would enter the helper as a negative number.
        int v = GUI_TextSelectHelper((u8)*param, 0, DEADBAND_MAX, (s8)dir, 1, LONG_STEP, &changed);
        if (changed) *param = (s8)(u8)v;
        if (changed) changed_values();
        tfp_snprintf(text, sizeof(text), "%d.%d", (u8)*param / 10, (u8)*param % 10);
        return text;
    }
    int v = GUI_TextSelectHelper(*param, -100, 100, (s8)dir, 1, LONG_STEP, &changed);
    if (changed) {
        *param = (s8)v;
        changed_values();
    }
    tfp_snprintf(text, sizeof(text), "%d", *param);
    return text;
}

static s32 graph_cb(s32 xval, void *data) {
    (void)data;
    // Evaluates a local copy, so mirroring the positive side for display leaves the edited curve
    // alone.
    struct Curve c = edit->curve;
    if (edit->pointnum == SYMMETRIC) c.points[1] = c.points[0];
    return CURVE_Evaluate(edit->reverse ? -xval : xval, &c);
}

// Supplies the marker for point pos and returns 0 past the last one. Curves without selectable
// points have no markers.
static u8 graph_points_cb(s16 *x, s16 *y, u8 pos, void *data) {
    (void)data;
    struct Curve *c = &edit->curve;
    if (!is_point_curve(c)) return 0;
    int n = (int)CURVE_NumPoints(c);
    if (pos >= n) return 0;
    int step = 20000 / (n - 1);
    // The last point is pinned to the right edge because the step is rounded down. With 13 points
    // it is 1666, and twelve steps would end at 9992.
    int px = pos == n - 1 ? GRAPH_MAX : GRAPH_MIN + pos * step;
    *x = (s16)(edit->reverse ? -px : px);
    *y = (s16)(c->points[pos] * 100);
    return 1;
}

// The graph shows the curve over the source value, mirrored for an inverted source, so a
// touch names the input at -x then.
static u8 graph_touch_cb(s16 x, s16 y, void *data) {
    (void)data;
    struct Curve *c = &edit->curve;
    int xin = edit->reverse ? -x : x;
    if (is_point_curve(c)) {
        int n = (int)CURVE_NumPoints(c);
        int step = 20000 / (n - 1);
        // Picks the nearest point by adding half a step before dividing. With five points the step
        // is 5000, so a touch at 2600 gives 15100 / 5000 = 3, the point at 5000.
        int idx = ((xin + 10000) + step / 2) / step;
        if (idx < 0) idx = 0;
        if (idx > n - 1) idx = n - 1;
        edit->pointnum = (s8)idx;
        c->points[idx] = (s8)(y / 100);
        _GUI_Redraw(&gui->point.header);
    } else if (CURVE_TYPE(c) == CURVE_EXPO) {
        c->points[edited_param()] = (s8)(y / 100);
    } else if (CURVE_TYPE(c) == CURVE_DEADBAND) {
        // The width of the dead band, in tenths of a percent: the height touched either way.
        c->points[edited_param()] = (s8)(u8)(abs(y) / 100);
    } else if (CURVE_TYPE(c) >= CURVE_MIN_MAX && CURVE_TYPE(c) <= CURVE_ABSVAL) {
        // Only the horizontal position counts for these types: a touch at 5000 sets the value to
        // 50.
        c->points[0] = (s8)(xin / 100);
    } else {
        // The remaining types have nothing to set by touch, so the curve and the controls stay as
        // they are.
        return 0;
    }
    keep_symmetric();
    _GUI_Redraw(&gui->value.header);
    return 1;
}

// The only place where the caller's curve is written; the whole record is copied, type and smooth
// flag included.
static void ok_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    keep_symmetric();
    if (edit->curveptr) *edit->curveptr = edit->curve;
    PAGE_Pop();
}

// Edits were made on the copy alone, so leaving the page is enough to drop them.
static void cancel_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    PAGE_Pop();
}
