/*
 * Turns sticks, switches and trainer signals into output channel values, and keeps the model's
 * mixer, limit and trim tables in order. Each pass fills raw with inputs, lets the mixers write
 * their destinations in the same array, replaces cyclic outputs, and applies limits to produce
 * Channels. Values are scaled so that 10000 is 100%. Both arrays persist between passes, because
 * delays and speed limits start from the previous result. The pass relies on a mixer table without
 * gaps, sorted so that sources are computed before their readers, which MIXER_SetMixers provides.
 * Trim buttons change the model directly, and the next pass picks the new value up.
 */
#include "mixer.h"
#include "buttons.h"
#include "curves.h"
#include "inputs.h"
#include "config/language.h"
#include "config/model.h"

#include <stdlib.h>
#include <string.h>

#define RAW_CHANNEL(ch)   (INPUT_FIRST_CHANNEL + (ch)) // raw index of destination ch (0..21)
#define TRIM_CENTRE_FREQ  3951
#define TRIM_CLICK_MS     100
#define TRIM_SOUND_GAP_MS 150

struct Transmitter Transmitter;
// Final outputs of the last pass, which also serve as the starting point for the speed limit and
// as the held value when the trainer signal is lost.
volatile s32 Channels[NUM_OUT_CHANNELS];

// Indexed by source number: 1 to 18 are the transmitter's inputs, 19 to 30 output channels, 31 to
// 40 virtual channels, and trainer inputs follow from 41. Number 0 means no source.
static volatile s32 raw[MIXER_RAW_SIZE];
static buttonAction_t button_action;
static u32 last_trim_music_time;
// While a pass runs, the trim of each source is found through this table (-1: none), built
// once per pass instead of searched for every mixer.
static s8 pass_trims[MIXER_RAW_SIZE];
// Set during MIXER_CalcChannels. It tells get_trim and MIXER_EvalMixers that the per-pass tables
// may be used; calls outside a pass search the model instead.
static u8 in_pass;
// The slopes of each mixer's smoothed curve, kept by the pass (and only by the pass, in the
// tick) so that they are not worked out again on every pass.
static struct CurveCache mixer_curves[NUM_MIXERS];

static const char *const template_names[] = {
    "None", "Simple", "Expo&DR", "Complex", "Cyclic1", "Cyclic2", "Cyclic3",
};

static const char *const swash_names[] = {"None", "120", "120X", "140", "90"};

static s32 clamp16(s64 v) {
    return v > 32767 ? 32767 : v < -32768 ? -32768 : (s32)v;
}

// A switch field is on when its source (inverted by bit 7) reads above 0; 0 means always.
static int switch_on(u8 sw, volatile s32 *values) {
    if ((sw & 0x7F) == 0) return 1;
    s32 v = values[sw & 0x7F];
    // A source at exactly 0 is off with or without inversion.
    return (sw & INPUT_SOURCE_INVERT ? -v : v) > 0;
}

static int is_cyclic(u8 template_type) {
    return template_type >= MIXERTEMPLATE_CYC1 && template_type <= MIXERTEMPLATE_CYC3;
}

// num_ppmin packs two fields: 0x46 means mode 1 in the top two bits and a count of 6 in the low
// six.
static enum PPMInMode trainer_mode(void) {
    return (enum PPMInMode)(Model.num_ppmin >> 6);
}

// Unlike other switch fields, 0 here means the trainer is off, so it is tested before switch_on,
// which would read it as on.
static int trainer_switch_on(void) {
    return Model.train_sw && switch_on(Model.train_sw, raw);
}

// The first trainer input mapped onto target, or -1.
static int trainer_input_for(int target) {
    // The map holds source numbers from 1 in PPM_IN_TRAIN2 but channel numbers from 0 in
    // PPM_IN_TRAIN1, so target must match the mode. With duplicates the lowest input wins.
    for (int j = 0; j < NUM_TRAINER_INPUTS; j++)
        if (Model.ppm_map[j] == target) return j;
    return -1;
}

