/*
 * Gives the quadcopter protocols their common arithmetic and radio steps. The id generator keeps
 * no state here: the caller holds the word from TOYQ_IdStart and passes it to TOYQ_Step. The one
 * value shared between calls is tx_power, so TOYQ_Start has to run before the first TOYQ_Send,
 * which ends by comparing that value with the model.
 */
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "protocol/spi/nrf24l01.h"
#include "config/model.h"
#include "mixer.h"

#define STATUS_CLEAR_IRQS 0x70

static u8 tx_power;

u32 TOYQ_Step(u32 *state, u8 update) {
    return rand32_r(state, update);
}

u32 TOYQ_IdStart(void) {
    u32 state = TOYQ_SEED;
    u32 id = Model.fixed_id;
    if (id)
        for (int i = 0; i < 4; i++)
            TOYQ_Step(&state, (u8)(id >> (8 * i)));
    for (int i = 0; i < 4; i++)
        TOYQ_Step(&state, 0);
    return state;
}

// Channel n (1-based); a channel the model does not send reads as centre.
s32 TOYQ_Channel(int n) {
    if (n < 1 || n > Model.num_channels || n > NUM_OUT_CHANNELS) return 0;
    s32 value = Channels[n - 1];
    return value > CHAN_MAX_VALUE   ? CHAN_MAX_VALUE
           : value < CHAN_MIN_VALUE ? CHAN_MIN_VALUE
                                    : value;
}

int TOYQ_On(int n) {
    return TOYQ_Channel(n) > 0;
}

// Linear map: full negative throw gives a, full positive gives b. With a = 0 and b = 255 the
// centre gives 127, since the division drops the half.
static s32 scale(s32 value, s32 a, s32 b) {
    return a + (b - a) * (value + CHAN_MAX_VALUE) / (2 * CHAN_MAX_VALUE);
}

s32 TOYQ_Scale(int n, s32 a, s32 b) {
    return scale(TOYQ_Channel(n), a, b);
}

// Without the clamp, a channel beyond full throw lands outside a..b, so the caller must have room
// for that.
s32 TOYQ_ScaleRaw(int n, s32 a, s32 b) {
    if (n < 1 || n > Model.num_channels || n > NUM_OUT_CHANNELS) return scale(0, a, b);
    return scale(Channels[n - 1], a, b);
}

void TOYQ_Start(void) {
    tx_power = (u8)Model.tx_power;
    NRF24L01_SetPower(tx_power);
}

void TOYQ_Send(u8 rf_channel, u8 *packet, int len, int xn297) {
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_channel);
    // The status flags are cleared by writing ones to them; this removes the previous packet's
    // result before the new one starts.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_FlushTx();
    if (xn297)
        XN297_WritePayload(packet, len);
    else
        NRF24L01_WritePayload(packet, (u8)len);
    TOYQ_KeepPower();
}

void TOYQ_KeepPower(void) {
    // Comparing first spares the chip a power write on every packet.
    if (tx_power == Model.tx_power) return;
    tx_power = (u8)Model.tx_power;
    NRF24L01_SetPower(tx_power);
}

u8 TOYQ_Sum(const u8 *data, int len) {
    u8 sum = 0;
    for (int i = 0; i < len; i++)
        sum = (u8)(sum + data[i]);
    return sum;
}

u32 TOYQ_CrcId(void) {
    if (Model.fixed_id) {
        u32 id = Model.fixed_id;
        return Crc(&id, sizeof(id));
    }
    return Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
}

// The line is put together here and printed whole: formatting every byte separately would cost
// more than the rest of a timer step.
void TOYQ_PrintPacket(const char *prefix, u8 rf_channel, int bind, const u8 *packet, int len) {
    static const char hex[] = "0123456789abcdef";
    // Three characters for each byte after the first, and the end mark. The buffer is static, so
    // calls must not overlap.
    static char line[3 * NRF24L01_MAX_PAYLOAD + 2];
    int at = 0;
    for (int i = 1; i < len && i < NRF24L01_MAX_PAYLOAD; i++) {
        line[at++] = ' ';
        line[at++] = hex[packet[i] >> 4];
        line[at++] = hex[packet[i] & 0x0F];
    }
    line[at] = '\0';
    tfp_printf("%schan 0x%02x, bind %d, data %02x%s\n", prefix, rf_channel, bind, packet[0], line);
}

// Works on the reflected polynomial, lowest bit first; the text "123456789" gives 0x906E.
u16 TOYQ_CrcX25(const u8 *data, int len) {
    u16 crc = 0xFFFF;
    for (int i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (u16)(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
    }
    return (u16)~crc;
}

u8 TOYQ_Option(int k, int count) {
    s16 value = Model.proto_opts[k];
    return value >= 0 && value < count ? (u8)value : 0;
}
