#ifndef AUTODIMMER_H
#define AUTODIMMER_H

// Dims the backlight after a time without input and restores it on the next one.

#include "common.h"

void AUTODIMMER_Init(void);
void AUTODIMMER_Update(void);
void AUTODIMMER_Check(void);

#endif
