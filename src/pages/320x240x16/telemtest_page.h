#ifndef PAGES_TELEMTEST_PAGE_H
#define PAGES_TELEMTEST_PAGE_H

// The telemetry monitor page.

void PAGE_ShowTelemetryAlarm(void);

#endif
