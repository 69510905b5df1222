#ifndef MIXER_STANDARD_H
#define MIXER_STANDARD_H

// The standard mixer mode of helicopter models: which channels and switches carry which
// function, the check that a model has the structure the standard pages edit, and the rebuild
// of the switch-dependent mixers.
//
//   STDMIXER_Preset                   after a model or template load: presets, switches, rebuild
//   STDMIXER_SetChannelOrderByProtocol  re-target the model to the protocol's channel order
//   STDMIXER_ValidateTraditionModel   1 when the model has the standard structure
//   STDMIXER_InitSwitches             the function switches read back from the mixers
//   STDMIXER_SaveSwitches             every function's mixers rebuilt for its switch
//   STDMIXER_ModeName                 "Advanced" or "Standard"

#include "common.h"

enum FunctionSwitch {
    SWITCHFUNC_FLYMODE,
    SWITCHFUNC_HOLD,
    SWITCHFUNC_GYROSENSE,
    SWITCHFUNC_DREXP_AIL,
    SWITCHFUNC_DREXP_ELE,
    SWITCHFUNC_DREXP_RUD,
    SWITCHFUNC_LAST,
};

enum GyroOutputChannel {
    GYROOUTPUT_GEAR = 4, // channel 5
    GYROOUTPUT_AUX2 = 6, // channel 7
};

// Destinations as in Mixer.dest; switches as source numbers.
struct MappedSimpleChannels {
    u8 aile;
    u8 elev;
    u8 throttle;
    u8 rudd;
    u8 pitch;
    u8 gear;
    u8 aux2;
    u8 actual_aile;
    u8 actual_elev;
    u8 switches[SWITCHFUNC_LAST];
};

extern struct MappedSimpleChannels mapped_std_channels;

void STDMIXER_Preset(void);
void STDMIXER_SetChannelOrderByProtocol(void);
unsigned STDMIXER_ValidateTraditionModel(void);
const char *STDMIXER_ModeName(int mode);
void STDMIXER_InitSwitches(void);
void STDMIXER_SaveSwitches(void);

#endif
