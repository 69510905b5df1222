#ifndef CONFIG_TX_H
#define CONFIG_TX_H

// The transmitter settings file tx.ini: the Transmitter record's defaults, reading (with the
// hardware module file) and writing it back when the record changed.

#include "common.h"

// Defaults, module defaults, hardware.ini, then tx.ini over them; remembers the record's CRC.
void CONFIG_LoadTx(void);
// Writes the whole record, leaving out the values that equal their defaults.
void CONFIG_WriteTx(void);
// Writes only when the record changed since it was last read or written.
void CONFIG_SaveTxIfNeeded(void);
// Hands the stored touch calibration to the touch driver (none stored: raw positions).
void CONFIG_ApplyTouchCalibration(void);

#endif
