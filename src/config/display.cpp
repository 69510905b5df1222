#include "config/display.h"

struct display_settings Display;

// The theme file is read once the fonts it names exist; the zeroed theme stands in until then.
u8 CONFIG_ReadDisplay(void) { return 1; }
