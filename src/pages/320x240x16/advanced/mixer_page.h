#ifndef PAGES_ADVANCED_MIXER_PAGE_H
#define PAGES_ADVANCED_MIXER_PAGE_H

// The mixer list of the advanced mixer mode: one row per output channel in use and per virtual
// channel with its name, its first source, its template and the rate switches of an expo and
// dual-rate channel. From a row the user opens the limit editor of an output channel, renames
// a virtual channel or opens the mixer editor; the header icons open the channel monitor and
// the reordering of channels.
//
// This header also holds the state shared by the mixer list, the mixer editor, the limit
// editor and the curve editor, in pagemem.u.mixer_page.

#include "common.h"
#include "mixer.h"
#include "gui/button.h"
#include "gui/keyboard.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define MIXPAGE_LIST_HEIGHT 196
#define MIXPAGE_ROW_HEIGHT  24
#define MIXPAGE_SHOWN_ROWS  ((MIXPAGE_LIST_HEIGHT + MIXPAGE_ROW_HEIGHT / 2) / MIXPAGE_ROW_HEIGHT)
#define MIXPAGE_MAX_MIXERS  10 // working mixers of one destination
#define VIRTNAME_LEN        9

// The curve editor's working state.
struct curve_edit {
    struct Curve curve;     // working copy
    struct Curve *curveptr; // the mixer curve being edited
    s8 pointnum;            // point index; expo and deadband: 0 positive, 1 negative, -1 both
    u8 reverse;             // the mixer's source is inverted: the x axis is mirrored
};

struct mixer_page {
    guiObject_t *firstObj;
    struct Mixer mixer[MIXPAGE_MAX_MIXERS];
    struct Mixer *mixer_ptr[4];
    struct Mixer *cur_mixer;
    struct Limit *limit;
    u8 max_scroll;
    u8 channel;
    u8 num_mixers;
    u8 num_complex_mixers;
    u8 link_curves; // bit 0: the mid-rate curve follows the base; bit 1: the low-rate curve
    s32 raw[MIXER_RAW_SIZE];
    u8 list[NUM_CHANNELS];
    enum TemplateType cur_template;
    struct curve_edit edit;
};

struct mixer_obj {
    guiScrollable_t scrollable;
    guiButton_t chantest;
    guiButton_t reorder;
    guiButton_t name[MIXPAGE_SHOWN_ROWS];
    guiLabel_t swash_name[MIXPAGE_SHOWN_ROWS];
    guiButton_t tmpl[MIXPAGE_SHOWN_ROWS];
    guiLabel_t src[MIXPAGE_SHOWN_ROWS];
    guiLabel_t sw1[MIXPAGE_SHOWN_ROWS];
    guiLabel_t sw2[MIXPAGE_SHOWN_ROWS];
    guiKeyboard_t keyboard;
    char virtname[VIRTNAME_LEN + 1];
    char text[MIXPAGE_SHOWN_ROWS][3][16]; // the texts of the row labels
};

#define LINK_MID 0x01
#define LINK_LOW 0x02

void PAGE_MixerInit(int page);
void PAGE_MixerExit(void);
// The channel name used by the mixer pages, the reorder page and the limit editor; data is
// the destination (0-21).
const char *MIXPAGE_ChanNameProtoCB(guiObject_t *obj, const void *data);
// The source name of destination data.
const char *MIXPAGE_ChannelNameCB(guiObject_t *obj, const void *data);
// Whether virtual channel ch (12-21) carries a swash input of a helicopter model now.
int MIXPAGE_IsSwashInput(unsigned ch);

#endif
