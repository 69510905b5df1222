#include "battery.h"

// Never critical until the battery watch lands (the desktop battery is always full anyway).
u8 BATTERY_Check(void) { return 0; }
