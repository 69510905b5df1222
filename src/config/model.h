#ifndef CONFIG_MODEL_H
#define CONFIG_MODEL_H

// The model record and the model files it is loaded from and saved to.

#include "common.h"
#include "mixer.h"
#include "timer.h"
#include "datalog.h"
#include "protocol/protocol.h"

enum ModelType : u32 {
    MODELTYPE_HELI,
    MODELTYPE_PLANE,
    MODELTYPE_MULTI,
};

enum MixerMode : u32 {
    MIXER_ADVANCED = 1,
    MIXER_STANDARD = 2,
};

struct elem {
    u8 blob[3]; // position and element kind
    u8 src;
    u8 extra[3];
};

struct PageCfg2 {
    struct elem elem[NUM_ELEMS];
    u8 quickpage[NUM_QUICKPAGES];
};

struct Model {
    u32 fixed_id;
    enum ModelType type;
    enum Protocols protocol;
    s16 proto_opts[NUM_PROTO_OPTS];
    u8 num_channels;
    u8 num_ppmin; // bits 6-7 enum PPMInMode, bits 0-5 the channel count
    u16 ppmin_centerpw;
    u16 ppmin_deltapw;
    u8 train_sw;
    enum TxPower tx_power;
    enum SwashType swash_type;
    u8 swash_invert;
    u8 swashmix[3];
    char name[24];
    char icon[24];
    char virtname[NUM_VIRT_CHANNELS][10];
    u8 templates[NUM_CHANNELS];
    u8 safety[NUM_SAFETY];
    u8 telem_alarm[NUM_TELEM_ALARMS];
    s32 telem_alarm_val[NUM_TELEM_ALARMS];
    u8 telem_flags;
    enum MixerMode mixer_mode;
    s8 ppm_map[NUM_TRAINER_INPUTS];
    u32 permanent_timer;
    struct Trim trims[NUM_TRIMS];
    struct Mixer mixers[NUM_MIXERS];
    struct Limit limits[NUM_OUT_CHANNELS];
    struct Timer timer[NUM_TIMERS];
    struct PageCfg2 pagecfg2;
    struct datalog datalog;
};

extern struct Model Model;

u8 CONFIG_ReadModel(int model_num);
u8 CONFIG_GetCurrentModel(void);
u8 CONFIG_SaveModelIfNeeded(void);

#endif
