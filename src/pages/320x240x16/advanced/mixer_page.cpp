/*
 * Shows the channels of the model as a scrolling list and leads from a row to the editors. row_cb
 * builds the widgets of a visible row straight from Model, and the channel number travels in the
 * data pointer to the name, template and press callbacks. The mixer table is read as a packed
 * list: the first entry without a source ends it, and the searches here depend on that. Reordering
 * builds new mixer, limit and template tables on the side and installs them only when the result
 * fits. Channel names are formatted in the shared chan_name, so a returned name lasts only until
 * the next one is asked for.
 */
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/advanced/mixer_setup.h"
#include "pages/320x240x16/pages.h"
#include "pages/320x240x16/reorder_list.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "protocol/protocol.h"

#include <stdint.h>
#include <string.h>

#define LIST_Y       44
#define ICON_CHAN_X  192
#define ICON_ORDER_X 224
#define NAME_X       4
#define SRC_X        68
#define SRC_W        60
#define TMPL_X       132
#define SW1_X        200
#define SW2_X        252
#define SW_W         52
#define LABEL_H      18
#define NAME_W       64
#define FIRST_VIRT   NUM_OUT_CHANNELS
#define NUM_SWASH    3 // virtual channels 1-3 carry the swash inputs

// Static prototypes
static int row_count(void);
static unsigned row_channel(int row);
static int row_cb(int absrow, int relrow, int y, void *data);
static const char *template_name_cb(guiObject_t *obj, const void *data);
static void limit_press_cb(guiObject_t *obj, const void *data);
static void template_press_cb(guiObject_t *obj, const void *data);
static void virtname_press_cb(guiObject_t *obj, const void *data);
static void virtname_done_cb(guiObject_t *obj, void *data);
static void chantest_cb(guiObject_t *obj, const void *data);
static void reorder_cb(guiObject_t *obj, const void *data);
static const char *reorder_name_cb(u8 item);
static void reorder_return_cb(u8 *list);
static int first_mixer(unsigned ch);
static int count_mixers(unsigned ch);
static const char *rate_switch_name(unsigned ch, int rate, char *str, size_t len);

static struct mixer_page *const mp = &pagemem.u.mixer_page;
static struct mixer_obj *const gui = &gui_objs.u.mixer;
// The init hands this to the scrollable without resetting it.
static u16 current_selected;
// Set to 1 before the keyboard opens, which is given its address; the done callback stores the
// name only if it is still nonzero.
static int keyboard_result;
// Remembers which channel is being renamed, because the done callback receives the result and not
// the channel.
static u8 keyboard_channel;
static char chan_name[32];

void PAGE_MixerInit(int page) {
    (void)page;
    // Wipes the state shared with the editors too, so working mixers do not survive a pass through
    // this init.
    memset(mp, 0, sizeof(*mp));
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_MIXER));
    GUI_CreateIcon(&gui->chantest, ICON_CHAN_X, 0, &icons[ICON_CHANTEST], chantest_cb, NULL);
    GUI_CreateIcon(&gui->reorder, ICON_ORDER_X, 0, &icons[ICON_ORDER], reorder_cb, NULL);
    GUI_CreateScrollable(&gui->scrollable, 0, LIST_Y, LCD_WIDTH, MIXPAGE_LIST_HEIGHT,
                         MIXPAGE_ROW_HEIGHT, (u8)row_count(), row_cb, NULL, NULL, NULL);
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

void PAGE_MixerExit(void) {}

// Being a helicopter is not enough: one of the output channels in use must also have a cyclic
// template. Without one, channels 12 to 14 are ordinary virtual channels that can be renamed.
int MIXPAGE_IsSwashInput(unsigned ch) {
    if (Model.type != MODELTYPE_HELI || ch < FIRST_VIRT || ch >= FIRST_VIRT + NUM_SWASH) return 0;
    for (int i = 0; i < Model.num_channels && i < NUM_OUT_CHANNELS; i++) {
        if (Model.templates[i] >= MIXERTEMPLATE_CYC1 && Model.templates[i] <= MIXERTEMPLATE_CYC3)
            return 1;
    }
    return 0;
}