// Translates between stick functions and stick inputs for the chosen stick mode. Each row only
// swaps pairs, so it is its own inverse and the same call works in both directions: in mode 3, 1
// gives 4 and 4 gives 1.
unsigned MIXER_MapChannel(unsigned channel) {
    static const u8 swapped[5][5] = {
        {0, 1, 2, 3, 4}, // no mode: unchanged
        {0, 1, 2, 3, 4}, // mode 1
        {0, 1, 3, 2, 4}, // mode 2: elevator and throttle
        {0, 4, 2, 3, 1}, // mode 3: aileron and rudder
        {0, 4, 3, 2, 1}, // mode 4: both
    };
    if (channel < 1 || channel > 4) return channel;
    unsigned mode = (unsigned)Transmitter.mode;
    // An unknown mode falls back to row 0 and so never indexes outside the table.
    if (mode > MODE_4) mode = 0;
    return swapped[mode][channel];
}

static void MIXER_UpdateRawInputs(void) {
    enum PPMInMode mode = trainer_mode();
    int trainer_on = trainer_switch_on();
    for (int i = 1; i <= NUM_TX_INPUTS; i++) {
        // In PPM_IN_TRAIN2 with the switch on, mapped inputs come from the trainer while unmapped
        // ones are still read locally.
        int j = mode == PPM_IN_TRAIN2 && trainer_on ? trainer_input_for(i) : -1;
        if (j >= 0) {
            // Without sync nothing is stored, so the input holds its last value and does not jump
            // to the local stick.
            if (ppmSync) raw[i] = ppmChannels[j];
        } else {
            raw[i] = CHAN_ReadInput((int)MIXER_MapChannel((unsigned)i));
        }
    }
    if (mode == PPM_IN_SOURCE && ppmSync) {
        int count = Model.num_ppmin & 0x3F;
        for (int j = 0; j < count && j < NUM_TRAINER_INPUTS; j++)
            raw[INPUT_FIRST_PPM + j] = ppmChannels[j];
    }
}

s32 MIXER_GetTrimValue(int i) {
    const struct Trim *trim = &Model.trims[i];
    s32 value = *MIXER_GetTrim((unsigned)i);
    // Steps up to 9 shrink the trim's reach: value 50 with step 5 gives 2500, or 25%. From step 10
    // on, 50 gives 5000, and the step acts on the button clicks instead, in trim_step_size.
    return trim->step <= 9 ? value * trim->step * 100 / 10 : value * 100;
}

static int find_trim(unsigned src) {
    for (int i = 0; i < NUM_TRIMS; i++)
        if (MIXER_MapChannel(Model.trims[i].src) == src) return i;
    return -1;
}

static void prepare_pass_trims(void) {
    memset(pass_trims, -1, sizeof(pass_trims));
    // Runs backwards so that, when two trims share a source, the lower index is written last and
    // wins, as it does in find_trim.
    for (int i = NUM_TRIMS - 1; i >= 0; i--) {
        unsigned src = MIXER_MapChannel(Model.trims[i].src);
        if (src < MIXER_RAW_SIZE) pass_trims[src] = (s8)i;
    }
}

static s32 get_trim(unsigned src) {
    int i = !in_pass ? find_trim(src) : src < MIXER_RAW_SIZE ? pass_trims[src] : -1;
    return i < 0 ? 0 : MIXER_GetTrimValue(i);
}

// Returns a pointer into the model, so the caller can read or change the trim in use. With a
// switch set, three consecutive sources select the value: with sw at INP_MIX0, an active INP_MIX1
// picks value[1]. If none of them is above 0, value[0] is used.
s8 *MIXER_GetTrim(unsigned i) {
    struct Trim *trim = &Model.trims[i];
    if (trim->sw) {
        for (unsigned k = 0; k < 3; k++) {
            unsigned src = trim->sw + k;
            if (src < MIXER_RAW_SIZE && raw[src] > 0) return &trim->value[k];
        }
    }
    return &trim->value[0];
}

unsigned MIXER_SourceHasTrim(unsigned src) {
    return find_trim(src) >= 0;
}

