/*
 * Loads and saves the global Model as INI text, mostly driven by tables that tie each key to a
 * field, a value kind and a write-default. A line read goes from model_ini_handler through
 * find_section, find_record and find_key to read_key, while write_model walks the same tables in
 * order; protocol options, safety entries and the layout have their own pairs of functions.
 * Loading starts from clear_model's defaults, since keys at their default are mostly left out of
 * the file. It ends with a checksum that CONFIG_IsModelChanged compares against later. Templates
 * and layouts pass through the same handlers but replace just a part of Model.
 */
#include "config/model.h"
#include "buttons.h"
#include "config/ini.h"
#include "config/language.h"
#include "curves.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "remap_channels.h"
#include "telemetry.h"
#include "timer.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// The checksum runs over the raw bytes of the whole struct, so a change to any member, however it
// is made, counts as an edit of the model.
struct Model Model;

#define MODEL_NAME_LEN 22 // characters of a name the file may set
// Characters without the terminator: read_key copies with room for one more, so a virtname entry
// must hold at least 10 bytes.
#define VIRTNAME_LEN   9
#define ICON_DIR       "modelico/"
#define NOICON_FILE    "media/noicon.bmp"
#define TEMPLATE_DIR   "template"
#define DEFAULT_LAYOUT "layout/default.ini"
#define LAYOUT_SECTION "gui-320x240"
#define LAYOUT_PREFIX  "gui-"
#define QUICKPAGE_KEY  "quickpage"
// The length of QUICKPAGE_KEY, and so also the index of the digit that follows it in a key such as
// "quickpage2".
#define QUICKPAGE_LEN  9
// The longest model path, "models/model255.ini", needs 20 bytes with its terminator; template
// paths, built from a folder and a file name, share the same limit.
#define PATH_LEN       48
#define NAME_BUF       256  // room for any name a source, telemetry, timer or page function writes
#define DEST_INVALID   0xFF // a mixer destination that is no channel; packing drops the mixer

// The first four numbers are also write-defaults: a field holding one is left out of the file, so
// a load has to start from the same number or the omitted key would come back as something else.
#define DEFAULT_MAX       150
#define DEFAULT_MIN       150
#define DEFAULT_SCALE     100
#define DEFAULT_SWASHMIX  60
// The two pulse widths are merely starting values for clear_model. Their keys have 0 as
// write-default, so 1500 and 400 are written out like any other nonzero width.
#define DEFAULT_CENTER_PW 1500
#define DEFAULT_DELTA_PW  400

// num_ppmin packs two things: the mode in its top two bits and the channel count in the lower six.
// 0x48, for example, is mode 1 with 8 channels.
#define PPM_MODE(num_ppmin) (((num_ppmin) >> 6) & 3)
#define LIMIT_STRIDE        ((u16)sizeof(struct Limit))
#define MIXER_STRIDE        ((u16)sizeof(struct Mixer))
#define TRIM_STRIDE         ((u16)sizeof(struct Trim))
#define TIMER_STRIDE        ((u16)sizeof(struct Timer))

// How a key's value is read and written.
enum key_kind {
    // The plain number kinds store the low bits that fit the field, without clamping: 300 read
    // into one byte becomes 44.
    KIND_U8,
    // Signedness matters when writing: get_number extends the sign for the S8 and S16 kinds, so a
    // stored 0xFF prints as -1 and not as 255.
    KIND_S8,
    KIND_U16,
    KIND_S16,
    KIND_U32,
    KIND_S32,
    KIND_SOURCE,  // a source name
    KIND_BUTTON,  // a button name
    KIND_SWITCH,  // an abbreviated switch name; a name that matches nothing changes nothing
    KIND_STRING,  // text, at most `mask` characters kept
    KIND_FLAG,    // the bits `mask`: nonzero sets them, 0 clears them; written as 1 when set
    KIND_WORD,    // one word of a list, its value held in the bits `mask` (0: the whole field)
    KIND_NUMBITS, // a number held in the bits `mask`, clamped to what they hold
    // Reading it sets m->protocol, which module_missing looks at for the option, alarm and layout
    // lines; the radio section is therefore written ahead of those.
    KIND_PROTOCOL,
    // Stored with the folder in front, written without it.
    KIND_ICON,
    // Sets auto_map rather than a field of Model; the remapping happens after the whole file has
    // been parsed.
    KIND_AUTOMAP,
    // Accepted without effect, so the key is not reported as unknown. The field named in its table
    // entry is just a filler.
    KIND_IGNORE,
    KIND_MIXER_SRC,   // starts a new mixer
    KIND_MIXER_DEST,  // an output or virtual channel
    KIND_POINTS,      // the curve's points
    KIND_FAILSAFE,    // the value, or "off"
    KIND_MIN,         // the lower travel limit, negated in the file
    KIND_TRIM_SRC,    // a source; the sticks written by their position names
    KIND_TRIM_VALUE,  // three values
    KIND_TELEM_SRC,   // a telemetry value by its short name
    KIND_DLOG_SOURCE, // one line per logged item
    KIND_PPM_MAP,     // "map1" ... "map8"
};

// Flags, icons, failsafes and trim values do not look at this beyond WRITE_NEVER: write_key
// decides from their content whether a line is needed.
enum write_when {
    WRITE_CHANGED, // when the field differs from its write-default
    WRITE_ALWAYS,
    WRITE_NEVER,
};

// What else must hold for a key to be written.
enum write_context {
    CTX_ANY,
    CTX_CURVE,     // the mixer has a curve type
    CTX_COUNTDOWN, // the timer counts down
    CTX_PERMANENT, // the timer is permanent
    CTX_TRAINER,   // the trainer input replaces channels or sticks
};

enum key_flags {
    FLAG_SET_ONLY = 1,    // KIND_FLAG: 0 leaves the bits as they are
    FLAG_WRITE_CLEAR = 2, // KIND_FLAG: written as 0 when clear, not as 1 when set
    FLAG_BY_INDEX = 4,    // KIND_FLAG: the bit is the record's number
    FLAG_PREFIX = 8,      // the name is a prefix, followed by a number
};

// Must agree with the number of %s in the message it belongs to, since print_miss picks its
// argument list by this value.
enum msg_args {
    ARGS_VALUE,
    ARGS_SECTION_VALUE,
};

// The text form of an enum: word number i stands for the value base + i. The words must therefore
// stay in the order of the enum's values, and a new value needs its word at the same place.
struct word_list {
    const char *const *words; // NULL: the words come from name()
    const char *(*name)(int idx);
    u8 count;
    u8 base;          // the value of the first word
    u8 map;           // map-compared, else compared ignoring case
    const char *miss; // printed when no word matches; NULL: the value is ignored silently
    u8 miss_args;
    // What the INI handler returns when no word matches: 0 reports the line as an error, 1 lets
    // the parse go on as if it were fine.
    s8 miss_result;
};

// Describes one key of the file for reading and writing alike. The field of record n lies at
// offset + n * stride; keys with a single field use stride 0, so the record number has no
// influence on them.
struct model_key {
    const char *name;
    u16 offset; // of the field of the first record, within Model
    u16 stride; // from one record to the next
    u8 kind;
    u8 size; // bytes of the field
    u8 when;
    u8 ctx;
    u8 flags;
    // Its meaning depends on the kind: the text length for KIND_STRING, the bits in use for flags,
    // words and bit numbers. 0 stands for the whole field.
    u32 mask;
    // The write-default. For words it is compared with the stored value, that is with base already
    // added, and not with the position in the list.
    s32 def;
    const struct word_list *words;
};

enum section_match {
    MATCH_EXACT,
    MATCH_PREFIX,   // any suffix
    MATCH_NUMBERED, // followed by the record number from 1
};

// Tells unknown_key which arguments the section's message takes; it has to match the format
// string.
enum unknown_args {
    UNKNOWN_SECTION, // "Unknown Section: '%s'\n"
    UNKNOWN_KEY,
    UNKNOWN_SECTION_KEY,
};

// Describes one kind of section: how its name is matched, how many records it has and what happens
// to keys it does not know.
struct model_section {
    const char *name;
    u8 match;
    u8 count;             // MATCH_NUMBERED: how many records
    const char *zero_msg; // MATCH_NUMBERED: the number is missing or below 1 (an error)
    const char *over_msg; // MATCH_NUMBERED: the number is too high (ignored); NULL: silently
    const struct model_key *keys;
    u8 num_keys;
    const char *unknown; // printed for an unknown key; NULL: the key is ignored
    u8 unknown_args;
    // Handler result for an unknown key, again with 0 as an error. Only the datalog section lets
    // unknown keys pass, silently.
    s8 unknown_result;
    // When set, it takes each line of the section after the record number was checked, and the key
    // table is not consulted. Writing such a section needs a function of its own too.
    int (*special)(struct Model *m, const char *section, const char *name, const char *value);
};

// Box sources of value boxes: timers, telemetry values, then the channels from source 19.
#define BOX_FIRST_TELEMETRY MAINPAGE_BOX_TELEM_FIRST
#define BOX_LAST_TELEMETRY  (MAINPAGE_BOX_CHAN_FIRST - 1)
// Added to an input source to get a box source and subtracted again when writing, so the first
// channel becomes MAINPAGE_BOX_CHAN_FIRST.
#define BOX_CHANNEL_OFFSET  (MAINPAGE_BOX_CHAN_FIRST - INPUT_FIRST_CHANNEL)

// Checksum of Model as read_model left it. Everything that should not count as a user's edit has
// to happen before it is taken.
static u32 crc32;
// Carries the "automap" key from the parse to the code after it. Both readers clear it first, so a
// value from an earlier file cannot take effect.
static u8 auto_map;

// In this and the following lists the position of a word is the number stored in the model, so
// inserting or reordering words changes what existing fields mean.
static const char *const model_type_words[] = {"heli", "plane", "multi"};
static const char *const tx_power_words[] = {"100uW", "300uW", "1mW",   "3mW",
                                             "10mW",  "30mW",  "100mW", "150mW"};
static const char *const template_words[] = {"none",    "simple",  "expo_dr", "complex",
                                             "cyclic1", "cyclic2", "cyclic3"};
static const char *const mux_words[] = {"replace", "multiply", "add", "max", "min", "delay"};
static const char *const curve_words[] = {
    "none",     "fixed",  "min/max", "zero/max", "greater-than-0", "less-than-0", "absval",  "expo",
    "deadband", "3point", "5point",  "7point",   "9point",         "11point",     "13point",
};
static const char *const timer_words[] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop",
                                          "permanent"};
static const char *const ppm_mode_words[] = {"none", "channel", "stick", "extend"};
static const char *const safety_words[] = {"none", "min", "zero", "max"};
// Indexed by element type; the position is the type number that create_element packs into the
// blob.
static const char *const elem_names[ELEM_LAST] = {"Small-box", "Big-box", "Toggle",
                                                  "Bargraph",  "V-trim",  "H-trim",
                                                  "Model",     "Battery", "TxPower"};
static const char *const model_icons[] = {"modelico/heli.bmp", "modelico/plane.bmp",
                                          "modelico/multi.bmp"};

// idx counts from MIXER_ADVANCED because mixer_mode_list has that value as its base; the two must
// be changed together.
static const char *mixer_mode_word(int idx) {
    return STDMIXER_ModeName(MIXER_ADVANCED + idx);
}

static const char *swash_word(int idx) {
    return MIXER_SwashType((enum SwashType)idx);
}

#define WORDS(list, base, map, miss, args, result)                                                 \
    { list, NULL, ARRAY_SIZE(list), base, map, miss, args, result }
