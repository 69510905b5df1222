/*
 * Lets the user play the receiver by typing telemetry values into a window of rows. The input
 * callbacks only record a number in its row; the timer callback feed does the rest, relabelling
 * the rows when the protocol's value set changes, storing the entered values into Telemetry and
 * updating the texts beside them. The window is built hidden by TELEMPANEL_Init, which must come
 * before the first toggle. That toggle starts the timer, which goes on running while the window is
 * hidden.
 */
#include "target/common/emu/telempanel.h"
#include "common.h"
#include "telemetry.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PANEL_W      340
#define PANEL_H      420
#define ROW_TOP      36
#define ROW_H        22
#define FEED_SECONDS 0.1
#define TEXT_SIZE    12
// One row for each identifier from 1 to TELEM_NUM_VALUES - 1, and one for each GPS identifier from
// TELEM_GPS_LAT up to but not including TELEM_GPS_LAST.
#define MAX_ROWS     (TELEM_NUM_VALUES - 1 + (TELEM_GPS_LAST - TELEM_GPS_LAT))
#define NAME_LEN     TELEM_STR_LEN
// The extra 8 leave room for the blank and the word "fresh" or "stale" after the value.
#define SHOWN_LEN    (TELEM_STR_LEN + 8)

struct row {
    int id; // telemetry identifier, 0 for an unused row
    Fl_Box *name;
    Fl_Int_Input *input;
    Fl_Box *shown;
    // The label texts live in the row because an FLTK label set with label() keeps the pointer and
    // not a copy.
    char name_text[NAME_LEN];
    char shown_text[SHOWN_LEN];
    bool has_value; // a value was typed and taken (Enter or leaving the field)
    s32 value;
};

static Fl_Window *panel;
static Fl_Check_Button *receiver;
static Fl_Box *set_name;
static struct row rows[MAX_ROWS];
// No value set has been shown yet.
static int shown_type = -1;
static volatile bool feeding; // read from the tick

static const char *type_name(int type) {
    return type == TELEM_DSM ? "DSM values" : type == TELEM_FRSKY ? "FrSky values" : "ZARN values";
}

// Leaves *value alone when there is nothing to take, so callers may use it only after a true
// result.
static bool entered(const struct row *r, s32 *value) {
    if (!r->id || !r->has_value) return false;
    *value = r->value;
    return true;
}

// Emptying the field withdraws the value, which is different from typing 0: a withdrawn value is
// no longer stored, a 0 is.
static void take_value(Fl_Widget *widget, void *data) {
    struct row *r = (struct row *)data;
    const char *text = ((Fl_Int_Input *)widget)->value();
    r->has_value = text[0] != '\0';
    r->value = r->has_value ? (s32)strtol(text, NULL, 10) : 0;
}

// GPS identifiers go to their own fields, the others index Telemetry.value. The casts cut what
// does not fit the field: 300 satellites become 44, and a heading of 70000 becomes 4464.
static void store(int id, s32 value) {
    switch (id) {
    case TELEM_GPS_LAT:
        Telemetry.gps.latitude = value;
        break;
    case TELEM_GPS_LONG:
        Telemetry.gps.longitude = value;
        break;
    case TELEM_GPS_ALT:
        Telemetry.gps.altitude = value;
        break;
    case TELEM_GPS_SPEED:
        Telemetry.gps.velocity = (u32)value;
        break;
    case TELEM_GPS_TIME:
        Telemetry.gps.time = (u32)value;
        break;
    case TELEM_GPS_SATCOUNT:
        Telemetry.gps.satcount = (u8)value;
        break;
    case TELEM_GPS_HEADING:
        Telemetry.gps.heading = (u16)value;
        break;
    default:
        Telemetry.value[id] = value;
        break;
    }
    // Marked after the value is in place, so that a reader who sees the mark finds the new value.
    TELEMETRY_SetUpdated(id);
}

// The rows follow the value set of the protocol in force.
static void label_rows(int type) {
    shown_type = type;
    set_name->label(type_name(type));
    int count = TELEMETRY_GetNumTelemSrc();
    int r = 0;
    // The values of the set come first and the GPS rows follow without a gap: with 10 sources, ids
    // 1 to 10 take rows 0 to 9 and TELEM_GPS_LAT takes row 10.
    for (int id = 1; id <= count && r < MAX_ROWS; id++, r++)
        rows[r].id = id;
    for (int id = TELEM_GPS_LAT; id < TELEM_GPS_LAST && r < MAX_ROWS; id++, r++)
        rows[r].id = id;
    for (int i = 0; i < MAX_ROWS; i++) {
        struct row *row = &rows[i];
        // Rows left over from a longer set lose their id, which makes entered and refresh_shown
        // skip them.
        if (i >= r) row->id = 0;
        row->has_value = false; // what was typed belonged to another value set
        row->input->value("");
        if (!row->id) {
            row->name->hide(), row->input->hide(), row->shown->hide();
            continue;
        }
        char name[TELEM_STR_LEN];
        snprintf(row->name_text, NAME_LEN, "%s", TELEMETRY_Name(name, row->id));
        row->name->label(row->name_text);
        row->name->show(), row->input->show(), row->shown->show();
    }
    panel->redraw();
}

