#include "mixer.h"

struct Transmitter Transmitter;
volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_Init(void) {}

// Runs every 5 ms in the tick; the mixing itself comes with the mixer engine.
void MIXER_CalcChannels(void) {}