// Limits the change in one pass; a larger mixer result means a slower move. A result of 10000 is
// 100 percent and gives a rate of 10, so going from 0 to 10000 takes 1000 passes, 5 s at 5 ms
// each. At 10 percent the rate is 100 and the move takes 0.5 s.
static s32 delay_toward(s32 current, s32 previous, s32 mixer_result) {
    s32 percent = abs(mixer_result / 100);
    // No delay is asked for; returning here also avoids a division by zero.
    if (percent == 0) return current;
    s32 rate = 50000 / (50 * percent);
    if (current - previous > rate) return previous + rate;
    if (current - previous < -rate) return previous - rate;
    return current;
}

static void apply_mixer(struct Mixer *mixer, volatile s32 *values, s32 *orig_value,
                        struct CurveCache *curve_cache) {
    unsigned s = mixer->src & 0x7F;
    // A mixer that is switched off leaves its destination as earlier mixers made it.
    if (s == 0 || !switch_on(mixer->sw, values)) return;
    s32 v = values[s];
    if (mixer->src & INPUT_SOURCE_INVERT) v = -v;
    v = CURVE_EvaluateCached(v, &mixer->curve, curve_cache);
    // |v| <= 32768 and |scalar| <= 128: the product fits 32 bits; only MULTIPLY needs 64.
    s32 result = v * mixer->scalar / 100 + mixer->offset * 100;
    // The destination as it stands at this point, including what earlier mixers of this pass
    // wrote. The mux below combines it with the result, so the order of mixers on one destination
    // matters.
    s32 current = values[RAW_CHANNEL(mixer->dest)];
    s32 trim = 0;
    if (mixer->flags & MIXER_APPLY_TRIM) {
        trim = get_trim(s);
        // An inverted source takes its trim inverted too, so trim and stick keep acting in the
        // same direction.
        if (mixer->src & INPUT_SOURCE_INVERT) trim = -trim;
    }
    s64 combined = result;
    // The low four bits choose how to combine; values without a case replace the destination with
    // the result.
    switch (mixer->flags & 0x0F) {
    case MUX_MULTIPLY:
        // With 10000 as 100%, 5000 times 5000 gives 2500, half of a half.
        combined = (s64)current * result / 10000;
        break;
    case MUX_ADD:
        combined = (s64)result + current;
        break;
    case MUX_MAX:
        combined = current > result ? current : result;
        break;
    case MUX_MIN:
        combined = current < result ? current : result;
        break;
    case MUX_DELAY: {
        // The trim moves the target: added to the delayed value instead, it would be added
        // again on every pass and carry the output away.
        s32 target = clamp16((s64)current + trim);
        // Without a previous value there is nothing to move from, so the target is taken at once.
        combined = orig_value ? delay_toward(target, *orig_value, clamp16(result)) : target;
        trim = 0;
        break;
    }
    default:
        break;
    }
    // Trim joins after the mux, so the mixer's curve, scalar and offset do not change its size.
    combined += trim;
    values[RAW_CHANNEL(mixer->dest)] = clamp16(combined);
}

// Passes no curve cache, because mixer_curves belongs to the pass.
void MIXER_ApplyMixer(struct Mixer *mixer, volatile s32 *values, s32 *orig_value) {
    apply_mixer(mixer, values, orig_value, NULL);
}

void MIXER_EvalMixers(volatile s32 *values) {
    s32 orig[NUM_CHANNELS];
    // The previous values are copied before any mixer runs, so a delay measures from the last pass
    // and not from what an earlier mixer has just written to the same destination.
    for (int d = 0; d < NUM_CHANNELS; d++)
        orig[d] = values[RAW_CHANNEL(d)];
    for (int i = 0; i < NUM_MIXERS; i++) {
        struct Mixer *mixer = &Model.mixers[i];
        // The first empty entry ends the table, so used mixers must sit together at its start.
        if ((mixer->src & 0x7F) == 0) break;
        // An unusable destination would index past orig.
        if (mixer->dest >= NUM_CHANNELS) continue;
        apply_mixer(mixer, values, &orig[mixer->dest], in_pass ? &mixer_curves[i] : NULL);
    }
}

