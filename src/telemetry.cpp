#include "telemetry.h"

void TELEMETRY_Alarm(void) {}
