/*
 * Builds three settings pages out of rows that pair a label with a selector: the helicopter's
 * swashplate, the protocol's options and the trainer input. The selectors work straight on Model:
 * a value callback gets the step direction, changes the field if there is one and returns the text
 * to show. A callback's data says which bit, index or option its row stands for. The pages share
 * the same label and selector arrays, so a page must remove the old objects before it creates its
 * own.
 */
#include "pages/320x240x16/model_config.h"
#include "pages/320x240x16/model_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"

#include <stdint.h>
#include <string.h>

#define LABEL_X        8
#define VALUE_X        136
#define PROTO_Y        40
#define PROTO_STEP_Y   24
#define MAP_ROWS       4
#define MAP_Y          120
#define MAP_STEP_Y     20
#define MAP_LABEL2_X   164
#define MAP_VALUE_X    60
#define MAP_VALUE2_X   216
#define MIX_LONG_STEP  5
#define PW_STEP        10
#define PW_LONG_STEP   50
// The low six bits of Model.num_ppmin hold the channel count; numchan_cb has to preserve the bits
// above them.
#define PPM_COUNT_MASK 0x3F
#define NAME_LEN       32

// Static prototypes
static void create_label(int row, u16 x, u16 y, const char *label);
static void create_row(int row, u16 x, u16 y, const char *label, u16 value_x, u16 value_y,
                       textselSelectCallback_t select_cb, textselValueCallback_t value_cb);
static const char *label_cb(guiObject_t *obj, const void *data);
static const char *swashtype_cb(guiObject_t *obj, int dir, void *data);
static const char *swashinv_cb(guiObject_t *obj, int dir, void *data);
static void swashinv_press_cb(guiObject_t *obj, void *data);
static const char *swashmix_cb(guiObject_t *obj, int dir, void *data);
static const char *protoopt_cb(guiObject_t *obj, int dir, void *data);
static const char *numchan_cb(guiObject_t *obj, int dir, void *data);
static const char *trainsw_cb(guiObject_t *obj, int dir, void *data);
static const char *trainsw_input_cb(guiObject_t *obj, int src, int value, void *data);
static void trainsw_press_cb(guiObject_t *obj, void *data);
static const char *centerpw_cb(guiObject_t *obj, int dir, void *data);
static const char *deltapw_cb(guiObject_t *obj, int dir, void *data);
static const char *ppmmap_cb(guiObject_t *obj, int dir, void *data);
static const char *source_text(unsigned src);
static const char *number_text(int value);

static struct modelcfg_obj *const gui = &gui_objs.u.modelcfg;
// Shared by the callbacks that format a value, so a returned text holds until the next of them
// runs.
static char value_text[NAME_LEN];

struct swash_row {
    u8 y;
    const char *label;
    textselValueCallback_t value_cb;
    textselSelectCallback_t select_cb;
    u8 arg; // the inversion bit, or the swashmix index
};

// A row's place here is also its index in gui->label and gui->value. The swashmix indexes don't
// follow the order on the screen: ELE is 1 and AIL is 0.
static const struct swash_row swash_rows[] = {
    {40, "SwashType", swashtype_cb, NULL, 0},
    {68, "ELE Inv", swashinv_cb, swashinv_press_cb, 1},
    {90, "AIL Inv", swashinv_cb, swashinv_press_cb, 2},
    {112, "COL Inv", swashinv_cb, swashinv_press_cb, 4},
    {140, "ELE Mix", swashmix_cb, NULL, 1},
    {162, "AIL Mix", swashmix_cb, NULL, 0},
    {184, "COL Mix", swashmix_cb, NULL, 2},
};

void PAGE_ModelConfigInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    int heli = Model.type == MODELTYPE_HELI;
    PAGE_ShowHeader(heli ? _tr("Helicopter") : _tr("Airplane"));
    // An airplane has no settings here, so its page is left with just the header.
    if (!heli) return;
    for (unsigned i = 0; i < ARRAY_SIZE(swash_rows); i++) {
        const struct swash_row *r = &swash_rows[i];
        create_row((int)i, LABEL_X, r->y, r->label, VALUE_X, (u16)(r->y - 1), r->select_cb,
                   r->value_cb);
        // create_row passes no data, so the argument is filled in afterwards. Without it the
        // inversion rows would flip no bit and the mix rows would all edit swashmix[0].
        gui->value[i].cb_data = (void *)(uintptr_t)r->arg;
    }
}

void PAGE_ModelProtoInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(Model.protocol < PROTOCOL_COUNT ? ProtocolNames[Model.protocol] : "");
    const char *const *list = (const char *const *)PROTOCOL_GetOptions();
    if (!list) return;
    for (int k = 0; k < MODELCFG_PROTO_OPTS; k++) {
        struct ProtoOption opt;
        // The number of options isn't known beforehand; the first one that can't be fetched ends
        // the list, or the last free row does.
        if (!PROTOCOL_GetOption(list, k, &opt)) break;
        // The third option, k = 2, lands at 40 + 24 * 2 = 88.
        u16 y = (u16)(PROTO_Y + PROTO_STEP_Y * k);
        create_row(k, LABEL_X, y, opt.label, VALUE_X, y, NULL, protoopt_cb);
        gui->value[k].cb_data = (void *)(intptr_t)k;
    }
}

