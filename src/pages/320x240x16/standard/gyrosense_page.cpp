/*
 * Edits the gyro gain, held as the scalar of one mixer per position of the gyro switch, and
 * chooses the channel that carries it. The page fetches the live mixers, takes the channel from
 * the first one and converts the scalars to percent in output, which the value selectors edit and
 * write back. Moving to the other channel rebuilds the mixers there, after which the pointers and
 * percentages have to be read again.
 */
#include "pages/320x240x16/standard/gyrosense_page.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer_standard.h"

#include <string.h>

#define GYRO_MIXERS 3
#define LABEL_X     10
#define VALUE_X     120
#define CHANNEL_Y   40
#define RANGE_Y     70
#define ROW_Y(k)    (90 + 20 * (k))
#define RANGE_W     128
#define LABEL_H     16
#define MSG_Y       120
#define MSG_W       240

// Static prototypes
static int fetch_mixers(void);
static void read_outputs(void);
static const char *channel_cb(guiObject_t *obj, int dir, void *data);
static void move_to_channel(u8 channel);
static const char *row_label_cb(guiObject_t *obj, const void *data);
static const char *value_cb(guiObject_t *obj, int dir, void *data);

static struct stdmix_page *const mp = &pagemem.u.stdmix_page;
static struct stdgyro_obj *const gui = &gui_objs.u.stdmix.gyro;
static enum GyroOutputChannel gyro_output;
// The scalar range -100 to 100 is shown as 0 to 100, so a scalar of 0 reads 50.
static u8 output[GYRO_MIXERS]; // percent
// One buffer per row, so the labels do not overwrite each other's text.
static char label_str[GYRO_MIXERS][24];
static char value_str[24];

void PAGE_GyroSenseInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(mp, 0, sizeof(*mp));
    PAGE_ShowHeader(NULL);
    PAGE_ShowHeader_SetLabel(STDMIX_TitleString,
                             STDMIX_TitleData(PAGEID_GYROSENSE, SWITCHFUNC_GYROSENSE));
    int count = fetch_mixers();
    int positions = INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_GYROSENSE]);
    // Each switch position needs its own mixer. The test for zero also protects the use of
    // mixer_ptr[0] below.
    if (count == 0 || count != positions) {
        GUI_CreateLabelBox(&gui->msg, 0, MSG_Y, MSG_W, LABEL_H, &Display.font[FONT_NARROW], NULL,
                           NULL, "Invalid model ini!");
        return;
    }
    // The enum's values are used as channel numbers, so a destination converts directly.
    gyro_output = (enum GyroOutputChannel)mp->mixer_ptr[0]->dest;
    // Must precede the value selectors, which display output and not the scalar.
    read_outputs();
    GUI_CreateLabelBox(&gui->chlbl, LABEL_X, CHANNEL_Y, 0, 0, &Display.font[FONT_DEFAULT],
                       STDMIX_tr_cb, NULL, "Channel");
    GUI_CreateTextSelect(&gui->ch, VALUE_X, CHANNEL_Y, TEXTSELECT_128, NULL, channel_cb, NULL);
    GUI_CreateLabelBox(&gui->range, VALUE_X, RANGE_Y, RANGE_W, LABEL_H, &Display.font[FONT_NARROW],
                       NULL, NULL, "0% - 100%");
    for (int k = 0; k < count && k < GYRO_MIXERS; k++) {
        GUI_CreateLabelBox(&gui->label[k], LABEL_X, (u16)ROW_Y(k), 0, 0,
                           &Display.font[FONT_DEFAULT], row_label_cb, NULL, (void *)(intptr_t)k);
        GUI_CreateTextSelect(&gui->value[k], VALUE_X, (u16)ROW_Y(k), TEXTSELECT_128, NULL, value_cb,
                             (void *)(intptr_t)k);
    }
}

// The gain mixers sit on aux 2, or on gear when aux 2 has none.
static int fetch_mixers(void) {
    int count = STDMIX_GetMixers(mp->mixer_ptr, mapped_std_channels.aux2, GYRO_MIXERS);
    if (count == 0) count = STDMIX_GetMixers(mp->mixer_ptr, mapped_std_channels.gear, GYRO_MIXERS);
    return count;
}

static void read_outputs(void) {
    for (int i = 0; i < GYRO_MIXERS; i++)
        output[i] = mp->mixer_ptr[i] ? (u8)((mp->mixer_ptr[i]->scalar + 100) / 2) : 0;
}

static const char *channel_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    // The step is 2 because the two channels, 5 and 7, lie two apart; one step goes from one to
    // the other without stopping between them.
    int channel = GUI_TextSelectHelper(gyro_output, GYROOUTPUT_GEAR, GYROOUTPUT_AUX2, (s8)dir, 2, 2,
                                       &changed);
    if (changed) move_to_channel((u8)channel);
    if (gyro_output == GYROOUTPUT_GEAR)
        tfp_snprintf(value_str, sizeof(value_str), "%s/%s5", _tr("GEAR"), _tr("Ch"));
    else
        tfp_snprintf(value_str, sizeof(value_str), "%s/%s7", _tr("AUX2"), _tr("Ch"));
    return value_str;
}

// Moves all gain mixers to the given channel, keeping their switches and scalars and changing only
// the destination.
static void move_to_channel(u8 channel) {
    struct Mixer copies[GYRO_MIXERS];
    int n = 0;
    // The copies are made before the templates and mixers are changed, because mixer_ptr points at
    // live mixers.
    for (; n < GYRO_MIXERS && mp->mixer_ptr[n]; n++) {
        copies[n] = *mp->mixer_ptr[n];
        copies[n].dest = channel;
    }
    u8 other = channel == GYROOUTPUT_GEAR ? GYROOUTPUT_AUX2 : GYROOUTPUT_GEAR;
    MIXER_SetTemplate(channel, MIXERTEMPLATE_EXPO_DR);
    MIXER_SetTemplate(other, MIXERTEMPLATE_NONE);
    if (n == 0 || !MIXER_SetMixers(copies, n)) return;
    // Reached only when the mixers were accepted, so the selector does not show a channel that was
    // refused.
    gyro_output = (enum GyroOutputChannel)channel;
    // The old pointers belong to the list before the move, so they are fetched again before
    // read_outputs uses them.
    STDMIX_GetMixers(mp->mixer_ptr, channel, GYRO_MIXERS);
    read_outputs();
    // With a two-position switch the third row was never created, so only rows in use are redrawn.
    for (int k = 0; k < GYRO_MIXERS; k++)
        if (OBJ_IS_USED(&gui->value[k].header)) _GUI_Redraw(&gui->value[k].header);
}

static const char *row_label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int k = (int)(intptr_t)data;
    tfp_snprintf(label_str[k], sizeof(label_str[k]), "%s %d", _tr("Value"), k + 1);
    return label_str[k];
}

static const char *value_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int k = (int)(intptr_t)data;
    struct Mixer *mix = mp->mixer_ptr[k];
    if (!mix) return "";
    u8 changed = 0;
    output[k] = (u8)GUI_TextSelectHelper(output[k], 0, 100, (s8)dir, 1, 2, &changed);
    // The inverse of the conversion in read_outputs: 75 percent becomes 2 * 75 - 100 = 50, and 0
    // percent becomes -100. It is written only after a change, so displaying a value never rounds
    // the mixer's scalar.
    if (changed) mix->scalar = (s8)(2 * output[k] - 100);
    tfp_snprintf(value_str, sizeof(value_str), "%d%%", output[k]);
    return value_str;
}
