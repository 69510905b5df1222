/*
 * Declares the tables that turn sources into channel values and the calls that run and edit them.
 * A Mixer row names a source, a curve and a destination. Rows with the same destination form a
 * group, which callers fetch with MIXER_GetMixers, change in their own array and hand back through
 * MIXER_SetMixers. Source and switch numbers share one encoding: 0 means none, and the top bit
 * inverts the source named by the lower seven.
 */
#ifndef MIXER_H
#define MIXER_H

// The mixer: sticks, switches and trims into the 12 output channels, every 5 ms. This header
// also holds the records the mixer interprets and the transmitter record it owns.

#include "common.h"

// The order matters to range tests: the curve page treats CURVE_3POINT to CURVE_13POINT as point
// curves, and CURVE_MIN_MAX to CURVE_ABSVAL as curves with one switching point.
enum CurveType : u32 {
    CURVE_NONE,
    CURVE_FIXED,
    CURVE_MIN_MAX,
    CURVE_ZERO_MAX,
    CURVE_GT_ZERO,
    CURVE_LT_ZERO,
    CURVE_ABSVAL,
    CURVE_EXPO,
    CURVE_DEADBAND,
    CURVE_3POINT,
    CURVE_5POINT,
    CURVE_7POINT,
    CURVE_9POINT,
    CURVE_11POINT,
    CURVE_13POINT,
    CURVE_MAX = CURVE_13POINT,
};
// The smooth flag shares the type word, so comparisons must go through CURVE_TYPE. A smoothed
// 13-point curve holds 0x8E; the mask gives back 14, which is CURVE_13POINT.
#define CURVE_SMOOTH      0x80
#define CURVE_TYPE(curve) ((curve)->type & 0x7F)
#define MAX_POINTS        13

// Kept in the low four bits of Mixer.flags, so values must stay below 16; MIXER_APPLY_TRIM is the
// next bit up.
enum MuxType {
    MUX_REPLACE,
    MUX_MULTIPLY,
    MUX_ADD,
    MUX_MAX,
    MUX_MIN,
    MUX_DELAY,
    MUX_LAST,
};
#define MIXER_APPLY_TRIM 0x10

enum LimitFlags {
    CH_REVERSE = 0x01,
    CH_FAILSAFE_EN = 0x02,
};

// The three CYC values must stay adjacent, because the standard mixer recognises them by range.
enum TemplateType {
    MIXERTEMPLATE_NONE,
    MIXERTEMPLATE_SIMPLE,
    MIXERTEMPLATE_EXPO_DR,
    MIXERTEMPLATE_COMPLEX,
    MIXERTEMPLATE_CYC1,
    MIXERTEMPLATE_CYC2,
    MIXERTEMPLATE_CYC3,
};

enum SwashType : u32 {
    SWASH_TYPE_NONE,
    SWASH_TYPE_120,
    SWASH_TYPE_120X,
    SWASH_TYPE_140,
    SWASH_TYPE_90,
    SWASH_TYPE_LAST,
};

enum Mode : u32 {
    MODE_1 = 1,
    MODE_2,
    MODE_3,
    MODE_4,
};

enum TxPower : u32 {
    TXPOWER_100uW,
    TXPOWER_300uW,
    TXPOWER_1mW,
    TXPOWER_3mW,
    TXPOWER_10mW,
    TXPOWER_30mW,
    TXPOWER_100mW,
    TXPOWER_150mW,
    TXPOWER_LAST,
};

enum PPMInMode {
    PPM_IN_OFF,
    PPM_IN_TRAIN1,
    PPM_IN_TRAIN2,
    PPM_IN_SOURCE,
};

enum TrimSwitchType {
    TRIM_ONOFF = 191,
    TRIM_TOGGLE = 192,
    TRIM_MOMENTARY = 193,
};

struct Curve {
    enum CurveType type; // bits 0-6 the type, bit 7 CURVE_SMOOTH; always a full word
    // Meaning depends on the type. Point curves use one entry per point in percent. Expo and
    // deadband use entry 0 for the positive side and entry 1 for the negative. Deadband entries
    // are read as unsigned tenths of a percent, so a stored -56 means 200, or 20.0.
    s8 points[MAX_POINTS];
};

struct Mixer {
    struct Curve curve;
    // A row whose lower seven bits are 0 is unused, even if the inversion bit is set.
    u8 src;
    u8 dest;
    // 0 leaves the row without a switch, as in the first row of a switched group.
    u8 sw;
    s8 scalar;
    s8 offset;
    u8 flags;
};