void PAGE_TrainConfigInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    int mode = MODELPAGE_PPM_MODE(Model.num_ppmin);
    PAGE_ShowHeader(mode == PPM_IN_SOURCE   ? _tr("PPMIn Cfg (Extend)")
                    : mode == PPM_IN_TRAIN2 ? _tr("Trainer Cfg (Stick)")
                                            : _tr("Trainer Cfg (Channel)"));
    if (mode == PPM_IN_SOURCE) {
        create_row(0, LABEL_X, 40, "Num Channels", VALUE_X, 40, NULL, numchan_cb);
    } else {
        // Row 0 holds the trainer switch in the two trainer modes and the channel count in the
        // other. The switch can be stepped through or picked by operating the input itself, hence
        // the two callbacks.
        create_label(0, LABEL_X, 40, "Trainer Sw");
        GUI_CreateTextSource(&gui->value[0], VALUE_X, 40, TEXTSELECT_96, trainsw_press_cb,
                             trainsw_cb, trainsw_input_cb, NULL);
    }
    create_row(1, LABEL_X, 60, "Center PW", VALUE_X, 60, NULL, centerpw_cb);
    create_row(2, LABEL_X, 80, "Delta PW", VALUE_X, 80, NULL, deltapw_cb);
    if (mode == PPM_IN_SOURCE) return;
    const char *format = _tr("PPM%d");
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++) {
        // The model may have fewer channels than when the map was set, so an entry beyond them
        // becomes none. In stick mode the entries are sources, not channels, and must not be held
        // against the channel count.
        if (mode == PPM_IN_TRAIN1 && Model.ppm_map[i] >= Model.num_channels) Model.ppm_map[i] = -1;
        // Rows 0 to 2 are taken by the settings above.
        int row = 3 + i;
        int col = i / MAP_ROWS;
        // Four rows to a column: input index 5 goes to the second column, at 120 + 20 * 1 = 140.
        u16 y = (u16)(MAP_Y + MAP_STEP_Y * (i % MAP_ROWS));
        // The numbered text differs per row, so it is formatted once into the row's own buffer and
        // label_cb is not used.
        tfp_snprintf(gui->label_text[row], MODELCFG_LABEL_LEN, format, i + 1);
        GUI_CreateLabelBox(&gui->label[row], col ? MAP_LABEL2_X : LABEL_X, y, 0, 0,
                           &Display.font[FONT_DEFAULT], NULL, NULL, gui->label_text[row]);
        GUI_CreateTextSelect(&gui->value[row], col ? MAP_VALUE2_X : MAP_VALUE_X, y, TEXTSELECT_96,
                             NULL, ppmmap_cb, (void *)(intptr_t)i);
    }
}

static void create_label(int row, u16 x, u16 y, const char *label) {
    GUI_CreateLabelBox(&gui->label[row], x, y, 0, 0, &Display.font[FONT_DEFAULT], label_cb, NULL,
                       label);
}

static void create_row(int row, u16 x, u16 y, const char *label, u16 value_x, u16 value_y,
                       textselSelectCallback_t select_cb, textselValueCallback_t value_cb) {
    create_label(row, x, y, label);
    GUI_CreateTextSelect(&gui->value[row], value_x, value_y, TEXTSELECT_96, select_cb, value_cb,
                         NULL);
}

static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // Labels are stored untranslated and looked up when the text is asked for.
    return _tr((const char *)data);
}

static const char *swashtype_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // An unknown stored type counts as the first one, which keeps the value inside the selector's
    // range.
    unsigned type = (unsigned)Model.swash_type < SWASH_TYPE_LAST ? (unsigned)Model.swash_type : 0;
    type = (unsigned)GUI_TextSelectHelper((s32)type, 0, SWASH_TYPE_LAST - 1, (s8)dir, 1, 1, NULL);
    Model.swash_type = (enum SwashType)type;
    return MIXER_SwashType(Model.swash_type);
}

static const char *swashinv_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    u8 bit = (u8)(uintptr_t)data;
    // There are just two states, so a step in either direction flips the bit: with swash_invert at
    // 5, the row for bit 4 leaves 1 and the other rows' bits untouched.
    if (dir) Model.swash_invert ^= bit;
    return (Model.swash_invert & bit) ? _tr("Inverted") : _tr("Normal");
}

static void swashinv_press_cb(guiObject_t *obj, void *data) {
    Model.swash_invert ^= (u8)(uintptr_t)data;
    // Pressing changes only the model; the redraw is what brings up the new text.
    _GUI_Redraw(obj);
}

static const char *swashmix_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    u8 *mix = &Model.swashmix[(uintptr_t)data];
    *mix = (u8)GUI_TextSelectHelper(*mix, 0, 100, (s8)dir, 1, MIX_LONG_STEP, NULL);
    return number_text(*mix);
}

