/*
 * Builds the settings screens from two tables: lines says what stands where, and settings says
 * which bytes of Transmitter a selector reads, steps and writes back. The callbacks carry a table
 * index as their data, so one get, set and format routine serves all the selectors. Stick
 * calibration is a blocking loop that runs until the button callback moves calibrate_state to one
 * of its two exit values. Touch calibration is a state machine in tp->state: the init switches the
 * driver to raw readings, the event calls advance it, and the exit restores the driver unless
 * state 6 was reached.
 */
#include "pages/320x240x16/tx_configure.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/hardware.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "inputs.h"
#include "main.h"
#include "music.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "telemetry.h"
#include "timer.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The y values in lines are screen positions for a list that starts here; row_cb shifts them when
// a row is placed elsewhere.
#define LIST_Y       32
#define LIST_H       208
#define NUM_ROWS     3
#define LABEL_X      16
#define CONTROL_X    122
#define BUTTON_RAISE 4 // buttons stand this much higher than their labels
#define NUM_STICKS   4
// A stick must travel at least this far from its centre each way (10 % of the input range).
#define CALIB_MIN_TRAVEL 1000
// The touch targets, and the least distance in raw readings their touches must be apart.
#define TARGET1_X      20
#define TARGET1_Y      52
#define TARGET2_X      300
#define TARGET2_Y      220
#define TARGET_HALF    5
// The marker box is the target minus TARGET_HALF, 20 - 5 = 15 and 52 - 5 = 47, so that erasing its
// 11 by 11 pixels removes the whole cross. Targets and markers must be changed together.
#define MARKER1_X      15
#define MARKER1_Y      47
#define MARKER2_X      295
#define MARKER2_Y      215
#define TOUCH_MIN_SPAN 16
// 1.0 in the 16.16 fixed-point form of the touch scales.
#define SCALE_ONE      65536

// A format without a case of its own in format_setting ends in the default branch there, which
// indexes a table of word pairs.
enum SettingFormat {
    FMT_MODE,    // "Mode %d"
    FMT_MINUTES, // "Off" or "%2dmn"
    FMT_VOLTS,   // millivolts as "%2d.%02dV"
    FMT_TIME,    // "Off" or a time of the seconds shown
    FMT_NUMBER,  // "Off" or "%d"
    FMT_ONOFF,   // "Off", "On"
    FMT_ONOFF_UNTRANSLATED,
    FMT_TEMP,   // "Celsius", "Fahren"
    FMT_LENGTH, // "Meter", "Foot"
};

// What setting_cb does after a changed value has been stored.
enum SettingAction { ACT_NONE, ACT_VOLUME, ACT_BACKLIGHT, ACT_DIMMER, ACT_VIBRATION };

// One value of the Transmitter record as a selector shows and steps it. A mask selects one bit
// of a u8 field; a scale converts the stored value into the shown one (ms into s).
struct setting {
    u16 offset;
    // In bytes. 1 and 2 are handled apart; any other size is moved as 4 bytes.
    u8 size;
    // 0 means the whole field. Otherwise the value is 0 or 1, and size and scale are not used.
    u8 mask;
    // Limits and steps are in shown units, so a time kept in ms has its limits in seconds.
    s32 min, max;
    u16 step, longstep;
    // Must not be 0 for an entry without a mask, because get_setting divides by it.
    u16 scale;
    u8 format;
    u8 action;
};

// These are the indexes into settings, so both must keep the same order.
enum SettingId {
    SET_MODE,
    SET_POWER_ALARM,
    SET_BATT_ALARM,
    SET_BATT_INTERVAL,
    SET_VOLUME,
    SET_SHUTDOWN_ALERT,
    SET_BACKLIGHT,
    SET_DIMMER_TIME,
    SET_DIMMER_TARGET,
    SET_PREALERT_TIME,
    SET_PREALERT_INTERVAL,
    SET_TIMEUP_INTERVAL,
    SET_TEMP,
    SET_LENGTH,
    SET_VIBRATION,
    SET_COUNT
};

// Expands to two initializers, the offset and the size, which is why those two members must stay
// first and in this order in struct setting.
#define FIELD(f) (u16) offsetof(struct Transmitter, f), (u8)sizeof(Transmitter.f)

