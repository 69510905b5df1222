#include "pages/320x240x16/telemtest_page.h"

// Switches to the telemetry monitor once the page exists.
void PAGE_ShowTelemetryAlarm(void) {}