// A stored value outside the option's range is shown clamped and stepped from there.
static const char *protoopt_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int k = (int)(intptr_t)data;
    struct ProtoOption opt;
    // Fetched anew on each call, since the row keeps nothing but the option's index.
    const char *const *list = (const char *const *)PROTOCOL_GetOptions();
    if (!list || !PROTOCOL_GetOption(list, k, &opt)) return "";
    s16 *value = &Model.proto_opts[k];
    u8 changed = 0;
    if (opt.is_range) {
        *value = (s16)GUI_TextSelectHelper(*value, opt.min, opt.max, (s8)dir, opt.step,
                                           opt.fast_step, &changed);
        // The protocol is told only of a real change, not each time the text is drawn.
        if (changed) PROTOCOL_SetOptions();
        return number_text(*value);
    }
    // An empty list would make the last index -1, so it is turned away before the clamp.
    if (opt.num_values < 1) return "";
    // With five values and 9 stored, index 4 is shown, and a step down gives 3.
    s32 idx = *value < 0 ? 0 : *value >= opt.num_values ? opt.num_values - 1 : *value;
    idx = GUI_TextSelectHelper(idx, 0, opt.num_values - 1, (s8)dir, 1, 1, &changed);
    // Merely showing the option leaves an out-of-range value in the model as it was; it is
    // replaced once the user steps.
    if (changed) {
        *value = (s16)idx;
        PROTOCOL_SetOptions();
    }
    return _tr(opt.values[idx]);
}

static const char *numchan_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    int count = Model.num_ppmin & PPM_COUNT_MASK;
    count = GUI_TextSelectHelper(count, 1, NUM_TRAINER_INPUTS, (s8)dir, 1, 1, NULL);
    // Puts the new count under the kept upper bits: 0x46 with a count of 7 becomes 0x47.
    Model.num_ppmin = (u8)((Model.num_ppmin & ~PPM_COUNT_MASK) | count);
    return number_text(count);
}

static const char *trainsw_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    Model.train_sw = (u8)INPUT_SelectSource(Model.train_sw, dir, NULL);
    return source_text(Model.train_sw);
}

static const char *trainsw_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)obj;
    (void)value;
    (void)data;
    // Called with the input that was operated, where trainsw_cb gets a direction; both store their
    // choice in the same field.
    Model.train_sw = (u8)INPUT_SelectInput(Model.train_sw, src, NULL);
    return source_text(Model.train_sw);
}

static void trainsw_press_cb(guiObject_t *obj, void *data) {
    (void)data;
    // Pressing the selector inverts the switch by flipping one bit of the source; pressing again
    // restores it.
    Model.train_sw ^= INPUT_SOURCE_INVERT;
    _GUI_Redraw(obj);
}

static const char *centerpw_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // Held between 1000 and 1800: a plain step takes 1500 to 1510, a long one to 1550.
    Model.ppmin_centerpw = (u16)GUI_TextSelectHelper(Model.ppmin_centerpw, 1000, 1800, (s8)dir,
                                                     PW_STEP, PW_LONG_STEP, NULL);
    return number_text(Model.ppmin_centerpw);
}

static const char *deltapw_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    Model.ppmin_deltapw = (u16)GUI_TextSelectHelper(Model.ppmin_deltapw, 100, 700, (s8)dir, PW_STEP,
                                                    PW_LONG_STEP, NULL);
    return number_text(Model.ppmin_deltapw);
}

// Stick mode maps sticks (an empty entry reads as none); channel mode maps channels.
static const char *ppmmap_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    s8 *entry = &Model.ppm_map[(intptr_t)data];
    if (MODELPAGE_PPM_MODE(Model.num_ppmin) == PPM_IN_TRAIN2) {
        // Source 0 stands for none here, so the -1 that channel mode uses for an empty entry is
        // read as 0. The entry itself is rewritten only on a step.
        int src = *entry < 0 || *entry > INPUT_NUM_SOURCES ? 0 : *entry;
        if (dir) {
            src = INPUT_SelectAbbrevSource(src, dir);
            *entry = (s8)src;
        }
        INPUT_SourceNameAbbrevSwitch(value_text, sizeof(value_text), (unsigned)src);
        return value_text;
    }
    // Entries count channels from 0, with -1 for none, so none lies one step below the first
    // channel. An entry past the model's last channel also reads as none, and here the result is
    // written back even without a step. Entry 3 shows as channel 4.
    int ch = *entry < -1 || *entry >= Model.num_channels ? -1 : *entry;
    ch = GUI_TextSelectHelper(ch, -1, Model.num_channels - 1, (s8)dir, 1, 1, NULL);
    *entry = (s8)ch;
    if (ch < 0) return _tr("None");
    tfp_snprintf(value_text, sizeof(value_text), _tr("Ch%d"), ch + 1);
    return value_text;
}

static const char *source_text(unsigned src) {
    INPUT_SourceName(value_text, sizeof(value_text), src);
    return value_text;
}

static const char *number_text(int value) {
    tfp_snprintf(value_text, sizeof(value_text), "%d", value);
    return value_text;
}
