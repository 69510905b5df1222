#ifndef EMU_RADIOTIMER_H
#define EMU_RADIOTIMER_H

// The protocol timer at the transmitter's own speed: one unit is a microsecond, served by a
// one-shot high-resolution interrupt that preempts the main loop as the tick does. Without it
// the tick counts one unit as one millisecond.
//
//   RADIOTIMER_Enable   serve the protocol timer from now on (before the firmware starts)
//   RADIOTIMER_Enabled  whether it does
//   RADIOTIMER_NowUs    the monotonic clock in microseconds (the radio log's time base)

#include "common.h"

int RADIOTIMER_Enable(void);
int RADIOTIMER_Enabled(void);
u64 RADIOTIMER_NowUs(void);

#endif
