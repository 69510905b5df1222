/*
 * Sends bind packets and then stick data from a timer callback, without listening for a reply.
 * initialize reads the format first, since it decides the ids, the channels, the radio setup and
 * whether packets go through the XN297 layer. Binding uses one fixed address and channel;
 * end_binding then switches to the address made from txid, and data hop over rf_channels. One
 * buffer serves both kinds of packet, and each is closed with a CRC just before sending.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// HonTai, JJRC X1 and FQ777-951 quadcopters on the nRF24L01 (JJRC X1 plain, the others through
// the XN297 emulation): CRC-protected packets every 150 us on three channels, bound at an
// address drawn from the transmitter id.

#define BIND_SIZE       10
#define DATA_SIZE       12
#define PERIOD          150
#define BIND_COUNT      20
#define BIND_TIME_MS    3
#define BIND_CHANNEL    0
#define NUM_RF_CHANNELS 3
#define FIRST_DELAY     500

enum { FORMAT_HONTAI, FORMAT_JJRCX1, FORMAT_FQ777_951, FORMAT_COUNT };
enum { HONTAI_INIT, HONTAI_BIND, HONTAI_DATA };

// clang-format off
static const char *const hontai_opts[] = {
    "Format", "Hontai", "JJRCX1", "FQ777-951", NULL,
    NULL,
};
// One row for each of the first four address bytes, indexed by a nibble of txid; 16 entries cover
// every nibble, so end_binding needs no range check.
static const u8 addr_vals[4][16] = {
    {0x24, 0x26, 0x2A, 0x2C, 0x32, 0x34, 0x36, 0x4A, 0x4C, 0x4E, 0x54, 0x56, 0x5A, 0x64, 0x66, 0x6A},
    {0x92, 0x94, 0x96, 0x9A, 0xA4, 0xA6, 0xAC, 0xB2, 0xB4, 0xB6, 0xCA, 0xCC, 0xD2, 0xD4, 0xD6, 0xDA},
    {0x93, 0x95, 0x99, 0x9B, 0xA5, 0xA9, 0xAB, 0xAD, 0xB3, 0xB5, 0xC9, 0xCB, 0xCD, 0xD3, 0xD5, 0xD9},
    {0x25, 0x29, 0x2B, 0x2D, 0x33, 0x35, 0x49, 0x4B, 0x4D, 0x59, 0x5B, 0x65, 0x69, 0x6B, 0x6D, 0x6E}};
// clang-format on

static const u8 bind_addr[5] = {0xD2, 0xB5, 0x99, 0xB3, 0x4A};

static u8 packet[DATA_SIZE];
static u8 format;
static u8 phase;
static u8 bind_count;
static u8 txid[5];
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;

static int xn297(void) {
    return format != FORMAT_JJRCX1;
}

// The channel on s..e (signed 8-bit ends), rounded the receiver's way.
static u8 h(int n, s8 s, s8 e) {
    // u is a rounding offset. With a full scale of 10000, -16..16 has r = 32 and u = 312:
    // mid-stick gives 32 * 10312 / 20000 = 16, so 0, rounded to nearest. A rising range from 0 or
    // above gets 20000 / r instead and rounds up: 0..127 gives 64 in mid-stick. A falling range
    // such as 63..1 gets no offset.
    s32 r = e - s;
    s32 u = e >= s && r ? 20000 / r : 0;
    if (s < 0 && r) u = 10000 / r;
    return (u8)(s + r * (TOYQ_Channel(n) + u + CHAN_MAX_VALUE) / (2 * CHAN_MAX_VALUE));
}

// len leaves out the CRC, which follows the data low byte first, so the buffer must hold len + 2
// bytes.
static void put_crc(int len) {
    u16 crc = TOYQ_CrcX25(packet, len);
    packet[len] = (u8)crc;
    packet[len + 1] = (u8)(crc >> 8);
}

static void build_data(void) {
    memset(packet, 0, sizeof(packet));
    // Doubling leaves bit 0 free for a flag; the sticks in bytes 4 to 6 end at 63, which leaves
    // their top two bits free.
    packet[3] = (u8)(h(3, 0, 127) * 2);
    packet[4] = h(1, 63, 1);
    packet[5] = h(2, 1, 63);
    packet[6] = h(4, 63, 1);
    packet[7] = h(1, (s8)240, 16);
    // (s8)240 is -16, so bytes 7 to 9 repeat three sticks on a coarser signed scale.
    packet[8] = h(4, (s8)240, 16);
    packet[9] = h(2, (s8)240, 16);
    switch (format) {
    case FORMAT_HONTAI:
        packet[0] = 0x0B;
        if (TOYQ_On(7)) packet[3] |= 0x01;
        if (TOYQ_On(10)) packet[4] |= 0x80;
        if (TOYQ_On(9)) packet[4] |= 0x40;
        if (TOYQ_On(11)) packet[5] |= 0x80;
        if (TOYQ_On(6)) packet[5] |= 0x40;
        if (TOYQ_On(8)) packet[6] |= 0x80;
        break;
    case FORMAT_JJRCX1:
        packet[0] = TOYQ_On(5) ? 0x02 : 0x00;
        if (TOYQ_On(7)) packet[3] |= 0x01;
        packet[4] |= 0x80;
        if (TOYQ_On(11)) packet[5] |= 0x80;
        if (TOYQ_On(6)) packet[5] |= 0x40;
        if (TOYQ_On(8)) packet[6] |= 0x80;
        // Replaces the stick value put in byte 8 above; this format sends only flags there.
        packet[8] = (u8)((TOYQ_On(10) ? 0xC2 : 0xC0) | (TOYQ_On(9) ? 0x01 : 0));
        break;
    case FORMAT_FQ777_951: {
        u8 aileron = packet[4], elevator = packet[5];
        packet[0] = (u8)((TOYQ_On(7) ? 0x01 : 0) | (TOYQ_On(8) ? 0x02 : 0));
        if (TOYQ_On(6)) packet[3] |= 0x01;
        packet[4] |= 0xC0;
        if (TOYQ_On(9)) packet[6] |= 0x40;
        // Aileron falls from 63 to 1 and elevator rises from 1 to 63, so 62 or more with 2 or less
        // means both channels are near their low ends.
        if ((aileron & 0x3F) > 61 && (elevator & 0x3F) < 3) packet[5] |= 0x80;
        break;
    }
    }
    // Placed after the switch because the CRC must cover the flags as well.
    put_crc(DATA_SIZE - 2);
}

static void send_packet(int bind) {
    u8 channel = BIND_CHANNEL;
    int len = DATA_SIZE;
    if (bind) {
        memset(packet, 0, sizeof(packet));
        memcpy(packet, txid, sizeof(txid));
        // Covers the five id bytes and three zeros; the CRC fills bytes 8 and 9.
        put_crc(BIND_SIZE - 2);
        len = BIND_SIZE;
    } else {
        build_data();
        channel = rf_channels[rf_index];
        rf_index = (u8)((rf_index + 1) % NUM_RF_CHANNELS);
    }
    TOYQ_PrintPacket("next ", channel, bind, packet, len);
    TOYQ_Send(channel, packet, len, xn297());
}

static void set_address(const u8 *addr) {
    if (xn297())
        XN297_SetTXAddr(addr, 5);
    else
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, 5);
}

// Makes the data address from txid[3] and txid[4], which the bind packets have carried. txid[3] =
// 0x5A takes entry 10 of the first row and entry 5 of the second; the fifth byte is fixed.
static void end_binding(void) {
    u8 addr[5] = {addr_vals[0][txid[3] & 0x0F], addr_vals[1][txid[3] >> 4],
                  addr_vals[2][txid[4] & 0x0F], addr_vals[3][txid[4] >> 4], 0x24};
    set_address(addr);
    MUSIC_Play(MUSIC_DONE_BINDING);
    PROTOCOL_SetBindState(0);
    phase = HONTAI_DATA;
}

static u16 hontai_callback(void) {
    switch (phase) {
    case HONTAI_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = HONTAI_BIND;
        break;
    case HONTAI_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            end_binding();
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case HONTAI_DATA:
        send_packet(0);
        break;
    }
    return PERIOD;
}

// Only the last two bytes come from the transmitter id; the other three and the channels are fixed
// for a format.
static void set_ids(void) {
    static const u8 hontai_channels[NUM_RF_CHANNELS] = {0x05, 0x19, 0x28};
    static const u8 jjrcx1_channels[NUM_RF_CHANNELS] = {0x0A, 0x1E, 0x2D};
    u32 s = TOYQ_IdStart();
    txid[0] = format == FORMAT_JJRCX1 ? 0x4B : 0x4C;
    txid[1] = format == FORMAT_JJRCX1 ? 0x59 : 0x4B;
    txid[2] = 0x3A;
    txid[3] = (u8)(s >> 8);
    txid[4] = (u8)s;
    memcpy(rf_channels, format == FORMAT_JJRCX1 ? jjrcx1_channels : hontai_channels,
           NUM_RF_CHANNELS);
}

static void hontai_init(void) {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    if (xn297()) XN297_Configure(0x0E);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    set_address(bind_addr);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    if (xn297()) {
        NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
        NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
        NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    } else {
        NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0xFF);
        // Dynamic payload length is on for the plain format only, whose packets are 10 or 12 bytes
        // long.
        NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x3F);
        NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x07);
    }
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    TOYQ_Start();
    TOY_ProbeBK2421();
}

static void initialize(void) {
    CLOCK_StopTimer();
    // Must precede set_ids and hontai_init, which both branch on it.
    format = TOYQ_Option(0, FORMAT_COUNT);
    bind_count = BIND_COUNT;
    rf_index = 0;
    set_ids();
    hontai_init();
    phase = HONTAI_INIT;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, hontai_callback);
}

intptr_t HonTai_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)hontai_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
