/*
 * Runs the transmitter as a state machine on the clock timer. A start request reads the format
 * option, derives the ids, sets up the chip and starts the timer; after that mt99xx_callback does
 * one step per call and returns the delay to the next. The first step sends nothing, then come the
 * bind packets, a step that switches to the transmitter's own address, and data packets until the
 * timer stops. The chosen format steers layout, channel, bit rate and period, so initialize sets
 * it before anything that depends on it.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// MT99xx quadcopters on the nRF24L01 through the XN297 emulation (unwhitened for YZ i6S): 9-byte
// packets hopping over a 16-entry table shifted by an offset from the transmitter id; LS114
// stays on one channel.

#define PACKET_SIZE   9
#define PERIOD        2625
#define YZ_PERIOD     3125
#define BIND_COUNT    20
#define FIRST_DELAY   500
#define LS114_CHANNEL 0x2D
#define NUM_FREQ      16
#define NUM_LS_MYS    24
#define NUM_YZ_P4     3
#define YZ_P4_REPEAT  23 // packets with one p4 byte before the next, plus one

// The values follow the order of the names in mt99xx_opts, because the option holds the index of
// the name, and they also pick the row of head in build_bind. A new format needs an entry in both.
enum { FORMAT_MT9916, FORMAT_H7, FORMAT_YZ, FORMAT_LS114, FORMAT_COUNT };
enum { MT99XX_INIT, MT99XX_BIND, MT99XX_DATA };

// clang-format off
static const char *const mt99xx_opts[] = {
    "Format", "MT9916", "H7", "YZ i6S", "LS114", NULL,
    NULL,
};
// The table reads the same in both directions, so a full pass visits eight channels twice. YZ
// advances by two and uses the even entries, which rise from 0x02 to 0x48 in steps of ten.
static const u8 data_freq[NUM_FREQ] = {
    0x02, 0x48, 0x0C, 0x3E, 0x16, 0x34, 0x20, 0x2A, 0x2A, 0x20, 0x34, 0x16, 0x3E, 0x0C, 0x48, 0x02};
static const u8 h7_mys_byte[NUM_FREQ] = {
    0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14, 0x05, 0x15, 0x06, 0x16, 0x07, 0x17, 0x00, 0x10};
static const u8 ls_mys_byte[NUM_LS_MYS] = {
    0x05, 0x15, 0x25, 0x06, 0x16, 0x26, 0x07, 0x17, 0x27, 0x00, 0x10, 0x20,
    0x01, 0x11, 0x21, 0x02, 0x12, 0x22, 0x03, 0x13, 0x23, 0x04, 0x14, 0x24};
static const u8 yz_p4_seq[NUM_YZ_P4] = {0xA0, 0x20, 0x60};
// clang-format on

static const u8 bind_addr[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

static u8 packet[PACKET_SIZE];
static u8 format;
static u8 phase;
static u8 bind_count;
static u16 period;
static u8 txid[2];
static u8 checksum_offset;
static u8 channel_offset;
static u8 freq_index;
static u8 ls_index;
static u8 yz_index;
static u8 yz_sent;

static void build_bind(void) {
    static const u8 head[FORMAT_COUNT][3] = {
        {0x14, 0x03, 0x25}, {0x14, 0x03, 0x25}, {0x15, 0x05, 0x06}, {0x14, 0x05, 0x11}};
    packet[0] = 0x20;
    memcpy(&packet[1], head[format], 3);
    if (format == FORMAT_LS114) {
        packet[4] = 0xCC;
        packet[5] = txid[0];
        packet[6] = txid[1];
    } else {
        packet[4] = txid[0];
        packet[5] = txid[1];
        packet[6] = 0;
    }
    // channel_offset is computed from this byte alone, so a bind packet already holds what the
    // later hop channels depend on.
    packet[7] = checksum_offset;
    packet[8] = 0xAA;
}

static void build_yz_data(void) {
    packet[0] = (u8)TOYQ_Scale(3, 0, 100);
    packet[1] = (u8)TOYQ_Scale(4, 100, 0);
    packet[2] = (u8)TOYQ_Scale(2, 0, 100);
    packet[3] = (u8)TOYQ_Scale(1, 100, 0);
    packet[4] = yz_p4_seq[yz_index];
    // The byte is stored before the count is tested, so 24 packets in a row carry 0xA0, the next
    // 24 carry 0x20 and the next 24 carry 0x60. The cycle takes 72 packets, 225 ms at YZ_PERIOD.
    if (++yz_sent > YZ_P4_REPEAT) {
        yz_sent = 0;
        yz_index = (u8)((yz_index + 1) % NUM_YZ_P4);
    }
    u8 f = TOYQ_On(8) ? 0x12 : 0x02;
    if (TOYQ_On(6)) f |= 0x80;
    if (TOYQ_On(9)) f |= 0x04;
    if (TOYQ_On(7)) f |= 0x20;
    packet[5] = f;
    packet[6] = TOYQ_On(5) ? 0x80 : 0;
    packet[7] = TOYQ_Sum(packet, 7);
    packet[8] = 0xFF;
}

static void build_data(void) {
    packet[0] = (u8)TOYQ_Scale(3, 225, 0);
    packet[1] = (u8)TOYQ_Scale(4, 0, 225);
    packet[2] = (u8)TOYQ_Scale(1, 225, 0);
    packet[3] = (u8)TOYQ_Scale(2, 0, 225);
    packet[4] = 0x20;
    packet[5] = 0x20;
    u8 f = TOYQ_On(6) ? 0x80 : 0;
    switch (format) {
    case FORMAT_H7:
        f |= 0x01;
        break;
    case FORMAT_MT9916:
        f |= TOYQ_On(7) ? 0x62 : 0x42;
        if (TOYQ_On(8)) f |= 0x10;
        break;
    case FORMAT_LS114:
        f |= TOYQ_On(9) ? 0x12 : 0x02;
        if (TOYQ_On(5)) f |= 0x01;
        if (TOYQ_On(7)) f |= 0x20;
        if (TOYQ_On(8)) f |= 0x40;
        break;
    }
    packet[6] = f;
    if (format == FORMAT_LS114) {
        packet[7] = ls_mys_byte[ls_index];
        // This index moves with data packets alone and wraps at 24, independent of freq_index. The
        // other formats tie byte 7 to the hop position instead, so build_data must run before
        // send_packet advances freq_index.
        ls_index = (u8)((ls_index + 1) % NUM_LS_MYS);
    } else {
        packet[7] = h7_mys_byte[freq_index];
    }
    packet[8] = (u8)(checksum_offset + TOYQ_Sum(packet, 8));
}

static void send_packet(int bind) {
    u8 channel = LS114_CHANNEL;
    if (format != FORMAT_LS114) {
        channel = data_freq[freq_index];
        // Bind packets use the plain table; the shift applies to data packets. It is at most 7, so
        // the highest channel is 0x48 + 7 = 0x4F.
        if (!bind) channel = (u8)(channel + channel_offset);
    }
    if (bind)
        build_bind();
    else if (format == FORMAT_YZ)
        build_yz_data();
    else
        build_data();
    // Bind packets advance the index too, and it is not reset afterwards: after 20 of them the
    // first data packet uses entry 4, or entry 8 for YZ.
    freq_index = (u8)((freq_index + (format == FORMAT_YZ ? 2 : 1)) % NUM_FREQ);
    TOYQ_Send(channel, packet, PACKET_SIZE, 1);
}

// Runs one period after the last bind packet and sends nothing itself, so the address changes
// between packets. Clearing the bind state here is what ends the binding period.
static void end_binding(void) {
    u8 addr[5] = {txid[0], txid[1], 0x00, 0xCC, 0xCC};
    if (format == FORMAT_LS114) {
        addr[0] = 0xCC;
        addr[1] = txid[0];
        addr[2] = txid[1];
    }
    XN297_SetTXAddr(addr, 5);
    MUSIC_Play(MUSIC_DONE_BINDING);
    PROTOCOL_SetBindState(0);
    phase = MT99XX_DATA;
}

static u16 mt99xx_callback(void) {
    switch (phase) {
    case MT99XX_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = MT99XX_BIND;
        break;
    case MT99XX_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            end_binding();
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case MT99XX_DATA:
        send_packet(0);
        break;
    }
    return period;
}

static void set_ids(void) {
    u16 t = (u16)TOYQ_CrcId();
    txid[0] = (u8)(t >> 8);
    txid[1] = (u8)t;
    if (format == FORMAT_YZ) {
        txid[0] = 0x53;
        txid[1] = 0x00;
    }
    // For YZ the fixed id gives 0x53 and a channel offset of (5 + 3) & 7 = 0, so it hops on the
    // unshifted table. With an id of 0x12 0x34 in MT9916 format the sum is 0x46 and the offset (4
    // + 6) & 7 = 2.
    checksum_offset = (u8)((format == FORMAT_LS114 ? 0xCC : 0) + txid[0] + txid[1]);
    channel_offset = (u8)(((checksum_offset >> 4) + (checksum_offset & 0x0F)) & 0x07);
}

static void mt99xx_init(void) {
    NRF24L01_Initialize();
    if (format == FORMAT_YZ) XN297_SetScrambledMode(XN297_UNSCRAMBLED);
    XN297_SetTXAddr(bind_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    // With acknowledgement and retransmission both off, each packet goes out once and the
    // callback's period alone sets the pace.
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(format == FORMAT_YZ ? NRF24L01_BR_250K : NRF24L01_BR_1M);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    TOY_ProbeBK2421();
    XN297_Configure(0x0E);
}

static void initialize(void) {
    // The callback shares all the static state set below, so it must not run until the end of this
    // function.
    CLOCK_StopTimer();
    format = TOYQ_Option(0, FORMAT_COUNT);
    period = format == FORMAT_YZ ? YZ_PERIOD : PERIOD;
    bind_count = BIND_COUNT;
    freq_index = 0;
    ls_index = 0;
    yz_index = 0;
    yz_sent = 0;
    set_ids();
    mt99xx_init();
    phase = MT99XX_INIT;
    // Gives 52 ms, or 62 ms for YZ. This is the length shown as remaining; end_binding ends the
    // period itself.
    PROTOCOL_SetBindState((u32)period * BIND_COUNT / 1000);
    CLOCK_StartTimer(FIRST_DELAY, mt99xx_callback);
}

intptr_t MT99XX_Cmds(enum ProtoCmds cmd) {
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
        return 9;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 9;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)mt99xx_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