// The two telem entries share one field and differ in their mask, so each changes its own bit
// only.
static const struct setting settings[SET_COUNT] = {
    {FIELD(mode), 0, 1, 4, 1, 1, 1, FMT_MODE, ACT_NONE},
    {FIELD(power_alarm), 0, 0, 60, 1, 5, 1, FMT_MINUTES, ACT_NONE},
    {FIELD(batt_alarm), 0, 3300, 12000, 50, 500, 1, FMT_VOLTS, ACT_NONE},
    {FIELD(batt_warning_interval), 0, 0, 60, 5, 30, 1, FMT_TIME, ACT_NONE},
    {FIELD(volume), 0, 0, 10, 1, 1, 1, FMT_NUMBER, ACT_VOLUME},
    {FIELD(music_shutdown), 0, 0, 1, 1, 1, 1, FMT_ONOFF, ACT_NONE},
    {FIELD(backlight), 0, 1, 10, 1, 1, 1, FMT_NUMBER, ACT_BACKLIGHT},
    {FIELD(auto_dimmer.timer), 0, 0, 120, 5, 10, 1000, FMT_TIME, ACT_DIMMER},
    {FIELD(auto_dimmer.backlight_dim_value), 0, 0, 10, 1, 1, 1, FMT_NUMBER, ACT_NONE},
    {FIELD(countdown_timer_settings.prealert_time), 0, 0, 60, 5, 10, 1000, FMT_TIME, ACT_NONE},
    {FIELD(countdown_timer_settings.prealert_interval), 0, 0, 60, 1, 5, 1000, FMT_NUMBER, ACT_NONE},
    {FIELD(countdown_timer_settings.timeup_interval), 0, 0, 60, 1, 5, 1000, FMT_NUMBER, ACT_NONE},
    {FIELD(telem), TELEMUNIT_FAREN, 0, 1, 1, 1, 1, FMT_TEMP, ACT_NONE},
    {FIELD(telem), TELEMUNIT_FEET, 0, 1, 1, 1, 1, FMT_LENGTH, ACT_NONE},
    {FIELD(vibration_state), 0, 0, 1, 1, 1, 1, FMT_ONOFF_UNTRANSLATED, ACT_VIBRATION},
};

enum LineKind { LINE_TITLE, LINE_BUTTON, LINE_SELECT };
// The value is both the index into button_texts and the data that button_press_cb switches on.
enum ButtonId { BUT_LANGUAGE, BUT_TOUCH, BUT_STICKS };

// The lines of the three screens; y is where the label stands on the screen.
struct line {
    u8 row;
    u8 kind;
    u8 y;
    // Titles do not use it.
    u8 arg;      // the button or the setting
    u8 hardware; // the Transmitter.extra_hardware bits the line needs
    const char *text;
};

// The order within a row decides which label and control objects the lines get. Row 1 has 10
// lines, 8 of them with a control, which fills TXCFG_ROW_LABELS and TXCFG_ROW_CONTROL exactly;
// another line there needs larger arrays.
static const struct line lines[] = {
    {0, LINE_TITLE, 40, 0, 0, "Generic settings"},
    {0, LINE_BUTTON, 63, BUT_LANGUAGE, 0, "Language"},
    {0, LINE_SELECT, 93, SET_MODE, 0, "Stick mode"},
    {0, LINE_BUTTON, 123, BUT_TOUCH, 0, "Touch screen"},
    {0, LINE_BUTTON, 157, BUT_STICKS, 0, "Sticks"},
    {1, LINE_TITLE, 40, 0, 0, "Buzzer settings"},
    {1, LINE_SELECT, 59, SET_POWER_ALARM, 0, "Power On alarm"},
    {1, LINE_SELECT, 78, SET_BATT_ALARM, 0, "Battery alarm"},
    {1, LINE_SELECT, 97, SET_BATT_INTERVAL, 0, "Alarm interval"},
    {1, LINE_SELECT, 116, SET_VOLUME, 0, "Buzz volume"},
    {1, LINE_SELECT, 135, SET_SHUTDOWN_ALERT, 0, "Power-down alert"},
    {1, LINE_TITLE, 162, 0, 0, "LCD settings"},
    {1, LINE_SELECT, 181, SET_BACKLIGHT, 0, "Backlight"},
    {1, LINE_SELECT, 200, SET_DIMMER_TIME, 0, "Dimmer time"},
    {1, LINE_SELECT, 219, SET_DIMMER_TARGET, 0, "Dimmer target"},
    {2, LINE_TITLE, 40, 0, 0, "Timer settings"},
    {2, LINE_SELECT, 59, SET_PREALERT_TIME, 0, "Prealert time"},
    {2, LINE_SELECT, 78, SET_PREALERT_INTERVAL, 0, "Prealert interval"},
    {2, LINE_SELECT, 97, SET_TIMEUP_INTERVAL, 0, "Timeup interval"},
    {2, LINE_TITLE, 124, 0, 0, "Telemetry settings"},
    {2, LINE_SELECT, 143, SET_TEMP, 0, "Temperature"},
    {2, LINE_SELECT, 162, SET_LENGTH, 0, "Length"},
    {2, LINE_TITLE, 189, 0, VIBRATING_MOTOR, "Vibration settings"},
    {2, LINE_SELECT, 208, SET_VIBRATION, VIBRATING_MOTOR, "Vibration:"},
};

