/*
 * Runs several related toy protocols from one timer callback, with the format option choosing
 * packet size, layout, period and way of binding. Setup derives the ids and radio channels, then
 * the callback either counts down bind packets or, for Blue-A, alternates sending and listening
 * until an answer arrives. After that, data packets step through four channels in turn. Sending
 * and receiving share one packet buffer, and some bytes stay in it from one packet to the next, so
 * the order in which the helpers write to it matters.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// CX10 and related quadcopters on the nRF24L01 through the XN297 emulation: four sticks as
// 1000-2000 values, flags by model, four radio channels from the transmitter id. Blue-A boards
// bind from the receiver's side: the transmitter offers bind packets and listens between them
// until the receiver answers with its id.

#define PERIOD          1316
#define BLUE_A_PERIOD   6000
#define BLUE_A_LISTEN   300 // from a bind packet to listening
#define BIND_COUNT      4
#define BIND_CHANNEL    2
#define NUM_RF_CHANNELS 4
#define MAX_PACKET      21
#define FIRST_DELAY     500
#define PKT_BIND        0xAA
#define PKT_DATA        0x55
#define RX_DR           0x40
#define RX_BOUND        1 // byte 9 of the receiver's answer once it has taken our id

enum {
    FORMAT_GREEN,
    FORMAT_BLUE_A,
    FORMAT_DM007,
    FORMAT_Q282,
    FORMAT_JC3015_1,
    FORMAT_JC3015_2,
    FORMAT_MK33041,
    FORMAT_Q242,
    FORMAT_COUNT
};
enum { CX10_INIT, CX10_BIND, CX10_LISTEN, CX10_LISTEN_RX, CX10_DATA };

// clang-format off
static const char *const cx10_opts[] = {
    "Format", "Green", "Blue-A", "DM007", "Q282", "JC3015-1", "JC3015-2", "MK33041", "Q242", NULL,
    NULL,
};
// clang-format on

static const u8 rx_tx_addr[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

static u8 packet[MAX_PACKET];
static u8 packet_size;
static u16 period;
static u8 format;
static u8 phase;
static u8 bind_count;
static u8 txid[4];
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;

// Low byte first: 1500 is 0x05DC and goes out as DC 05.
static void put_u16(int at, s32 value) {
    packet[at] = (u8)value;
    packet[at + 1] = (u8)(value >> 8);
}

// Maps full deflection either way to 1000 and 2000, with 1500 at centre. Subtracting the result
// from 3000 therefore reverses a stick: 1200 becomes 1800.
static s32 stick(int n) {
    return TOYQ_Channel(n) * 500 / CHAN_MAX_VALUE + 1500;
}

static void put_sticks(int at) {
    s32 aileron = stick(1), elevator = 3000 - stick(2), throttle = stick(3);
    s32 rudder = 3000 - stick(4);
    switch (format) {
    case FORMAT_DM007:
        aileron = 3000 - aileron;
        break;
    case FORMAT_Q282:
    case FORMAT_Q242:
        aileron = 3000 - aileron;
        rudder = 3000 - rudder;
        break;
    case FORMAT_JC3015_1:
    case FORMAT_JC3015_2:
        aileron = 3000 - aileron;
        elevator = 3000 - elevator;
        break;
    case FORMAT_MK33041:
        elevator = 3000 - elevator;
        break;
    }
    put_u16(at, aileron);
    put_u16(at + 2, elevator);
    put_u16(at + 4, throttle);
    put_u16(at + 6, rudder);
    // Stick values up to 2000 (0x7D0) leave the upper bits of the high byte free, so the flag fits
    // beside the rudder value. It has to follow put_u16, which overwrites the whole byte.
    if (TOYQ_On(6)) packet[at + 7] |= 0x10;
    u8 rate = 0;
    if (TOYQ_Channel(5) > 0) rate = 1;
    if (TOYQ_Channel(5) >= 5000) rate = 2;
    packet[at + 8] = rate;
}

// Must run after put_sticks, because several cases OR bits into bytes that it has just rewritten;
// run first, those bits would be lost. Green has no case here and sends the rate byte as it is,
// with byte 14 still zero from the start.
static void put_format_flags(void) {
    static const u8 q282_tail[6] = {0x10, 0x10, 0xAA, 0xAA, 0x00, 0x00};
    static const u8 q242_tail[6] = {0x10, 0x10, 0x00, 0x00, 0x00, 0x00};
    switch (format) {
    case FORMAT_BLUE_A:
        if (!TOYQ_On(7)) packet[17] |= 0x10;
        if (TOYQ_On(8)) packet[17] |= 0x08;
        break;
    case FORMAT_DM007:
        if (TOYQ_On(9)) packet[13] |= 0x04;
        packet[14] = (u8)((TOYQ_On(7) ? 0x04 : 0) | (TOYQ_On(8) ? 0x02 : 0));
        break;
    case FORMAT_Q282:
    case FORMAT_Q242: {
        int q282 = format == FORMAT_Q282;
        // Replaces the rate that put_sticks left here, so channel 5 reaches these two formats only
        // as a bit in byte 14.
        packet[13] = (u8)((q282 ? 0x03 : 0x02) | (TOYQ_On(10) ? 0x80 : 0));
        u8 flags = 0;
        if (TOYQ_On(6)) flags |= 0x80;
        if (TOYQ_On(5)) flags |= 0x40;
        if (TOYQ_On(7)) flags |= q282 ? 0x10 : 0x01;
        if (TOYQ_On(8)) flags |= q282 ? 0x21 : 0x10;
        if (TOYQ_On(9)) flags |= 0x08;
        if (TOYQ_On(11)) flags |= 0x04;
        if (TOYQ_On(12)) flags |= 0x02;
        packet[14] = flags;
        memcpy(&packet[15], q282 ? q282_tail : q242_tail, sizeof(q282_tail));
        break;
    }
    case FORMAT_JC3015_1:
        packet[14] = (u8)((TOYQ_On(7) ? 0x08 : 0) | (TOYQ_On(8) ? 0x10 : 0));
        break;
    case FORMAT_JC3015_2:
        packet[14] = TOYQ_On(7) ? 0x08 : 0;
        // Past 5000, channel 6 moves its bit from byte 12 to byte 14; otherwise the bit stays as
        // put_sticks left it.
        if (TOYQ_Channel(6) > 5000) {
            packet[12] &= (u8)~0x10;
            packet[14] |= 0x10;
        }
        break;
    case FORMAT_MK33041:
        if (TOYQ_On(7)) packet[13] |= 0x80;
        if (TOYQ_On(10)) packet[13] |= 0x04;
        packet[14] = (u8)((TOYQ_On(8) ? 0x01 : 0) | (TOYQ_On(9) ? 0x20 : 0));
        break;
    }
}

static void send_packet(int bind) {
    int offset = format == FORMAT_BLUE_A ? 9 : 5;
    packet[0] = bind ? PKT_BIND : PKT_DATA;
    memcpy(&packet[1], txid, sizeof(txid));
    put_sticks(offset);
    put_format_flags();
    if (bind && format == FORMAT_BLUE_A) {
        // A bind offer carries 0xFF where the receiver's id will stand. Clearing byte 9, the low
        // byte of the first stick value, keeps it different from the RX_BOUND mark of an answer.
        memset(&packet[5], 0xFF, 4);
        packet[9] = 0;
    }
    u8 channel = BIND_CHANNEL;
    if (!bind) {
        channel = rf_channels[rf_index];
        // Only data packets advance the hop; bind packets stay on channel 2, which lies below all
        // the data channels.
        rf_index = (rf_index + 1) % NUM_RF_CHANNELS;
    }
    TOYQ_PrintPacket("", channel, bind, packet, packet_size);
    TOYQ_Send(channel, packet, packet_size, 1);
}

static void transmit_mode(void) {
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_Configure(0x0E);
}

static void end_binding(void) {
    MUSIC_Play(MUSIC_DONE_BINDING);
    PROTOCOL_SetBindState(0);
    phase = CX10_DATA;
}

// Blue-A: the receiver's answer carries its id in bytes 5-8, kept for every data packet.
static u16 listen_step(void) {
    // No answer, or one without the bound mark, leads on to another offer, so this repeats until a
    // receiver accepts.
    if (NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR) {
        // The answer lands in the send buffer. Bytes 5-8 survive there because Blue-A data packets
        // write only bytes 0-4 and those from 9 on.
        XN297_ReadPayload(packet, packet_size);
        transmit_mode();
        if (packet[9] == RX_BOUND) {
            end_binding();
            return period;
        }
    }
    transmit_mode();
    send_packet(1);
    phase = CX10_LISTEN_RX;
    return BLUE_A_LISTEN;
}

static u16 cx10_callback(void) {
    switch (phase) {
    case CX10_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = format == FORMAT_BLUE_A ? CX10_LISTEN : CX10_BIND;
        break;
    case CX10_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            end_binding();
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case CX10_LISTEN:
        return listen_step();
    case CX10_LISTEN_RX:
        NRF24L01_SetTxRxMode(RX_EN);
        XN297_Configure(0x0F);
        phase = CX10_LISTEN;
        // The 300 before the switch and 5700 of listening make up the 6000 period.
        return (u16)(period - BLUE_A_LISTEN);
    case CX10_DATA:
        send_packet(0);
        break;
    }
    return period;
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    txid[0] = (u8)(s >> 24);
    // The result is below 48, so its upper nibble is at most 2 and the last channel stays within
    // 64 to 66.
    txid[1] = (u8)(((s >> 16) & 0xFF) % 48);
    txid[2] = (u8)(s >> 8);
    txid[3] = (u8)s;
    static const u8 q282[NUM_RF_CHANNELS] = {0x46, 0x48, 0x4A, 0x4C};
    for (int i = 0; i < NUM_RF_CHANNELS; i++)
        rf_channels[i] = q282[i];
    if (format == FORMAT_Q242) {
        for (int i = 0; i < NUM_RF_CHANNELS; i++)
            rf_channels[i] = (u8)(q282[i] + 2);
    } else if (format != FORMAT_Q282) {
        // The four ranges do not overlap: 3-18, 22-37, 45-60 and 64-66. For example, 0xA7 in
        // txid[0] gives 10 and 32, and 0x25 in txid[1] gives 50 and 66.
        rf_channels[0] = (u8)((txid[0] & 0x0F) + 0x03);
        rf_channels[1] = (u8)((txid[0] >> 4) + 0x16);
        rf_channels[2] = (u8)((txid[1] & 0x0F) + 0x2D);
        rf_channels[3] = (u8)(0x40 | (txid[1] >> 4));
    }
}

static void cx10_init(void) {
    NRF24L01_Initialize();
    XN297_Configure(0x0E);
    XN297_SetTXAddr(rx_tx_addr, 5);
    XN297_SetRXAddr(rx_tx_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    // Writing ones clears the pending interrupt flags; listen_step later takes RX_DR as the sign
    // of a new answer.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, packet_size);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
    NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, 0x07);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    TOY_ProbeBK2421();
}

static void initialize(void) {
    CLOCK_StopTimer();
    format = TOYQ_Option(0, FORMAT_COUNT);
    packet_size = format == FORMAT_BLUE_A                          ? 19
                  : format == FORMAT_Q282 || format == FORMAT_Q242 ? 21
                                                                   : 15;
    period = format == FORMAT_BLUE_A ? BLUE_A_PERIOD : PERIOD;
    memset(packet, 0, sizeof(packet));
    rf_index = 0;
    bind_count = BIND_COUNT;
    set_ids();
    cx10_init();
    phase = CX10_INIT;
    // Blue-A gets no time limit, as only an answer ends its binding. For the others 1316 * 109 is
    // 143444, too big for 16 bits, and the division leaves 5.
    PROTOCOL_SetBindState(format == FORMAT_BLUE_A ? PROTO_BIND_FOREVER : (u32)period * 109 / 25000);
    CLOCK_StartTimer(FIRST_DELAY, cx10_callback);
}

intptr_t CX10_Cmds(enum ProtoCmds cmd) {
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
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 5;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)cx10_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