s32 MIXER_CreateCyclicOutput(volatile s32 *values, unsigned cycnum) {
    if (cycnum < 1 || cycnum > 3) return 0;
    // Without a swashplate type the three cyclic outputs are virtual channels 1 to 3 unchanged.
    if (Model.swash_type == SWASH_TYPE_NONE) return values[INPUT_FIRST_VIRT - 1 + cycnum];
    s32 aileron = values[INPUT_FIRST_VIRT];
    s32 elevator = values[INPUT_FIRST_VIRT + 1];
    s32 collective = values[INPUT_FIRST_VIRT + 2];
    if (Model.swash_invert & 1) elevator = -elevator;
    if (Model.swash_invert & 2) aileron = -aileron;
    if (Model.swash_invert & 4) collective = -collective;
    // The three swashmix entries are percentages for aileron, elevator and collective, in that
    // order.
    aileron = Model.swashmix[0] * aileron / 100;
    elevator = Model.swashmix[1] * elevator / 100;
    collective = Model.swashmix[2] * collective / 100;
    s32 out[3] = {0, 0, 0};
    switch (Model.swash_type) {
    case SWASH_TYPE_120:
        // Elevator alone at 6000 gives -6000, 3000 and 3000: the first servo goes one way and the
        // other two go half as far the other way. Type 120X does the same with aileron and
        // elevator exchanged.
        out[0] = collective - elevator;
        out[1] = elevator / 2 + collective + aileron;
        out[2] = elevator / 2 + collective - aileron;
        break;
    case SWASH_TYPE_120X:
        out[0] = collective - aileron;
        out[1] = aileron / 2 + collective + elevator;
        out[2] = aileron / 2 + collective - elevator;
        break;
    case SWASH_TYPE_140:
        out[0] = collective - elevator;
        // Here elevator moves the second and third servos by its full amount, not by half as at
        // 120 degrees.
        out[1] = elevator + collective + aileron;
        out[2] = elevator + collective - aileron;
        break;
    case SWASH_TYPE_90:
        out[0] = collective - elevator;
        out[1] = aileron + collective;
        out[2] = collective - aileron;
        break;
    default:
        break;
    }
    // The sums are not limited here; that happens later in MIXER_ApplyLimits.
    return out[cycnum - 1];
}

s32 MIXER_ApplyLimits(unsigned channel, struct Limit *limit, volatile s32 *values,
                      volatile s32 *channels, enum LimitMask flags) {
    s64 v = (s64)values[RAW_CHANNEL(channel)] + get_trim(RAW_CHANNEL(channel));
    // Virtual channels have no limits and return with just their trim added.
    if (channel >= NUM_OUT_CHANNELS || !limit) return (s32)v;
    int safety = 0;
    if ((flags & APPLY_SAFETY) && (limit->safetysw & 0x7F) && switch_on(limit->safetysw, values)) {
        // The safety value replaces the mixed one but still passes through scale, reverse, subtrim
        // and limits below. It skips the speed limit, so it takes effect at once.
        v = limit->safetyval * 100;
        safety = 1;
    }
    if (flags & APPLY_SCALAR) {
        // A negative-side scale of 0 means both sides share servoscale: with 80 and 0, -10000
        // becomes -8000.
        u8 gain = v < 0 && limit->servoscale_neg ? limit->servoscale_neg : limit->servoscale;
        v = v * gain / 100;
    }
    if ((flags & APPLY_REVERSE) && (limit->flags & CH_REVERSE)) v = -v;
    // Subtrim counts in tenths of a percent: 25 adds 250, or 2.5%.
    if (flags & APPLY_SUBTRIM) v += limit->subtrim * 10;
    if (!safety && channels && (flags & APPLY_SPEED) && limit->speed) {
        // Largest change in one 5 ms pass: a speed of 60 gives 10000 * 5 / 100 = 500, so 0 to
        // 10000 takes 20 passes or 100 ms.
        s32 rate = ((limit->speed * 10000) / 60) * 5 / 100;
        s32 last = channels[channel];
        if (v - last > rate)
            v = last + rate;
        else if (v - last < -rate)
            v = last - rate;
    }
    // Applied last, so scale, subtrim and reverse cannot push the output past the limits. min is
    // stored as a positive number: 150 allows down to -15000.
    if (flags & APPLY_LIMITS) {
        if (v > limit->max * 100)
            v = limit->max * 100;
        else if (v < -limit->min * 100)
            v = -limit->min * 100;
    }
    return clamp16(v);
}

