#include "pages/320x240x16/telemconfig_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "music.h"
#include "telemetry.h"

#define ROW_Y(i) (70 + 25 * (i))
#define NAME_X   10
#define NAME_W   55
#define NAME_H   18
// The threshold gets the widest selector that fits: the longest values with their units need it.
#define SRC_X   64
#define GTLT_X  160
#define VALUE_X 224
#define MSG_X   20
#define MSG_Y   80
#define MSG_W   280
#define MSG_H   100

// Static prototypes
static const char *name_cb(guiObject_t *obj, const void *data);
static const char *src_cb(guiObject_t *obj, int dir, void *data);
static int step_source(int src, int dir);
static const char *gtlt_cb(guiObject_t *obj, int dir, void *data);
static void gtlt_press_cb(guiObject_t *obj, void *data);
static const char *value_cb(guiObject_t *obj, int dir, void *data);
static void value_steps(s32 value, int dir, s32 min, s32 max, u32 *shortstep, u32 *longstep);

static struct telemconfig_obj *const gui = &gui_objs.u.telemconfig;

void PAGE_TelemconfigInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TELEMCFG));
    if (!PAGE_TelemStateCheck(gui->msg_str, sizeof(gui->msg_str))) {
        GUI_CreateLabelBox(&gui->msg, MSG_X, MSG_Y, MSG_W, MSG_H, &Display.font[FONT_NARROW], NULL,
                           NULL, gui->msg_str);
        return;
    }
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        void *alarm = (void *)(intptr_t)i;
        u16 y = (u16)ROW_Y(i);
        GUI_CreateLabelBox(&gui->name[i], NAME_X, y, NAME_W, NAME_H, &Display.font[FONT_DEFAULT],
                           name_cb, NULL, alarm);
        GUI_CreateTextSelect(&gui->src[i], SRC_X, y, TEXTSELECT_96, NULL, src_cb, alarm);
        GUI_CreateTextSelect(&gui->gtlt[i], GTLT_X, y, TEXTSELECT_64, gtlt_press_cb, gtlt_cb,
                             alarm);
        GUI_CreateTextSelect(&gui->value[i], VALUE_X, y, TEXTSELECT_96, NULL, value_cb, alarm);
    }
}

void PAGE_TelemconfigEvent(void) {}

static const char *name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    tfp_snprintf(gui->name_str[i], sizeof(gui->name_str[i]), "%s%d", _tr("Alarm"), i + 1);
    return gui->name_str[i];
}

static const char *src_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    int src = step_source(Model.telem_alarm[i], dir);
    if (src != Model.telem_alarm[i]) {
        Model.telem_alarm[i] = (u8)src;
        TELEMETRY_ResetAlarm(i);
        _GUI_Redraw(&gui->value[i].header);
    }
    return TELEMETRY_ShortName(gui->src_str[i], src);
}

// Values without an alarm range are passed over; past the last one the step turns back, so a
// step from the last value with a range stays there.
static int step_source(int src, int dir) {
    int last = TELEMETRY_GetNumTelemSrc();
    if (!dir) return src;
    int step = dir > 0 ? 1 : -1;
    int next = src + step;
    if (next > last) next = last;
    if (next < 0) next = 0;
    for (int guard = 2 * last + 2; guard > 0; guard--) {
        if (next == 0 || TELEMETRY_GetMaxValue(next) != 0) return next;
        if (next >= last) step = -1;
        next += step;
    }
    return src;
}

static const char *gtlt_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    u8 bit = (u8)(1 << i);
    u8 old = Model.telem_flags;
    if (dir > 0)
        Model.telem_flags &= (u8)~bit;
    else if (dir < 0)
        Model.telem_flags |= bit;
    if (old != Model.telem_flags) TELEMETRY_ResetAlarm(i);
    return Model.telem_flags & bit ? "<=" : ">";
}

static void gtlt_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    MUSIC_Play((enum Music)(MUSIC_TELEMALARM1 + (int)(intptr_t)data));
}

// A stored threshold is only changed by a step: a redraw shows it as it is, even outside the
// range of its value.
static const char *value_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    int src = Model.telem_alarm[i];
    if (src == 0) return "----";
    s32 *value = &Model.telem_alarm_val[i];
    if (dir) {
        s32 min = TELEMETRY_GetMinValue(src);
        s32 max = TELEMETRY_GetMaxValue(src);
        u32 shortstep, longstep;
        value_steps(*value, dir, min, max, &shortstep, &longstep);
        s32 next = GUI_TextSelectHelper(*value, min, max, (s8)dir, shortstep, longstep, NULL);
        // Snapping to the step must not carry a value at its limit back the other way.
        if ((dir > 0 && next > *value) || (dir < 0 && next < *value)) *value = next;
    }
    return TELEMETRY_GetValueStrByValue(gui->value_str[i], src, *value);
}

// Finer steps near zero, coarser ones for large values and wide ranges.
static void value_steps(s32 value, int dir, s32 min, s32 max, u32 *shortstep, u32 *longstep) {
    *shortstep = 1;
    *longstep = 10;
    if (value > 1000 || (value == 1000 && dir > 0)) {
        *shortstep = 10;
        *longstep = 100;
    }
    if (min >= 50) {
        *shortstep = 50;
        *longstep = 500;
    } else if (max >= 10000) {
        if (value > 10000 || (value == 10000 && dir > 0)) {
            *shortstep = 100;
            *longstep = 1000;
        }
    } else if (max >= 1000) {
        *shortstep = 10;
        *longstep = 100;
    }
}