// For words that come from a function. There is no message and the result is 1, so an unknown name
// leaves the field as it was and the parse continues.
#define NAMED(fn, count, base, map)                                                                \
    { NULL, fn, count, base, map, NULL, ARGS_VALUE, 1 }

// The one list whose miss counts as an error; with the others an unknown word is at most reported.
static const struct word_list model_type_list =
    WORDS(model_type_words, 0, 0, "Unknown model type: %s\n", ARGS_VALUE, 0);
static const struct word_list mixer_mode_list = NAMED(mixer_mode_word, 2, MIXER_ADVANCED, 0);
static const struct word_list tx_power_list =
    WORDS(tx_power_words, 0, 0, "Unknown Tx power: %s\n", ARGS_VALUE, 1);
static const struct word_list template_list =
    WORDS(template_words, 0, 0, "%s: Unknown template: %s\n", ARGS_SECTION_VALUE, 1);
static const struct word_list mux_list =
    WORDS(mux_words, 0, 0, "%s: Unknown Mux type: %s\n", ARGS_SECTION_VALUE, 1);
static const struct word_list curve_list =
    WORDS(curve_words, 0, 0, "%s: Unknown Curve type: %s\n", ARGS_SECTION_VALUE, 1);
// Spelled out because neither macro fits: the words come from a function, yet a miss prints a
// message.
static const struct word_list swash_list = {
    NULL, swash_word, SWASH_TYPE_LAST, 0, 0, "%s: Unknown swash_type: %s\n", ARGS_SECTION_VALUE, 1};
static const struct word_list timer_list =
    WORDS(timer_words, 0, 0, "%s: Unknown timer type: %s\n", ARGS_SECTION_VALUE, 1);
static const struct word_list rate_list = NAMED(DATALOG_RateString, DLOG_RATE_LAST, 0, 1);
// Compared with mapstrcasecmp and without a message: an unknown mode leaves the mode bits
// untouched.
static const struct word_list ppm_mode_list = WORDS(ppm_mode_words, 0, 1, NULL, ARGS_VALUE, 1);

// The field is given for record 0, as in limits[0].max. Offset and size come from the same
// expression, so they cannot disagree; the stride has to be chosen to fit the array.
#define KEY(name, field, stride, kind, when, ctx, flags, mask, def, words)                         \
    {                                                                                              \
        name, (u16)offsetof(struct Model, field), (u16)(stride), kind, (u8)sizeof(Model.field),    \
            when, ctx, flags, mask, def, words                                                     \
    }
#define NUM(name, field, stride, kind, def)                                                        \
    KEY(name, field, stride, kind, WRITE_CHANGED, CTX_ANY, 0, 0, def, NULL)

// Each table is in the order its keys are written.
static const struct model_key top_keys[] = {
    KEY("name", name, 0, KIND_STRING, WRITE_ALWAYS, CTX_ANY, 0, MODEL_NAME_LEN, 0, NULL),
    NUM("permanent_timer", permanent_timer, 0, KIND_U32, 0),
    KEY("mixermode", mixer_mode, 0, KIND_WORD, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, &mixer_mode_list),
    KEY("icon", icon, 0, KIND_ICON, WRITE_CHANGED, CTX_ANY, 0, 0, 0, NULL),
    KEY("type", type, 0, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0, MODELTYPE_HELI, &model_type_list),
    KEY("template", name, 0, KIND_IGNORE, WRITE_NEVER, CTX_ANY, 0, 0, 0, NULL),
    KEY("automap", name, 0, KIND_AUTOMAP, WRITE_NEVER, CTX_ANY, 0, 0, 0, NULL),
};