s32 MIXER_GetChannel(unsigned channel, enum LimitMask flags) {
    // In PPM_IN_TRAIN1 a mapped output takes the trainer's value directly, bypassing mixers and
    // limits. When sync is lost it holds its last output.
    if (channel < NUM_OUT_CHANNELS && trainer_mode() == PPM_IN_TRAIN1 && trainer_switch_on()) {
        int j = trainer_input_for((int)channel);
        if (j >= 0) return ppmSync ? ppmChannels[j] : Channels[channel];
    }
    if (RAW_CHANNEL(channel) >= MIXER_RAW_SIZE) return 0;
    struct Limit *limit = channel < NUM_OUT_CHANNELS ? &Model.limits[channel] : NULL;
    return MIXER_ApplyLimits(channel, limit, raw, Channels, flags);
}

// Runs one complete pass. Inputs must be in place before the mixers, and the mixers must finish
// before the cyclic outputs, which read virtual channels 1 to 3.
void MIXER_CalcChannels(void) {
    prepare_pass_trims();
    in_pass = 1;
    MIXER_UpdateRawInputs();
    MIXER_EvalMixers(raw);
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        u8 t = Model.templates[ch];
        // Subtracting 3 turns the three cyclic templates into output numbers 1 to 3.
        if (is_cyclic(t)) raw[RAW_CHANNEL(ch)] = MIXER_CreateCyclicOutput(raw, t - 3u);
    }
    // A separate loop, so a safety switch that reads another channel finds each cyclic output
    // already in raw.
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        Channels[ch] = MIXER_GetChannel((unsigned)ch, APPLY_ALL);
    in_pass = 0;
}

void MIXER_Init(void) {
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = 0;
    for (int i = 0; i < MIXER_RAW_SIZE; i++)
        raw[i] = 0;
}

// Hands out the live array, not a copy; its contents change with each pass.
volatile s32 *MIXER_GetInputs(void) {
    return raw;
}

// The cache is indexed by source number and needs NUM_TX_INPUTS + 1 entries. An entry moves only
// when the threshold is exceeded, so slow drift adds up: with a threshold of 100 and a cached 0,
// 60 is ignored and 120 is reported.
int MIXER_GetCachedInputs(s32 *cache, unsigned threshold) {
    int changed = 0;
    for (int i = 1; i <= NUM_TX_INPUTS; i++) {
        s32 v = raw[i];
        if ((unsigned)abs(v - cache[i]) > threshold) {
            cache[i] = v;
            changed = 1;
        }
    }
    return changed;
}

int MIXER_GetSourceVal(int idx, u32 opts) {
    // Output and virtual channels go through MIXER_GetChannel with the caller's choice of stages;
    // inputs and trainer sources are returned raw.
    if (idx >= INPUT_FIRST_CHANNEL && idx < INPUT_FIRST_PPM)
        return MIXER_GetChannel((unsigned)(idx - INPUT_FIRST_CHANNEL), (enum LimitMask)opts);
    if (idx < 0 || idx >= MIXER_RAW_SIZE) return 0;
    return raw[idx];
}

int MIXER_SourceAsBoolean(unsigned src) {
    if (src == 0) return 0;
    s32 v = MIXER_GetSourceVal((int)(src & 0x7F), APPLY_SAFETY);
    if (src & INPUT_SOURCE_INVERT) v = -v;
    // True as soon as the value is more than 1000 above -CHAN_MAX_VALUE, a much lower threshold
    // than that of switch_on, which needs a value above 0.
    return v + CHAN_MAX_VALUE > 1000;
}

const char *MIXER_TemplateName(enum TemplateType template_type) {
    if ((unsigned)template_type >= ARRAY_SIZE(template_names)) return _tr("Unknown");
    return _tr(template_names[template_type]);
}

const char *MIXER_SwashType(enum SwashType swash_type) {
    if (swash_type == SWASH_TYPE_NONE) return _tr("None");
    if ((unsigned)swash_type >= ARRAY_SIZE(swash_names)) return "";
    return swash_names[swash_type];
}

// Table maintenance

struct Mixer *MIXER_GetAllMixers(void) {
    // The live table: edits made through it skip the compaction and sorting done by
    // MIXER_SetMixers.
    return Model.mixers;
}

