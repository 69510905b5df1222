/*
 * Sends a packet on each timer step, first on the bind channels and then on the data channels,
 * with the payload layout adjusted to the chosen model format. MJXq_Cmds calls initialize, which
 * fixes the format first, because the ids, the channels, the chip setup and the way of sending all
 * depend on it. mjxq_callback then moves from a start step through a counted run of bind packets
 * to endless data packets. Both kinds are built by send_packet and differ in the flag byte and in
 * the channel list in rf_channels.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// MJX quadcopters on the nRF24L01: sign-and-magnitude sticks in 16-byte packets every 150 us,
// each radio channel used for two packets. H26D and H26WH send plain nRF24L01 packets, the
// other models go through the XN297 emulation; ids and channels come from the transmitter id
// (WLH08) or from tables chosen by the model's fixed id.

#define PACKET_SIZE     16
#define PERIOD          150
// 20 packets at 150 us take 3000 us, which is the bind time of 3 ms.
#define BIND_COUNT      20
#define BIND_TIME_MS    3
#define NUM_RF_CHANNELS 4
#define FIRST_DELAY     500

// The order must match the choices in mjxq_opts, since the option value becomes the format; it
// also selects the row of bind_channels.
enum {
    FORMAT_WLH08,
    FORMAT_X600,
    FORMAT_X800,
    FORMAT_H26D,
    FORMAT_H26WH,
    FORMAT_E010,
    FORMAT_COUNT
};
enum { MJXQ_INIT, MJXQ_BIND, MJXQ_DATA };

// clang-format off
static const char *const mjxq_opts[] = {
    "Format", "WLH08", "X600", "X800", "H26D", "H26WH", "E010", NULL,
    NULL,
};

// X600, X800 and H26D: id and data channels by the fixed id.
static const u8 xh_ids[3][3] = {{0xF8, 0x4F, 0x1C}, {0xC8, 0x6E, 0x02}, {0x48, 0x6A, 0x40}};
static const u8 xh_channels[3][4] = {
    {0x0A, 0x46, 0x3A, 0x42}, {0x0A, 0x3C, 0x36, 0x3F}, {0x0A, 0x43, 0x36, 0x3F}};
static const u8 e010_ids[8][2] = {
    {0x4F, 0x1C}, {0x90, 0x1C}, {0x24, 0x36}, {0x7A, 0x40},
    {0x61, 0x31}, {0x5D, 0x37}, {0xFD, 0x4F}, {0x86, 0x3C}};
static const u8 e010_channels[8][4] = {
    {0x3A, 0x35, 0x4A, 0x45}, {0x2E, 0x36, 0x3E, 0x46}, {0x32, 0x3E, 0x42, 0x4E},
    {0x2E, 0x3C, 0x3E, 0x4C}, {0x2F, 0x3B, 0x3F, 0x4B}, {0x33, 0x3B, 0x43, 0x4B},
    {0x33, 0x3B, 0x43, 0x4B}, {0x34, 0x3E, 0x44, 0x4E}};
static const u8 bind_channels[FORMAT_COUNT][4] = {
    {0x12, 0x22, 0x32, 0x42}, {0x0A, 0x35, 0x42, 0x3D}, {0x0A, 0x35, 0x42, 0x3D},
    {0x36, 0x3E, 0x46, 0x2E}, {0x36, 0x3E, 0x46, 0x2E}, {0x36, 0x3E, 0x46, 0x2E}};
static const u8 h26d_channels[4] = {0x32, 0x3E, 0x42, 0x4E};
static const u8 h26wh_channels[4] = {0x47, 0x42, 0x37, 0x32};
static const u8 h26wh_id[3] = {0xA4, 0x03, 0x00};
static const u8 addr_77[5] = {0x6D, 0x6A, 0x77, 0x77, 0x77};
static const u8 addr_73[5] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
// clang-format on

static u8 packet[PACKET_SIZE];
static u8 format;
static u8 phase;
static u8 bind_count;
static u8 txid[3];
// The list in use: the bind channels at first, overwritten with data_channels when binding ends.
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 data_channels[NUM_RF_CHANNELS];
static u8 rf_index; // 0-7: two packets per channel
static u8 pan_counter;

// Tells which formats bypass the XN297 emulation. Chip setup and sending both ask here and have to
// agree.
static int plain_format(void) {
    return format == FORMAT_H26D || format == FORMAT_H26WH;
}

// Sign and magnitude 0-127.
static u8 stick(int n) {
    // Half deflection gives 63, sent as 0x3F when positive and 0xBF when negative. The magnitude
    // must stay within 127, or it would run into the sign bit.
    s32 value = TOYQ_Channel(n);
    u8 m = (u8)((value < 0 ? -value : value) * 127 / CHAN_MAX_VALUE);
    return value < 0 ? (u8)(0x80 | m) : m;
}

// Turns a sign-and-magnitude byte into a 7-bit trim with its middle at 0x3F/0x40: 0xFF gives 0x7F,
// 0x80 gives 0x40, 0x00 gives 0x3F and 0x7F gives 0.
static u8 trim(u8 b) {
    return b & 0x80 ? (u8)(b >> 1) : (u8)((0x7F - b) >> 1);
}

static u8 pan_tilt(void) {
    // Counts on every call, and bit 4 lets the pan and tilt bits through for 16 packets, then
    // sends none for the next 16. The counter can wrap at 256 without a break, as that is a
    // multiple of 32.
    pan_counter++;
    if (!(pan_counter & 0x10)) return 0;
    u8 value = 0;
    if (TOYQ_Channel(11) < -5000)
        value |= 0x08;
    else if (TOYQ_Channel(11) > 5000)
        value |= 0x04;
    if (TOYQ_Channel(12) < -5000)
        value |= 0x20;
    else if (TOYQ_Channel(12) > 5000)
        value |= 0x10;
    return value;
}

// Fills bytes 10, 11 and 14 and relies on send_packet having cleared the packet, because X600
// writes bytes 10 and 11 only when a switch asks for it.
static void put_flags(int bind) {
    u8 f14 = 0;
    switch (format) {
    case FORMAT_X600:
        if (TOYQ_Channel(5) < 0) packet[10] = 0x02;
        if (TOYQ_On(10)) packet[11] = 0x01;
        f14 = TOYQ_On(6) ? 0x06 : 0x02;
        if (TOYQ_On(11)) f14 |= 0x10;
        if (TOYQ_On(9)) f14 |= 0x20;
        break;
    case FORMAT_X800:
        packet[10] = TOYQ_Channel(5) < 0 ? 0x12 : 0x10;
        if (TOYQ_On(11)) packet[10] |= 0x01;
        f14 = TOYQ_On(6) ? 0x06 : 0x02;
        if (TOYQ_On(7)) f14 |= 0x08;
        if (TOYQ_On(8)) f14 |= 0x10;
        break;
    default: // WLH08, E010, H26D, H26WH
        packet[10] = plain_format() ? pan_tilt() : 0;
        // Adding is as good as OR here: the pan and tilt bits start at 0x04, so the two switch
        // bits cannot carry into them.
        packet[10] = (u8)(packet[10] + (TOYQ_On(9) ? 1 : 0) + (TOYQ_On(10) ? 2 : 0));
        f14 = 0x04;
        if (TOYQ_On(6)) f14 |= 0x01;
        if (TOYQ_On(7)) f14 |= 0x08;
        if (TOYQ_On(8)) f14 |= 0x10;
        if (TOYQ_Channel(5) < 0) f14 |= 0x20;
        if (format == FORMAT_H26WH) {
            packet[10] |= 0x40;
            // H26WH drops the 0x04 and 0x20 bits set above and signals the upper side of channel 5
            // with 0x02 instead.
            f14 &= (u8)~0x24;
            if (TOYQ_Channel(5) > 0) f14 |= 0x02;
        }
        break;
    }
    // A bind packet is marked only by this byte; the sticks and the other flags are sent as in a
    // data packet.
    packet[14] = bind ? 0xC0 : f14;
}

static void send_packet(int bind) {
    memset(packet, 0, sizeof(packet));
    s32 throttle = TOYQ_Channel(3);
    u8 m = (u8)((throttle < 0 ? -throttle : throttle) * 127 / CHAN_MAX_VALUE);
    // Throttle has no sign bit but rises steadily: full negative gives 0, just below the middle
    // 0x7F, the middle 0x80 and full positive 0xFF.
    packet[0] = throttle < 0 ? (u8)(0x7F - m) : (u8)(0x80 + m);
    packet[1] = stick(4);
    // The sign is inverted for this stick, so its centre is sent as 0x80. The trim in byte 5 is
    // taken from the inverted value.
    packet[2] = stick(2) ^ 0x80;
    packet[3] = stick(1);
    packet[4] = 0x40;
    packet[5] = TOYQ_On(9) ? 0x40 : trim(packet[2]);
    packet[6] = TOYQ_On(9) ? 0x40 : trim(packet[3]);
    memcpy(&packet[7], txid, sizeof(txid));
    put_flags(bind);
    // The sum covers bytes 0 to 14, so it must come after everything else is filled in.
    packet[15] = TOYQ_Sum(packet, 15);
    // Halving the index gives two packets in a row on each channel: 0 and 1 use the first, 6 and 7
    // the last.
    u8 channel = rf_channels[rf_index >> 1];
    rf_index = (rf_index + 1) % (2 * NUM_RF_CHANNELS);
    TOYQ_PrintPacket("next ", channel, bind, packet, PACKET_SIZE);
    TOYQ_Send(channel, packet, PACKET_SIZE, !plain_format());
}

static u16 mjxq_callback(void) {
    switch (phase) {
    case MJXQ_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = MJXQ_BIND;
        break;
    case MJXQ_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            // The index is not reset here. After 20 bind packets it stands at 20 mod 8 = 4, so
            // data starts on the third channel of the new list.
            memcpy(rf_channels, data_channels, NUM_RF_CHANNELS);
            MUSIC_Play(MUSIC_DONE_BINDING);
            PROTOCOL_SetBindState(0);
            phase = MJXQ_DATA;
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case MJXQ_DATA:
        send_packet(0);
        break;
    }
    return PERIOD;
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    memcpy(rf_channels, bind_channels[format], NUM_RF_CHANNELS);
    // Data channels default to the bind channels. WLH08 keeps them; the other formats replace them
    // below.
    memcpy(data_channels, rf_channels, NUM_RF_CHANNELS);
    switch (format) {
    case FORMAT_WLH08:
        // The low three bits of the first byte are cleared: a start value of 0x12345678 gives
        // 0x30, 0x56, 0x78.
        txid[0] = (u8)((s >> 16) & 0xF8);
        txid[1] = (u8)(s >> 8);
        txid[2] = (u8)s;
        break;
    case FORMAT_X600:
    case FORMAT_X800:
    case FORMAT_H26D: {
        // A fixed id of 10 picks row 1. H26D takes only its id from that row; its channels are the
        // same for all ids.
        int row = (int)(Model.fixed_id % 3);
        memcpy(txid, xh_ids[row], 3);
        memcpy(data_channels, format == FORMAT_H26D ? h26d_channels : xh_channels[row], 4);
        break;
    }
    case FORMAT_H26WH:
        memcpy(txid, h26wh_id, 3);
        memcpy(data_channels, h26wh_channels, 4);
        break;
    case FORMAT_E010: {
        // The low three bits of the fixed id pick one of eight rows, so ids that differ by a
        // multiple of 8 give the same id and channels.
        int row = (int)(Model.fixed_id & 7);
        txid[0] = e010_ids[row][0];
        txid[1] = e010_ids[row][1];
        txid[2] = 0;
        memcpy(data_channels, e010_channels[row], 4);
        break;
    }
    }
}

static void mjxq_init(void) {
    const u8 *addr = format == FORMAT_X600 || format == FORMAT_X800 ? addr_73 : addr_77;
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    // Plain formats write the five-byte address to the chip directly, while the others have to set
    // it through the XN297 layer.
    if (plain_format()) {
        NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, 5);
    } else {
        XN297_Configure(0x0E);
        XN297_SetTXAddr(addr, 5);
    }
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(format == FORMAT_E010 ? NRF24L01_BR_250K : NRF24L01_BR_1M);
    TOYQ_Start();
    // With both registers at 0, dynamic payload length is off and packets keep the fixed 16 bytes.
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    TOY_ProbeBK2421();
}

static void initialize(void) {
    CLOCK_StopTimer();
    // Read once and kept in a variable, so a changed option takes effect at the next start and
    // cannot mix two formats in a running link.
    format = TOYQ_Option(0, FORMAT_COUNT);
    bind_count = BIND_COUNT;
    rf_index = 0;
    pan_counter = 0;
    set_ids();
    mjxq_init();
    phase = MJXQ_INIT;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, mjxq_callback);
}

intptr_t MJXq_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        // Both commands do the same, as this protocol binds at every start.
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 12;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)mjxq_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
