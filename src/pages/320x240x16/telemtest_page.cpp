/*
 * Shows the live telemetry values as name and value pairs placed by a table chosen for the
 * telemetry type. PAGE_TelemtestInit picks the table and creates the labels, or shows only a
 * message and leaves layout empty when telemetry is unavailable. PAGE_TelemtestEvent then compares
 * a fresh copy of Telemetry with the one saved last time, redraws what changed and picks each
 * value's style. The row number in the table ties everything together: it indexes the labels and
 * the text buffers, and is the data the callbacks receive.
 */
#include "pages/320x240x16/telemtest_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "telemetry.h"

#include <string.h>

#define MSG_X 20
#define MSG_Y 80
#define MSG_W 280
#define MSG_H 100
#define BLINK 4 // ticks of a blink period; the last one shows an alarm negative

// Static prototypes
static const struct telem_layout *current_layout(void);
static int value_changed(const struct Telemetry *now, int id);
static const char *label_cb(guiObject_t *obj, const void *data);
static const char *value_cb(guiObject_t *obj, const void *data);

static struct telemtest_obj *const gui = &gui_objs.u.telemtest;
static struct telemtest_page *const tp = &pagemem.u.telemtest_page;
static const struct telem_layout *layout; // none while telemetry is unavailable
static u32 calls;

#define BOX(x, y)                                                                                  \
    { x, y, 40, 18 }
#define WIDE(x, y, w)                                                                              \
    { x, y, w, 18 }
// Names end at the right edge of their 40-pixel place but may reach 10 further left, into the
// gap before them: the longest short names are a little wider than 40. The cells of the FrSky
// set have no such gap.
#define ROW(lx, vx, y, id)                                                                         \
    { {lx - 10, y, 50, 18}, BOX(vx, y), id }
// Names cover x 185 to 225 and values 228 to 268, which leaves room for the column at 275.
#define CELL(y, id)                                                                                \
    { BOX(185, y), BOX(228, y), id }
// The FrSky GPS texts need the whole width left of the column at their right, which moves to
// the right edge of the screen.
#define RIGHT(y, id)                                                                               \
    { {230, y, 48, 18}, BOX(280, y), id }
// Both widths are given by the caller; in the FrSky set a value at 62 with width 168 ends at 230,
// just where the RIGHT names begin.
#define GPS(lx, lw, vx, vw, y, id)                                                                 \
    { WIDE(lx, y, lw), WIDE(vx, y, vw), id }

