/*
 * A timer callback sends 200 bind packets on channel 0 if a bind was asked for, then data packets
 * without end. state first counts the bind packets, then cycles through five data steps that
 * decide which channel group goes out. The shared seed moves on before a data packet is built,
 * because it picks the radio channel and also travels in that packet. initialize stops the timer,
 * prepares the trims, id and checksum start, sets up the chip and starts the timer last.
 */
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"

#include <string.h>

// The one-way FrSky V8 protocol on the CC2500: 8 channels in groups of four, one 15-byte
// packet every 9 ms on a pseudo-random channel sequence, no telemetry. It publishes no options;
// the model file may still set the two frequency trims it reads from proto_opts[0] and [1].

#define PACKET_LEN      15
#define BIND_PACKETS    200
#define BIND_DELAY      53460
#define DATA_DELAY      9006
#define FIRST_DELAY     10000
#define ID_MASK         0x7FFF
#define ID_CRC_START    0x6B
#define BIND_CRC        0x93
#define FREQ0_BASE      0x63
#define SEED_MUL        170
#define SEED_MOD        30323
#define NUM_RF_CHANNELS 50
#define CH_CENTER       2248
#define CH_SCALE        1536
// Values below 0 would wrap round on air: they are held within the range symmetric about the
// centre.
#define CH_MAX (2 * CH_CENTER)

enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

enum { PROTO_OPTS_FREQFINE, PROTO_OPTS_FREQCOURSE };

static u8 packet[16];
static u32 state;
static u32 seed;
static u32 fixed_id;
static u8 crc;
static s8 fine, course;
static u8 channel_index;

// CRC-8, polynomial 0x07, most significant bit first.
static u8 crc8(u8 start, const u8 *data, int len) {
    u8 c = start;
    for (int i = 0; i < len; i++) {
        c ^= data[i];
        for (int b = 0; b < 8; b++)
            c = (c & 0x80) ? (u8)((c << 1) ^ 0x07) : (u8)(c << 1);
    }
    return c;
}

static u8 crc8_le(u8 start, const u8 *data, int len) {
    // The register shifts right, so the start value is mirrored first: 0x6B becomes 0xD6. The
    // result is returned as it stands, not mirrored back.
    u8 c = 0;
    for (int b = 0; b < 8; b++)
        if (start & (1 << b)) c |= (u8)(0x80 >> b);
    for (int i = 0; i < len; i++) {
        c ^= data[i];
        for (int b = 0; b < 8; b++)
            c = (c & 1) ? (u8)((c >> 1) ^ 0x83) : (u8)(c >> 1);
    }
    return c;
}

