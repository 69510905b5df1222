#ifndef EMU_TICK_H
#define EMU_TICK_H

// The due-time bookkeeping of the 1 ms tick, shared by every host: the two periodic callbacks
// and the protocol timer. A host calls ALARMhandler once per millisecond with the firmware's
// main thread excluded, and provides CLOCK_getms.

void ALARMhandler(void);
// Forgets every armed callback (a host starting afresh).
void TICK_Reset(void);
// Mixer passes run since the last reset (for measurements).
unsigned TICK_MixerPasses(void);

#endif