// The entry with source 0 ends the table, as in the other two sets, and the loops stop there. They
// also stop at TELEM_LAYOUT_MAX, so rows beyond that number would not be shown.
static const struct telem_layout zarn8_layout[] = {
    ROW(15, 60, 40, TELEM_ZARN_TEMP1),
    ROW(15, 60, 60, TELEM_ZARN_TEMP2),
    ROW(15, 60, 80, TELEM_ZARN_TEMP3),
    ROW(15, 60, 100, TELEM_ZARN_TEMP4),
    ROW(115, 160, 40, TELEM_ZARN_VOLT1),
    ROW(115, 160, 60, TELEM_ZARN_VOLT2),
    ROW(115, 160, 80, TELEM_ZARN_VOLT3),
    ROW(215, 260, 40, TELEM_ZARN_RPM1),
    ROW(215, 260, 60, TELEM_ZARN_RPM2),
    GPS(15, 65, 85, 190, 140, TELEM_GPS_LAT),
    GPS(15, 65, 85, 190, 160, TELEM_GPS_LONG),
    GPS(15, 65, 85, 190, 180, TELEM_GPS_ALT),
    GPS(15, 65, 85, 190, 200, TELEM_GPS_SPEED),
    GPS(15, 65, 85, 190, 220, TELEM_GPS_TIME),
    {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
};

// The LQI and LRSSI entries have the value below the name instead of beside it. The GPS time may
// be 186 wide, ending at 248, because the name to its right starts at 250 rather than 230.
static const struct telem_layout frsky_layout[] = {
    ROW(15, 60, 40, TELEM_FRSKY_RSSI),
    ROW(15, 60, 60, TELEM_FRSKY_TEMP1),
    ROW(15, 60, 80, TELEM_FRSKY_TEMP2),
    ROW(15, 60, 100, TELEM_FRSKY_RPM),
    ROW(15, 60, 120, TELEM_FRSKY_FUEL),
    ROW(115, 160, 40, TELEM_FRSKY_VOLT1),
    ROW(115, 160, 60, TELEM_FRSKY_VOLT2),
    ROW(115, 160, 80, TELEM_FRSKY_VOLT3),
    ROW(115, 160, 100, TELEM_FRSKY_MIN_CELL),
    ROW(115, 160, 120, TELEM_FRSKY_ALL_CELL),
    CELL(40, TELEM_FRSKY_CELL1),
    CELL(60, TELEM_FRSKY_CELL2),
    CELL(80, TELEM_FRSKY_CELL3),
    CELL(100, TELEM_FRSKY_CELL4),
    CELL(120, TELEM_FRSKY_CELL5),
    RIGHT(140, TELEM_FRSKY_CURRENT),
    RIGHT(160, TELEM_FRSKY_DISCHARGE),
    RIGHT(180, TELEM_FRSKY_VOLTA),
    RIGHT(200, TELEM_FRSKY_ALTITUDE),
    {{250, 220, 28, 18}, BOX(280, 220), TELEM_FRSKY_VARIO}, // beside the long GPS time
    {BOX(275, 40), BOX(275, 60), TELEM_FRSKY_LQI},
    {BOX(275, 80), BOX(275, 100), TELEM_FRSKY_LRSSI},
    GPS(0, 62, 62, 168, 140, TELEM_GPS_LAT),
    GPS(0, 62, 62, 168, 160, TELEM_GPS_LONG),
    GPS(0, 62, 62, 168, 180, TELEM_GPS_ALT),
    GPS(0, 62, 62, 168, 200, TELEM_GPS_SPEED),
    GPS(0, 62, 62, 186, 220, TELEM_GPS_TIME),
    {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
};

// The first ten rows give their telemetry ids as plain numbers; the GPS block has the same places
// as in zarn8_layout.
static const struct telem_layout dsm_layout[] = {
    ROW(15, 60, 40, 1),
    ROW(15, 60, 60, 2),
    ROW(15, 60, 80, 3),
    ROW(15, 60, 100, 4),
    ROW(115, 160, 40, 5),
    ROW(115, 160, 60, 6),
    ROW(215, 260, 40, 7),
    ROW(215, 260, 60, 8),
    ROW(215, 260, 80, 9),
    ROW(215, 260, 100, 10),
    GPS(15, 65, 85, 190, 140, TELEM_GPS_LAT),
    GPS(15, 65, 85, 190, 160, TELEM_GPS_LONG),
    GPS(15, 65, 85, 190, 180, TELEM_GPS_ALT),
    GPS(15, 65, 85, 190, 200, TELEM_GPS_SPEED),
    GPS(15, 65, 85, 190, 220, TELEM_GPS_TIME),
    {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
};

void PAGE_TelemtestInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TELEMMON));
    // Cleared before the state check, so that after a failed check PAGE_TelemtestEvent does not
    // use a table left from an earlier visit and touch labels that were not created.
    layout = NULL;
    calls = 0;
    if (!PAGE_TelemStateCheck(gui->msg_str, sizeof(gui->msg_str))) {
        GUI_CreateLabelBox(&gui->msg, MSG_X, MSG_Y, MSG_W, MSG_H, &Display.font[FONT_NARROW], NULL,
                           NULL, gui->msg_str);
        return;
    }
    layout = current_layout();
    // A copy, so that right alignment applies to these names only and not to the shared default
    // font entry.
    struct LabelDesc name_desc = Display.font[FONT_DEFAULT];
    name_desc.style = LABEL_RIGHT;
    for (int i = 0; i < TELEM_LAYOUT_MAX && layout[i].source; i++) {
        const struct telempos *p = &layout[i].label;
        GUI_CreateLabelBox(&gui->label[i], p->x, p->y, p->width, p->height, &name_desc, label_cb,
                           NULL, (void *)(intptr_t)i);
    }
    for (int i = 0; i < TELEM_LAYOUT_MAX && layout[i].source; i++) {
        const struct telempos *p = &layout[i].value;
        // Values start in the negative style; the first event gives each one the style that fits
        // its state.
        GUI_CreateLabelBox(&gui->value[i], p->x, p->y, p->width, p->height,
                           &Display.font[FONT_NORMALBOXNEG], value_cb, NULL, (void *)(intptr_t)i);
    }
    // The starting point for value_changed: without it the first event would compare with whatever
    // the page memory held before.
    memcpy(&tp->telem, (const void *)&Telemetry, sizeof(tp->telem));
}