// Tries three forms in turn: a swash input such as "CYC-AIL", then the channel number with the
// stick the protocol expects, then the plain source name. A reversed channel 2 in the protocol's
// map starts with "!3-". obj is not used, so callers may pass NULL.
const char *MIXPAGE_ChanNameProtoCB(guiObject_t *obj, const void *data) {
    (void)obj;
    static const char *const swash_names[NUM_SWASH] = {"AIL", "ELE", "COL"};
    unsigned ch = (unsigned)(uintptr_t)data;
    char name[24];
    if (ch >= NUM_CHANNELS) return "";
    if (MIXPAGE_IsSwashInput(ch)) {
        tfp_snprintf(chan_name, sizeof(chan_name), "%s-%s", _tr("CYC"),
                     _tr(swash_names[ch - FIRST_VIRT]));
        return chan_name;
    }
    // Virtual channels have no limit record, so the range is checked before Model.limits is read.
    const char *reversed =
        ch < NUM_OUT_CHANNELS && ch < Model.num_channels && (Model.limits[ch].flags & CH_REVERSE)
            ? "!"
            : "";
    // The cast turns a negative protocol number into a huge one, so a single comparison rejects
    // both ends. A protocol may also have no map.
    const u8 *map =
        (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : NULL;
    if (map && ch < PROTO_MAP_LEN) {
        // Named after the stick the protocol expects here, whatever the channel count.
        reversed = (Model.limits[ch].flags & CH_REVERSE) ? "!" : "";
        tfp_snprintf(chan_name, sizeof(chan_name), "%s%d-%s", reversed, ch + 1,
                     INPUT_SourceNameAbbrevSwitch(name, sizeof(name), map[ch]));
        return chan_name;
    }
    tfp_snprintf(chan_name, sizeof(chan_name), "%s%s", reversed,
                 INPUT_SourceName(name, sizeof(name), ch + INPUT_FIRST_CHANNEL));
    return chan_name;
}

// Leaves out the reversal mark and the protocol's stick name, which MIXPAGE_ChanNameProtoCB adds.
const char *MIXPAGE_ChannelNameCB(guiObject_t *obj, const void *data) {
    (void)obj;
    unsigned ch = (unsigned)(uintptr_t)data;
    return INPUT_SourceName(chan_name, sizeof(chan_name), ch + INPUT_FIRST_CHANNEL);
}

// The number of output channels is capped, so row_channel never maps an output row into the
// virtual channels.
static int row_count(void) {
    int outputs = Model.num_channels <= NUM_OUT_CHANNELS ? Model.num_channels : NUM_OUT_CHANNELS;
    return outputs + NUM_VIRT_CHANNELS;
}

// Skips the outputs not in use: with 6 channels, row 5 is channel 5, row 6 is channel 12 and row
// 15 is channel 21.
static unsigned row_channel(int row) {
    int outputs = row_count() - NUM_VIRT_CHANNELS;
    return row < outputs ? (unsigned)row : (unsigned)(FIRST_VIRT + row - outputs);
}

// The index in the table of the first mixer of a destination, -1 when it has none.
static int first_mixer(unsigned ch) {
    for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++) {
        if (Model.mixers[i].dest == ch) return i;
    }
    return -1;
}

// Counts places in the table, so reorder_return_cb can tell beforehand how much room a new order
// takes.
static int count_mixers(unsigned ch) {
    int n = 0;
    for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++)
        n += Model.mixers[i].dest == ch;
    return n;
}

// The switch of rate 1 or 2 of an expo and dual-rate destination: the mixer that number of
// places after the first, with its source and destination and a switch; NULL otherwise.
static const char *rate_switch_name(unsigned ch, int rate, char *str, size_t len) {
    int first = first_mixer(ch);
    // The rate's place must lie inside the table before it is read.
    if (first < 0 || first + rate >= NUM_MIXERS) return NULL;
    const struct Mixer *base = &Model.mixers[first];
    // The places in between are checked as well. With the first mixer at 4, rate 2 needs both 5
    // and 6 to match, so a low rate is not reported without a mid rate. The source is compared
    // with its inversion bit.
    for (int i = 1; i <= rate; i++) {
        const struct Mixer *m = &Model.mixers[first + i];
        if (!(m->src & 0x7F) || m->src != base->src || m->dest != base->dest || !m->sw) return NULL;
    }
    return INPUT_SourceName(str, len, Model.mixers[first + rate].sw);
}