struct Limit {
    u8 flags;
    u8 safetysw;
    s16 safetyval;
    u8 max;
    u8 min;
    u8 servoscale;
    u8 servoscale_neg;
    s8 failsafe;
    u8 speed;
    s16 subtrim;
};

struct Trim {
    u8 src;
    u8 pos;
    u8 neg;
    u8 step;
    u8 sw;
    s8 value[3];
};

struct StickCalibration {
    u16 max;
    u16 min;
    u16 zero;
};

struct TouchCalibration {
    s32 xscale;
    s32 yscale;
    s32 xoffset;
    s32 yoffset;
};

struct AutoDimmer {
    u32 timer;
    u8 backlight_dim_value;
};

struct CountDownTimerSettings {
    u32 prealert_time;
    u16 prealert_interval;
    u16 timeup_interval;
};

struct Transmitter {
    u8 current_model;
    u8 language;
    u8 backlight;
    u8 contrast;
    u8 telem;
    u8 music_shutdown;
    u8 extra_hardware;
    enum Mode mode;
    u16 batt_alarm;
    u16 batt_critical;
    u16 batt_warning_interval;
    u8 power_alarm;
    u8 splash_delay;
    u8 volume;
    u8 module_poweramp;
    u8 vibration_state;
    u32 ignore_src;
    u32 ignore_buttons;
    struct mcu_pin module_enable[5];
    u8 module_config[5];
    u32 txid;
    struct StickCalibration calibration[4];
    struct TouchCalibration touch;
    struct AutoDimmer auto_dimmer;
    struct CountDownTimerSettings countdown_timer_settings;
};

// Bits to be combined. APPLY_ALL also sets bits 32 and 64, which have no name here.
enum LimitMask {
    APPLY_REVERSE = 1,
    APPLY_LIMITS = 2,
    APPLY_SAFETY = 4,
    APPLY_SUBTRIM = 8,
    APPLY_SCALAR = 16,
    APPLY_SPEED = 128,
    APPLY_ALL = 255,
};

#define TRIM_SWITCH_TYPES 3
// One larger than the number of sources, because source numbers start at 1 and 0 means none.
#define MIXER_RAW_SIZE    (NUM_SOURCES + 1) // indexed by source number

extern struct Transmitter Transmitter;
extern volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_Init(void);
void MIXER_CalcChannels(void);
volatile s32 *MIXER_GetInputs(void);
s32 MIXER_GetChannel(unsigned channel, enum LimitMask flags);
// The parameter Channels hides the global array of the same name inside the function.
s32 MIXER_ApplyLimits(unsigned channel, struct Limit *limit, volatile s32 *raw,
                      volatile s32 *Channels, enum LimitMask flags);
void MIXER_ApplyMixer(struct Mixer *mixer, volatile s32 *raw, s32 *orig_value);
void MIXER_EvalMixers(volatile s32 *raw);
s32 MIXER_CreateCyclicOutput(volatile s32 *raw, unsigned cycnum);
unsigned MIXER_MapChannel(unsigned channel);
int MIXER_GetCachedInputs(s32 *cache, unsigned threshold);

struct Mixer *MIXER_GetAllMixers(void);
struct Trim *MIXER_GetAllTrims(void);
int MIXER_GetMixers(int ch, struct Mixer *mixers, int count);
int MIXER_SetMixers(struct Mixer *mixers, int count);
struct Limit *MIXER_GetLimit(int ch);
void MIXER_SetLimit(int ch, struct Limit *limit);
void MIXER_SetDefaultLimit(struct Limit *limit);
void MIXER_InitMixer(struct Mixer *mixer, unsigned ch);
enum TemplateType MIXER_GetTemplate(int ch);
void MIXER_SetTemplate(int ch, enum TemplateType value);

s8 *MIXER_GetTrim(unsigned i);
s32 MIXER_GetTrimValue(int i);
unsigned MIXER_SourceHasTrim(unsigned src);
void MIXER_RegisterTrimButtons(void);
unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void *data);

int MIXER_GetSourceVal(int idx, u32 opts);
int MIXER_SourceAsBoolean(unsigned src);
const char *MIXER_TemplateName(enum TemplateType template_type);
const char *MIXER_SwashType(enum SwashType swash_type);

#endif
