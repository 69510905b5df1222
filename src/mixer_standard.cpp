/*
 * Maps the functions of a helicopter model to channels and switches in mapped_std_channels, and
 * rewrites the mixers, limits and templates in Model to match. A preset sets the channels, loads
 * default switches, replaces them with those found in the mixers, and then rebuilds each
 * function's mixer group. The channel map has to be filled before switches are read or saved,
 * since both look mixers up by destination. Changing the protocol's channel order moves the
 * throttle mixers, the hold switch and the timers along with the throttle channel.
 */
#include "mixer_standard.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "timer.h"

#include <string.h>

#define DEST_AILE        12 // virtual channel 1: swash aileron input
#define DEST_ELEV        13 // virtual channel 2: swash elevator input
#define DEST_PITCH       14 // virtual channel 3: collective pitch
#define DEST_VIRT10      21 // reserved in standard mode
#define CHANNEL_RUDDER   3
#define ORDERED_CHANNELS 3 // channels 0-2 carry elevator, aileron and throttle in some order
#define MAX_FUNC_MIXERS  4 // one per switch position, and the pitch curve's hold mixer

struct MappedSimpleChannels mapped_std_channels;

static const u8 preset_switches[SWITCHFUNC_LAST] = {
    INP_FMOD0, // SWITCHFUNC_FLYMODE
    INP_GEAR0, // SWITCHFUNC_HOLD
    INP_MIX0,  // SWITCHFUNC_GYROSENSE
    INP_AIL_DR0, INP_ELE_DR0, INP_FMOD0,
};