static const struct model_key radio_keys[] = {
    KEY("protocol", protocol, 0, KIND_PROTOCOL, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
    NUM("num_channels", num_channels, 0, KIND_U8, 0),
    NUM("fixed_id", fixed_id, 0, KIND_U32, 0),
    KEY("tx_power", tx_power, 0, KIND_WORD, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, &tx_power_list),
};

// An output channel's settings come from two arrays: the limits with the stride of struct Limit,
// and its template with a stride of one byte. A limit added here must also be tested in
// is_default_limit.
static const struct model_key channel_keys[] = {
    KEY("reverse", limits[0].flags, LIMIT_STRIDE, KIND_FLAG, WRITE_CHANGED, CTX_ANY, 0, CH_REVERSE,
        0, NULL),
    NUM("safetysw", limits[0].safetysw, LIMIT_STRIDE, KIND_SOURCE, 0),
    NUM("safetyval", limits[0].safetyval, LIMIT_STRIDE, KIND_S16, 0),
    NUM("max", limits[0].max, LIMIT_STRIDE, KIND_U8, DEFAULT_MAX),
    NUM("speed", limits[0].speed, LIMIT_STRIDE, KIND_U8, 0),
    NUM("scalar", limits[0].servoscale, LIMIT_STRIDE, KIND_U8, DEFAULT_SCALE),
    NUM("scalar-", limits[0].servoscale_neg, LIMIT_STRIDE, KIND_U8, 0),
    NUM("subtrim", limits[0].subtrim, LIMIT_STRIDE, KIND_S16, 0),
    NUM("failsafe", limits[0].failsafe, LIMIT_STRIDE, KIND_FAILSAFE, 0),
    NUM("min", limits[0].min, LIMIT_STRIDE, KIND_MIN, DEFAULT_MIN),
    KEY("template", templates[0], 1, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0, MIXERTEMPLATE_NONE,
        &template_list),
};

// Virtual channels share the template array with the outputs and follow them, so the first one's
// template is at index NUM_OUT_CHANNELS.
static const struct model_key virtchan_keys[] = {
    KEY("name", virtname[0], sizeof(Model.virtname[0]), KIND_STRING, WRITE_CHANGED, CTX_ANY, 0,
        VIRTNAME_LEN, 0, NULL),
    KEY("template", templates[NUM_OUT_CHANNELS], 1, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0,
        MIXERTEMPLATE_NONE, &template_list),
};

// "src" has to stay first: reading it opens a new mixer, and the keys after it go to the mixer
// opened last. "usetrim" and "muxtype" share one byte, as do "curvetype" and "smooth"; their masks
// keep them from overwriting each other.
static const struct model_key mixer_keys[] = {
    KEY("src", mixers[0].src, MIXER_STRIDE, KIND_MIXER_SRC, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
    KEY("dest", mixers[0].dest, MIXER_STRIDE, KIND_MIXER_DEST, WRITE_ALWAYS, CTX_ANY, 0, 0, 0,
        NULL),
    NUM("switch", mixers[0].sw, MIXER_STRIDE, KIND_SOURCE, 0),
    NUM("scalar", mixers[0].scalar, MIXER_STRIDE, KIND_S8, DEFAULT_SCALE),
    NUM("offset", mixers[0].offset, MIXER_STRIDE, KIND_S8, 0),
    KEY("usetrim", mixers[0].flags, MIXER_STRIDE, KIND_FLAG, WRITE_CHANGED, CTX_ANY,
        FLAG_WRITE_CLEAR, MIXER_APPLY_TRIM, 0, NULL),
    KEY("muxtype", mixers[0].flags, MIXER_STRIDE, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0x0F,
        MUX_REPLACE, &mux_list),
    KEY("curvetype", mixers[0].curve.type, MIXER_STRIDE, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0x7F,
        CURVE_NONE, &curve_list),
    KEY("points", mixers[0].curve.points, MIXER_STRIDE, KIND_POINTS, WRITE_ALWAYS, CTX_CURVE, 0, 0,
        0, NULL),
    KEY("smooth", mixers[0].curve.type, MIXER_STRIDE, KIND_FLAG, WRITE_CHANGED, CTX_CURVE, 0,
        CURVE_SMOOTH, 0, NULL),
};

// Step has 1 as write-default, matching what clear_model sets, so a step of 0 is written out.
static const struct model_key trim_keys[] = {
    KEY("src", trims[0].src, TRIM_STRIDE, KIND_TRIM_SRC, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
    NUM("pos", trims[0].pos, TRIM_STRIDE, KIND_BUTTON, 0),
    NUM("neg", trims[0].neg, TRIM_STRIDE, KIND_BUTTON, 0),
    NUM("step", trims[0].step, TRIM_STRIDE, KIND_U8, 1),
    NUM("switch", trims[0].sw, TRIM_STRIDE, KIND_SWITCH, 0),
    NUM("value", trims[0].value, TRIM_STRIDE, KIND_TRIM_VALUE, 0),
};

// The three inversions are bits 1, 2 and 4 of a single field. With FLAG_SET_ONLY a line
// "ele_inv=0" leaves the bit as it is, and clear_model provides the cleared start.
static const struct model_key swash_keys[] = {
    KEY("type", swash_type, 0, KIND_WORD, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, &swash_list),
    KEY("ele_inv", swash_invert, 0, KIND_FLAG, WRITE_CHANGED, CTX_ANY, FLAG_SET_ONLY, 1, 0, NULL),
    KEY("ail_inv", swash_invert, 0, KIND_FLAG, WRITE_CHANGED, CTX_ANY, FLAG_SET_ONLY, 2, 0, NULL),
    KEY("col_inv", swash_invert, 0, KIND_FLAG, WRITE_CHANGED, CTX_ANY, FLAG_SET_ONLY, 4, 0, NULL),
    NUM("ail_mix", swashmix[0], 0, KIND_U8, DEFAULT_SWASHMIX),
    NUM("ele_mix", swashmix[1], 0, KIND_U8, DEFAULT_SWASHMIX),
    NUM("col_mix", swashmix[2], 0, KIND_U8, DEFAULT_SWASHMIX),
};

// "time" is written for the two countdown types and "val" for the permanent type; for other types
// the numbers are dropped on saving.
static const struct model_key timer_keys[] = {
    KEY("type", timer[0].type, TIMER_STRIDE, KIND_WORD, WRITE_CHANGED, CTX_ANY, 0, 0,
        TIMER_STOPWATCH, &timer_list),
    NUM("src", timer[0].src, TIMER_STRIDE, KIND_SOURCE, 0),
    NUM("resetsrc", timer[0].resetsrc, TIMER_STRIDE, KIND_SOURCE, 0),
    KEY("time", timer[0].timer, TIMER_STRIDE, KIND_U16, WRITE_CHANGED, CTX_COUNTDOWN, 0, 0, 0,
        NULL),
    KEY("val", timer[0].val, TIMER_STRIDE, KIND_U32, WRITE_CHANGED, CTX_PERMANENT, 0, 0, 0, NULL),
};

// Source and value are arrays with one entry per alarm, but "above" is one bit per alarm in a
// shared field, hence its stride of 0 and FLAG_BY_INDEX.
static const struct model_key telemalarm_keys[] = {
    KEY("source", telem_alarm[0], 1, KIND_TELEM_SRC, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
    KEY("above", telem_flags, 0, KIND_FLAG, WRITE_CHANGED, CTX_ANY, FLAG_BY_INDEX, 0, 0, NULL),
    KEY("value", telem_alarm_val[0], sizeof(s32), KIND_S32, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
};

static const struct model_key datalog_keys[] = {
    KEY("switch", datalog.enable, 0, KIND_SOURCE, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
    KEY("rate", datalog.rate, 0, KIND_WORD, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, &rate_list),
    KEY("source", datalog.source, 0, KIND_DLOG_SOURCE, WRITE_ALWAYS, CTX_ANY, 0, 0, 0, NULL),
};

// "mode" must come before the map keys: read_ppm_map decides by the mode already stored whether a
// source is kept as a channel number or as it is.
static const struct model_key ppm_keys[] = {
    KEY("mode", num_ppmin, 0, KIND_WORD, WRITE_ALWAYS, CTX_ANY, 0, 0xC0, 0, &ppm_mode_list),
    KEY("num_channels", num_ppmin, 0, KIND_NUMBITS, WRITE_ALWAYS, CTX_ANY, 0, 0x3F, 0, NULL),
    KEY("switch", train_sw, 0, KIND_SOURCE, WRITE_ALWAYS, CTX_TRAINER, 0, 0, 0, NULL),
    NUM("centerpw", ppmin_centerpw, 0, KIND_U16, 0),
    NUM("deltapw", ppmin_deltapw, 0, KIND_U16, 0),
    KEY("map", ppm_map[0], 1, KIND_PPM_MAP, WRITE_ALWAYS, CTX_TRAINER, FLAG_PREFIX, 0, 0, NULL),
};

static int read_protocol_opts(struct Model *m, const char *section, const char *name,
                              const char *value);
static int read_safety(struct Model *m, const char *section, const char *name, const char *value);

// Indexes sections[], so the two must keep the same order. SEC_TOP stays first because
// find_section starts its search at SEC_RADIO.
enum section_id {
    SEC_TOP,
    SEC_RADIO,
    SEC_PROTO_OPTS,
    SEC_CHANNEL,
    SEC_VIRTCHAN,
    SEC_MIXER,
    SEC_TRIM,
    SEC_SWASH,
    SEC_TIMER,
    SEC_TELEMALARM,
    SEC_DATALOG,
    SEC_SAFETY,
    SEC_PPM,
};

#define SECTION(name, match, count, zero, over, keys, unknown, args, result, special)              \
    { name, match, count, zero, over, keys, ARRAY_SIZE(keys), unknown, args, result, special }
#define UNKNOWN_SECTION_MSG "Unknown Section: '%s'\n"

// Fills the keys pointer of sections that have a special handler; their key count is 0, so the
// entry is not looked at.
static const struct model_key no_keys[1] = {};

// Matched in this order; indexed by enum section_id.
static const struct model_section sections[] = {
    SECTION("", MATCH_EXACT, 1, NULL, NULL, top_keys, UNKNOWN_SECTION_MSG, UNKNOWN_SECTION, 0,
            NULL),
    SECTION("radio", MATCH_EXACT, 1, NULL, NULL, radio_keys, "Unknown Radio Key: %s\n", UNKNOWN_KEY,
            0, NULL),
    {"protocol_opts", MATCH_EXACT, 1, NULL, NULL, no_keys, 0, NULL, 0, 0, read_protocol_opts},
    SECTION("channel", MATCH_NUMBERED, NUM_OUT_CHANNELS, "Unknown Channel: %s\n",
            "%s: Only %d channels are supported\n", channel_keys, "%s: Unknown key: %s\n",
            UNKNOWN_SECTION_KEY, 0, NULL),
    SECTION("virtchan", MATCH_NUMBERED, NUM_VIRT_CHANNELS, "Unknown Virtual Channel: %s\n",
            "%s: Only %d virtual channels are supported\n", virtchan_keys, "%s: Unknown key: %s\n",
            UNKNOWN_SECTION_KEY, 0, NULL),
    SECTION("mixer", MATCH_PREFIX, 1, NULL, NULL, mixer_keys, "%s: Couldn't parse key: %s\n",
            UNKNOWN_SECTION_KEY, 0, NULL),
    SECTION("trim", MATCH_NUMBERED, NUM_TRIMS, "Unknown Trim: %s\n",
            "%s: Only %d trims are supported\n", trim_keys, "%s: Unknown trim setting: %s\n",
            UNKNOWN_SECTION_KEY, 0, NULL),
    SECTION("swash", MATCH_EXACT, 1, NULL, NULL, swash_keys, UNKNOWN_SECTION_MSG, UNKNOWN_SECTION,
            0, NULL),
    SECTION("timer", MATCH_NUMBERED, NUM_TIMERS, "Unknown Timer: %s\n",
            "%s: Only %d timers are supported\n", timer_keys, UNKNOWN_SECTION_MSG, UNKNOWN_SECTION,
            0, NULL),
    SECTION("telemalarm", MATCH_NUMBERED, NUM_TELEM_ALARMS, "Unknown Telem-alarm: %s\n", NULL,
            telemalarm_keys, UNKNOWN_SECTION_MSG, UNKNOWN_SECTION, 0, NULL),
    SECTION("datalog", MATCH_EXACT, 1, NULL, NULL, datalog_keys, NULL, UNKNOWN_SECTION, 1, NULL),
    {"safety", MATCH_PREFIX, 1, NULL, NULL, no_keys, 0, NULL, 0, 0, read_safety},
    SECTION("ppm-in", MATCH_EXACT, 1, NULL, NULL, ppm_keys, UNKNOWN_SECTION_MSG, UNKNOWN_SECTION, 0,
            NULL),
};

/* Names */

static int ascii_lower(int c) {
    // Changes A to Z alone and does not depend on the locale, so the bytes of UTF-8 characters
    // pass through unchanged.
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Compares ignoring case and takes a blank and an underscore as equal, so "Big Box" matches
// "big_box". The result is -1, 0 or 1 by the first difference after this mapping.
s8 mapstrcasecmp(const char *s1, const char *s2) {
    for (;; s1++, s2++) {
        int c1 = ascii_lower((u8)*s1);
        int c2 = ascii_lower((u8)*s2);
        if (c1 == ' ') c1 = '_';
        if (c2 == ' ') c2 = '_';
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        // Both characters are equal at this point, so a zero here means that both strings end
        // together.
        if (!c1) return 0;
    }
}

// Looks a name up in three steps: the untranslated source names, the stick names by position, then
// the aliases. A leading '!' is taken off first and added to the result as INPUT_SOURCE_INVERT.
// When nothing matches it returns 0 and leaves *src alone.
static int find_source(const char *value, unsigned *src) {
    char str[NAME_BUF];
    unsigned inv = 0;
    if (value[0] == '!') {
        inv = INPUT_SOURCE_INVERT;
        value++;
    }
    // The upper bound is included, since source 0 takes a number of its own ahead of the real
    // ones.
    for (unsigned i = 0; i <= INPUT_NUM_SOURCES; i++) {
        if (mapstrcasecmp(INPUT_SourceNameReal(str, sizeof(str), i), value) == 0) {
            *src = i | inv;
            return 1;
        }
    }
    // The stick names stand in the order of the inputs from INP_AILERON on, so the first name
    // gives INP_AILERON and the next the input after it. This lets a file name sticks the way
    // KIND_TRIM_SRC writes them.
    for (unsigned i = 0; i < ARRAY_SIZE(tx_stick_names); i++) {
        if (mapstrcasecmp(tx_stick_names[i], value) == 0) {
            *src = (INP_AILERON + i) | inv;
            return 1;
        }
    }
    unsigned alias;
    const char *name;
    // The list of aliases has no count; a null name marks its end.
    for (unsigned i = 0; (name = INPUT_MapSourceName(i, &alias)); i++) {
        if (mapstrcasecmp(name, value) == 0) {
            *src = alias | inv;
            return 1;
        }
    }
    return 0;
}

// An unknown name prints a message and gives 0, the same as naming source 0. Callers that must
// tell the two apart use find_source.
int get_source(const char *section, const char *value) {
    unsigned src;
    if (find_source(value, &src)) return (int)src;
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return 0;
}

// Unlike source names, button names are compared with strcasecmp, so a blank and an underscore
// differ. An unknown name gives button 0 after a message.
int get_button(const char *section, const char *value) {
    for (unsigned i = 0; i < BUT_LAST; i++)
        if (strcasecmp(INPUT_ButtonName(i), value) == 0) return (int)i;
    tfp_printf("%s: Could not parse Button %s\n", section, value);
    return 0;
}

// Knows nothing of a leading '!': toggle_source strips it before calling, and for a trim's switch
// a name with one matches nothing.
static int find_abbrev_switch(const char *value, unsigned *src) {
    char str[NAME_BUF];
    for (unsigned i = 0; i <= INPUT_NUM_SOURCES; i++) {
        if (mapstrcasecmp(INPUT_SourceNameAbbrevSwitchReal(str, sizeof(str), i), value) == 0) {
            *src = i;
            return 1;
        }
    }
    return 0;
}

// A decimal number as atoi reads it, without its overflow: the unsigned 32-bit range reads back
// as written, and longer digit strings saturate rather than being undefined.
static s32 read_number(const char *value) {
    // Parsing stops at the first character that is not part of the number, and a text without
    // digits gives 0; find_record relies on this for a section name with its number missing.
    long long v = strtoll(value, NULL, 10);
    // Keeps the low 32 bits. 4294967295 becomes -1 here, and stored in an unsigned 32-bit field it
    // is 4294967295 again.
    return (s32)(u32)(unsigned long long)v;
}

// The minus sign counts as part of a number, so a name that follows a list must not begin with a
// digit or a minus.
static int is_list_char(char c) {
    return (c >= '0' && c <= '9') || c == '-';
}

// parse_int_list, also telling where the list ended.
static const char *parse_list(const char *ptr, void *vals, int max_count, int type, int *count) {
    // Reads numbers separated by commas until max_count is reached or something else begins. From
    // "10,20,Ail" it stores 10 and 20, sets the count to 2 and returns a pointer to "Ail".
    int n = 0;
    while (n < max_count && is_list_char(*ptr)) {
        s32 v = 0;
        int negative = 0;
        for (; is_list_char(*ptr); ptr++) {
            // A minus anywhere in the element makes it negative, because the sign is applied after
            // all its digits are read.
            if (*ptr == '-')
                negative = 1;
            else if (v < 1000000) // far beyond every element type; keeps the sum from overflowing
                v = v * 10 + (*ptr - '0');
        }
        if (negative) v = -v;
        // The type picks the element size of vals: 0 is s8 and 1 is u8, both clamped, while any
        // other is s16 and takes the low 16 bits. The caller's array must match, as nothing here
        // can check it.
        switch (type) {
        // Clamped to the symmetric range, so -128 is stored as -127.
        case 0:
            ((s8 *)vals)[n] = (s8)(v < -127 ? -127 : v > 127 ? 127 : v);
            break;
        case 1:
            ((u8 *)vals)[n] = (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
            break;
        default:
            ((s16 *)vals)[n] = (s16)v;
            break;
        }
        n++;
        if (*ptr != ',') break;
        // The comma is skipped even after the last number allowed, so for a toggle with five
        // numbers the returned pointer is already at the switch name.
        ptr++;
    }
    *count = n;
    return ptr;
}

// Elements the text does not supply keep their old values: "5,6" for a trim's three values changes
// the first two.
int parse_int_list(const char *ptr, void *vals, int max_count, int type) {
    int count;
    parse_list(ptr, vals, max_count, type, &count);
    return count;
}

static const char *word_of(const struct word_list *w, int idx) {
    return w->words ? w->words[idx] : w->name(idx);
}

// The index of the word that value names, or -1.
static int find_word(const struct word_list *w, const char *value) {
    // The first match wins, and the list decides whether blanks and underscores are treated alike.
    for (int i = 0; i < w->count; i++) {
        const char *word = word_of(w, i);
        if ((w->map ? mapstrcasecmp(word, value) : strcasecmp(word, value)) == 0) return i;
    }
    return -1;
}

/* Fields */

static u8 *field_of(struct Model *m, const struct model_key *k, int index) {
    // For "speed" in section channel3 the index is 2, which gives the offset of limits[0].speed
    // plus two times the size of struct Limit.
    return (u8 *)m + k->offset + index * k->stride;
}

// Fields wider than a word (texts, lists) give their first bytes; only the kinds that hold a
// number look at the result.
static u32 get_raw(const u8 *field, u8 size) {
    // Wider fields are copied with memcpy because the byte pointer promises neither the alignment
    // nor the type that a direct access would need.
    if (size == 1) return *field;
    if (size == 2) {
        u16 v;
        memcpy(&v, field, sizeof(v));
        return v;
    }
    u32 v = 0;
    memcpy(&v, field, size < sizeof(v) ? size : sizeof(v));
    return v;
}

// Sizes 1 and 2 are cut to fit; for any other size four bytes are written, so a key that stores a
// number must name a field of 1, 2 or 4 bytes.
static void set_raw(u8 *field, u8 size, u32 v) {
    if (size == 1) {
        *field = (u8)v;
    } else if (size == 2) {
        u16 w = (u16)v;
        memcpy(field, &w, sizeof(w));
    } else {
        memcpy(field, &v, sizeof(v));
    }
}

// Gives the field as a signed number so that it can be compared with the key's default. U32 values
// above the signed range come out negative and are cast back when printed.
static s32 get_number(const struct model_key *k, const u8 *field) {
    u32 v = get_raw(field, k->size);
    if (k->kind == KIND_S8) return (s8)v;
    if (k->kind == KIND_S16) return (s16)v;
    return (s32)v;
}

// Without a mask the whole field is meant: 0xFF for one byte, 0xFFFF for two. Four bytes are
// handled apart because shifting a 32-bit 1 by 32 is undefined.
static u32 field_mask(const struct model_key *k) {
    if (k->mask) return k->mask;
    return k->size >= 4 ? 0xFFFFFFFFu : (1u << (8 * k->size)) - 1;
}

// Position of the lowest set bit: 6 for 0xC0, 0 for 0x3F. A mask of 0 would loop for ever;
// field_mask replaces it with the full field beforehand.
static unsigned mask_shift(u32 mask) {
    unsigned shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

// Brings the masked bits down to start at 0: for the mode key, 0x48 with mask 0xC0 gives 1.
static u32 get_bits(const struct model_key *k, const u8 *field) {
    u32 mask = field_mask(k);
    return (get_raw(field, k->size) & mask) >> mask_shift(mask);
}

// Changes just the masked bits and keeps their neighbours. Setting mode 2 in 0x48 gives 0x88, so
// the channel count of 8 survives. Bits of v beyond the mask are dropped.
static void set_bits(const struct model_key *k, u8 *field, u32 v) {
    u32 mask = field_mask(k);
    u32 old = get_raw(field, k->size);
    set_raw(field, k->size, (old & ~mask) | ((v << mask_shift(mask)) & mask));
}

// With FLAG_BY_INDEX the bit follows the record: telemalarm3 has index 2 and so uses the bit with
// value 4.
static u32 flag_bits(const struct model_key *k, int index) {
    return k->flags & FLAG_BY_INDEX ? 1u << index : k->mask;
}

/* Reading */

static int mixer_used(const struct Mixer *mixer) {
    // A source of 0 marks a free slot. The top bit is left out of the test, so 0x80 on its own is
    // free as well.
    return (mixer->src & 0x7F) != 0;
}

// Returns NUM_MIXERS when no slot is free. While a file is read the used slots lie at the front,
// which lets find_record take the slot before the first free one as the current mixer.
static int first_free_mixer(const struct Model *m) {
    for (int i = 0; i < NUM_MIXERS; i++)
        if (!mixer_used(&m->mixers[i])) return i;
    return NUM_MIXERS;
}

static void print_miss(const struct word_list *w, const char *section, const char *value) {
    if (w->miss_args == ARGS_VALUE)
        tfp_printf(w->miss, value);
    else
        tfp_printf(w->miss, section, value);
}

// Stores the value of the matching word, its position plus the list's base. Without a match the
// field keeps its value, and the list decides on message and result.
static int read_word(const struct model_key *k, u8 *field, const char *section, const char *value) {
    const struct word_list *w = k->words;
    int idx = find_word(w, value);
    if (idx >= 0) {
        set_bits(k, field, (u32)(idx + w->base));
        return 1;
    }
    if (w->miss) print_miss(w, section, value);
    return w->miss_result;
}

// An unknown name prints a message but still returns 1, so the rest of the file is read with the
// protocol as it was.
static int read_protocol(struct Model *m, const char *value) {
    for (int i = 0; i < (int)PROTOCOL_COUNT; i++) {
        if (strcasecmp(ProtocolNames[i], value) == 0) {
            m->protocol = (enum Protocols)i;
            PROTOCOL_Load(1);
            return 1;
        }
    }
    tfp_printf("Unknown protocol: %s\n", value);
    return 1;
}

// An icon is a file in the icon folder: nothing absolute, no way up and out of it.
static int icon_inside_folder(const char *value) {
    if (value[0] == '/' || value[0] == '\\' || strchr(value, ':')) return 0;
    const char *part = value;
    while (*part) {
        // Both kinds of slash separate parts, and a part is refused when it is exactly two dots. A
        // name such as "a..b.bmp" therefore passes.
        size_t len = strcspn(part, "/\\");
        if (len == 2 && part[0] == '.' && part[1] == '.') return 0;
        part += len;
        if (*part) part++;
    }
    return 1;
}

// A refused name leaves the icon unchanged and does not count as a parse error.
static int read_icon(struct Model *m, const char *value) {
    if (!icon_inside_folder(value)) {
        tfp_printf("Icon must be a file in %s: %s\n", ICON_DIR, value);
        return 1;
    }
    CONFIG_ParseIconName(m->icon, value);
    return 1;
}

// Opens a mixer in the first free slot. Once its source is nonzero the slot counts as used, and
// from then on find_record sends the section's other keys to it.
static int read_mixer_src(struct Model *m, const char *section, const char *value) {
    int slot = first_free_mixer(m);
    if (slot == NUM_MIXERS) {
        tfp_printf("%s: Only %d mixers are supported\n", section, NUM_MIXERS);
        return 1;
    }
    m->mixers[slot].src = (u8)get_source(section, value);
    return 1;
}

// A destination that is no output or virtual channel makes the mixer one that packing drops.
static int read_mixer_dest(struct Mixer *mixer, const char *section, const char *value) {
    unsigned src;
    if (!find_source(value, &src)) {
        tfp_printf("%s: Could not parse Source %s\n", section, value);
    } else if (src >= INPUT_FIRST_CHANNEL && src < INPUT_FIRST_PPM) {
        // Outputs and virtual channels are numbered together from 0, so the source
        // INPUT_FIRST_CHANNEL becomes destination 0.
        mixer->dest = (u8)(src - INPUT_FIRST_CHANNEL);
        return 1;
    } else {
        tfp_printf("%s: Mixer destination is not a channel: %s\n", section, value);
    }
    // The "src" line has already taken the slot, so the mixer is marked here and left for
    // MIXER_SetMixers to drop after the parse.
    mixer->dest = DEST_INVALID;
    return 0;
}

// Telemetry sources count from 1, because an alarm whose source is 0 is unused and is not written.
static int read_telem_src(u8 *field, const char *section, const char *value) {
    char str[NAME_BUF];
    for (int i = 1; i <= TELEMETRY_GetNumTelemSrc(); i++) {
        if (strcasecmp(TELEMETRY_ShortName(str, i), value) == 0) {
            *field = (u8)i;
            return 1;
        }
    }
    tfp_printf("%s: Unknown telemetry src: %s\n", section, value);
    return 0;
}

// Sets one bit per logged item: item 10 is bit 2 of byte 1. The key may occur many times and the
// bits add up; a name that matches no item is passed over.
static void read_dlog_source(struct Model *m, const char *value) {
    char str[NAME_BUF];
    for (int i = 0; i < DLOG_LAST; i++) {
        const char *name = DATALOG_Source(str, sizeof(str), i);
        // Items without a name are skipped, otherwise an empty value would select the first of
        // them.
        if (name[0] && mapstrcasecmp(name, value) == 0) {
            m->datalog.source[i / 8] |= (u8)(1 << (i % 8));
            return;
        }
    }
}

static void read_ppm_map(struct Model *m, const char *section, const char *name,
                         const char *value) {
    // "map3" gives 3 and fills ppm_map[2]. A missing number reads as 0 and is ignored, as is one
    // above NUM_TRAINER_INPUTS.
    long n = read_number(name + strlen("map"));
    if (n < 1 || n > NUM_TRAINER_INPUTS) return;
    int src = get_source(section, value);
    // In this mode the entry is a channel number from 0, with -1 for a source that is no channel;
    // in the others it is the source itself. write_ppm_map makes the same distinction.
    if (PPM_MODE(m->num_ppmin) == PPM_IN_TRAIN1)
        m->ppm_map[n - 1] =
            (s8)(src >= INPUT_FIRST_CHANNEL && src < INPUT_FIRST_PPM ? src - INPUT_FIRST_CHANNEL
                                                                     : -1);
    else
        m->ppm_map[n - 1] = (s8)src;
}

// Stores one value according to the key's kind and returns the handler's result, where 0 means an
// error. The index must already be checked, since it is used to address the record directly.
static int read_key(struct Model *m, const struct model_key *k, int index, const char *section,
                    const char *name, const char *value) {
    u8 *field = field_of(m, k, index);
    switch (k->kind) {
    case KIND_U8:
    case KIND_S8:
    case KIND_U16:
    case KIND_S16:
    case KIND_U32:
    case KIND_S32:
        set_raw(field, k->size, (u32)read_number(value));
        return 1;
    case KIND_SOURCE:
    case KIND_TRIM_SRC:
        set_raw(field, k->size, (u32)get_source(section, value));
        return 1;
    case KIND_BUTTON:
        set_raw(field, k->size, (u32)get_button(section, value));
        return 1;
    case KIND_SWITCH: {
        unsigned src;
        if (find_abbrev_switch(value, &src)) set_raw(field, k->size, src);
        return 1;
    }
    case KIND_STRING:
        // The mask is the number of characters, and strlcpy wants the buffer size with the
        // terminator: 22 characters take 23 bytes. Longer text is cut.
        strlcpy((char *)field, value, k->mask + 1);
        return 1;
    case KIND_FLAG: {
        u32 bits = flag_bits(k, index);
        u32 old = get_raw(field, k->size);
        if (read_number(value))
            set_raw(field, k->size, old | bits);
        else if (!(k->flags & FLAG_SET_ONLY))
            set_raw(field, k->size, old & ~bits);
        return 1;
    }
    case KIND_WORD:
        return read_word(k, field, section, value);
    case KIND_NUMBITS: {
        s32 v = read_number(value);
        // The largest value the bits can hold: 63 for mask 0x3F, so a count of 70 is stored as 63
        // rather than losing its upper bits.
        s32 max = (s32)(field_mask(k) >> mask_shift(field_mask(k)));
        set_bits(k, field, (u32)(v < 0 ? 0 : v > max ? max : v));
        return 1;
    }
    case KIND_PROTOCOL:
        return read_protocol(m, value);
    case KIND_ICON:
        return read_icon(m, value);
    case KIND_AUTOMAP:
        auto_map = read_number(value) != 0;
        return 1;
    case KIND_IGNORE:
        return 1;
    case KIND_MIXER_SRC:
        return read_mixer_src(m, section, value);
    case KIND_MIXER_DEST:
        return read_mixer_dest(&m->mixers[index], section, value);
    case KIND_POINTS:
        parse_int_list(value, m->mixers[index].curve.points, MAX_POINTS, 0);
        return 1;
    case KIND_FAILSAFE: {
        struct Limit *limit = &m->limits[index];
        if (strcasecmp(value, "off") == 0) {
            // Clears the enable bit and leaves the failsafe number as it is; the flag alone tells
            // whether a failsafe is set.
            limit->flags &= (u8)~CH_FAILSAFE_EN;
        } else {
            limit->failsafe = (s8)read_number(value);
            limit->flags |= CH_FAILSAFE_EN;
        }
        return 1;
    }
    case KIND_MIN:
        // The file has the limit as a negative number and the field holds its size, so "-150" is
        // stored as 150. The unsigned subtraction avoids overflow for the lowest number.
        m->limits[index].min = (u8)(0u - (u32)read_number(value));
        return 1;
    case KIND_TRIM_VALUE:
        parse_int_list(value, m->trims[index].value, 3, 0);
        return 1;
    case KIND_TELEM_SRC:
        return read_telem_src(field, section, value);
    case KIND_DLOG_SOURCE:
        read_dlog_source(m, value);
        return 1;
    case KIND_PPM_MAP:
        read_ppm_map(m, section, name, value);
        return 1;
    default:
        return 0;
    }
}

static const struct model_key *find_key(const struct model_section *s, const char *name) {
    for (unsigned i = 0; i < s->num_keys; i++) {
        const struct model_key *k = &s->keys[i];
        if (k->flags & FLAG_PREFIX) {
            // Just the length of the table's name is compared, so "map3" finds "map"; the number
            // is left for the reading function to check.
            if (strncasecmp(k->name, name, strlen(k->name)) == 0) return k;
        } else if (strcasecmp(k->name, name) == 0) {
            return k;
        }
    }
    return NULL;
}

// A section without a message, such as datalog, returns its result silently, which lets unknown
// keys pass.
static int unknown_key(const struct model_section *s, const char *section, const char *name) {
    if (!s->unknown) return s->unknown_result;
    if (s->unknown_args == UNKNOWN_SECTION)
        tfp_printf(s->unknown, section);
    else if (s->unknown_args == UNKNOWN_KEY)
        tfp_printf(s->unknown, name);
    else
        tfp_printf(s->unknown, section, name);
    return s->unknown_result;
}

// For prefix and numbered sections only the beginning is compared, so "channel12" finds "channel"
// and find_record judges the number. The first match wins; a new name that begins with an existing
// prefix must stand before it in the table.
static const struct model_section *find_section(const char *section) {
    for (unsigned i = SEC_RADIO; i < ARRAY_SIZE(sections); i++) {
        const struct model_section *s = &sections[i];
        if (s->match == MATCH_EXACT ? strcasecmp(section, s->name) == 0
                                    : strncasecmp(section, s->name, strlen(s->name)) == 0)
            return s;
    }
    return NULL;
}

// The record a line of section s applies to; -1: the line is to be ignored (result in *result).
static int find_record(const struct Model *m, const struct model_section *s, const char *section,
                       const char *name, int *result) {
    *result = 1;
    if (s == &sections[SEC_MIXER]) {
        // read_mixer_src picks the slot itself, so the 0 returned here is just a valid index and
        // not the mixer's number.
        if (strcasecmp(name, "src") == 0) return 0; // finds its own slot
        // The mixer before the first free slot is the one the last "src" line opened.
        int slot = first_free_mixer(m) - 1;
        return slot; // -1 before the first mixer: nothing to apply to
    }
    if (s->match != MATCH_NUMBERED) return 0;
    // Section numbers start at 1 and records at 0, so "channel12" gives index 11. A name without a
    // number reads as 0 and is an error.
    s32 n = read_number(section + strlen(s->name));
    if (n < 1) {
        tfp_printf(s->zero_msg, section);
        *result = 0;
        return -1;
    }
    if (n > s->count) {
        if (s->over_msg) tfp_printf(s->over_msg, section, s->count);
        // *result is still 1, so a record beyond the limit is skipped without marking the file as
        // damaged.
        return -1;
    }
    return n - 1;
}

/* Lines for a module that is not fitted */

// Without its protocol's module a model's protocol options, telemetry alarms and telemetry
// boxes cannot be understood: their lines are kept as the file has them and written back
// unchanged, for as long as the model keeps that protocol and the module stays missing.
#define KEPT_OPTS_SIZE  256
// For one alarm, with its lines stored one after the other as they will be written.
#define KEPT_ALARM_SIZE 128
#define KEPT_NAME_SIZE  24

// An entry's position in kept.boxes equals that of its element in pagecfg2; type and coordinates
// are compared as well, because the element there may change later.
struct kept_box {
    u8 used;
    u8 type;
    u16 x, y; // the element the name belongs to, so that a moved or new one never gets it
    char name[KEPT_NAME_SIZE];
};

// Filled while a model is read and used when it is written. It is not part of Model, so its
// content does not enter the checksum.
static struct {
    int protocol;
    char opts[KEPT_OPTS_SIZE];
    char alarms[NUM_TELEM_ALARMS][KEPT_ALARM_SIZE];
    struct kept_box boxes[NUM_ELEMS];
} kept;

static void forget_kept_lines(void) {
    memset(&kept, 0, sizeof(kept));
    // -1 is no protocol, whereas the 0 left by memset could equal a real protocol number and make
    // keeping() hold by accident.
    kept.protocol = -1;
}

static int module_missing(const struct Model *m) {
    return m->protocol != PROTOCOL_NONE && !PROTOCOL_HasModule(m->protocol);
}

static int keeping(const struct Model *m) {
    return module_missing(m) && (int)m->protocol == kept.protocol;
}

// Appends "name=value" to a store of lines; a line that does not fit is reported and dropped.
static void keep_line(char *store, size_t size, const char *section, const char *name,
                      const char *value) {
    size_t used = strlen(store);
    // Counts the '=' and the line feed; ">=" below leaves the last byte for the terminator.
    // "value=100" needs 10 bytes and so fits in a store of 128 as long as at most 117 are used.
    size_t need = strlen(name) + 1 + strlen(value) + 1;
    if (used + need >= size) {
        tfp_printf("%s: no room to keep %s=%s for the missing module\n", section, name, value);
        return;
    }
    tfp_snprintf(store + used, (int)(size - used), "%s=%s\n", name, value);
}

static void keep_for_module(const struct Model *m) {
    kept.protocol = m->protocol;
}

// Called once per line of a model or template file. It settles the section, then the record, then
// diverts lines for a missing module, and only then looks for a key. The order matters: the alarm
// store and the special handlers need a checked index.
static int model_ini_handler(void *user, const char *section, const char *name, const char *value) {
    struct Model *m = (struct Model *)user;
    // Fed on each line, so that a long file does not let the watchdog run out during the parse.
    CLOCK_ResetWatchdog();
    const struct model_section *s;
    if (!section[0]) {
        s = &sections[SEC_TOP];
    } else if (strncasecmp(section, LAYOUT_PREFIX, strlen(LAYOUT_PREFIX)) == 0) {
        // Sections beginning with "gui-" belong to the layout, which uses the same handler whether
        // it stands in a model file or in a file of its own.
        return layout_ini_handler(user, section, name, value);
    } else if (!(s = find_section(section))) {
        tfp_printf(UNKNOWN_SECTION_MSG, section);
        return 0;
    }
    int result;
    int index = find_record(m, s, section, name, &result);
    if (index < 0) return result;
    // The alarm's source stays 0 here, and that is how write_model recognises that the kept lines
    // are to be written in its place.
    if (s == &sections[SEC_TELEMALARM] && module_missing(m)) {
        keep_for_module(m);
        keep_line(kept.alarms[index], KEPT_ALARM_SIZE, section, name, value);
        return 1;
    }
    if (s->special) return s->special(m, section, name, value);
    const struct model_key *k = find_key(s, name);
    if (!k) return unknown_key(s, section, name);
    return read_key(m, k, index, section, name, value);
}

// An option's position in the protocol's list is also its index in proto_opts, for reading and for
// writing.
static int read_protocol_opts(struct Model *m, const char *section, const char *name,
                              const char *value) {
    const char **list = PROTOCOL_GetOptions();
    if (!list) {
        if (module_missing(m)) {
            keep_for_module(m);
            keep_line(kept.opts, KEPT_OPTS_SIZE, section, name, value);
        }
        return 1;
    }
    struct ProtoOption opt;
    for (int k = 0; PROTOCOL_GetOption(list, k, &opt); k++) {
        if (mapstrcasecmp(opt.label, name) != 0) continue;
        if (opt.is_range) {
            m->proto_opts[k] = (s16)read_number(value);
            return 1;
        }
        for (int i = 0; i < opt.num_values; i++) {
            if (mapstrcasecmp(opt.values[i], value) == 0) {
                // For an option with named values the position of the value is stored, not its
                // text; write_protocol_opts turns it back.
                m->proto_opts[k] = (s16)i;
                return 1;
            }
        }
        tfp_printf("Unknown protocol option '%s' for '%s'\n", value, name);
        return 1;
    }
    // The protocol has no option of this name, which counts as an error; an unknown value of a
    // known option is just reported.
    return 0;
}

// Only plain sources have an entry: an inverted one would index past the table.
static int read_safety(struct Model *m, const char *section, const char *name, const char *value) {
    unsigned src = 0;
    // Entry 0 belongs to "auto", so src keeps its 0 for that name, and a source that itself
    // resolves to 0 is refused.
    if (strcasecmp(name, "auto") != 0 &&
        (!find_source(name, &src) || src == 0 || src >= NUM_SAFETY)) {
        tfp_printf(UNKNOWN_SECTION_MSG, section);
        return 0;
    }
    for (unsigned i = 0; i < ARRAY_SIZE(safety_words); i++) {
        if (strcasecmp(safety_words[i], value) == 0) {
            m->safety[src] = (u8)i;
            return 1;
        }
    }
    tfp_printf(UNKNOWN_SECTION_MSG, section);
    return 0;
}

/* Writing */

static int context_holds(const struct Model *m, u8 ctx, int index) {
    // index is the record of the key's own section: a mixer for CTX_CURVE and a timer for the two
    // timer contexts. The trainer context concerns the model as a whole and ignores it.
    switch (ctx) {
    case CTX_CURVE:
        return CURVE_TYPE(&m->mixers[index].curve) != CURVE_NONE;
    case CTX_COUNTDOWN:
        return m->timer[index].type == TIMER_COUNTDOWN ||
               m->timer[index].type == TIMER_COUNTDOWN_PROP;
    case CTX_PERMANENT:
        return m->timer[index].type == TIMER_PERMANENT;
    case CTX_TRAINER: {
        unsigned mode = PPM_MODE(m->num_ppmin);
        return mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2;
    }
    default:
        return 1;
    }
}

static void write_points(FILE *fh, const struct Mixer *mixer, const char *name) {
    // Works on a copy, so counting the points cannot change the mixer.
    struct Curve curve = mixer->curve;
    unsigned n = CURVE_NumPoints(&curve);
    tfp_fprintf(fh, "%s=", name);
    // The comma goes before each point but the first, giving lines like "points=0,50,100", which
    // parse_int_list reads back.
    for (unsigned i = 0; i < n && i < MAX_POINTS; i++)
        tfp_fprintf(fh, i ? ",%d" : "%d", curve.points[i]);
    tfp_fprintf(fh, "\n");
}

static void write_ppm_map(FILE *fh, const struct Model *m) {
    char str[NAME_BUF];
    unsigned mode = PPM_MODE(m->num_ppmin);
    // Writes the lines of all inputs in one go, numbered from 1, although the table has a single
    // entry for them.
    for (int j = 0; j < NUM_TRAINER_INPUTS; j++) {
        if (m->ppm_map[j] == -1) continue;
        // The entry is a signed byte; going through u8 restores sources above 127, so that a
        // stored -126 becomes 130 again.
        unsigned src = (u8)m->ppm_map[j];
        if (mode == PPM_IN_TRAIN1) src = (unsigned)(m->ppm_map[j] + INPUT_FIRST_CHANNEL);
        tfp_fprintf(fh, "map%d=%s\n", j + 1, INPUT_SourceNameReal(str, sizeof(str), src));
    }
}

// The counterpart of read_key: a kind's text here must be one that read_key turns back into the
// same value. A key is skipped when its context does not hold, even if its field is set.
static void write_key(FILE *fh, struct Model *m, const struct model_key *k, int index) {
    if (k->when == WRITE_NEVER || !context_holds(m, k->ctx, index)) return;
    char str[NAME_BUF];
    const u8 *field = field_of(m, k, index);
    s32 v = get_number(k, field);
    int wanted = k->when == WRITE_ALWAYS || v != k->def;
    switch (k->kind) {
    case KIND_U8:
    case KIND_S8:
    case KIND_U16:
    case KIND_S16:
    case KIND_S32:
        if (wanted) tfp_fprintf(fh, "%s=%d\n", k->name, (int)v);
        break;
    case KIND_U32:
        // Printed unsigned so that numbers from 2147483648 up do not appear negative.
        if (wanted) tfp_fprintf(fh, "%s=%u\n", k->name, (unsigned)v);
        break;
    case KIND_SOURCE:
        if (wanted)
            tfp_fprintf(fh, "%s=%s\n", k->name,
                        INPUT_SourceNameReal(str, sizeof(str), (unsigned)v));
        break;
    case KIND_BUTTON:
        if (wanted) tfp_fprintf(fh, "%s=%s\n", k->name, INPUT_ButtonName((unsigned)v));
        break;
    case KIND_SWITCH:
        if (wanted)
            tfp_fprintf(fh, "%s=%s\n", k->name,
                        INPUT_SourceNameAbbrevSwitchReal(str, sizeof(str), (unsigned)v));
        break;
    case KIND_STRING:
        if (k->when == WRITE_ALWAYS || field[0])
            tfp_fprintf(fh, "%s=%s\n", k->name, (const char *)field);
        break;
    case KIND_FLAG: {
        int set = (get_raw(field, k->size) & flag_bits(k, index)) != 0;
        // For a bit that clear_model sets, such as "usetrim": a missing line means set, so the
        // cleared state is the one that has to be written.
        if (k->flags & FLAG_WRITE_CLEAR) {
            if (!set) tfp_fprintf(fh, "%s=0\n", k->name);
        } else if (set) {
            tfp_fprintf(fh, "%s=1\n", k->name);
        }
        break;
    }
    case KIND_WORD: {
        // Back from the stored value to the position in the list; a value below the base gives a
        // negative number and is left out like one beyond the end.
        s32 idx = (s32)get_bits(k, field) - k->words->base;
        if (idx < 0 || idx >= k->words->count) break; // names nothing: left out
        if (k->when == WRITE_ALWAYS || idx + k->words->base != k->def)
            tfp_fprintf(fh, "%s=%s\n", k->name, word_of(k->words, idx));
        break;
    }
    case KIND_NUMBITS:
        tfp_fprintf(fh, "%s=%d\n", k->name, (int)get_bits(k, field));
        break;
    case KIND_PROTOCOL:
        // The cast turns a negative number into a large one, so a single comparison keeps the
        // index inside ProtocolNames.
        if ((unsigned)m->protocol < PROTOCOL_COUNT)
            tfp_fprintf(fh, "%s=%s\n", k->name, ProtocolNames[m->protocol]);
        break;
    case KIND_ICON:
        if (m->icon[0]) {
            const char *icon = m->icon;
            // read_icon puts the folder in front again, so leaving it in would double it at the
            // next load.
            if (strncmp(icon, ICON_DIR, strlen(ICON_DIR)) == 0) icon += strlen(ICON_DIR);
            tfp_fprintf(fh, "%s=%s\n", k->name, icon);
        }
        break;
    case KIND_MIXER_SRC:
    case KIND_MIXER_DEST:
        tfp_fprintf(fh, "%s=%s\n", k->name,
                    INPUT_SourceNameReal(
                        str, sizeof(str),
                        (unsigned)v + (k->kind == KIND_MIXER_DEST ? INPUT_FIRST_CHANNEL : 0)));
        break;
    case KIND_POINTS:
        write_points(fh, &m->mixers[index], k->name);
        break;
    case KIND_FAILSAFE:
        // The flag decides, not the number, so an enabled failsafe of 0 is written as well.
        if (m->limits[index].flags & CH_FAILSAFE_EN)
            tfp_fprintf(fh, "%s=%d\n", k->name, m->limits[index].failsafe);
        break;
    case KIND_MIN:
        if (wanted) tfp_fprintf(fh, "%s=%d\n", k->name, -(int)m->limits[index].min);
        break;
    case KIND_TRIM_SRC:
        // The sticks get their position names, which find_source accepts in its second step.
        if (v >= INP_AILERON && v <= INP_RUDDER)
            tfp_fprintf(fh, "%s=%s\n", k->name, tx_stick_names[v - INP_AILERON]);
        else
            tfp_fprintf(fh, "%s=%s\n", k->name,
                        INPUT_SourceNameReal(str, sizeof(str), (unsigned)v));
        break;
    case KIND_TRIM_VALUE: {
        const s8 *value = m->trims[index].value;
        // One value other than 0 brings out all three, because the list is read by position.
        if (value[0] || value[1] || value[2])
            tfp_fprintf(fh, "%s=%d,%d,%d\n", k->name, value[0], value[1], value[2]);
        break;
    }
    case KIND_TELEM_SRC:
        tfp_fprintf(fh, "%s=%s\n", k->name, TELEMETRY_ShortName(str, (int)v));
        break;
    case KIND_DLOG_SOURCE:
        for (int i = 0; i < DLOG_LAST; i++)
            if (m->datalog.source[i / 8] & (1 << (i % 8)))
                tfp_fprintf(fh, "%s=%s\n", k->name, DATALOG_Source(str, sizeof(str), i));
        break;
    case KIND_PPM_MAP:
        write_ppm_map(fh, m);
        break;
    default:
        break;
    }
}

static void write_keys(FILE *fh, struct Model *m, enum section_id id, int index) {
    const struct model_section *s = &sections[id];
    for (unsigned i = 0; i < s->num_keys; i++)
        write_key(fh, m, &s->keys[i], index);
}

// The number is index + 1, the reverse of what find_record does. Mixer sections carry no number
// and are told apart by their order alone.
static void write_header(FILE *fh, enum section_id id, int index) {
    if (sections[id].match == MATCH_NUMBERED)
        tfp_fprintf(fh, "[%s%d]\n", sections[id].name, index + 1);
    else
        tfp_fprintf(fh, "[%s]\n", sections[id].name);
}

// Every mixer of dest, each as its own section; returns how many.
static int write_mixers(FILE *fh, struct Model *m, int dest) {
    // Going by destination keeps a channel's mixers together in the file and in their order. A
    // mixer whose destination is DEST_INVALID matches no channel and is not written.
    int count = 0;
    for (int i = 0; i < NUM_MIXERS; i++) {
        if (!mixer_used(&m->mixers[i]) || m->mixers[i].dest != dest) continue;
        write_header(fh, SEC_MIXER, 0);
        write_keys(fh, m, SEC_MIXER, i);
        count++;
    }
    return count;
}

// Has to cover every limit in channel_keys: a field missing here would be lost whenever it is the
// only one changed, since the channel then gets no section.
static int is_default_limit(const struct Limit *l) {
    return !l->flags && !l->safetysw && !l->safetyval && l->max == DEFAULT_MAX &&
           l->min == DEFAULT_MIN && l->servoscale == DEFAULT_SCALE && !l->servoscale_neg &&
           !l->failsafe && !l->speed && !l->subtrim;
}

static void write_protocol_opts(FILE *fh, struct Model *m) {
    const char **list = PROTOCOL_GetOptions();
    // No options are known without the module, so the lines kept from the file are written back;
    // they end in line feeds already, and the extra one gives the blank line after the section.
    if (!list && keeping(m) && kept.opts[0]) {
        write_header(fh, SEC_PROTO_OPTS, 0);
        tfp_fprintf(fh, "%s\n", kept.opts);
    }
    if (!list) return;
    write_header(fh, SEC_PROTO_OPTS, 0);
    struct ProtoOption opt;
    for (int k = 0; PROTOCOL_GetOption(list, k, &opt); k++) {
        // A value outside the option's list gets no line, so no text is looked up beyond its
        // values.
        s16 v = m->proto_opts[k];
        if (opt.is_range)
            tfp_fprintf(fh, "%s=%d\n", opt.label, v);
        else if (v >= 0 && v < opt.num_values)
            tfp_fprintf(fh, "%s=%s\n", opt.label, opt.values[v]);
    }
    tfp_fprintf(fh, "\n");
}

static void write_safety(FILE *fh, const struct Model *m) {
    char str[NAME_BUF];
    write_header(fh, SEC_SAFETY, 0);
    for (unsigned i = 0; i < NUM_SAFETY; i++) {
        u8 v = m->safety[i];
        // 0 is "none" and is the state after clearing, so it needs no line; numbers without a word
        // are left out as well.
        if (!v || v >= ARRAY_SIZE(safety_words)) continue;
        tfp_fprintf(fh, "%s=%s\n", i ? INPUT_SourceNameReal(str, sizeof(str), i) : "Auto",
                    safety_words[v]);
    }
}

static void write_layout(FILE *fh, const struct Model *m);

// Order matters for reading back: the protocol must be known before its options, alarms and boxes.
// A channel gets a section only when something differs from the defaults, yet its mixers are
// written either way.
static void write_model(FILE *fh, struct Model *m) {
    // These keys have no section header, so they must come before the first one.
    write_keys(fh, m, SEC_TOP, 0);
    write_header(fh, SEC_RADIO, 0);
    write_keys(fh, m, SEC_RADIO, 0);
    tfp_fprintf(fh, "\n");
    write_protocol_opts(fh, m);
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        if (!is_default_limit(&m->limits[ch]) || m->templates[ch] != MIXERTEMPLATE_NONE) {
            write_header(fh, SEC_CHANNEL, ch);
            write_keys(fh, m, SEC_CHANNEL, ch);
            write_mixers(fh, m, ch);
            tfp_fprintf(fh, "\n");
        } else if (write_mixers(fh, m, ch)) {
            tfp_fprintf(fh, "\n");
        }
    }
    for (int v = 0; v < NUM_VIRT_CHANNELS; v++) {
        if (m->virtname[v][0] || m->templates[NUM_OUT_CHANNELS + v] != MIXERTEMPLATE_NONE) {
            write_header(fh, SEC_VIRTCHAN, v);
            write_keys(fh, m, SEC_VIRTCHAN, v);
        }
        if (write_mixers(fh, m, NUM_OUT_CHANNELS + v)) tfp_fprintf(fh, "\n");
    }
    // With the mode off the whole section is missing, so channel count, pulse widths and map come
    // back as clear_model's defaults.
    if (PPM_MODE(m->num_ppmin) != PPM_IN_OFF) {
        write_header(fh, SEC_PPM, 0);
        write_keys(fh, m, SEC_PPM, 0);
        tfp_fprintf(fh, "\n");
    }
    for (int i = 0; i < NUM_TRIMS; i++) {
        if (!m->trims[i].src) continue;
        write_header(fh, SEC_TRIM, i);
        write_keys(fh, m, SEC_TRIM, i);
    }
    if (m->swash_type != SWASH_TYPE_NONE) {
        write_header(fh, SEC_SWASH, 0);
        write_keys(fh, m, SEC_SWASH, 0);
    }
    for (int i = 0; i < NUM_TIMERS; i++) {
        if (!m->timer[i].src && m->timer[i].type == TIMER_STOPWATCH) continue;
        write_header(fh, SEC_TIMER, i);
        write_keys(fh, m, SEC_TIMER, i);
    }
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        // Applies while the alarm itself is empty; one that has been set since replaces the kept
        // lines, which already end in a line feed of their own.
        if (!m->telem_alarm[i] && keeping(m) && kept.alarms[i][0]) {
            write_header(fh, SEC_TELEMALARM, i);
            tfp_fprintf(fh, "%s", kept.alarms[i]);
        }
        if (!m->telem_alarm[i]) continue;
        write_header(fh, SEC_TELEMALARM, i);
        write_keys(fh, m, SEC_TELEMALARM, i);
    }
    write_header(fh, SEC_DATALOG, 0);
    write_keys(fh, m, SEC_DATALOG, 0);
    write_safety(fh, m);
    write_layout(fh, m);
}

/* Model files */

static void get_model_file(char *file, u8 model_num) {
    // Number 0 is the default model that CONFIG_ResetModel reads. The buffer must hold PATH_LEN
    // bytes.
    if (model_num == 0)
        strlcpy(file, "models/default.ini", PATH_LEN);
    else
        tfp_snprintf(file, PATH_LEN, "models/model%d.ini", model_num);
}

// The file a save is written to first; renamed over the model file once complete.
static void get_temp_file(char *file, u8 model_num) {
    // Stands in the same folder and differs just in its ending, so each model has its own
    // temporary file.
    if (model_num == 0)
        strlcpy(file, "models/default.tmp", PATH_LEN);
    else
        tfp_snprintf(file, PATH_LEN, "models/model%d.tmp", model_num);
}

// A full clear is for loading a model. Otherwise, for a template, mixers, channel templates, trims
// and swash settings are emptied while name, protocol, timers and layout stay. Limits, trainer
// map, pulse widths and mixer mode go back to their defaults in both cases.
static void clear_model(int full) {
    if (full) {
        memset(&Model, 0, sizeof(Model));
    } else {
        memset(Model.mixers, 0, sizeof(Model.mixers));
        memset(Model.templates, 0, sizeof(Model.templates));
        memset(Model.trims, 0, sizeof(Model.trims));
        Model.swash_type = SWASH_TYPE_NONE;
        Model.swash_invert = 0;
    }
    Model.mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < ARRAY_SIZE(Model.swashmix); i++)
        Model.swashmix[i] = DEFAULT_SWASHMIX;
    // Free slots get the defaults too, because reading "src" sets nothing but the source, and the
    // file leaves out a scalar of 100 and a trim that applies.
    for (int i = 0; i < NUM_MIXERS; i++) {
        Model.mixers[i].scalar = DEFAULT_SCALE;
        Model.mixers[i].flags |= MIXER_APPLY_TRIM;
    }
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&Model.limits[i]);
    for (int i = 0; i < NUM_TRIMS; i++)
        Model.trims[i].step = 1;
    // -1 means unassigned; 0 would be the first channel.
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++)
        Model.ppm_map[i] = -1;
    Model.ppmin_centerpw = DEFAULT_CENTER_PW;
    Model.ppmin_deltapw = DEFAULT_DELTA_PW;
}

static int elem_used(const struct elem *e) {
    // Tests the 18 bits of the coordinates: two full bytes and the two lowest bits of the third.
    // An element at (0, 0) is thus the same as a free slot, whatever its type.
    return e->blob[0] || e->blob[1] || (e->blob[2] & 0x03);
}

// Everything that adjusts the model after the parse, from the default layout to the trim buttons,
// runs before the checksum, so that a freshly loaded model does not look edited. A failed parse is
// reported, and the load goes on with what was read over the defaults.
static u8 read_model(u8 model_num) {
    // Must precede the parse, which fills the store anew for this model.
    forget_kept_lines();
    char file[PATH_LEN];
    crc32 = 0;
    Transmitter.current_model = model_num;
    clear_model(1);
    auto_map = 0;
    get_model_file(file, model_num);
    int result = CONFIG_IniParse(file, model_ini_handler, &Model);
    if (result != 0) tfp_printf("Failed to parse Model file: %s\n", file);
    // Elements are filled from the first slot on, so an empty first slot means that the model
    // brought no layout.
    if (!elem_used(&Model.pagecfg2.elem[0])) CONFIG_ReadLayout(DEFAULT_LAYOUT);
    if (!PROTOCOL_HasPowerAmp(Model.protocol)) Model.tx_power = TXPOWER_150mW;
    // Packs the mixers and drops the invalid ones before a remapping or the engine sees them.
    MIXER_SetMixers(NULL, 0);
    if (auto_map) RemapChannelsForProtocol(EATRG);
    TIMER_Init();
    MIXER_RegisterTrimButtons();
    crc32 = Crc(&Model, sizeof(Model));
    // The generated name is set after the checksum, so a model whose file is missing or has no
    // name counts as changed and is written at the next save.
    if (!Model.name[0]) {
        tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
        // A damaged file without a name is not replaced for the generated name alone: only a
        // change the user makes writes over what is left of it.
        if (result > 0) crc32 = Crc(&Model, sizeof(Model));
    }
    if (PPM_MODE(Model.num_ppmin) == PPM_IN_OFF)
        PPMin_Stop();
    else
        PPMin_Start();
    STDMIXER_Preset();
    return 1;
}

// The file is written beside the model file and renamed over it only when complete, so a save
// that is cut short leaves the model as it was saved before.
u8 CONFIG_WriteModel(u8 model_num) {
    char file[PATH_LEN];
    char temp[PATH_LEN];
    get_model_file(file, model_num);
    get_temp_file(temp, model_num);
    FILE *fh = fopen(temp, "w");
    if (!fh) {
        tfp_printf("Couldn't open file: %s: %s\n", file, strerror(errno));
        return 0;
    }
    // Source and page names must be written untranslated, since reading compares them with
    // translation off. The two calls count like brackets, so no return may be put between them.
    CONFIG_EnableLanguage(0);
    write_model(fh, &Model);
    CONFIG_EnableLanguage(1);
    // Takes the finished file over; fh is not used after this call, whether it succeeds or not.
    if (!FS_CommitFile(fh, temp, file)) {
        tfp_printf("Couldn't write file: %s: %s\n", file, strerror(errno));
        return 0;
    }
    return 1;
}

u8 CONFIG_IsModelChanged(void) {
    // The comparison is by checksum, so an edit that is undone by hand counts as no change.
    return Crc(&Model, sizeof(Model)) != crc32;
}

// The work sits in a function of its own so that PROTOCOL_EndModelChange follows on each way out
// of it.
u8 CONFIG_ReadModel(u8 model_num) {
    PROTOCOL_BeginModelChange();
    u8 result = read_model(model_num);
    PROTOCOL_EndModelChange();
    return result;
}

u8 CONFIG_SaveModelIfNeeded(void) {
    if (CONFIG_IsModelChanged()) CONFIG_WriteModel(Transmitter.current_model);
    return 1;
}

void CONFIG_ResetModel(void) {
    // Remembered because read_model(0) makes 0 the current model; without putting it back, the
    // next save would go to the default file.
    u8 model_num = Transmitter.current_model;
    PROTOCOL_DeInit();
    PROTOCOL_BeginModelChange();
    read_model(0);
    Transmitter.current_model = model_num;
    // Replaces the name from the default file, after the checksum was taken.
    tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
    PROTOCOL_EndModelChange();
}

u8 CONFIG_GetCurrentModel(void) {
    return Transmitter.current_model;
}

// Builds on the current model: clear_model(0) leaves the name and radio settings, and the checksum
// is not renewed, so what the template changes counts as an edit. When the parse fails, 0 is
// returned and the model holds the part that was read.
static u8 read_template(const char *filename) {
    char file[PATH_LEN];
    tfp_snprintf(file, sizeof(file), "%s/%s", TEMPLATE_DIR, filename);
    clear_model(0);
    auto_map = 0;
    int result = CONFIG_IniParse(file, model_ini_handler, &Model);
    // Mixers are kept packed and grouped, and one on a channel without a template (or with no
    // channel at all) must never reach the engine, also when the template is cut short.
    MIXER_SetMixers(NULL, 0);
    if (result != 0) {
        tfp_printf("Failed to parse Model file: %s\n", file);
        return 0;
    }
    if (auto_map) RemapChannelsForProtocol(EATRG);
    MIXER_RegisterTrimButtons();
    STDMIXER_Preset();
    if (Model.mixer_mode == MIXER_STANDARD) STDMIXER_SetChannelOrderByProtocol();
    return 1;
}

u8 CONFIG_ReadTemplate(const char *filename) {
    PROTOCOL_BeginModelChange();
    u8 result = read_template(filename);
    PROTOCOL_EndModelChange();
    return result;
}

static int is_ini_file(const char *name) {
    size_t len = strlen(name);
    // The length test comes first, as a shorter name would put the pointer before its start.
    return len >= 4 && strcasecmp(name + len - 4, ".ini") == 0;
}

u8 CONFIG_ReadTemplateByIndex(u8 template_num) {
    char filename[PATH_LEN];
    if (!FS_OpenDir(TEMPLATE_DIR)) {
        tfp_printf("Failed to read dir 'template'\n");
        return 0;
    }
    int count = 0;
    while (FS_ReadDir(filename)) {
        if (!is_ini_file(filename)) continue;
        if (++count == template_num) {
            // The folder is closed before the template is opened; filename is a local copy and
            // stays valid.
            FS_CloseDir();
            return CONFIG_ReadTemplate(filename);
        }
    }
    FS_CloseDir();
    tfp_printf("Failed to find template #%d\n", template_num - count);
    return 0;
}

const char *CONFIG_GetIcon(enum ModelType type) {
    // The cast lets one comparison catch negative types as well; a type outside the list gets the
    // first icon.
    return (unsigned)type < ARRAY_SIZE(model_icons) ? model_icons[type] : model_icons[0];
}

const char *CONFIG_GetCurrentIcon(void) {
    // A model's own icon goes first, with a stand-by picture when its file does not exist; a model
    // without one shows the icon of its type.
    if (Model.icon[0]) return fexists(Model.icon) ? Model.icon : NOICON_FILE;
    return CONFIG_GetIcon(Model.type);
}

// "heli.bmp" becomes "modelico/heli.bmp". The buffer must be as large as Model.icon, since the
// limit for the copy is worked out from that field; longer names are cut.
void CONFIG_ParseIconName(char *name, const char *value) {
    size_t dir = strlen(ICON_DIR);
    memcpy(name, ICON_DIR, dir);
    strlcpy(name + dir, value, sizeof(Model.icon) - dir);
}

// Uses the list of the "type" key, but falls back to MODELTYPE_HELI where the key would leave the
// field unchanged.
enum ModelType CONFIG_ParseModelType(const char *value) {
    int idx = find_word(&model_type_list, value);
    if (idx < 0) {
        tfp_printf("Unknown model type: %s\n", value);
        return MODELTYPE_HELI;
    }
    return (enum ModelType)idx;
}

/* Layout */

static u32 elem_word(const struct elem *e) {
    // Joins the three bytes, lowest first, into one number: x in bits 0 to 8, y in bits 9 to 17
    // and the type in bits 18 to 21. create_element packs the same way.
    return e->blob[0] | (u32)e->blob[1] << 8 | (u32)e->blob[2] << 16;
}

static unsigned elem_x(const struct elem *e) {
    return elem_word(e) & 0x1FF;
}

static unsigned elem_y(const struct elem *e) {
    return (elem_word(e) >> 9) & 0x1FF;
}

static unsigned elem_type(const struct elem *e) {
    return (elem_word(e) >> 18) & 0x0F;
}

// data holds x, y, three extra numbers and the source, in that order. x 10, y 20 and type 2 give
// 0x8280A, stored as the bytes 0x0A, 0x28 and 0x08. Coordinates keep nine bits, so 512 becomes 0.
void create_element(struct elem *elem, int type, s16 *data) {
    u32 w = ((u32)data[0] & 0x1FF) | ((u32)data[1] & 0x1FF) << 9 | ((u32)type & 0x0F) << 18;
    elem->blob[0] = (u8)w;
    elem->blob[1] = (u8)(w >> 8);
    elem->blob[2] = (u8)(w >> 16);
    elem->src = (u8)data[5];
    for (int i = 0; i < 3; i++)
        elem->extra[i] = (u8)data[2 + i];
}

static void read_quickpage(struct Model *m, const char *section, const char *name,
                           const char *value) {
    // The caller has matched the first nine characters, so this index is at worst the terminator.
    char d = name[QUICKPAGE_LEN];
    // Exactly one digit is accepted. For a bare "quickpage" the first test already holds, so the
    // character after the terminator is not read.
    if (d < '1' || d > '0' + NUM_QUICKPAGES || name[QUICKPAGE_LEN + 1]) {
        tfp_printf("%s: Only %d quickpages are supported\n", section, NUM_QUICKPAGES);
        return;
    }
    for (int i = 0; i < PAGE_GetNumPages(); i++) {
        const char *page = PAGE_GetName(i);
        if (page[0] && mapstrcasecmp(page, value) == 0) {
            // Stores the page's number, not its name. Page 0 also means unset and is not written.
            m->pagecfg2.quickpage[d - '1'] = (u8)i;
            return;
        }
    }
    tfp_printf("%s: Unknown page '%s' for quickpage%d\n", section, value, d - '0');
}

// Telemetry names are only known with the protocol's module (they depend on its telemetry).
static int box_source(const char *section, const char *name, int with_telemetry) {
    // Turns a name into a box source: 1 and up for timers, then telemetry values, then channels.
    // The first timer gives 1, and 0 stands for an empty box or a source that a box cannot show.
    char str[NAME_BUF];
    if (!name[0]) return 0;
    for (int i = 0; i < NUM_TIMERS; i++)
        if (mapstrcasecmp(TIMER_Name(str, (unsigned)i), name) == 0) return i + 1;
    for (int i = BOX_FIRST_TELEMETRY; with_telemetry && i <= BOX_LAST_TELEMETRY; i++) {
        // Telemetry values count from 1, so the box source BOX_FIRST_TELEMETRY asks for number 1.
        const char *telem = TELEMETRY_Name(str, i - (BOX_FIRST_TELEMETRY - 1));
        if (telem[0] && mapstrcasecmp(telem, name) == 0) return i;
    }
    int src = get_source(section, name);
    if (src >= INPUT_FIRST_CHANNEL && src < INPUT_FIRST_PPM) return src + BOX_CHANNEL_OFFSET;
    return 0;
}

static int toggle_source(const char *name) {
    unsigned src;
    unsigned inv = 0;
    if (name[0] == '!') {
        inv = INPUT_SOURCE_INVERT;
        name++;
    }
    // A name for source 0 is refused too, so an inverted nothing cannot arise.
    if (!find_abbrev_switch(name, &src) || !src) return 0;
    return (int)(src | inv);
}

static int bar_source(const char *section, const char *name) {
    if (!name[0]) return 0;
    int src = get_source(section, name);
    // Bars count their sources from after the transmitter's inputs; write_layout adds
    // NUM_TX_INPUTS back.
    if (src >= INPUT_FIRST_CHANNEL && src < INPUT_FIRST_PPM) return src - NUM_TX_INPUTS;
    return 0;
}

static void read_element(struct Model *m, const char *section, const char *name,
                         const char *value) {
    struct elem *slot = NULL;
    // Takes the first free slot, so elements keep the order of the file and lie without gaps, as
    // write_layout expects.
    for (int i = 0; i < NUM_ELEMS && !slot; i++)
        if (!elem_used(&m->pagecfg2.elem[i])) slot = &m->pagecfg2.elem[i];
    if (!slot) {
        tfp_printf("No free element available (max = %d)\n", NUM_ELEMS);
        return;
    }
    int type = 0;
    while (type < ELEM_LAST && mapstrcasecmp(elem_names[type], name) != 0)
        type++;
    // An unknown element name is passed over without a message.
    if (type == ELEM_LAST) return;
    s16 data[6] = {0};
    int count;
    // At most five numbers are read, the most any element has, and rest points at the name behind
    // them. The sixth entry of data is filled below with the source.
    const char *rest = parse_list(value, data, 5, 2, &count);
    if (count < 2) {
        tfp_printf("Could not parse coordinates from %s=%s\n", name, value);
        return;
    }
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        // A box has two numbers and then a name, or no name for an empty box; with any other count
        // the line is ignored.
        if (count != 2) return;
        data[5] = (s16)box_source(section, rest, !module_missing(m));
        // The name may be a telemetry value of the missing module. It is kept with the slot's
        // number and the coordinates cut to nine bits, just as elem_x and elem_y will return them.
        if (!data[5] && rest[0] && module_missing(m) && strlen(rest) < KEPT_NAME_SIZE) {
            struct kept_box *k = &kept.boxes[slot - m->pagecfg2.elem];
            keep_for_module(m);
            *k = {1, (u8)type, (u16)(data[0] & 0x1FF), (u16)(data[1] & 0x1FF), {0}};
            strlcpy(k->name, rest, sizeof(k->name));
        }
        break;
    case ELEM_TOGGLE:
        // Position, three extra numbers, then the switch: all five numbers are required.
        if (count != 5) return;
        data[5] = (s16)toggle_source(rest);
        break;
    case ELEM_BAR:
        if (count != 2) return;
        data[5] = (s16)bar_source(section, rest);
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        // For trims the third number is the source itself, so it moves to the source entry and is
        // cleared as an extra.
        data[5] = data[2];
        data[2] = 0;
        break;
    default:
        break;
    }
    // At (0, 0) it would be a free slot; the slot is left as free slots are, all zero.
    if ((data[0] & 0x1FF) || (data[1] & 0x1FF)) create_element(slot, type, data);
}

int layout_ini_handler(void *user, const char *section, const char *name, const char *value) {
    struct Model *m = (struct Model *)user;
    CLOCK_ResetWatchdog();
    // Quickpages are accepted from any section that reaches this handler, elements only from the
    // one for this screen size. Lines of other sections are ignored, and no line counts as an
    // error.
    if (strncasecmp(name, QUICKPAGE_KEY, QUICKPAGE_LEN) == 0)
        read_quickpage(m, section, name, value);
    else if (strcasecmp(section, LAYOUT_SECTION) == 0)
        read_element(m, section, name, value);
    return 1;
}

// Clears elements and quickpages first, so the file replaces the layout rather than adding to it;
// when it cannot be parsed, 0 is returned and the layout holds just what was read.
u8 CONFIG_ReadLayout(const char *filename) {
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    if (CONFIG_IniParse(filename, layout_ini_handler, &Model) != 0) {
        tfp_printf("Failed to parse Layout file: %s\n", filename);
        return 0;
    }
    return 1;
}

// The untranslated name of a box source: a timer, a telemetry value or a channel.
static const char *box_source_name(char *str, size_t len, unsigned src) {
    // The reverse of box_source, going by the same ranges; the lower ones are ruled out step by
    // step, so the order of the tests matters.
    if (src == 0) return INPUT_SourceNameReal(str, len, 0);
    if (src < BOX_FIRST_TELEMETRY) return TIMER_Name(str, src - 1);
    if (src <= BOX_LAST_TELEMETRY) return TELEMETRY_Name(str, (int)src - (BOX_FIRST_TELEMETRY - 1));
    return INPUT_SourceNameReal(str, len, src - BOX_CHANNEL_OFFSET);
}

// A box whose telemetry name was kept for a missing module keeps it while it stays in place.
static const char *box_name(const struct Model *m, int i, char *str, size_t len) {
    const struct elem *e = &m->pagecfg2.elem[i];
    const struct kept_box *k = &kept.boxes[i];
    if (!e->src && k->used && keeping(m) && k->type == elem_type(e) && k->x == elem_x(e) &&
        k->y == elem_y(e))
        return k->name;
    return box_source_name(str, len, e->src);
}

static void write_layout(FILE *fh, const struct Model *m) {
    char str[NAME_BUF];
    tfp_fprintf(fh, "[%s]\n", LAYOUT_SECTION);
    for (int i = 0; i < NUM_ELEMS; i++) {
        const struct elem *e = &m->pagecfg2.elem[i];
        // Slots are filled from the front, so the first free one ends the list.
        if (!elem_used(e)) break;
        unsigned type = elem_type(e);
        if (type >= ELEM_LAST) continue;
        const char *name = elem_names[type];
        int x = (int)elem_x(e);
        int y = (int)elem_y(e);
        switch (type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            tfp_fprintf(fh, "%s=%d,%d,%s\n", name, x, y, box_name(m, i, str, sizeof(str)));
            break;
        case ELEM_TOGGLE: {
            // A switch with two positions has no use for a third extra number, so 0 is written for
            // it. The mask takes the inversion off before the positions are counted.
            int third = INPUT_NumSwitchPos(e->src & 0x7F) == 2 ? 0 : e->extra[2];
            tfp_fprintf(fh, "%s=%d,%d,%d,%d,%d,%s\n", name, x, y, e->extra[0], e->extra[1], third,
                        INPUT_SourceNameAbbrevSwitchReal(str, sizeof(str), e->src));
            break;
        }
        case ELEM_BAR:
            tfp_fprintf(fh, "%s=%d,%d,%s\n", name, x, y,
                        INPUT_SourceNameReal(str, sizeof(str), e->src + NUM_TX_INPUTS));
            break;
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            // Written as a plain number, which read_element finds as the third one of the line.
            tfp_fprintf(fh, "%s=%d,%d,%d\n", name, x, y, e->src);
            break;
        default:
            tfp_fprintf(fh, "%s=%d,%d\n", name, x, y);
            break;
        }
    }
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        u8 page = m->pagecfg2.quickpage[i];
        // The page count may be smaller than when the number was stored; an entry beyond it has no
        // name and is left out.
        if (page && page < PAGE_GetNumPages())
            tfp_fprintf(fh, "%s%d=%s\n", QUICKPAGE_KEY, i + 1, PAGE_GetName(page));
    }
}