struct Trim *MIXER_GetAllTrims(void) {
    return Model.trims;
}

struct Limit *MIXER_GetLimit(int ch) {
    return ch >= 0 && ch < NUM_OUT_CHANNELS ? &Model.limits[ch] : NULL;
}

void MIXER_SetLimit(int ch, struct Limit *limit) {
    if (ch >= 0 && ch < NUM_OUT_CHANNELS) Model.limits[ch] = *limit;
}

// Sets travel and scale; the other fields, such as safety, subtrim and speed, keep what they had.
void MIXER_SetDefaultLimit(struct Limit *limit) {
    limit->max = 150;
    limit->min = 150;
    limit->servoscale = 100;
    limit->servoscale_neg = 0;
}

// Pairs destination 0 with source 1, and so on. The smooth bit of the curve and the mixer's flags
// are kept from what the caller passed in.
void MIXER_InitMixer(struct Mixer *mixer, unsigned ch) {
    mixer->src = (u8)(ch + 1);
    mixer->dest = (u8)ch;
    mixer->scalar = 100;
    mixer->offset = 0;
    mixer->sw = 0;
    mixer->curve.type = (enum CurveType)(CURVE_EXPO | (mixer->curve.type & CURVE_SMOOTH));
    memset(mixer->curve.points, 0, sizeof(mixer->curve.points));
}

enum TemplateType MIXER_GetTemplate(int ch) {
    return (enum TemplateType)Model.templates[ch];
}

// Changes the type alone. Mixers left over for a destination without a template, or with a cyclic
// one, are dropped at the next MIXER_SetMixers.
void MIXER_SetTemplate(int ch, enum TemplateType value) {
    Model.templates[ch] = (u8)value;
}

static int mixer_used(const struct Mixer *mixer) {
    return (mixer->src & 0x7F) != 0;
}

// Copies at most count mixers in table order, so editing them does not touch the model until they
// go back through MIXER_SetMixers.
int MIXER_GetMixers(int ch, struct Mixer *mixers, int count) {
    int found = 0;
    for (int i = 0; i < NUM_MIXERS && found < count; i++)
        if (mixer_used(&Model.mixers[i]) && Model.mixers[i].dest == ch)
            mixers[found++] = Model.mixers[i];
    return found;
}

// Moves the mixers worth keeping to the front in their existing order and zeroes the rest, which
// gives the gapless table that the pass and the loops below expect.
static int compact_mixers(void) {
    int kept = 0;
    for (int i = 0; i < NUM_MIXERS; i++) {
        const struct Mixer *mixer = &Model.mixers[i];
        if (!mixer_used(mixer) || mixer->dest >= NUM_CHANNELS) continue;
        u8 t = Model.templates[mixer->dest];
        if (t == MIXERTEMPLATE_NONE || is_cyclic(t)) continue;
        if (kept != i) Model.mixers[kept] = *mixer;
        kept++;
    }
    memset(&Model.mixers[kept], 0, sizeof(struct Mixer) * (NUM_MIXERS - kept));
    return kept;
}

// Bit d set: destination d's mixers read destination d' (other than d) as source or switch.
static u32 find_dependencies(int dest) {
    u32 deps = 0;
    for (int i = 0; i < NUM_MIXERS && mixer_used(&Model.mixers[i]); i++) {
        const struct Mixer *mixer = &Model.mixers[i];
        if (mixer->dest != dest) continue;
        const u8 reads[2] = {(u8)(mixer->src & 0x7F), (u8)(mixer->sw & 0x7F)};
        for (u8 src : reads) {
            // Source 31, virtual channel 1, becomes destination 12; inputs come out negative and
            // are ignored.
            int other = src - INPUT_FIRST_CHANNEL;
            if (other >= 0 && other < NUM_CHANNELS && other != dest) deps |= 1u << other;
        }
    }
    return deps;
}