// The unsigned cast makes a negative protocol number fail the bound as well. Such a number, or a
// protocol with no map, falls back to EATRG.
static const u8 *channel_order(void) {
    const u8 *map =
        (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : NULL;
    return map ? map : EATRG;
}

static int is_cyclic(u8 t) {
    return t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
}

// Masks the inversion bit, so a source of 0x80 still counts as empty.
static int mixer_used(const struct Mixer *mixer) {
    return (mixer->src & 0x7F) != 0;
}

// Looks at the mux type alone; the trim flag at 0x10 must not affect the answer.
static int is_replace(const struct Mixer *mixer) {
    return (mixer->flags & 0x0F) == MUX_REPLACE;
}

// The channels of every function; they do not depend on the model's mixers.
static void preset_channels(void) {
    // The swash functions get two destinations each: aile and elev are the virtual inputs that
    // hold the rate mixers, while actual_aile and actual_elev are the physical outputs.
    const u8 *map = channel_order();
    struct MappedSimpleChannels *m = &mapped_std_channels;
    m->aile = DEST_AILE;
    m->elev = DEST_ELEV;
    m->pitch = DEST_PITCH;
    m->rudd = CHANNEL_RUDDER;
    m->gear = GYROOUTPUT_GEAR;
    m->aux2 = GYROOUTPUT_AUX2;
    m->throttle = 0;
    // Runs downwards so that the lowest channel wins if a map names an input twice. A map starting
    // elevator, aileron, throttle gives 0, 1 and 2.
    for (int ch = ORDERED_CHANNELS - 1; ch >= 0; ch--) {
        if (map[ch] == INP_THROTTLE) m->throttle = (u8)ch;
        if (map[ch] == INP_AILERON) m->actual_aile = (u8)ch;
        if (map[ch] == INP_ELEVATOR) m->actual_elev = (u8)ch;
    }
}

const char *STDMIXER_ModeName(int mode) {
    return mode == MIXER_ADVANCED ? _tr("Advanced") : _tr("Standard");
}

// Leaves models in other mixer modes untouched. The defaults go in before the mixers are read,
// because STDMIXER_InitSwitches overwrites just the functions for which it finds a switch.
void STDMIXER_Preset(void) {
    if (Model.mixer_mode != MIXER_STANDARD) return;
    preset_channels();
    memcpy(mapped_std_channels.switches, preset_switches, sizeof(preset_switches));
    STDMIXER_InitSwitches();
    STDMIXER_SaveSwitches();
}

void STDMIXER_SetChannelOrderByProtocol(void) {
    const u8 *map = channel_order();
    struct MappedSimpleChannels *m = &mapped_std_channels;
    u8 safetysw = 0;
    s16 safetyval = 0;
    for (int ch = 0; ch < ORDERED_CHANNELS; ch++) {
        // The old hold setting must be picked up before the limits below are overwritten. If
        // several of the three channels have a safety switch, the highest one wins; if none has,
        // the throttle ends up with none.
        if (Model.limits[ch].safetysw) {
            safetysw = Model.limits[ch].safetysw;
            safetyval = Model.limits[ch].safetyval;
        }
        if (map[ch] == INP_THROTTLE) m->throttle = (u8)ch;
        if (map[ch] == INP_AILERON) m->aile = m->actual_aile = (u8)ch;
        if (map[ch] == INP_ELEVATOR) m->elev = m->actual_elev = (u8)ch;
    }
    // Throttle hold moves to wherever the throttle now is.
    Model.limits[m->throttle].safetysw = safetysw;
    Model.limits[m->throttle].safetyval = safetyval;
    Model.limits[m->actual_aile].safetysw = 0;
    Model.limits[m->actual_aile].safetyval = 0;
    Model.limits[m->actual_elev].safetysw = 0;
    Model.limits[m->actual_elev].safetyval = 0;

    Model.templates[m->throttle] = MIXERTEMPLATE_COMPLEX;
    Model.templates[m->actual_aile] = MIXERTEMPLATE_CYC1;
    Model.templates[m->actual_elev] = MIXERTEMPLATE_CYC2;

    for (int i = 0; i < NUM_MIXERS; i++) {
        struct Mixer *mixer = &Model.mixers[i];
        if (!mixer_used(mixer)) continue;
        // Clearing the source deletes a row. Throttle rows move only if they drive a physical
        // output: the pitch curve may also use the throttle stick, but its destination 14 is
        // virtual and must stay.
        if (mixer->dest == DEST_VIRT10)
            mixer->src = 0;
        else if (is_replace(mixer) && mixer->src == INP_THROTTLE && mixer->dest < NUM_OUT_CHANNELS)
            mixer->dest = m->throttle;
    }
    Model.templates[DEST_VIRT10] = MIXERTEMPLATE_NONE;
    // The removed and moved mixers leave the table unpacked and out of its grouping.
    MIXER_SetMixers(NULL, 0);

    // The loop above pointed these at physical channels. They return to the swash inputs, where
    // the rate mixers are looked up.
    m->aile = DEST_AILE;
    m->elev = DEST_ELEV;

    for (int i = 0; i < NUM_TIMERS; i++) {
        // A timer without a source stays off. The others now follow the throttle output: on
        // channel index 2 the source becomes INPUT_FIRST_CHANNEL + 2.
        if (!Model.timer[i].src) continue;
        Model.timer[i].src = (u8)(m->throttle + INPUT_FIRST_CHANNEL);
        TIMER_Reset((unsigned)i);
    }
}

// Counts the replace mixers per function and the cyclic templates. This rewrites the channels in
// the shared map but leaves its switches alone.
unsigned STDMIXER_ValidateTraditionModel(void) {
    // The function channels are those of the preset: a model still in advanced mode has never
    // had them set.
    preset_channels();
    const struct MappedSimpleChannels *m = &mapped_std_channels;
    int pitch = 0, throttle = 0, gyro = 0, rates = 0;
    for (int i = 0; i < NUM_MIXERS; i++) {
        const struct Mixer *mixer = &Model.mixers[i];
        if (!mixer_used(mixer) || !is_replace(mixer)) continue;
        u8 d = mixer->dest;
        // Standard mode reserves this destination, so one replace mixer on it rejects the model.
        if (d == DEST_VIRT10) return 0;
        if (d == m->pitch)
            pitch++;
        else if (d == m->throttle)
            throttle++;
        else if (d == m->gear || d == m->aux2)
            gyro++;
        else if (d == m->aile || d == m->elev || d == m->rudd)
            rates++;
    }
    int cyclic = 0;
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        if (is_cyclic(Model.templates[ch])) cyclic++;
    // Three throttle curves, three pitch curves with an optional fourth for hold, and nine rate
    // mixers shared by aileron, elevator and rudder. The nine is a total; the split between the
    // three is not checked.
    return throttle == 3 && (pitch == 3 || pitch == 4) && gyro >= 3 && rates == 9 && cyclic == 3;
}

// Takes the first switched replace mixer of each function and ignores later ones. Functions
// without one keep their current switch, so the map must hold usable values beforehand.
void STDMIXER_InitSwitches(void) {
    struct MappedSimpleChannels *m = &mapped_std_channels;
    // Throttle hold lives in the throttle channel's safety switch, not in a mixer. The index falls
    // back to 0 if the map holds no physical channel.
    u8 hold = Model.limits[m->throttle < NUM_OUT_CHANNELS ? m->throttle : 0].safetysw;
    if (hold) m->switches[SWITCHFUNC_HOLD] = hold & 0x7F;
    enum { GYRO = 1, RUDD = 2, AILE = 4, ELEV = 8, FLYMODE = 16, ALL = 31 };
    unsigned found = 0;
    for (int i = 0; i < NUM_MIXERS && found != ALL; i++) {
        const struct Mixer *mixer = &Model.mixers[i];
        if (!mixer_used(mixer) || !is_replace(mixer) || !mixer->sw) continue;
        u8 d = mixer->dest;
        // This is often the second position, as the first row of a group has no switch.
        // save_switch turns it back into the first position.
        u8 sw = mixer->sw & 0x7F;
        if ((d == m->gear || d == m->aux2) && !(found & GYRO)) {
            m->switches[SWITCHFUNC_GYROSENSE] = sw;
            found |= GYRO;
        } else if (d == m->rudd && !(found & RUDD)) {
            m->switches[SWITCHFUNC_DREXP_RUD] = sw;
            found |= RUDD;
        } else if (d == m->aile && !(found & AILE)) {
            m->switches[SWITCHFUNC_DREXP_AIL] = sw;
            found |= AILE;
        } else if (d == m->elev && !(found & ELEV)) {
            m->switches[SWITCHFUNC_DREXP_ELE] = sw;
            found |= ELEV;
        } else if (d == DEST_PITCH && !(found & FLYMODE)) {
            m->switches[SWITCHFUNC_FLYMODE] = sw;
            found |= FLYMODE;
        }
    }
}

// The first position of a switch; a source that is no switch (or none) stays as it is.
static int first_switch(u8 sw) {
    return INPUT_SwitchPos(sw) < 0 ? sw : INPUT_GetFirstSwitch(sw);
}

// Rebuilds one destination's group as an unswitched base row plus one row for each further switch
// position. With a three-position switch starting at s, the rows carry 0, s+1 and s+2. A
// destination without mixers is left alone.
static void save_switch(u8 dest, enum FunctionSwitch switch_type, u8 thold_sw) {
    struct Mixer mixers[MAX_FUNC_MIXERS + 1];
    int s = first_switch(mapped_std_channels.switches[switch_type]);
    int count = MIXER_GetMixers(dest, mixers, MAX_FUNC_MIXERS);
    if (count == 0) return;
    struct Mixer hold = {};
    int has_hold = 0;
    // Sets the hold row aside so the position loop cannot overwrite it. It is recognised as the
    // last of more than two rows, with a switch unlike that of the second.
    if (thold_sw && count > 2 && mixers[count - 1].sw != mixers[1].sw) {
        hold = mixers[--count];
        has_hold = 1;
    }
    int positions = INPUT_NumSwitchPos((unsigned)s);
    mixers[0].sw = 0;
    for (int i = 1; i < positions; i++) {
        // A switch with more positions than the group has rows repeats the last row, so the new
        // position starts with the same curve.
        if (i >= count) mixers[i] = mixers[i - 1];
        mixers[i].sw = (u8)(s + i);
    }
    count = positions > 1 ? positions : 1;
    if (has_hold) {
        // Inverting the first position makes the hold row active in every other position. It goes
        // last, after the flight mode rows.
        hold.sw = thold_sw | INPUT_SOURCE_INVERT;
        mixers[count++] = hold;
    }
    MIXER_SetMixers(mixers, count);
}

// Gear and aux2 share the gyro switch, and throttle and pitch share the flight mode switch. Only
// pitch passes a hold switch, since the throttle's own hold is in its limits.
void STDMIXER_SaveSwitches(void) {
    const struct MappedSimpleChannels *m = &mapped_std_channels;
    u8 hold = (u8)first_switch(m->switches[SWITCHFUNC_HOLD]);
    save_switch(m->gear, SWITCHFUNC_GYROSENSE, 0);
    save_switch(m->aux2, SWITCHFUNC_GYROSENSE, 0);
    save_switch(m->aile, SWITCHFUNC_DREXP_AIL, 0);
    save_switch(m->elev, SWITCHFUNC_DREXP_ELE, 0);
    save_switch(m->rudd, SWITCHFUNC_DREXP_RUD, 0);
    save_switch(m->throttle, SWITCHFUNC_FLYMODE, 0);
    save_switch(m->pitch, SWITCHFUNC_FLYMODE, hold);
}