void PAGE_TelemtestEvent(void) {
    if (!layout) return;
    calls++;
    // With BLINK at 4 this is true on calls 3, 7, 11 and so on, one call in four.
    u8 blink = calls % BLINK == BLINK - 1;
    struct Telemetry now;
    // The same copy is compared and then saved. Reading Telemetry a second time for the save could
    // take in a value that arrived in between, and its change would never be noticed.
    memcpy(&now, (const void *)&Telemetry, sizeof(now));
    for (int i = 0; i < TELEM_LAYOUT_MAX && layout[i].source; i++) {
        int id = layout[i].source;
        int style;
        // A value that is not updated stays negative all the time, while one with an alarm is
        // negative only on the blink tick, so the two can be told apart.
        if ((TELEMETRY_HasAlarm(id) && blink) || !TELEMETRY_IsUpdated(id)) {
            style = FONT_NORMALBOXNEG;
        } else {
            style = FONT_NORMALBOX;
            // Checked only for values in the normal style; an unchanged one is not redrawn here.
            if (value_changed(&now, id)) _GUI_Redraw(&gui->value[i].header);
        }
        GUI_SetLabelDesc(&gui->value[i], &Display.font[style]);
    }
    tp->telem = now;
}

void PAGE_ShowTelemetryAlarm(void) {
    // The telemetry config page is left open, so an alarm does not interrupt the editing of
    // alarms; from other pages the monitor opens.
    if (PAGE_GetID() == PAGEID_TELEMCFG) return;
    PAGE_ChangeByID(PAGEID_TELEMMON, 0);
}

static const struct telem_layout *current_layout(void) {
    switch (TELEMETRY_Type()) {
    case TELEM_ZARN:
        return zarn8_layout;
    case TELEM_FRSKY:
        return frsky_layout;
    // Types without a case of their own share the DSM table, so the result is never NULL.
    default:
        return dsm_layout;
    }
}

static int value_changed(const struct Telemetry *now, int id) {
    // Ids from TELEM_NUM_VALUES up have no slot in value[] and are treated as GPS. That data is
    // compared as a whole, so a change in the time alone also redraws the position, altitude and
    // speed.
    if (id < TELEM_NUM_VALUES) return now->value[id] != tp->telem.value[id];
    return memcmp(&now->gps, &tp->telem.gps, sizeof(now->gps)) != 0;
}

static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    // The short name goes to a local buffer first because the label needs a colon after it; the
    // finished text must be in gui, as the pointer is returned.
    char name[TELEM_STR_LEN];
    TELEMETRY_ShortName(name, layout[i].source);
    tfp_snprintf(gui->label_str[i], sizeof(gui->label_str[i]), "%s:", name);
    return gui->label_str[i];
}

static const char *value_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    // Each row has its own buffer, so formatting one value leaves the texts of the others intact.
    return TELEMETRY_GetValueStr(gui->value_str[i], layout[i].source);
}