// Orders destinations so that each comes after those it reads; a cycle is broken at its lowest
// destination. Returns the number of destinations placed in order[].
static int order_destinations(u8 *order) {
    u32 used = 0;
    u32 deps[NUM_CHANNELS];
    for (int i = 0; i < NUM_MIXERS && mixer_used(&Model.mixers[i]); i++)
        used |= 1u << Model.mixers[i].dest;
    // Masking with used drops sources that have no mixers of their own. They are never placed, so
    // a reader waiting for one would look like part of a cycle.
    for (int d = 0; d < NUM_CHANNELS; d++)
        deps[d] = (used >> d) & 1 ? find_dependencies(d) & used : 0;
    u32 placed = 0;
    int count = 0;
    while (placed != used) {
        int progress = 0;
        for (int d = 0; d < NUM_CHANNELS; d++) {
            u32 bit = 1u << d;
            // Takes a destination once everything it reads is placed. If 0 reads 12, the first
            // round places 12 and the second places 0.
            if (!(used & bit) || (placed & bit) || (deps[d] & ~placed)) continue;
            placed |= bit;
            order[count++] = (u8)d;
            progress = 1;
        }
        // A round without progress means a cycle. If 0 and 1 read each other, 0 is placed first
        // and works with the value 1 had in the previous pass.
        if (progress) continue;
        for (int d = 0; d < NUM_CHANNELS; d++) {
            if ((used >> d) & 1 && !((placed >> d) & 1)) {
                placed |= 1u << d;
                order[count++] = (u8)d;
                break;
            }
        }
    }
    return count;
}

static void fix_mixer_dependencies(int used_count) {
    static struct Mixer grouped[NUM_MIXERS];
    u8 order[NUM_CHANNELS];
    int destinations = order_destinations(order);
    int n = 0;
    // Collects the mixers destination by destination while keeping their order within each one,
    // since every mux builds on the mixer before it.
    for (int k = 0; k < destinations; k++)
        for (int i = 0; i < used_count; i++)
            if (Model.mixers[i].dest == order[k]) grouped[n++] = Model.mixers[i];
    memcpy(Model.mixers, grouped, sizeof(struct Mixer) * n);
    memset(&Model.mixers[n], 0, sizeof(struct Mixer) * (NUM_MIXERS - n));
}

// Replaces the mixers of the destination named by the first entry. Returns 0 when they do not fit.
// A count of 0 replaces nothing but still compacts and sorts the table.
int MIXER_SetMixers(struct Mixer *mixers, int count) {
    if (count > 0) {
        int dest = mixers[0].dest;
        int others = 0;
        for (int i = 0; i < NUM_MIXERS; i++)
            if (mixer_used(&Model.mixers[i]) && Model.mixers[i].dest != dest) others++;
        // Checked before anything is changed, so a refusal leaves the model as it was.
        if (count + others > NUM_MIXERS) {
            tfp_printf("Need %d free mixers, but only %d are available\n", count,
                       NUM_MIXERS - others);
            return 0;
        }
        // Clearing the source marks an entry as unused, and compact_mixers then removes it.
        for (int i = 0; i < NUM_MIXERS; i++)
            if (mixer_used(&Model.mixers[i]) && Model.mixers[i].dest == dest)
                Model.mixers[i].src = 0;
    }
    int used = compact_mixers();
    for (int i = 0; i < count && used < NUM_MIXERS; i++) {
        struct Mixer mixer = mixers[i];
        // A fixed curve may come without a source, but source 0 marks an unused entry. Source 1 is
        // filled in so that the mixer is kept.
        if ((mixer.src & 0x7F) == 0 && CURVE_TYPE(&mixer.curve) == CURVE_FIXED) mixer.src |= 1;
        if ((mixer.src & 0x7F) == 0 || mixer.dest >= NUM_CHANNELS) continue;
        // Trim is a free choice with the complex template only; the others have it switched on
        // here.
        if (Model.templates[mixer.dest] != MIXERTEMPLATE_COMPLEX) mixer.flags |= MIXER_APPLY_TRIM;
        Model.mixers[used++] = mixer;
    }
    fix_mixer_dependencies(used);
    return 1;
}

// Trims

