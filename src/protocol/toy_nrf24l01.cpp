/*
 * Helpers for toy protocols: they derive an id, set up a BK2421 found in place of an nRF24L01,
 * report how a transmission ended and read mixer channels. They keep no state of their own and
 * work from the model, the Channels array and the chip's registers.
 */
#include "protocol/toy_nrf24l01.h"
#include "protocol/spi/nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"

#define BK2421_STATUS_BANK1 0x80
#define BK2421_BANK_SWITCH  0x53

struct bank1_reg {
    u8 reg;
    u8 len;
    u8 data[11];
};

// clang-format off
static const struct bank1_reg bk2421_bank1[] = {
    {0x00, 4, {0x40, 0x4B, 0x01, 0xE2}},
    {0x01, 4, {0xC0, 0x4B, 0x00, 0x00}},
    {0x02, 4, {0xD0, 0xFC, 0x8C, 0x02}},
    {0x03, 4, {0xF9, 0x00, 0x39, 0x21}},
    {0x04, 4, {0xC1, 0x96, 0x9A, 0x1B}},
    {0x05, 4, {0x24, 0x06, 0x7F, 0xA6}},
    {0x06, 4, {0}}, {0x07, 4, {0}}, {0x08, 4, {0}}, {0x09, 4, {0}}, {0x0A, 4, {0}}, {0x0B, 4, {0}},
    {0x0C, 4, {0x00, 0x12, 0x73, 0x00}},
    {0x0D, 4, {0x46, 0xB4, 0x80, 0x00}},
    {0x0E, 11, {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF}},
    {0x04, 4, {0xC7, 0x96, 0x9A, 0x1B}},
    {0x04, 4, {0xC1, 0x96, 0x9A, 0x1B}},
};
// clang-format on

u32 TOY_IdGenerator(u32 seed, int zero_steps) {
    u32 state = seed;
    u32 id = Model.fixed_id;
    // Mixes the id in from its low byte up; an id of 0 skips this, leaving only seed and
    // zero_steps to decide.
    if (id)
        for (int i = 0; i < 4; i++)
            rand32_r(&state, (u8)(id >> (8 * i)));
    for (int i = 0; i < zero_steps; i++)
        rand32_r(&state, 0);
    return state;
}

void TOY_ProbeBK2421(void) {
    NRF24L01_Activate(BK2421_BANK_SWITCH);
    tfp_printf("Trying to switch banks\n");
    if (NRF24L01_ReadReg(NRF24L01_07_STATUS) & BK2421_STATUS_BANK1) {
        tfp_printf("BK2421 detected\n");
        for (const struct bank1_reg &r : bk2421_bank1)
            NRF24L01_WriteRegisterMulti(r.reg, r.data, r.len);
    } else {
        tfp_printf("nRF24L01 detected\n");
    }
    // The command toggles the bank, so a BK2421 needs it again to return to its normal registers.
    NRF24L01_Activate(BK2421_BANK_SWITCH);
}

int TOY_PacketAck(void) {
    // Keeps TX_DS (0x20) and MAX_RT (0x10); neither or both set counts as pending.
    switch (NRF24L01_ReadReg(NRF24L01_07_STATUS) & 0x30) {
    case 1 << NRF24L01_07_TX_DS:
        return PKT_ACKED;
    case 1 << NRF24L01_07_MAX_RT:
        return PKT_TIMEOUT;
    default:
        return PKT_PENDING;
    }
}

s32 TOY_Channel(int ch) {
    s32 value = Channels[ch];
    // The limits let callers scale the result into a byte.
    if (value > CHAN_MAX_VALUE) return CHAN_MAX_VALUE;
    if (value < CHAN_MIN_VALUE) return CHAN_MIN_VALUE;
    return value;
}

int TOY_SwitchOn(int ch) {
    // Exactly 0 counts as off.
    return Channels[ch] > 0;
}
