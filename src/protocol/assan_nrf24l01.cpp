/*
 * Drives ASSAN receivers from a timer callback that works as a state machine, where the value a
 * step returns is the delay to the next one. ASSAN_Cmds enters through initialize, which derives
 * the id and both channels, sets up the chip and picks the first phase. A bind passes through the
 * listen, wait and answer phases of bind_step, then joins the data loop of one hop and two
 * packets. The phases share packet, count and hop_index, so the timer is stopped before they are
 * reset.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// ASSAN receivers on the plain nRF24L01. Binding is the receiver's: the transmitter listens on
// channel 3 until the receiver calls, waits, answers with its id 20 times and waits again; data
// then alternate between two channels from the id at 250 kbit/s. The two waits are counted in
// steps of 10000 timer units, so a step never exceeds what one timer return can hold; on the
// desktop, where a unit is a millisecond, they last 4.5 and 36 minutes.

#define PACKET_SIZE   20
#define FIRST_DELAY   50000
#define LISTEN_POLL   1000
#define WAIT_STEP     10000
// count is a u8, so both wait lengths must stay at 255 or below; a larger one would never be
// reached and the wait would not end.
#define WAIT_BEFORE   27  // steps before the answer
#define WAIT_AFTER    217 // steps after it
#define ANSWER_COUNT  20
#define ANSWER_GAP    22520
#define HOP_DELAY     2000
#define DATA_GAP      5000
#define BIND_CHANNEL  3
#define RX_DR         0x40
#define RX_CALL       19 // byte 19 of the receiver's call
#define ANSWER_MARK   0x99
#define ANSWER_LAST   0x13
#define MAX_HOP_DRAWS 64

enum {
    ASSAN_LISTEN,
    ASSAN_WAIT_BEFORE,
    ASSAN_ANSWER,
    ASSAN_WAIT_AFTER,
    ASSAN_HOP,
    ASSAN_DATA1,
    ASSAN_DATA2
};

static const u8 rx_tx_addr[4] = {0x80, 0x80, 0x80, 0xB8};

static u8 packet[PACKET_SIZE];
static u8 phase;
static u8 id[4];
static u8 hops[2];
static u8 hop_index;
static u8 count;

// The id goes out most significant byte first: 0x12345678 is held in id as 78 56 34 12 and fills
// bytes 16 to 19 as 12 34 56 78.
static void put_id_reversed(void) {
    for (int i = 0; i < 4; i++)
        packet[16 + i] = id[3 - i];
}

static void build_data(void) {
    for (int n = 1; n <= 8; n++) {
        s32 value = n <= Model.num_channels ? Channels[n - 1] : 0;
        // Full deflection gives 1000 to 1994 before the factor 8. A centred channel, or one the
        // model does not have, gives 1497 * 8 = 11976 = 0x2EC8, sent as 2E C8.
        u16 v = (u16)((value * 497 / CHAN_MAX_VALUE + 1497) * 8);
        packet[2 * (n - 1)] = (u8)(v >> 8);
        packet[2 * (n - 1) + 1] = (u8)v;
    }
    put_id_reversed();
}

// The receiver's call: a 20-byte packet whose byte 19 is 19.
static int receiver_called(void) {
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR)) return 0;
    u8 rx[PACKET_SIZE];
    // The payload must be read before the flush, which would discard it.
    NRF24L01_ReadPayload(rx, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, RX_DR);
    NRF24L01_FlushRx();
    return rx[19] == RX_CALL;
}

// Both packets that follow use the channel chosen here, so a round lasts 2000 + 5000 + 5000 =
// 12000 units.
static u16 hop(void) {
    hop_index ^= 1;
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, hops[hop_index]);
    phase = ASSAN_DATA1;
    return HOP_DELAY;
}

static u16 bind_step(void) {
    switch (phase) {
    case ASSAN_LISTEN:
        if (!receiver_called()) return LISTEN_POLL;
        NRF24L01_SetTxRxMode(TX_EN);
        // The answer is built once and stays in packet through all 20 sends: bytes 0 to 14 hold 5,
        // byte 15 the mark and the last four the id.
        memset(packet, 5, 15);
        packet[15] = ANSWER_MARK;
        put_id_reversed();
        count = 0;
        phase = ASSAN_WAIT_BEFORE;
        return WAIT_STEP;
    case ASSAN_WAIT_BEFORE:
        // The step returned on the receiver's call counts too: with 26 more from here that makes
        // 27, and the 27th call in this phase falls through to send the first answer at once.
        if (++count < WAIT_BEFORE) return WAIT_STEP;
        count = 0;
        phase = ASSAN_ANSWER;
        [[fallthrough]];
    case ASSAN_ANSWER:
        if (count == ANSWER_COUNT - 1) packet[15] = ANSWER_LAST;
        TOYQ_Send(BIND_CHANNEL, packet, PACKET_SIZE, 0);
        if (++count < ANSWER_COUNT) return ANSWER_GAP;
        count = 0;
        phase = ASSAN_WAIT_AFTER;
        return WAIT_STEP;
    default: // ASSAN_WAIT_AFTER
        if (++count < WAIT_AFTER) return WAIT_STEP;
        PROTOCOL_SetBindState(0);
        MUSIC_Play(MUSIC_DONE_BINDING);
        // Binding ran at 1 Mbit/s, so the rate has to change before the first data packet.
        NRF24L01_SetBitrate(NRF24L01_BR_250K);
        NRF24L01_SetTxRxMode(TX_EN);
        return hop();
    }
}

static u16 assan_callback(void) {
    switch (phase) {
    case ASSAN_HOP:
        return hop();
    case ASSAN_DATA1:
    case ASSAN_DATA2:
        build_data();
        TOYQ_Send(hops[hop_index], packet, PACKET_SIZE, 0);
        phase = phase == ASSAN_DATA1 ? ASSAN_DATA2 : ASSAN_HOP;
        return DATA_GAP;
    default:
        return bind_step();
    }
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    u32 bytes = s;
    for (int i = 0; i < 4; i++) {
        id[i] = (u8)bytes;
        bytes >>= 8;
    }
    // Gives an even number from 4 to 52. Where bit 1 is set one is added, so 6 becomes 7 while 4
    // and 52 stay.
    u8 h0 = (u8)((TOYQ_Sum(id, 4) % 25) * 2 + 4);
    if (h0 & 0x02) h0++;
    u8 f = (u8)(h0 * 2 + 1);
    for (int i = 0; i < MAX_HOP_DRAWS; i++) {
        TOYQ_Step(&s, 0);
        // Draws lie from h0 * 2 - 5 to h0 * 2 + 3. For h0 = 4 that is 3 to 11, of which 3, 4 and 8
        // are refused; if no draw fits, f keeps h0 * 2 + 1 = 9.
        u8 draw = (u8)(h0 * 2 + s % 9 - 5);
        if (draw <= 118 && draw > h0 && draw != h0 * 2) {
            f = draw;
            break;
        }
    }
    hops[0] = h0;
    hops[1] = f;
}

static void assan_init(void) {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    // 0x02 selects 4-byte addresses, the length of rx_tx_addr.
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x02);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_tx_addr, 4);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx_tx_addr, 4);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE);
    TOYQ_Start();
    TOY_ProbeBK2421();
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    set_ids();
    assan_init();
    hop_index = 1; // the first hop goes to channel h0
    count = 0;
    if (bind) {
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
        NRF24L01_SetBitrate(NRF24L01_BR_1M);
        NRF24L01_SetTxRxMode(RX_EN);
        phase = ASSAN_LISTEN;
        MUSIC_Play(MUSIC_TELEMALARM1);
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    } else {
        NRF24L01_SetBitrate(NRF24L01_BR_250K);
        phase = ASSAN_HOP;
        PROTOCOL_SetBindState(0);
    }
    CLOCK_StartTimer(FIRST_DELAY, assan_callback);
}

intptr_t ASSAN_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 8;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
