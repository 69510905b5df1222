/*
 * Edits the swash plate type and three mixes held in Model. PAGE_SwashInit first joins each stored
 * magnitude with its inversion bit into a signed working copy, which mix_cb then steps and splits
 * back into the model. type_cb changes the type and, through enable_mixes, decides whether the mix
 * selectors can be used; while they are disabled they read None.
 */
#include "pages/320x240x16/standard/swash_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"

#include <stdlib.h>

#define LABEL_X   10
#define VALUE_X   150
#define ROW_Y(i)  (40 + 30 * (i))
#define MIX_MAX   100
#define MIX_ROWS  3
#define SWASH_AIL 0
#define SWASH_ELE 1
#define SWASH_PIT 2

// Static prototypes
static u8 invert_bit(int i);
static const char *type_cb(guiObject_t *obj, int dir, void *data);
static const char *mix_cb(guiObject_t *obj, int dir, void *data);
static void enable_mixes(void);

static struct stdswash_obj *const gui = &gui_objs.u.stdmix.swash;
// Loaded from the model only in PAGE_SwashInit; after that mix_cb changes the copy first and the
// model follows.
static s8 swashmix[3]; // 0 aileron, 1 elevator, 2 pitch
static char value_str[24];

// Elevator, aileron, pitch, top to bottom.
static const struct {
    const char *label;
    u8 mix;
} mix_rows[MIX_ROWS] = {{"ELE Mix", SWASH_ELE}, {"AIL Mix", SWASH_AIL}, {"PIT Mix", SWASH_PIT}};

void PAGE_SwashInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_SWASH));
    for (int i = 0; i < 3; i++) {
        swashmix[i] =
            (s8)((Model.swash_invert & invert_bit(i)) ? -Model.swashmix[i] : Model.swashmix[i]);
    }
    GUI_CreateLabelBox(&gui->label[0], LABEL_X, ROW_Y(0), 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "SwashType");
    GUI_CreateTextSelect(&gui->value[0], VALUE_X, ROW_Y(0), TEXTSELECT_128, NULL, type_cb, NULL);
    for (int r = 0; r < MIX_ROWS; r++) {
        GUI_CreateLabelBox(&gui->label[r + 1], LABEL_X, (u16)ROW_Y(r + 1), 0, 0,
                           &Display.font[FONT_DEFAULT], STDMIX_tr_cb, NULL, mix_rows[r].label);
        GUI_CreateTextSelect(&gui->value[r + 1], VALUE_X, (u16)ROW_Y(r + 1), TEXTSELECT_128, NULL,
                             mix_cb, (void *)(intptr_t)mix_rows[r].mix);
    }
    // Comes last because it works on the mix selectors, which have to be created first.
    enable_mixes();
}

// The inversion bits of Model.swash_invert: elevator bit 0, aileron bit 1, pitch bit 2.
static u8 invert_bit(int i) {
    // Indexed by SWASH_AIL, SWASH_ELE and SWASH_PIT, so the first two bits are not in numeric
    // order.
    static const u8 bits[3] = {0x02, 0x01, 0x04};
    return bits[i];
}

static const char *type_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    Model.swash_type = (enum SwashType)GUI_TextSelectHelper(Model.swash_type, SWASH_TYPE_NONE,
                                                            SWASH_TYPE_90, (s8)dir, 1, 1, &changed);
    if (changed) enable_mixes();
    // The type is the index, so the entries must keep the order of enum SwashType; %s takes the
    // translated word for Servo.
    static const char *const formats[SWASH_TYPE_LAST] = {"1%s", "3%s 120", "3%s 120x", "3%s 140",
                                                         "3%s 90"};
    // A type with no entry in formats falls back to the SWASH_TYPE_NONE text instead of indexing
    // past the array.
    unsigned type = Model.swash_type < SWASH_TYPE_LAST ? Model.swash_type : SWASH_TYPE_NONE;
    tfp_snprintf(value_str, sizeof(value_str), formats[type], _tr("Servo"));
    return value_str;
}

static const char *mix_cb(guiObject_t *obj, int dir, void *data) {
    int i = (int)(intptr_t)data;
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    u8 changed = 0;
    swashmix[i] = (s8)GUI_TextSelectHelper(swashmix[i], -MIX_MAX, MIX_MAX, (s8)dir, 1, 5, &changed);
    // An elevator mix stepped to -35 is stored as 35 with bit 0x01 set; stepped on to 0 or above,
    // the bit is cleared, so an edit does not leave a zero mix inverted.
    if (changed) {
        Model.swashmix[i] = (u8)abs(swashmix[i]);
        if (swashmix[i] < 0)
            Model.swash_invert |= invert_bit(i);
        else
            Model.swash_invert &= (u8)~invert_bit(i);
    }
    tfp_snprintf(value_str, sizeof(value_str), "%d", swashmix[i]);
    return value_str;
}

static void enable_mixes(void) {
    u8 enable = Model.swash_type != SWASH_TYPE_NONE;
    for (int r = 1; r <= MIX_ROWS; r++)
        GUI_TextSelectEnable(&gui->value[r], enable);
}