// absrow picks the channel, relrow the widget slot on the screen. Slots are reused as the list
// scrolls, so only relrow may index the arrays in gui.
static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    unsigned ch = row_channel(absrow);
    const void *ch_data = (const void *)(uintptr_t)ch;
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    if (ch < NUM_OUT_CHANNELS) {
        GUI_CreateButton(&gui->name[relrow], NAME_X, (u16)y, BUTTON_64x16, MIXPAGE_ChanNameProtoCB,
                         0, limit_press_cb, ch_data);
    } else if (MIXPAGE_IsSwashInput(ch)) {
        // The name of a swash input is a plain label, since it is fixed and cannot be edited.
        GUI_CreateLabelBox(&gui->swash_name[relrow], NAME_X, (u16)y, NAME_W, LABEL_H, &desc,
                           MIXPAGE_ChanNameProtoCB, NULL, ch_data);
    } else {
        GUI_CreateButton(&gui->name[relrow], NAME_X, (u16)y, BUTTON_64x16, MIXPAGE_ChanNameProtoCB,
                         0, virtname_press_cb, ch_data);
    }
    int first = first_mixer(ch);
    if (first >= 0) {
        const struct Mixer *m = &Model.mixers[first];
        // The row has text storage of its own; chan_name would be overwritten by the next name
        // drawn.
        char *text = gui->text[relrow][0];
        // A fixed curve does not depend on its source, so the label stays blank.
        if (CURVE_TYPE(&m->curve) == CURVE_FIXED)
            text[0] = '\0';
        else
            INPUT_SourceName(text, sizeof(gui->text[relrow][0]), m->src);
        GUI_CreateLabelBox(&gui->src[relrow], SRC_X, (u16)y, SRC_W, LABEL_H, &desc, NULL, NULL,
                           text);
    }
    GUI_CreateButton(&gui->tmpl[relrow], TMPL_X, (u16)y, BUTTON_64x16, template_name_cb, 0,
                     template_press_cb, ch_data);
    // Only this template uses its second and third mixers as switched rates; in a complex one they
    // may be anything.
    if (MIXER_GetTemplate((int)ch) == MIXERTEMPLATE_EXPO_DR) {
        guiLabel_t *labels[2] = {&gui->sw1[relrow], &gui->sw2[relrow]};
        const u16 xs[2] = {SW1_X, SW2_X};
        for (int rate = 1; rate <= 2; rate++) {
            char *text = gui->text[relrow][rate];
            if (!rate_switch_name(ch, rate, text, sizeof(gui->text[relrow][rate]))) continue;
            GUI_CreateLabelBox(labels[rate - 1], xs[rate - 1], (u16)y, SW_W, LABEL_H, &desc, NULL,
                               NULL, text);
        }
    }
    return 0;
}

static const char *template_name_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return MIXER_TemplateName(MIXER_GetTemplate((int)(uintptr_t)data));
}

static void limit_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    PAGE_PushByID(PAGEID_EDITLIMIT, (int)(uintptr_t)data);
}

static void template_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // Loads the working mixers before it pushes the editor page, so the page must not be pushed
    // directly from here.
    MIXPAGE_EditMixers((unsigned)(uintptr_t)data);
}

