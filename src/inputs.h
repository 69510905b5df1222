#ifndef INPUTS_H
#define INPUTS_H

// Source numbers and their names, stepping through sources in selectors, and detection of a
// moved stick or flipped switch for picking a source by touching it.

#include "common.h"

#include <stddef.h>

enum Input {
    INP_NONE,
    INP_AILERON,
    INP_ELEVATOR,
    INP_THROTTLE,
    INP_RUDDER,
    INP_RUD_DR0,
    INP_RUD_DR1,
    INP_ELE_DR0,
    INP_ELE_DR1,
    INP_AIL_DR0,
    INP_AIL_DR1,
    INP_GEAR0,
    INP_GEAR1,
    INP_MIX0,
    INP_MIX1,
    INP_MIX2,
    INP_FMOD0,
    INP_FMOD1,
    INP_FMOD2,
    INP_LAST,
};

#define INPUT_SOURCE_INVERT 0x80
#define INPUT_NUM_SOURCES   NUM_SOURCES         // highest source number without the inversion bit
#define INPUT_FIRST_CHANNEL (NUM_TX_INPUTS + 1) // 19: output channel 1
#define INPUT_FIRST_VIRT    (INPUT_FIRST_CHANNEL + NUM_OUT_CHANNELS) // 31: virtual channel 1
#define INPUT_FIRST_PPM     (INPUT_FIRST_VIRT + NUM_VIRT_CHANNELS)   // 41: trainer input 1

extern const char *const tx_stick_names[4];

// A buffer of INPUT_NAME_LEN bytes holds any source name; translations of the words names are
// made of (INPUT_IsNameWord) are cut to INPUT_WORD_MAX characters when they are loaded.
#define INPUT_NAME_LEN 32
#define INPUT_WORD_MAX (INPUT_NAME_LEN - 4) // room for the inversion mark, two digits and the end

// Each writes at most len bytes into str, the end included, and returns str.
const char *INPUT_SourceName(char *str, size_t len, unsigned src);
const char *INPUT_SourceNameReal(char *str, size_t len, unsigned src);
const char *INPUT_SourceNameAbbrevSwitch(char *str, size_t len, unsigned src);
const char *INPUT_SourceNameAbbrevSwitchReal(char *str, size_t len, unsigned src);
int INPUT_IsNameWord(const char *english);
const char *INPUT_ButtonName(unsigned button);
const char *INPUT_MapSourceName(unsigned idx, unsigned *val);

int INPUT_SwitchPos(unsigned src);
int INPUT_NumSwitchPos(unsigned src);
int INPUT_GetFirstSwitch(int sw);

int INPUT_SelectSource(int src, int dir, u8 *changed);
int INPUT_SelectInput(int src, int new_source, u8 *changed);
int INPUT_SelectAbbrevSource(int src, int dir);
int INPUT_GetAbbrevSource(int origval, int newval, int dir);

void INPUT_CheckChanges(void);

#endif
