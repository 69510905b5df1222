#ifndef INPUTS_H
#define INPUTS_H

// Source numbering and names; detection of a moved stick or flipped switch.

#include "common.h"

void INPUT_CheckChanges(void);

#endif
