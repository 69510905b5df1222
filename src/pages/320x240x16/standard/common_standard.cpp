/*
 * Gives the standard mixer pages their common parts: channel and title texts, mixer lookup and
 * evaluation, and a scrolling channel list. STDMIX_ChannelListInit sets the scroll range, creates
 * the scrollbar and calls the page's row builder; STDMIX_ScrollCB calls the same builder again
 * when the position changes. A builder clears the old rows with STDMIX_ClearRows and names the new
 * ones through STDMIX_ChannelName, which records the first row object for the next clearing. The
 * name and title callbacks return static buffers that the next call overwrites.
 */
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "config/model.h"
#include "curves.h"
#include "inputs.h"
#include "mixer_standard.h"
#include "protocol/protocol.h"

#include <string.h>

#define SCROLL_X      304
#define SCROLL_Y      32
#define SCROLL_H      208
#define PAGE_JUMP     8
#define NAME_LEN      24
#define PROTO_MAPPED  5 // channels 1-5 follow the protocol's order
#define PITCH_CHANNEL 5

static char channel_name[NAME_LEN];
static char title[80];

const char *STDMIX_channelname_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int ch = (int)(intptr_t)data;
    char name[NAME_LEN];
    if (ch < PROTO_MAPPED) {
        // The cast lets one comparison also catch a negative protocol number, which then counts as
        // having no channel order.
        const u8 *map =
            (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : NULL;
        if (map) {
            tfp_snprintf(channel_name, sizeof(channel_name), "%d-%s", ch + 1,
                         INPUT_SourceNameAbbrevSwitch(name, sizeof(name), map[ch]));
        } else {
            // Without an order the channel has no function: its plain name.
            INPUT_SourceName(channel_name, sizeof(channel_name),
                             (unsigned)(INPUT_FIRST_CHANNEL + ch));
        }
    } else if (ch == PITCH_CHANNEL) {
        tfp_snprintf(channel_name, sizeof(channel_name), "%d-%s", ch + 1, _tr("PIT"));
    } else {
        // Channel index 6 is shown as 7-AUX2: the first number counts from 1, the second is the
        // index less 4.
        tfp_snprintf(channel_name, sizeof(channel_name), "%d-%s%d", ch + 1, "AUX", ch - 4);
    }
    return channel_name;
}

int STDMIX_GetMixers(struct Mixer **mixers, u8 dest_channel, int count) {
    int found = 0;
    for (int i = 0; i < NUM_MIXERS && found < count; i++) {
        struct Mixer *mix = &Model.mixers[i];
        // The mask leaves out the top bit, so a mixer whose remaining source bits are 0 counts as
        // unused.
        if ((mix->src & 0x7F) && mix->dest == dest_channel) mixers[found++] = mix;
    }
    // Places beyond the matches are set to null, so the caller can read all count entries; matches
    // keep the order they have in the model.
    for (int i = found; i < count; i++)
        mixers[i] = NULL;
    return found;
}

const char *STDMIX_ModeName(enum PitThroMode pit_mode) {
    switch (pit_mode) {
    case PITTHROMODE_NORMAL:
        return _tr("Normal");
    case PITTHROMODE_IDLE1:
        return _tr("Idle Up 1");
    case PITTHROMODE_IDLE2:
        return _tr("Idle Up 2");
    // Values other than the three above are shown as throttle hold too.
    default:
        return _tr("Thr hold");
    }
}

s32 STDMIX_EvalMixerCb(s32 xval, struct Mixer *mix, s32 max_value, s32 min_value) {
    if (!mix) return 0;
    // Inversion applies to the input, before the curve, so it mirrors the curve instead of
    // negating the result.
    s32 y = CURVE_Evaluate((mix->src & INPUT_SOURCE_INVERT) ? -xval : xval, &mix->curve);
    // The scalar is a percentage, and an offset step is worth 100 units: a curve value of 5000
    // with scalar 50 and offset 10 gives 2500 + 1000 = 3500, which is then limited to the given
    // range.
    y = y * mix->scalar / 100 + mix->offset * 100;
    if (y > max_value) return max_value;
    if (y < min_value) return min_value;
    return y;
}

void *STDMIX_TitleData(int page, int switch_func) {
    // Packs two numbers into one callback argument, the page in the low 16 bits and the switch
    // function above: page 3 with function 2 becomes 0x20003. The page must therefore fit into 16
    // bits.
    return (void *)(intptr_t)(page | (switch_func << 16));
}

