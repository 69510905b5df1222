#ifndef CONFIG_HARDWARE_H
#define CONFIG_HARDWARE_H

// The hardware module file hardware.ini: which transceiver modules are fitted, their enable
// pins, power amplifiers and configuration bytes, the optional hardware and the txid. It is read
// into Transmitter as part of CONFIG_LoadTx and never written.

#include "common.h"
#include "protocol/protocol.h"

// Transmitter.extra_hardware
#define VIBRATING_MOTOR 0x01 // a vibration motor is fitted
#define FORCE_MODULES   0x02 // a module that does not answer at start-up stays enabled

// The module names of hardware.ini keys and of the missing-module report, by module index.
extern const char *const MODULE_NAME[TX_MODULE_LAST];

void CONFIG_LoadHardware(void);
// Why a module is not fitted, as one line: what hardware.ini said of its enable pin.
const char *CONFIG_MissingModuleReason(int module, char *str, int len);
// The module index of a name (compared without regard to case), -1 if there is none.
int get_module_index(const char *str);

#endif
