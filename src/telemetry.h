#ifndef TELEMETRY_H
#define TELEMETRY_H

// Telemetry values received from the model, and the alarms that watch them.

#include "common.h"

void TELEMETRY_Alarm(void);

#endif