static void virtname_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    unsigned ch = (unsigned)(uintptr_t)data;
    if (ch < FIRST_VIRT || ch >= NUM_CHANNELS) return;
    keyboard_channel = (u8)ch;
    const char *name = Model.virtname[ch - FIRST_VIRT];
    // A channel without a name starts the keyboard with a default, such as "Virt1" for channel 12.
    // Accepting it unchanged stores it as the name.
    if (name[0])
        strlcpy(gui->virtname, name, sizeof(gui->virtname));
    else
        tfp_snprintf(gui->virtname, sizeof(gui->virtname), "%s%d", _tr("Virt"),
                     ch - FIRST_VIRT + 1);
    keyboard_result = 1;
    // Stays modal until virtname_done_cb removes the keyboard.
    PAGE_SetModal(1);
    GUI_CreateKeyboard(&gui->keyboard, KEYBOARD_ALPHA, gui->virtname, VIRTNAME_LEN,
                       virtname_done_cb, &keyboard_result);
}

static void virtname_done_cb(guiObject_t *obj, void *data) {
    (void)data;
    GUI_RemoveObj(obj);
    PAGE_SetModal(0);
    if (keyboard_result) {
        // The channel was checked before the keyboard opened, so the index is in range. The
        // model's name changes only here; typing works on gui->virtname.
        char *name = Model.virtname[keyboard_channel - FIRST_VIRT];
        strlcpy(name, gui->virtname, VIRTNAME_LEN + 1);
    }
    GUI_RedrawAllObjects();
}

static void chantest_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    PAGE_PushByID(PAGEID_CHANMON, 0);
}

static void reorder_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    PAGE_ShowReorderList(mp->list, NUM_CHANNELS, 0, 0, reorder_name_cb, reorder_return_cb);
}

static const char *reorder_name_cb(u8 item) {
    // List items count from 1, channels from 0.
    return MIXPAGE_ChanNameProtoCB(NULL, (const void *)(uintptr_t)(item - 1u));
}

// list[j] is the destination (plus one) now at place j. Mixers, limits and templates move with
// their channels; the virtual channels' names stay with their places.
static void reorder_return_cb(u8 *list) {
    // Without a list nothing changes.
    if (!list) return;
    static struct Mixer mixers[NUM_MIXERS];
    struct Limit limits[NUM_OUT_CHANNELS];
    u8 templates[NUM_CHANNELS];
    // The table is static and still holds the last result. The entries past the new ones must be
    // zero, since a missing source is what ends the list.
    memset(mixers, 0, sizeof(mixers));
    // A channel copied over another takes its mixers twice; they must all fit.
    int needed = 0;
    for (int j = 0; j < NUM_CHANNELS; j++) {
        // An item of 0 wraps to the largest unsigned value, so the check below catches it along
        // with items that are too big. This pass finishes before anything is written.
        unsigned from = (unsigned)list[j] - 1u;
        if (from >= NUM_CHANNELS) return;
        // A channel with 3 mixers that appears at two places counts 6.
        needed += count_mixers(from);
    }
    if (needed > NUM_MIXERS) {
        tfp_printf("Need %d free mixers, but only %d are available\n", needed, NUM_MIXERS);
        MIXPAGE_ShowNoRoomWarning(needed, NUM_MIXERS);
        return;
    }
    int used = 0;
    // Going by new place groups the table by destination, while the mixers of one channel keep
    // their order. Reading from Model and writing to the copies lets channels swap without
    // overwriting each other.
    for (int j = 0; j < NUM_CHANNELS; j++) {
        unsigned from = (unsigned)list[j] - 1u;
        for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++) {
            if (Model.mixers[i].dest != from) continue;
            mixers[used] = Model.mixers[i];
            mixers[used++].dest = (u8)j;
        }
        templates[j] = Model.templates[from];
        if (j >= NUM_OUT_CHANNELS) continue;
        if (from < NUM_OUT_CHANNELS) {
            limits[j] = Model.limits[from];
        } else {
            // A virtual channel moved to an output place brings no limit record with it, so it
            // starts from a cleared one with the defaults set.
            memset(&limits[j], 0, sizeof(limits[j]));
            MIXER_SetDefaultLimit(&limits[j]);
        }
    }
    // Nothing in Model has changed up to this point, so the early returns above leave the old
    // order intact.
    memcpy(Model.mixers, mixers, sizeof(Model.mixers));
    memcpy(Model.limits, limits, sizeof(Model.limits));
    memcpy(Model.templates, templates, sizeof(Model.templates));
    MIXER_SetMixers(NULL, 0);
}
