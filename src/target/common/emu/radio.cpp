// The radio bus. The A7105, CC2500 and nRF24L01 are emulated chips that answer as real ones
// do with no receiver on air (chips.h); the CYRF6936 is a loop-back: every byte clocked out
// comes straight back, so its driver sees its own writes echoed, and its reset always succeeds.
// With a radio log running, the traffic also goes to its decoders. All of this may run in the
// tick: no locks, no allocation.

#include "common.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "target/common/emu/chips.h"
#include "target/common/emu/radiolog.h"
#include "target/common/emu/telempanel.h"

static int selected_module = -1;

void SPI_ProtoInit(void) {}

// Nothing answers on air, so protocols make up what they would receive; once the telemetry
// panel stands in for the receiver, only what it sends arrives.
int SPI_ProtoLoopback(void) {
    return !TELEMPANEL_Active();
}

u8 PROTOSPI_xfer(u8 byte) {
    if (RADIOLOG_Active()) RADIOLOG_Xfer(byte);
    if (EMUCHIP_Emulated(selected_module)) return EMUCHIP_Xfer(byte);
    return byte;
}
u8 PROTOSPI_read3wire(void) {
    if (EMUCHIP_Emulated(selected_module)) return EMUCHIP_Read3Wire();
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

// The module whose enable line this is, or -1.
static int module_of(const struct mcu_pin *pin) {
    for (int m = 0; m < TX_MODULE_LAST; m++)
        if (&Transmitter.module_enable[m] == pin) return m;
    for (int m = 0; m < TX_MODULE_LAST; m++) {
        const struct mcu_pin *enable = &Transmitter.module_enable[m];
        if (enable->port == pin->port && enable->pin == pin->pin) return m;
    }
    return -1;
}

void MCU_SetPinLow(const struct mcu_pin *pin) {
    selected_module = module_of(pin);
    EMUCHIP_Select(selected_module);
    if (RADIOLOG_Active()) RADIOLOG_Select(selected_module, RADIOLOG_Now());
}
void MCU_SetPinHigh(const struct mcu_pin *pin) {
    (void)pin;
    selected_module = -1;
    EMUCHIP_Deselect();
    if (RADIOLOG_Active()) RADIOLOG_Deselect();
}