static const char *const button_texts[] = {"Change", "Calibrate", "Calibrate"};

// Static prototypes
static int row_cb(int absrow, int relrow, int y, void *data);
static int line_shown(const struct line *line);
static s32 get_setting(const struct setting *s);
static void set_setting(const struct setting *s, s32 v);
static const char *format_setting(const struct setting *s, s32 v);
static const char *setting_cb(guiObject_t *obj, int dir, void *data);
static void setting_press_cb(guiObject_t *obj, void *data);
static const char *label_cb(guiObject_t *obj, const void *data);
static const char *button_cb(guiObject_t *obj, const void *data);
static void button_press_cb(guiObject_t *obj, const void *data);
static void show_calib_message(const char *msg);
static void measure_sticks(void);
static void finish_sticks(void);
static unsigned _action_cb_calibrate(u32 buttons, unsigned flags, void *data);
[[noreturn]] static void calibration_power_off(void);
static void show_touch_target(int target);
static void draw_target(u16 x, u16 y);
static int compute_touch_calibration(void);
static void show_touch_test(void);
static const char *touch_msg_cb(guiObject_t *obj, const void *data);
static const char *coords_cb(guiObject_t *obj, const void *data);

enum calibrateState calibrate_state;

static struct tx_obj *const gui = &gui_objs.u.tx;
static struct tx_configure_page *const tp = &pagemem.u.tx_configure_page;
// It points into the objects of the current row, so it is cleared whenever the row is rebuilt.
static guiTextSelect_t *dimmer_target; // the selector the dimmer time enables
static u16 current_selected;
static u32 calib_pressed; // buttons whose press the stick calibration saw
// One buffer serves all selectors: a text returned from it holds only until the next value is
// formatted.
static char valuestr[24];

void PAGE_TxConfigureInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TXCFG));
    dimmer_target = NULL;
    // The row height equals the list height, so one row fills the screen and the three rows act as
    // three pages.
    GUI_CreateScrollable(&gui->scrollable, 0, LIST_Y, LCD_WIDTH, LIST_H, LIST_H, NUM_ROWS, row_cb,
                         NULL, NULL, NULL);
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

// Lines for optional hardware appear only where the hardware file declares it.
static int line_shown(const struct line *line) {
    // A line that needs nothing has hardware 0, and 0 == 0 shows it; a line with several bits
    // needs all of them.
    return (Transmitter.extra_hardware & line->hardware) == line->hardware;
}

