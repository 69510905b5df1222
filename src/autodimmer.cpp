#include "autodimmer.h"

void AUTODIMMER_Init(void) {}

void AUTODIMMER_Update(void) {}

void AUTODIMMER_Check(void) {}
