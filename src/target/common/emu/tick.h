#ifndef EMU_TICK_H
#define EMU_TICK_H

#include "common.h"

// The due-time bookkeeping of the 1 ms tick, shared by every host: the two periodic callbacks
// and the protocol timer. A host calls ALARMhandler once per millisecond with the firmware's
// main thread excluded, and provides CLOCK_getms.

void ALARMhandler(void);
// Forgets every armed callback (a host starting afresh).
void TICK_Reset(void);
// Mixer passes run since the last reset (for measurements).
unsigned TICK_MixerPasses(void);

// A host may serve the protocol timer itself (at a finer grain); the tick then leaves it alone.
struct TICK_ProtocolTimer {
    void (*start)(unsigned us, u16 (*cb)(void));
    void (*stop)(void);
};
void TICK_SetProtocolTimer(const struct TICK_ProtocolTimer *timer);

#endif