// Creates the objects of one screen by walking the whole table and taking the lines of this row.
// Labels and controls are counted separately because titles have no control.
static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)relrow;
    (void)data;
    struct tx_obj_row *row = &gui->u.g1;
    // 0 when the row stands at the top of the list.
    int dy = y - LIST_Y;
    int n_label = 0, n_control = 0;
    dimmer_target = NULL;
    for (const struct line *line = lines; line < lines + ARRAY_SIZE(lines); line++) {
        if (line->row != absrow || !line_shown(line)) continue;
        u16 ly = (u16)(line->y + dy);
        int style = line->kind == LINE_TITLE ? FONT_SECTION : FONT_DEFAULT;
        GUI_CreateLabelBox(&row->label[n_label++], LABEL_X, ly, 0, 0, &Display.font[style],
                           label_cb, NULL, line->text);
        if (line->kind == LINE_BUTTON) {
            // A label at y 63 gets its button at 59, which lines up the two texts.
            GUI_CreateButton(&row->control[n_control++].but, CONTROL_X, (u16)(ly - BUTTON_RAISE),
                             BUTTON_96, button_cb, 0, button_press_cb,
                             (const void *)(intptr_t)line->arg);
        } else if (line->kind == LINE_SELECT) {
            guiTextSelect_t *ts = &row->control[n_control++].ts;
            GUI_CreateTextSelect(ts, CONTROL_X, ly, TEXTSELECT_96,
                                 line->arg == SET_VIBRATION ? setting_press_cb : NULL, setting_cb,
                                 (void *)(intptr_t)line->arg);
            // Only the row with the dimmer lines sets the pointer; on the other screens it stays
            // NULL.
            if (line->arg == SET_DIMMER_TARGET) {
                dimmer_target = ts;
                // With the dimmer off its target level has no effect to set, so the selector
                // starts disabled and cannot be selected. setting_cb switches both again when the
                // time changes.
                if (!Transmitter.auto_dimmer.timer) {
                    GUI_TextSelectEnable(ts, 0);
                    GUI_SetSelectable(&ts->header, 0);
                }
            }
        }
    }
    return n_label;
}

// Reads a field by offset and size and returns it in shown units.
static s32 get_setting(const struct setting *s) {
    const u8 *field = (const u8 *)&Transmitter + s->offset;
    u32 v = 0;
    if (s->size == 1) {
        v = *field;
    } else if (s->size == 2) {
        // Copied through a local variable, as a byte pointer into the record gives no promise of
        // alignment.
        u16 w;
        memcpy(&w, field, sizeof(w));
        v = w;
    } else {
        memcpy(&v, field, sizeof(v));
    }
    // Any set bit gives 1, whatever its place in the byte, so the result fits the range 0 to 1.
    if (s->mask) return (v & s->mask) ? 1 : 0;
    // The division drops the remainder: 4999 ms show as 4 s. The stored value keeps its remainder
    // until the user changes the setting.
    return (s32)(v / s->scale);
}

// The inverse of get_setting. It does not check the range; setting_cb passes a value that went
// through the helper with min and max.
static void set_setting(const struct setting *s, s32 v) {
    u8 *field = (u8 *)&Transmitter + s->offset;
    // Only the masked bit changes, since the other bits of the field belong to other settings.
    if (s->mask) {
        *field = (u8)(v ? *field | s->mask : *field & ~s->mask);
        return;
    }
    // The field must be wide enough for the product: 120 s at scale 1000 become 120000, which the
    // 2-byte branch would cut off.
    u32 stored = (u32)v * s->scale;
    if (s->size == 1) {
        *field = (u8)stored;
    } else if (s->size == 2) {
        u16 w = (u16)stored;
        memcpy(field, &w, sizeof(w));
    } else {
        memcpy(field, &stored, sizeof(stored));
    }
}

// Returns either valuestr or a constant or translated word, so the caller must not write to the
// result or keep it.
static const char *format_setting(const struct setting *s, s32 v) {
    // Indexed by w below: 0 untranslated on/off, 1 on/off, 2 temperature, 3 length.
    static const char *const words[][2] = {
        {"Off", "On"}, {"Off", "On"}, {"Celsius", "Fahren"}, {"Meter", "Foot"}};
    switch (s->format) {
    case FMT_MODE:
        tfp_snprintf(valuestr, sizeof(valuestr), _tr("Mode %d"), (int)v);
        break;
    case FMT_MINUTES:
        if (v == 0) return _tr("Off");
        tfp_snprintf(valuestr, sizeof(valuestr), "%2dmn", (int)v);
        break;
    case FMT_VOLTS:
        // 3350 gives 3350 / 1000 = 3 and 350 / 10 = 35, shown as 3.35V. The last digit of the
        // millivolts is dropped.
        tfp_snprintf(valuestr, sizeof(valuestr), "%2d.%02dV", (int)(v / 1000),
                     (int)(v % 1000 / 10));
        break;
    case FMT_TIME:
        if (v == 0) return _tr("Off");
        // v is in seconds for every entry with this format, whatever the scale of its field, and
        // is turned into milliseconds here.
        TIMER_SetString(valuestr, v * 1000);
        break;
    case FMT_NUMBER:
        if (v == 0) return _tr("Off");
        tfp_snprintf(valuestr, sizeof(valuestr), "%d", (int)v);
        break;
    case FMT_ONOFF_UNTRANSLATED:
        return words[0][v ? 1 : 0];
    default: {
        // Anything that is neither on/off nor temperature takes the length words, so a new
        // two-word format needs its own index here.
        unsigned w = s->format == FMT_ONOFF ? 1 : s->format == FMT_TEMP ? 2 : 3;
        return _tr(words[w][v ? 1 : 0]);
    }
    }
    return valuestr;
}