// What the firmware makes of each typed value, and whether it counts as fresh.
static void refresh_shown(void) {
    for (struct row &r : rows) {
        if (!r.id) continue;
        char text[SHOWN_LEN] = "", value_str[TELEM_STR_LEN];
        s32 value;
        if (entered(&r, &value))
            snprintf(text, sizeof(text), "%s %s",
                     TELEMETRY_GetValueStrByValue(value_str, r.id, value),
                     TELEMETRY_IsUpdated(r.id) ? "fresh" : "stale");
        // Runs ten times a second, so only a text that changed is set and redrawn.
        if (strcmp(text, r.shown_text) == 0) continue;
        strcpy(r.shown_text, text);
        r.shown->label(r.shown_text);
        r.shown->redraw();
    }
}

static void feed(void *data) {
    (void)data;
    // Comes before the storing: it clears the rows, so a number typed for the old set is not
    // stored under an identifier of the new one.
    if (TELEMETRY_Type() != shown_type) label_rows(TELEMETRY_Type());
    if (receiver->value()) {
        s32 value;
        for (const struct row &r : rows)
            if (entered(&r, &value)) store(r.id, value);
    }
    if (panel->shown()) refresh_shown();
    // An FLTK timeout fires once, so each call must arm the next one.
    Fl::repeat_timeout(FEED_SECONDS, feed);
}

static Fl_Box *text_box(int x, int y, int w, Fl_Align align) {
    Fl_Box *box = new Fl_Box(x, y, w, ROW_H - 2);
    box->labelsize(TEXT_SIZE);
    box->align(align | FL_ALIGN_INSIDE);
    return box;
}

void TELEMPANEL_Init(int beside_x, int beside_y) {
    // New FLTK widgets join the current group. Clearing it makes the panel a window of its own,
    // and putting it back at the end lets the caller go on building its own window.
    Fl_Group *current = Fl_Group::current();
    Fl_Group::current(NULL);
    panel = new Fl_Window(beside_x, beside_y, PANEL_W, PANEL_H, "Tavrin telemetry");
    receiver = new Fl_Check_Button(8, 6, 160, 22, "Receiver present");
    receiver->labelsize(TEXT_SIZE);
    receiver->value(1);
    set_name = text_box(180, 6, 150, FL_ALIGN_RIGHT);
    Fl_Scroll *scroll = new Fl_Scroll(0, ROW_TOP - 2, PANEL_W, PANEL_H - ROW_TOP + 2);
    scroll->type(Fl_Scroll::VERTICAL);
    for (int i = 0; i < MAX_ROWS; i++) {
        int y = ROW_TOP + ROW_H * i;
        rows[i].name = text_box(5, y, 120, FL_ALIGN_LEFT);
        rows[i].input = new Fl_Int_Input(130, y, 80, ROW_H - 2);
        rows[i].input->textsize(TEXT_SIZE);
        // The callback comes on Enter or on leaving the field, so half-typed numbers are not fed
        // to the firmware.
        rows[i].input->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
        rows[i].input->callback(take_value, &rows[i]);
        rows[i].shown = text_box(215, y, 110, FL_ALIGN_LEFT);
    }
    scroll->end();
    panel->end();
    // A change of the window's size goes to the list, while the line above it keeps its height.
    panel->resizable(scroll);
    Fl_Group::current(current);
}

void TELEMPANEL_Toggle(void) {
    if (!panel) return;
    if (panel->shown()) {
        panel->hide();
        return;
    }
    // Done at the first opening only. A second add_timeout would start another chain of feed calls
    // beside the first.
    if (!feeding) {
        feeding = true;
        label_rows(TELEMETRY_Type());
        Fl::add_timeout(FEED_SECONDS, feed);
    }
    panel->show();
}

int TELEMPANEL_Active(void) {
    return feeding ? 1 : 0;
}

void TELEMPANEL_Print(void) {
    if (!feeding) return;
    printf("Telemetry: receiver %s\n", receiver->value() ? "present" : "absent");
    for (const struct row &r : rows) {
        s32 value;
        if (entered(&r, &value)) printf("%s=%s\n", r.name_text, r.shown_text);
    }
}
