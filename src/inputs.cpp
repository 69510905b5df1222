/*
 * Names, steps through and watches the transmitter's input sources. A source number holds the
 * source in its low 7 bits, with INPUT_SOURCE_INVERT as a flag beside them; the numbers run from
 * none through physical inputs, channels and virtual channels to PPM inputs. A switch takes one
 * number per position, in a row under one base name, which the switch functions rely on when they
 * count or skip positions. INPUT_CheckChanges keeps the last readings in file statics and passes a
 * moved input to the GUI.
 */
#include "inputs.h"
#include "mixer.h"
#include "config/language.h"
#include "config/model.h"
#include "gui/gui.h"
#include "gui/textsel.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct input_name {
    const char *base; // the name shared by every position of a switch
    s8 position;      // -1 for a stick
};

// Index = input number.
static const struct input_name input_names[INP_LAST] = {
    {"None", -1},  {"AIL", -1},   {"ELE", -1},   {"THR", -1},   {"RUD", -1},
    {"RUD DR", 0}, {"RUD DR", 1}, {"ELE DR", 0}, {"ELE DR", 1}, {"AIL DR", 0},
    {"AIL DR", 1}, {"GEAR", 0},   {"GEAR", 1},   {"MIX", 0},    {"MIX", 1},
    {"MIX", 2},    {"FMODE", 0},  {"FMODE", 1},  {"FMODE", 2},
};

const char *const tx_stick_names[4] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};

static const char *const button_names[] = {
    "None",    "TRIMLV-", "TRIMLV+", "TRIMRV-", "TRIMRV+", "TRIMLH-", "TRIMLH+",
    "TRIMRH-", "TRIMRH+", "TRIM_L-", "TRIM_L+", "TRIM_R-", "TRIM_R+", "Left",
    "Right",   "Down",    "Up",      "Enter",   "Exit",
};

struct source_alias {
    const char *name;
    unsigned src;
};

static const struct source_alias source_aliases[] = {
    {"DR", INP_AIL_DR1}, {"AIL DR", INP_AIL_DR1}, {"RUD DR", INP_RUD_DR1}, {"ELE DR", INP_ELE_DR1},
    {"GEAR", INP_GEAR1}, {"DR0", INP_AIL_DR0},    {"DR1", INP_AIL_DR1},
};

static u32 last_switches;
static s8 last_analogs[5];

#define LAST_INPUT           (INP_LAST - 1)
#define STICK_MOVE_THRESHOLD 35

static int is_hidden(unsigned input) {
    // The range test comes first because the mask is only asked about bits 0 to 31; higher numbers
    // are never hidden.
    return input < 32 && (Transmitter.ignore_src >> input) & 1;
}

static const char *_get_source_name(char *str, size_t len, unsigned src, int switchname,
                                    int ignore_rename) {
    if (len == 0) return str;
    int n = len > INT32_MAX ? INT32_MAX : (int)len;
    unsigned s = src & 0x7F;
    const char *p = (src & INPUT_SOURCE_INVERT) ? "!" : "";
    if (s == 0) {
        tfp_snprintf(str, n, "%s", _tr("None"));
    } else if (s <= LAST_INPUT) {
        const struct input_name *in = &input_names[s];
        // The abbreviated form drops the position, so GEAR0 and GEAR1 both read GEAR.
        if (in->position >= 0 && switchname)
            tfp_snprintf(str, n, "%s%s%d", p, _tr(in->base), in->position);
        else
            tfp_snprintf(str, n, "%s%s", p, _tr(in->base));
    } else if (s < INPUT_FIRST_VIRT) {
        tfp_snprintf(str, n, "%s%s%d", p, _tr("Ch"), s - NUM_TX_INPUTS);
    } else if (s < INPUT_FIRST_PPM) {
        char name[sizeof(Model.virtname[0]) + 1]; // the stored name need not end in the record
        memcpy(name, Model.virtname[s - INPUT_FIRST_VIRT], sizeof(Model.virtname[0]));
        name[sizeof(Model.virtname[0])] = '\0';
        if (!ignore_rename && name[0])
            tfp_snprintf(str, n, "%s%s", p, name);
        else
            tfp_snprintf(str, n, "%s%s%d", p, _tr("Virt"), s - (INPUT_FIRST_VIRT - 1));
    } else {
        tfp_snprintf(str, n, "%s%s%d", p, _tr("PPM"), s - (INPUT_FIRST_PPM - 1));
    }
    return str;
}

const char *INPUT_SourceName(char *str, size_t len, unsigned src) {
    return _get_source_name(str, len, src, 1, 0);
}

const char *INPUT_SourceNameReal(char *str, size_t len, unsigned src) {
    return _get_source_name(str, len, src, 1, 1);
}

const char *INPUT_SourceNameAbbrevSwitch(char *str, size_t len, unsigned src) {
    return _get_source_name(str, len, src, 0, 0);
}

const char *INPUT_SourceNameAbbrevSwitchReal(char *str, size_t len, unsigned src) {
    return _get_source_name(str, len, src, 0, 1);
}

int INPUT_IsNameWord(const char *english) {
    static const char *const words[] = {"None", "Ch", "Virt", "PPM"};
    for (unsigned i = 0; i < ARRAY_SIZE(words); i++)
        if (strcmp(words[i], english) == 0) return 1;
    for (unsigned i = 1; i < INP_LAST; i++)
        if (strcmp(input_names[i].base, english) == 0) return 1;
    return 0;
}

