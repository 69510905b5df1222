#include "inputs.h"

void INPUT_CheckChanges(void) {}