// Reads, steps, stores and formats one setting, whose id comes in data. When the helper reports no
// change, nothing is written and the current value is just returned as text.
static const char *setting_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int id = (int)(intptr_t)data;
    const struct setting *s = &settings[id];
    u8 changed = 0;
    s32 v = GUI_TextSelectHelper(get_setting(s), s->min, s->max, (s8)dir, s->step, s->longstep,
                                 &changed);
    if (changed) {
        set_setting(s, v);
        // The actions come after the store because the backlight case reads the new level back
        // from Transmitter.
        switch (s->action) {
        case ACT_VOLUME:
            MUSIC_Play(MUSIC_VOLUME);
            break;
        case ACT_BACKLIGHT:
            BACKLIGHT_Brightness(Transmitter.backlight);
            break;
        case ACT_DIMMER:
            // NULL while no dimmer target selector has been created for the current row.
            if (dimmer_target) {
                GUI_TextSelectEnable(dimmer_target, v ? 1 : 0);
                GUI_SetSelectable(&dimmer_target->header, v ? 1 : 0);
            }
            break;
        default:
            break;
        }
    }
    return format_setting(s, v);
}

// row_cb installs this for the vibration selector only; pressing it plays the timer warning as a
// trial.
static void setting_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    if ((int)(intptr_t)data == SET_VIBRATION) MUSIC_Play(MUSIC_TIMER_WARNING);
}

// The table keeps the English text and the translation is looked up when the label asks for its
// text.
static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

static const char *button_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr(button_texts[(intptr_t)data]);
}

static void button_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    switch ((intptr_t)data) {
    case BUT_LANGUAGE:
        PAGE_PushByID(PAGEID_LANGUAGE, 0);
        break;
    case BUT_TOUCH:
        PAGE_PushByID(PAGEID_TOUCH, 0);
        break;
    // The remaining button is BUT_STICKS.
    default:
        calibrate_state = CALI_CENTER;
        PAGE_PushByID(PAGEID_CALIB, 0);
        break;
    }
}

// Stick calibration

void PAGE_CalibInit(int page) {
    (void)page;
    // The loop below blocks, so the protocol is stopped before it starts.
    PROTOCOL_DeInit();
    PAGE_SetModal(0);
    calibrate_state = CALI_CENTER;
    calib_pressed = 0;
    // The copy is what CALI_EXIT and a power-off put back.
    memcpy(tp->calibration, Transmitter.calibration, sizeof(tp->calibration));
    tp->failed_input = 0;
    show_calib_message(_tr("Center all \nsticks and knobs\nthen press ENT"));
    PAGE_SetActionCB(_action_cb_calibrate);
    // Nothing else runs during this loop, so it must itself reset the watchdog, watch the power
    // switch, handle the buttons and refresh the screen. Leaving out the watchdog reset would
    // restart the radio during a long calibration.
    while (calibrate_state != CALI_SUCCESSEXIT && calibrate_state != CALI_EXIT) {
        CLOCK_ResetWatchdog();
        if (PWR_CheckPowerSwitch()) calibration_power_off();
        if (priority_ready & (1 << MEDIUM_PRIORITY)) {
            BUTTON_Handler();
            // The atomic AND clears this one bit and keeps a LOW_PRIORITY bit that was raised in
            // the meantime.
            __atomic_fetch_and(&priority_ready, (u8) ~(1 << MEDIUM_PRIORITY), __ATOMIC_SEQ_CST);
        }
        if (priority_ready & (1 << LOW_PRIORITY)) {
            GUI_RefreshScreen();
            priority_ready = 0;
        }
        // Comes after the button handler, so the press of ENTER that ends the measuring has
        // already changed the state.
        if (calibrate_state == CALI_MAXMIN) measure_sticks();
        PWR_Sleep();
    }
    // CALI_SUCCESSEXIT skips this and so keeps what finish_sticks stored.
    if (calibrate_state == CALI_EXIT)
        memcpy(Transmitter.calibration, tp->calibration, sizeof(tp->calibration));
    PAGE_Pop();
}