void MIXER_RegisterTrimButtons(void) {
    // The same action record is registered again, so it is taken out first. The mask is built from
    // the buttons assigned now, which means this must run again after they change.
    BUTTON_UnregisterCallback(&button_action);
    u32 mask = 0;
    for (int i = 0; i < NUM_TRIMS; i++) {
        if (Model.trims[i].pos) mask |= CHAN_ButtonMask(Model.trims[i].pos);
        if (Model.trims[i].neg) mask |= CHAN_ButtonMask(Model.trims[i].neg);
    }
    BUTTON_RegisterCallback(&button_action, mask, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS,
                            MIXER_UpdateTrim, NULL);
}

static int button_in(u8 button, u32 buttons) {
    return button && button < BUT_LAST && (buttons & CHAN_ButtonMask(button));
}

// For steps above 190 the trim acts as a switch between -100 and 100: momentary follows the
// button, on/off takes its state from which button is pressed, and toggle flips at each press.
static void trim_as_switch(const struct Trim *trim, s8 *value, int neg, unsigned flags) {
    int press = flags & BUTTON_PRESS;
    switch (trim->step) {
    case TRIM_MOMENTARY:
        if (press)
            *value = 100;
        else if (flags & BUTTON_RELEASE)
            *value = -100;
        break;
    case TRIM_ONOFF:
        if (press) *value = neg ? -100 : 100;
        break;
    case TRIM_TOGGLE:
        // Any value other than -100 goes to -100, so a toggle still at 0 moves there on its first
        // press.
        if (press) *value = *value == -100 ? 100 : -100;
        break;
    default:
        break;
    }
}

// A held button moves 9 times as far as a click. Step 50 gives 5 or 45, and steps up to 10 give 1
// or 9. From 100 on the size is fixed at step - 90, so 100 gives 10 either way.
static int trim_step_size(u8 step, unsigned flags) {
    int base = (flags & BUTTON_LONGPRESS) ? 9 : 1;
    if (step >= 100) return step - 90;
    if (step >= 11) return step * base / 10;
    return base;
}

static void trim_sound(s8 old_value, s8 new_value, int step_size) {
    unsigned volume = Transmitter.volume * 10u;
    u32 now = CLOCK_getms();
    // Reaching the centre sounds its own tone even inside the gap that silences other clicks.
    if (new_value == 0) {
        SOUND_SetFrequency(TRIM_CENTRE_FREQ, volume);
        SOUND_StartWithoutVibrating(TRIM_CLICK_MS, NULL);
        return;
    }
    if (now - last_trim_music_time <= TRIM_SOUND_GAP_MS) return;
    last_trim_music_time = now;
    unsigned freq;
    // With large steps the pitch follows the position: 60 gives 1600. Small steps sound 1300 when
    // moving away from the centre and 1000 otherwise.
    if (abs(step_size) > 8)
        freq = (unsigned)abs(new_value) * 10 + 1000;
    else
        freq = abs(new_value) > abs(old_value) ? 1300 : 1000;
    SOUND_SetFrequency(freq, volume);
    SOUND_StartWithoutVibrating(TRIM_CLICK_MS, NULL);
}

unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void *data) {
    (void)data;
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        struct Trim *trim = &Model.trims[i];
        int neg = button_in(trim->neg, buttons);
        // With both buttons of a trim down, the negative one wins.
        if (!neg && !button_in(trim->pos, buttons)) continue;
        // With a trim switch set, the button changes the value of the active switch position and
        // leaves the other two alone.
        s8 *value = MIXER_GetTrim(i);
        if (trim->step > 190) {
            trim_as_switch(trim, value, neg, flags);
            continue;
        }
        if (flags & BUTTON_RELEASE) continue;
        int step_size = trim_step_size(trim->step, flags);
        if (neg) step_size = -step_size;
        s8 old_value = *value;
        int n = old_value + step_size;
        int at_end = 1;
        // A step that would reach or cross the centre stops there: 5 with a step of -9 would be -4
        // and becomes 0.
        if ((old_value > 0 && n <= 0) || (old_value < 0 && n >= 0))
            n = 0;
        else if (n > 100)
            n = 100;
        else if (n < -100)
            n = -100;
        else
            at_end = 0;
        *value = (s8)n;
        // Ends the long press at the centre or at a limit, so a held button does not run on past
        // it.
        if (at_end && (flags & BUTTON_LONGPRESS)) BUTTON_InterruptLongPress();
        trim_sound(old_value, *value, step_size);
    }
    return 1;
}
