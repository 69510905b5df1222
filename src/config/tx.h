#ifndef CONFIG_TX_H
#define CONFIG_TX_H

// The transmitter settings file tx.ini.

#include "common.h"

void CONFIG_LoadTx(void);
void CONFIG_SaveTxIfNeeded(void);

#endif
