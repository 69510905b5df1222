#ifndef PAGES_STANDARD_COMMON_STANDARD_H
#define PAGES_STANDARD_COMMON_STANDARD_H

// What the pages of the standard mixer mode share: their page state, their objects, the channel
// names in the protocol's order, the title naming a function's switch, the mixers of one
// function, curve evaluation for the graph cursors, and the scrolling of the channel lists.
//
//   STDMIX_channelname_cb   "1-ELE" ... "6-PIT", "7-AUX2"; data is the channel
//   STDMIX_GetMixers        the live mixers of a destination, in table order
//   STDMIX_ModeName         "Normal", "Idle Up 1", "Idle Up 2", "Thr hold"
//   STDMIX_EvalMixerCb      a mixer's curve, scalar and offset at x, clamped
//   STDMIX_TitleString      "<page> - <switch>"; data is the page | switch function << 16
//   STDMIX_TitleData        the data of STDMIX_TitleString
//   STDMIX_ScrollCB         the scroll bar of the channel lists; data is the row builder
//   STDMIX_ChannelListInit  the scroll bar and the rows of a channel list, from row first
//   STDMIX_ClearRows        removes the rows a channel list built before
//   STDMIX_ChannelName      the name label of a channel row
//   STDMIX_ValueListInit    a whole page of channel rows with one value selector each

#include "common.h"
#include "mixer.h"
#include "gui/gui.h"
#include "gui/label.h"
#include "gui/button.h"
#include "gui/textsel.h"
#include "gui/scrollbar.h"
#include "gui/xygraph.h"

#define STDMIX_ROWS         8 // channel rows shown at a time
#define STDMIX_FUNC_MIXERS  4 // the most mixers of one function
#define STDMIX_CURVE_POINTS 9

enum PitThroMode {
    PITTHROMODE_NORMAL,
    PITTHROMODE_IDLE1,
    PITTHROMODE_IDLE2,
    PITTHROMODE_HOLD,
};

enum CurvesMode {
    CURVESMODE_PITCH,
    CURVESMODE_THROTTLE,
};

typedef void (*stdmixRowBuilder_t)(int first);

struct stdmix_page {
    guiObject_t *firstObj; // the first object of the channel rows
    struct Mixer *mixer_ptr[STDMIX_FUNC_MIXERS];
    struct Mixer *cur_mixer;
    struct Limit *limit;
    u8 max_scroll;
    s32 raw[MIXER_RAW_SIZE];
};

struct stdchan_obj {
    guiLabel_t head[2]; // travel adjust: "Down" and "Up"
    guiScrollbar_t scroll;
    guiLabel_t name[STDMIX_ROWS];
    guiTextSelect_t value[STDMIX_ROWS];
    guiTextSelect_t value2[STDMIX_ROWS]; // travel adjust: the up side
};

struct stdswash_obj {
    guiLabel_t label[4];
    guiTextSelect_t value[4];
};

struct stdswitch_obj {
    guiLabel_t label[6];
    guiTextSelect_t value[6];
};

struct stdthrohold_obj {
    guiLabel_t label[2];
    guiTextSelect_t value[2];
};

struct stddrexp_obj {
    guiLabel_t msg;
    guiLabel_t srclbl;
    guiTextSelect_t src;
    guiLabel_t head[3];
    guiTextSelect_t rate[3];
    guiTextSelect_t expo[3];
    guiXYGraph_t graph[3];
};

struct stdgyro_obj {
    guiLabel_t msg;
    guiLabel_t chlbl;
    guiTextSelect_t ch;
    guiLabel_t range;
    guiLabel_t label[3];
    guiTextSelect_t value[3];
};

struct stdcurves_obj {
    guiLabel_t msg;
    guiLabel_t modelbl;
    guiTextSelect_t mode;
    guiLabel_t holdlbl;
    guiTextSelect_t hold;
    guiLabel_t holdsw;
    guiLabel_t point[STDMIX_CURVE_POINTS];
    guiTextSelect_t value[STDMIX_CURVE_POINTS];
    guiButton_t lock[STDMIX_CURVE_POINTS - 2];
    guiXYGraph_t graph;
};

union stdmix_obj {
    struct stdchan_obj chan;
    struct stdswash_obj swash;
    struct stdswitch_obj sw;
    struct stdthrohold_obj throhold;
    struct stddrexp_obj drexp;
    struct stdgyro_obj gyro;
    struct stdcurves_obj curves;
};

const char *STDMIX_channelname_cb(guiObject_t *obj, const void *data);
int STDMIX_GetMixers(struct Mixer **mixers, u8 dest_channel, int count);
const char *STDMIX_ModeName(enum PitThroMode pit_mode);
s32 STDMIX_EvalMixerCb(s32 xval, struct Mixer *mix, s32 max_value, s32 min_value);
const char *STDMIX_TitleString(guiObject_t *obj, const void *data);
void *STDMIX_TitleData(int page, int switch_func);
int STDMIX_ScrollCB(guiObject_t *parent, u8 pos, s8 direction, void *data);
void STDMIX_ChannelListInit(int first, stdmixRowBuilder_t build_rows);
void STDMIX_ClearRows(void);
// The name of channel ch in row j at (x, y); its limit becomes the current one.
void STDMIX_ChannelName(int j, int ch, u16 x, u16 y);
// The page id's header and channel rows from row first, each a name and a selector showing
// value; press (may be NULL) and value get the channel as their data.
void STDMIX_ValueListInit(int first, int id, void (*press)(guiObject_t *obj, void *data),
                          const char *(*value)(guiObject_t *obj, int dir, void *data));
// The translated text of a label whose data is its English text.
const char *STDMIX_tr_cb(guiObject_t *obj, const void *data);

#endif