// The page is rebuilt for every message, so the screen shows nothing of the one before.
static void show_calib_message(const char *msg) {
    PAGE_RemoveAllObjects();
    // The label is given a pointer to this copy, so the caller may reuse its own buffer, such as
    // tempstring.
    strlcpy(tp->msgstr, msg, sizeof(tp->msgstr));
    GUI_CreateLabelBox(&gui->calib.msg, 1, 40, 0, 0, &Display.font[FONT_DEFAULT], NULL, NULL,
                       tp->msgstr);
}

// Widens the range of each stick with the current reading. It relies on max and min starting at
// the centre value: with a start of 200, a reading of 9000 becomes max and one of -9500 becomes
// min.
static void measure_sticks(void) {
    for (int i = 0; i < NUM_STICKS; i++) {
        // Inputs are numbered from 1, the arrays from 0.
        s32 v = CHAN_ReadRawInput(i + 1);
        if (v > tp->max[i])
            tp->max[i] = v;
        else if (v < tp->min[i])
            tp->min[i] = v;
    }
}

// The new calibration is taken only when every stick went both ways from its centre.
static void finish_sticks(void) {
    tp->failed_input = 0;
    for (int i = 0; i < NUM_STICKS; i++) {
        tfp_printf("Input %d: Max: %d Min: %d Zero: %d\n", i + 1, (int)tp->max[i], (int)tp->min[i],
                   (int)tp->zero[i]);
        // Keeps the first stick that fails while the loop goes on to print them all. With zero
        // 300, max 9800 and min -400 the way down is 700, below 1000, so that stick fails.
        if (!tp->failed_input && (tp->max[i] - tp->zero[i] < CALIB_MIN_TRAVEL ||
                                  tp->zero[i] - tp->min[i] < CALIB_MIN_TRAVEL))
            tp->failed_input = (u8)(i + 1);
    }
    if (tp->failed_input) {
        char name[INPUT_NAME_LEN];
        INPUT_SourceName(name, sizeof(name), tp->failed_input);
        tfp_printf("Calibration failed: input %d did not move both ways\n", tp->failed_input);
        tfp_snprintf(tempstring, sizeof(tempstring), "%s\n%s\n \n%s", _tr("Calibration failed:"),
                     name,
                     _tr("did not move both ways.\nThe old calibration is kept.\n \nPress ENT "
                         "to try again."));
        show_calib_message(tempstring);
        // The next ENTER then reads new centres and starts the measuring afresh.
        calibrate_state = CALI_CENTER;
        return;
    }
    // Reached only after all sticks passed, so Transmitter never holds a mix of old and new
    // values.
    for (int i = 0; i < NUM_STICKS; i++) {
        // Stored as 16-bit two's complement: tx.ini holds them as signed numbers.
        Transmitter.calibration[i].max = (u16)tp->max[i];
        // A min of -9500 is stored as 65536 - 9500 = 56036.
        Transmitter.calibration[i].min = (u16)tp->min[i];
        Transmitter.calibration[i].zero = (u16)tp->zero[i];
    }
    show_calib_message(_tr("Calibration done.\n \nPress ENT."));
    calibrate_state = CALI_SUCCESS;
}

// Takes the presses of enter and exit and acts on their releases; a release whose press came
// before the calibration started (the press that opened it) is ignored.
static unsigned _action_cb_calibrate(u32 buttons, unsigned flags, void *data) {
    (void)data;
    const u32 enter = CHAN_ButtonMask(BUT_ENTER), exit = CHAN_ButtonMask(BUT_EXIT);
    // 0 leaves other buttons to whoever else handles them; 1 marks the event as taken.
    if (!(buttons & (enter | exit))) return 0;
    if (!(flags & BUTTON_RELEASE)) {
        calib_pressed |= buttons;
        return 1;
    }
    if (!(calib_pressed & buttons)) return 1;
    calib_pressed &= ~buttons;
    // Tested before ENTER, so EXIT wins if both are released together. After a success it keeps
    // the new calibration, in any other state it abandons the run.
    if (buttons & exit) {
        calibrate_state = calibrate_state == CALI_SUCCESS ? CALI_SUCCESSEXIT : CALI_EXIT;
        return 1;
    }
    switch (calibrate_state) {
    case CALI_CENTER:
        // All three start at the same reading, so a stick that is never moved has a travel of 0
        // and fails the check.
        for (int i = 0; i < NUM_STICKS; i++)
            tp->max[i] = tp->min[i] = tp->zero[i] = CHAN_ReadRawInput(i + 1);
        show_calib_message(_tr("Move sticks and knobs\nto max & min positions\nthen press ENT"));
        calibrate_state = CALI_MAXMIN;
        break;
    case CALI_MAXMIN:
        // Sets the next state itself: CALI_SUCCESS, or CALI_CENTER for another try.
        finish_sticks();
        break;
    case CALI_SUCCESS:
        calibrate_state = CALI_SUCCESSEXIT;
        break;
    default:
        break;
    }
    return 1;
}

