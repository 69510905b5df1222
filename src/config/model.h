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

// Model files models/model<N>.ini (0: models/default.ini) and templates under template/.
//   CONFIG_ReadModel           load a model into Model (always 1); it becomes the current one
//   CONFIG_WriteModel          write Model through a temporary file; 0 when it can't be saved
//   CONFIG_IsModelChanged      Model differs from what the last CONFIG_ReadModel left
//   CONFIG_SaveModelIfNeeded   write the current model when it changed
//   CONFIG_ResetModel          the default model under the current number, counted as changed
//   CONFIG_ReadTemplate(ByIndex)  replace the mixing of the current model by a template
//   CONFIG_GetIcon, CONFIG_GetCurrentIcon, CONFIG_ParseIconName, CONFIG_ParseModelType
//   get_source, get_button, mapstrcasecmp, parse_int_list   parsers shared with the layout
// Main-screen layout, in the model file's section "gui-320x240" and in layout/*.ini:
//   CONFIG_ReadLayout, layout_ini_handler, create_element
u8 CONFIG_ReadModel(u8 model_num);
u8 CONFIG_WriteModel(u8 model_num);
u8 CONFIG_IsModelChanged(void);
u8 CONFIG_SaveModelIfNeeded(void);
void CONFIG_ResetModel(void);
u8 CONFIG_GetCurrentModel(void);
u8 CONFIG_ReadTemplate(const char *filename);
u8 CONFIG_ReadTemplateByIndex(u8 template_num);
const char *CONFIG_GetIcon(enum ModelType type);
const char *CONFIG_GetCurrentIcon(void);
void CONFIG_ParseIconName(char *name, const char *value);
enum ModelType CONFIG_ParseModelType(const char *value);

// A source name, with "!" for an inverted one; prints a line and gives 0 when it names nothing.
int get_source(const char *section, const char *value);
int get_button(const char *section, const char *value);
// 0 when equal ignoring ASCII case, a blank matching "_"; else -1 or 1.
s8 mapstrcasecmp(const char *s1, const char *s2);
// type 0: s8 clamped to -127..127, 1: u8 clamped to 0..255, 2: s16. Returns the count stored.
int parse_int_list(const char *ptr, void *vals, int max_count, int type);

u8 CONFIG_ReadLayout(const char *filename);
int layout_ini_handler(void *user, const char *section, const char *name, const char *value);
// data: x, y, extra[0..2], src.
void create_element(struct elem *elem, int type, s16 *data);

#endif