const char *INPUT_ButtonName(unsigned button) {
    if (button >= ARRAY_SIZE(button_names)) return "";
    return _tr(button_names[button]);
}

// Lets a caller walk the aliases: idx counts up from 0 until NULL marks the end, where *val is
// left alone.
const char *INPUT_MapSourceName(unsigned idx, unsigned *val) {
    if (idx >= ARRAY_SIZE(source_aliases)) return NULL;
    *val = source_aliases[idx].src;
    return source_aliases[idx].name;
}

int INPUT_SwitchPos(unsigned src) {
    // src is compared whole, so INPUT_SOURCE_INVERT has to be stripped beforehand; sticks get -1
    // from their table entries.
    if (src == 0 || src > LAST_INPUT) return -1;
    return input_names[src].position;
}

int INPUT_NumSwitchPos(unsigned src) {
    if (INPUT_SwitchPos(src) < 0) return 0;
    const char *base = input_names[src].base;
    int last = input_names[src].position;
    unsigned i = src;
    // Walks up to the next base name, remembering the last position: from MIX 0 it passes 1 and 2
    // and returns 3. If MIX 2 is hidden, the inner loop steps over it with last still 1, and the
    // result is 2.
    while (i + 1 <= LAST_INPUT) {
        if (strcmp(input_names[i + 1].base, base) != 0) return last + 1;
        i++;
        last = input_names[i].position;
        while (i + 1 <= LAST_INPUT && is_hidden(i + 1))
            i++;
    }
    return last + 1;
}

int INPUT_GetFirstSwitch(int sw) {
    // Works because positions have consecutive numbers: MIX 2 is input 15, and 15 - 2 = 13 is MIX
    // 0.
    return sw - INPUT_SwitchPos((unsigned)sw);
}

// Moves off inputs that are not fitted, in the stepping direction, staying within 0..max.
static int skip_hidden(int value, int dir) {
    // With inputs 11 and 12 hidden, 11 moves to 13 going up; a dir of 0 moves down.
    int step = dir > 0 ? 1 : -1;
    while (value >= 1 && value <= LAST_INPUT && is_hidden((unsigned)value)) {
        if (value + step < 0 || value + step > INPUT_NUM_SOURCES) break;
        value += step;
    }
    return value;
}

int INPUT_SelectSource(int src, int dir, u8 *changed) {
    // The flag is set aside so that stepping and the range limits see the bare number.
    int inverted = src & INPUT_SOURCE_INVERT;
    int value = GUI_TextSelectHelper(src & 0x7F, 0, INPUT_NUM_SOURCES, (s8)dir, 1, 1, changed);
    return skip_hidden(value, dir) | inverted;
}

int INPUT_SelectInput(int src, int new_source, u8 *changed) {
    if (changed) *changed = (src & 0x7F) != new_source;
    return new_source | (src & INPUT_SOURCE_INVERT);
}

int INPUT_GetAbbrevSource(int origval, int newval, int dir) {
    if (newval == origval || newval == 0) return newval;
    int step = dir > 0 ? 1 : -1;
    for (;;) {
        // Stops at a switch's position 0: going up from GEAR 0 (11), 12 jumps by 2 - 1 to 13, MIX
        // 0; coming down from 13, 12 goes back to 11. A hidden result steps on and is checked
        // again.
        int pos = INPUT_SwitchPos((unsigned)newval);
        if (pos > 0)
            newval = dir > 0 ? newval + (INPUT_NumSwitchPos((unsigned)newval) - pos) : newval - pos;
        if (newval < 1 || newval > LAST_INPUT || !is_hidden((unsigned)newval)) return newval;
        newval += step;
    }
}

int INPUT_SelectAbbrevSource(int src, int dir) {
    int value = GUI_TextSelectHelper(src, 0, INPUT_NUM_SOURCES, (s8)dir, 1, 1, NULL);
    return INPUT_GetAbbrevSource(src, skip_hidden(value, dir), dir);
}

void INPUT_CheckChanges(void) {
    int changed = 0;
    s32 value = 0;
    // The loop stops at the first reported stick and leaves the stored readings of the later ones
    // alone, so their movement can still be noticed on a later call.
    for (unsigned i = INP_AILERON; i <= INP_RUDDER && !changed; i++) {
        s32 reading = CHAN_ReadInput((int)i);
        // Dropping 7 bits makes one coarse unit 128 reading units, so passing the threshold takes
        // 36 units: from 0, a reading of 4608. The stored value changes only then, so slow
        // movement adds up.
        s8 coarse = (s8)(reading >> 7);
        if (abs(coarse - last_analogs[i]) > STICK_MOVE_THRESHOLD) {
            changed = (int)MIXER_MapChannel(i);
            value = reading;
            last_analogs[i] = coarse;
        }
    }
    for (unsigned i = INP_RUD_DR0; i <= LAST_INPUT; i++) {
        u32 bit = 1u << (i - INP_RUD_DR0);
        int on = CHAN_ReadInput((int)i) > 0;
        // Only switching on is reported, and at most one change per call. last_switches follows
        // each reading, so a switch left on is not reported again; it starts at 0, so one already
        // on at the first call counts as newly on.
        if (!changed && on && !(last_switches & bit)) {
            changed = (int)i;
            value = CHAN_MAX_VALUE;
        }
        if (on)
            last_switches |= bit;
        else
            last_switches &= ~bit;
    }
    if (changed) GUI_HandleInput(changed, value);
}