// The half-done calibration is dropped; everything else is saved as at any power-off.
static void calibration_power_off(void) {
    // Must come before CONFIG_SaveTxIfNeeded, so that the saved record holds the calibration
    // copied at the start.
    memcpy(Transmitter.calibration, tp->calibration, sizeof(tp->calibration));
    CONFIG_SaveModelIfNeeded();
    CONFIG_SaveTxIfNeeded();
    PWR_Shutdown();
}

// Touch calibration and touch test

void PAGE_TouchInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Also sets the state to 0, which asks for target 1 first.
    memset(tp, 0, sizeof(*tp));
    GUI_CreateLabelBox(&gui->calib.title, 40, 10, 0, 0, &Display.font[FONT_TITLE], label_cb, NULL,
                       "Touch Calibrate");
    // An empty label that reserves the area of the cross; its dirty flag tells PAGE_TouchEvent
    // when that area has been redrawn.
    GUI_CreateLabelBox(&gui->calib.msg1, MARKER1_X, MARKER1_Y, 11, 11, &Display.font[FONT_DEFAULT],
                       NULL, NULL, "");
    GUI_CreateLabelBox(&gui->calib.msg, 110, 110, 100, 20, &Display.font[FONT_DEFAULT],
                       touch_msg_cb, NULL, NULL);
    // Raw positions while the targets are touched.
    SPITouch_Calibrate(SCALE_ONE, SCALE_ONE, 0, 0);
}

// One step of the state machine per call. States 0 and 3 draw a cross, 1 and 4 wait for the pen, 2
// and 5 follow it until it is lifted, and 6 is the touch test.
void PAGE_TouchEvent(void) {
    int pen = SPITouch_IRQ();
    switch (tp->state) {
    case 0:
    case 3:
        // The cross goes straight to the LCD, so it must wait until the marker is redrawn or it
        // would be painted over.
        if (OBJ_IS_DIRTY(&gui->calib.msg1.header)) break;
        if (tp->state == 0)
            draw_target(TARGET1_X, TARGET1_Y);
        else
            draw_target(TARGET2_X, TARGET2_Y);
        tp->state++;
        break;
    case 1:
    case 4:
        if (!pen) break;
        // Taken at once, so there is a reading even if the pen is up again at the next call.
        tp->coords = SPITouch_GetCoords();
        tp->state++;
        break;
    case 2:
        if (pen) {
            // The last reading before the pen is lifted counts, which lets the user slide onto the
            // target.
            tp->coords = SPITouch_GetCoords();
            break;
        }
        // Saved here because coords is used again for the second target.
        tp->coords1 = tp->coords;
        show_touch_target(2);
        tp->state = 3;
        break;
    case 5:
        if (pen) {
            tp->coords = SPITouch_GetCoords();
            break;
        }
        if (compute_touch_calibration())
            show_touch_test();
        else
            show_touch_target(1);
        break;
    default: {
        if (!pen) break;
        struct touch t = SPITouch_GetCoords();
        // Readings off the screen are noise of the panel, not touches.
        if (t.x >= LCD_WIDTH || t.y >= LCD_HEIGHT) break;
        // The comparison covers the whole struct, z1 and z2 included, so a change in those alone
        // also updates the text.
        if (memcmp(&t, &tp->coords, sizeof(t)) == 0) break;
        tp->coords = t;
        _GUI_Redraw(&gui->calib.msg.header);
        break;
    }
    }
}

// Leaving before the calibration completed puts back the one in use before.
void PAGE_TouchExit(void) {
    // Without this the driver would keep the raw scale set by PAGE_TouchInit.
    if (tp->state < 6) CONFIG_ApplyTouchCalibration();
}