static void frsky_init(void) {
    CC2500_Reset();
    const struct CC2500_RegValue regs[] = {
        {CC2500_17_MCSM1, 0x0C},
        {CC2500_18_MCSM0, 0x18},
        {CC2500_06_PKTLEN, 0xFF},
        {CC2500_07_PKTCTRL1, 0x04},
        {CC2500_08_PKTCTRL0, 0x05},
        {CC2500_3E_PATABLE, 0xFE},
        {CC2500_0B_FSCTRL1, 0x08},
        {CC2500_0C_FSCTRL0, (u8)fine},
        {CC2500_0D_FREQ2, 0x5C},
        {CC2500_0E_FREQ1, 0x58},
        {CC2500_0F_FREQ0, (u8)(course - FREQ0_BASE)},
        {CC2500_10_MDMCFG4, 0xAA},
        {CC2500_11_MDMCFG3, 0x10},
        {CC2500_12_MDMCFG2, 0x93},
        {CC2500_13_MDMCFG1, 0x23},
        {CC2500_14_MDMCFG0, 0x7A},
        {CC2500_15_DEVIATN, 0x41},
        {CC2500_19_FOCCFG, 0x16},
        {CC2500_1A_BSCFG, 0x6C},
        {CC2500_1B_AGCCTRL2, 0x43},
        {CC2500_1C_AGCCTRL1, 0x40},
        {CC2500_1D_AGCCTRL0, 0x91},
        {CC2500_21_FREND1, 0x56},
        {CC2500_22_FREND0, 0x10},
        {CC2500_23_FSCAL3, 0xA9},
        {CC2500_24_FSCAL2, 0x0A},
        {CC2500_25_FSCAL1, 0x00},
        {CC2500_26_FSCAL0, 0x11},
        {CC2500_29_FSTEST, 0x59},
        {CC2500_2C_TEST2, 0x88},
        {CC2500_2D_TEST1, 0x31},
        {CC2500_2E_TEST0, 0x0B},
        {CC2500_03_FIFOTHR, 0x07},
        {CC2500_09_ADDR, 0x00},
    };
    CC2500_WriteRegisterTable(regs, ARRAY_SIZE(regs));
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower((int)Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
}

static void build_bind_packet(void) {
    memset(packet, 0, sizeof(packet));
    packet[0] = 0x0E;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = (u8)fixed_id;
    packet[4] = (u8)(fixed_id >> 8);
    // Ten packets in turn list the 50 hop channels, five each, by the formula data_step uses for
    // CHANNR. For state 3, k is 15 and the bytes are 81, 86, 91, 96 and 101; the highest, for k
    // 45, is 251 and still fits a byte. The 200 packets send the list 20 times.
    int k = (int)(state % 10) * 5;
    packet[5] = (u8)k;
    for (int i = 0; i < 5; i++)
        packet[6 + i] = (u8)(k * 5 + 6 + 5 * i);
    packet[14] = crc8(BIND_CRC, packet, 14);
}

static u16 channel_value(int c) {
    if (c >= Model.num_channels) return CH_CENTER;
    // Full travel gives 712 to 3784. At 150 percent down the sum is -56 and is held at 0; the same
    // upwards gives 4552, held at 4496.
    s32 v = Channels[c] * CH_SCALE / CHAN_MAX_VALUE + CH_CENTER;
    if (v < 0) v = 0;
    if (v > CH_MAX) v = CH_MAX;
    return (u16)v;
}

static void build_data_packet(void) {
    packet[0] = 0x0E;
    packet[1] = (u8)fixed_id;
    packet[2] = (u8)(fixed_id >> 8);
    packet[3] = (u8)seed;
    packet[4] = (u8)(seed >> 8);
    // Steps 2 and 4 carry the second four channels. The other three carry the first four, with
    // step 5 marked 0x00 in place of 0x0F.
    int upper = state == FRSKY_DATA2 || state == FRSKY_DATA4;
    packet[5] = state == FRSKY_DATA5 ? 0x00 : upper ? 0xF0 : 0x0F;
    for (int i = 0; i < 4; i++) {
        u16 v = channel_value(4 * upper + i);
        packet[6 + 2 * i] = (u8)v;
        packet[7 + 2 * i] = (u8)(v >> 8);
    }
    // The start value comes from the id, so the checksum depends on the id twice: through it and
    // through the id bytes. Bind packets start from a fixed value.
    packet[14] = crc8(crc, packet, 14);
}

static void calc_channel(void) {
    // From seed 1 the first result is 170, index 20, channel register 106; the next is 28900,
    // index 28. The product stays below 5.2 million and fits 32 bits, and the seed stays below
    // 30323 and fits the two bytes sent. A seed of 0 would remain 0 for good.
    seed = (seed * SEED_MUL) % SEED_MOD;
    channel_index = (u8)((seed & 0xFF) % NUM_RF_CHANNELS);
}

static u16 data_step(void) {
    calc_channel();
    CC2500_Strobe(CC2500_SIDLE);
    if (Model.proto_opts[PROTO_OPTS_FREQFINE] != fine ||
        Model.proto_opts[PROTO_OPTS_FREQCOURSE] != course) {
        fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
        course = (s8)Model.proto_opts[PROTO_OPTS_FREQCOURSE];
        CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        // The sum is cut to a byte, so course 0 gives 0x9D, as in frsky_init.
        CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(course - FREQ0_BASE));
    }
    CC2500_WriteReg(CC2500_0A_CHANNR, (u8)(channel_index * 5 + 6));
    build_data_packet();
    // The packet is already built, so state may change before it is written. Power is refreshed
    // once in five packets, about every 45 ms.
    if (state == FRSKY_DATA5) {
        CC2500_SetPower((int)Model.tx_power);
        state = FRSKY_DATA1;
    } else {
        state++;
    }
    CC2500_WriteData(packet, PACKET_LEN);
    return DATA_DELAY;
}

static u16 frsky_cb(void) {
    if (state < FRSKY_BIND_DONE) {
        build_bind_packet();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, 0);
        CC2500_WriteData(packet, PACKET_LEN);
        state++;
        return BIND_DELAY;
    }
    if (state == FRSKY_BIND_DONE) {
        state = FRSKY_DATA1;
        PROTOCOL_SetBindState(0);
    }
    return data_step();
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    // Both trims are read before frsky_init, which writes them into the chip; data_step later
    // compares the model's values with these copies.
    course = (s8)Model.proto_opts[PROTO_OPTS_FREQCOURSE];
    fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
    fixed_id = FRSKY_TxId() & ID_MASK;
    const u8 id_bytes[2] = {(u8)(fixed_id >> 8), (u8)fixed_id};
    crc = crc8_le(ID_CRC_START, id_bytes, 2);
    tfp_printf("%04x - %02x\n", (unsigned)fixed_id, crc);
    frsky_init();
    seed = 1;
    if (bind) {
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
        state = FRSKY_BIND;
    } else {
        state = FRSKY_DATA1;
    }
    CLOCK_StartTimer(FIRST_DELAY, frsky_cb);
}

// What is fixed about the protocol; the radio side is its own.
static const struct proto_fixed fixed = {
    CC2500_Reset, 0, 8, 8, 1, NULL, -1, 0, 0,
};

intptr_t FRSKY1WAY_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return PROTOCOL_FixedAnswers(cmd, &fixed);
    }
}