const char *STDMIX_TitleString(guiObject_t *obj, const void *data) {
    (void)obj;
    int page = (int)((intptr_t)data & 0xffff);
    int func = (int)((intptr_t)data >> 16);
    char sw[NAME_LEN] = "";
    // A function number outside the table leaves the switch part of the title empty.
    if (func >= 0 && func < SWITCHFUNC_LAST)
        INPUT_SourceNameAbbrevSwitch(sw, sizeof(sw), mapped_std_channels.switches[func]);
    tfp_snprintf(title, sizeof(title), "%s - %s", PAGE_GetName(page), sw);
    return title;
}

int STDMIX_ScrollCB(guiObject_t *parent, u8 pos, s8 direction, void *data) {
    (void)parent;
    int max_scroll = pagemem.u.stdmix_page.max_scroll;
    int next;
    if (direction <= 0) {
        // Any direction below -1 jumps 8 rows, while -1 and 0 go back one.
        next = pos - (direction < -1 ? PAGE_JUMP : 1);
        if (next < 0) next = 0;
    } else {
        next = pos + (direction >= 2 ? PAGE_JUMP : 1);
        // A jump stops at the last position: from 3 with max_scroll 4, a direction of 2 aims at 11
        // and ends at 4.
        if (next > max_scroll) next = max_scroll;
    }
    // The rows are rebuilt only if the position really changed, so pushing against either end
    // costs nothing.
    if (next != pos && data) ((stdmixRowBuilder_t)data)(next);
    return next;
}

void STDMIX_ChannelListInit(int first, stdmixRowBuilder_t build_rows) {
    struct stdmix_page *mp = &pagemem.u.stdmix_page;
    struct stdchan_obj *gui = &gui_objs.u.stdmix.chan;
    // The highest first row that still leaves eight channels to show: 12 channels give 4, thus
    // five scrollbar positions, and 8 or fewer give 0.
    mp->max_scroll = Model.num_channels < 9 ? 0 : (u8)(Model.num_channels - 8);
    if (first < 0) first = 0;
    if (first > mp->max_scroll) first = mp->max_scroll;
    GUI_CreateScrollbar(&gui->scroll, SCROLL_X, SCROLL_Y, SCROLL_H, (u8)(mp->max_scroll + 1), NULL,
                        STDMIX_ScrollCB, (void *)build_rows);
    GUI_SetScrollbar(&gui->scroll, (u8)first);
    build_rows(first);
}

void STDMIX_ClearRows(void) {
    struct stdmix_page *mp = &pagemem.u.stdmix_page;
    if (mp->firstObj) GUI_RemoveHierObjects(mp->firstObj);
    // Cleared so that the next STDMIX_ChannelName call records the first object of the new rows.
    mp->firstObj = NULL;
}

void STDMIX_ChannelName(int j, int ch, u16 x, u16 y) {
    struct stdmix_page *mp = &pagemem.u.stdmix_page;
    mp->limit = &Model.limits[ch];
    guiObject_t *obj =
        GUI_CreateLabelBox(&gui_objs.u.stdmix.chan.name[j], x, y, 0, 0, &Display.font[FONT_DEFAULT],
                           STDMIX_channelname_cb, NULL, (void *)(intptr_t)ch);
    // Only the first name after a clearing is recorded, so a builder must create the name before
    // the other objects of its first row.
    if (!mp->firstObj) mp->firstObj = obj;
}

#define VALUE_ROW_Y(j) (40 + 24 * (j))
#define VALUE_NAME_X   30
#define VALUE_X        150

// The selector callbacks of the page STDMIX_ValueListInit built last.
static void (*value_press)(guiObject_t *obj, void *data);
static const char *(*value_text)(guiObject_t *obj, int dir, void *data);

static void build_value_rows(int first) {
    STDMIX_ClearRows();
    // Stops at the end of the screen rows or of the model's channels, whichever comes first.
    for (int j = 0; j < STDMIX_ROWS && first + j < Model.num_channels; j++) {
        int ch = first + j;
        STDMIX_ChannelName(j, ch, VALUE_NAME_X, (u16)VALUE_ROW_Y(j));
        GUI_CreateTextSelect(&gui_objs.u.stdmix.chan.value[j], VALUE_X, (u16)VALUE_ROW_Y(j),
                             TEXTSELECT_128, value_press, value_text, (void *)(intptr_t)ch);
    }
}

void STDMIX_ValueListInit(int first, int id, void (*press)(guiObject_t *obj, void *data),
                          const char *(*value)(guiObject_t *obj, int dir, void *data)) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(id));
    // The old rows went with PAGE_RemoveAllObjects; a leftover pointer would make STDMIX_ClearRows
    // remove them a second time.
    pagemem.u.stdmix_page.firstObj = NULL;
    // Kept in statics because a row builder receives only the first channel. Both must be set
    // before STDMIX_ChannelListInit, which builds the rows at once.
    value_press = press;
    value_text = value;
    STDMIX_ChannelListInit(first, build_value_rows);
}

const char *STDMIX_tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}
