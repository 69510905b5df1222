// The radio bus as a loop-back: every byte clocked out comes straight back, so chip drivers see
// their own writes echoed, and every chip answers its reset.

#include "common.h"

void SPI_ProtoInit(void) {}
u8 PROTOSPI_xfer(u8 byte) {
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
void MCU_SetPinLow(const struct mcu_pin *pin) {
    (void)pin;
}
void MCU_SetPinHigh(const struct mcu_pin *pin) {
    (void)pin;
}
