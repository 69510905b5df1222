#ifndef AUTODIMMER_H
#define AUTODIMMER_H

// Dims the backlight after a time without input and restores it on the next one.
//
//   AUTODIMMER_Init     counts the time without input from now, backlight taken as bright
//   AUTODIMMER_Check    reports input (a new button press or touch); wakes a dimmed backlight
//   AUTODIMMER_Update   dims once auto_dimmer.timer ms have passed without input
// The dimmer is off while auto_dimmer.timer is 0 or the dimmed level is not below the backlight.

#include "common.h"

void AUTODIMMER_Init(void);
void AUTODIMMER_Update(void);
void AUTODIMMER_Check(void);

#endif