// Back to target 1 (state 0) or on to target 2 (state 3): the old cross is erased with its
// marker moved.
static void show_touch_target(int target) {
    guiObject_t *marker = &gui->calib.msg1.header;
    // Must come before the box is moved, as the old position is needed to erase the old cross.
    GUI_DrawBackground(marker->box.x, marker->box.y, marker->box.width, marker->box.height);
    marker->box.x = target == 1 ? MARKER1_X : MARKER2_X;
    marker->box.y = target == 1 ? MARKER1_Y : MARKER2_Y;
    // Set before the redraws because touch_msg_cb takes the target number from the state.
    tp->state = target == 1 ? 0 : 3;
    _GUI_Redraw(marker);
    _GUI_Redraw(&gui->calib.msg.header);
}

static void draw_target(u16 x, u16 y) {
    u16 color = Display.font[FONT_SMALLBOX].font_color;
    // 2 * 5 + 1 = 11 pixels, from x - 5 to x + 5.
    LCD_DrawFastHLine((u16)(x - TARGET_HALF), y, 2 * TARGET_HALF + 1, color);
    LCD_DrawFastVLine((s16)x, (s16)(y - TARGET_HALF), 2 * TARGET_HALF + 1, color);
}

// Two touches too close together in x or y cannot give a scale: the targets are asked for
// again.
static int compute_touch_calibration(void) {
    // Signed, because an axis may run backwards and give a negative difference and scale.
    s32 x1 = tp->coords1.x, y1 = tp->coords1.y, x2 = tp->coords.x, y2 = tp->coords.y;
    tfp_printf("T1:(%d, %d)\n", (int)x1, (int)y1);
    tfp_printf("T2:(%d, %d)\n", (int)x2, (int)y2);
    // This also keeps the divisions below from dividing by 0.
    if (abs(x2 - x1) < TOUCH_MIN_SPAN || abs(y2 - y1) < TOUCH_MIN_SPAN) {
        tfp_printf("Touch calibration: the targets were touched too close together\n");
        return 0;
    }
    // Raw x of 400 and 3200 give 280 * 65536 / 2800 = 6553, and the offset is 20 - 6553 * 400 /
    // 65536 = 20 - 39 = -19.
    s32 xscale = (s32)((s64)(TARGET2_X - TARGET1_X) * SCALE_ONE / (x2 - x1));
    s32 yscale = (s32)((s64)(TARGET2_Y - TARGET1_Y) * SCALE_ONE / (y2 - y1));
    // The product needs 64 bits: a span of 16 gives a scale of 1146880, and times a raw x of 2000
    // that exceeds 32 bits.
    s32 xoffset = (s32)(TARGET1_X - (s64)xscale * x1 / SCALE_ONE);
    s32 yoffset = (s32)(TARGET1_Y - (s64)yscale * y1 / SCALE_ONE);
    tfp_printf("Debug: scale(%d, %d) offset(%d, %d)\n", (int)xscale, (int)yscale, (int)xoffset,
               (int)yoffset);
    Transmitter.touch.xscale = xscale;
    Transmitter.touch.yscale = yscale;
    Transmitter.touch.xoffset = xoffset;
    Transmitter.touch.yoffset = yoffset;
    // Ends the raw readings, so the touch test receives screen positions.
    CONFIG_ApplyTouchCalibration();
    return 1;
}

static void show_touch_test(void) {
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TOUCH));
    // Drops the raw reading of target 2, so the test starts with zeros.
    memset(&tp->coords, 0, sizeof(tp->coords));
    GUI_CreateLabelBox(&gui->calib.msg, 85, 107, 150, 25, &Display.font[FONT_DEFAULT], coords_cb,
                       NULL, NULL);
    // From here on PAGE_TouchExit leaves the driver alone.
    tp->state = 6;
}

static const char *touch_msg_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // States 0 to 2 belong to target 1, 3 to 5 to target 2.
    tfp_snprintf(tp->coordstr, sizeof(tp->coordstr), _tr("Touch target %d"), tp->state < 3 ? 1 : 2);
    return tp->coordstr;
}

static const char *coords_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    tfp_snprintf(tp->coordstr, sizeof(tp->coordstr), "%d*%d-%d-%d", tp->coords.x, tp->coords.y,
                 tp->coords.z1, tp->coords.z2);
    return tp->coordstr;
}
