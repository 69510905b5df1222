#include "config/tx.h"
#include "mixer.h"

// Until the settings file is read, the transmitter runs in stick mode 2 with a mid backlight.
void CONFIG_LoadTx(void) {
    Transmitter.mode = MODE_2;
    Transmitter.backlight = 5;
    MCU_InitModules();
}

void CONFIG_SaveTxIfNeeded(void) {}
