// The radio bus as a loop-back: every byte clocked out comes straight back, so chip drivers see
// their own writes echoed, and every chip answers its reset. With a radio log running, the
// traffic also goes to its decoders. All of this may run in the tick: no locks, no allocation.

#include "common.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "target/common/emu/radiolog.h"

void SPI_ProtoInit(void) {}

// Nothing answers behind the echo, so protocols make up what they would receive.
int SPI_ProtoLoopback(void) {
    return 1;
}

u8 PROTOSPI_xfer(u8 byte) {
    if (RADIOLOG_Active()) RADIOLOG_Xfer(byte);
    return byte;
}
u8 PROTOSPI_read3wire(void) {
    return 0;
}
int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low) {
    (void)csn_high;
    (void)csn_low;
    return 1;
}
int SPI_ProtoGetPinConfig(int module, int state) {
    (void)module;
    (void)state;
    return 0;
}
int CYRF_Reset(void) {
    return 1;
}
int A7105_Reset(void) {
    return 1;
}
int CC2500_Reset(void) {
    return 1;
}

// The module whose enable line this is, or -1.
static int module_of(const struct mcu_pin *pin) {
    for (int m = 0; m < TX_MODULE_LAST; m++) {
        const struct mcu_pin *enable = &Transmitter.module_enable[m];
        if (enable == pin || (enable->port == pin->port && enable->pin == pin->pin)) return m;
    }
    return -1;
}

void MCU_SetPinLow(const struct mcu_pin *pin) {
    if (RADIOLOG_Active()) RADIOLOG_Select(module_of(pin), CLOCK_getms());
}
void MCU_SetPinHigh(const struct mcu_pin *pin) {
    (void)pin;
    if (RADIOLOG_Active()) RADIOLOG_Deselect();
}
