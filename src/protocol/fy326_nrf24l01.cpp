/*
 * Runs the link as a timer-driven state machine: initialize prepares format, ids and radio, then
 * starts fy326_callback, which does one step per call and returns the delay to the next. The two
 * formats take separate paths through the bind phases and meet in end_binding; from then on each
 * call falls out of the switch and sends data. The packet buffer, txid, rxid and rf_channels are
 * shared by all steps, so the format must be read before the ids are drawn.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// FY326 and FY319 quadcopters on the plain nRF24L01 at 250 kbit/s. FY326 sends one bind packet
// and listens briefly; FY319 waits for the receiver's packet, takes its id and answers it 255
// times. Data go on five channels from the transmitter id.

#define PACKET_SIZE     15
#define PERIOD          1500
#define BIND_LISTEN     300 // FY326: bind packet to listening; FY319: polling
#define BIND_CHANNEL    23
#define NUM_RF_CHANNELS 5
#define FIRST_DELAY     500
#define FY319_REPLIES   255
#define FY319_FIRST_80  6 // replies with byte 1 = 0x80, the rest 0x40
#define RXID_START      0xAA
#define RXID_BOUND      0x7E
#define RX_DR           0x40

enum { FORMAT_FY326, FORMAT_FY319, FORMAT_COUNT };
enum { PROTOOPTS_FORMAT, PROTOOPTS_EXPERT };
enum { EXPERT_ON, EXPERT_OFF };
enum { FY326_BIND, FY326_LISTEN, FY326_BOUND, FY319_INIT, FY319_LISTEN, FY319_REPLY, FY326_DATA };

// clang-format off
static const char *const fy326_opts[] = {
    "Format", "FY326", "FY319", NULL,
    "Expert", "On", "Off", NULL,
    NULL,
};
// clang-format on

static const u8 rx_tx_addr[5] = {0x15, 0x59, 0x23, 0xC6, 0x29};

static u8 packet[PACKET_SIZE];
static u8 format;
static u8 phase;
static u8 txid[5];
static u8 rxid;
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;
static u8 replies;

// Fills all 15 bytes, so nothing is left over from a received packet. Bind packets carry the stick
// values too and differ only in byte 1.
static void build_packet(int bind) {
    packet[0] = txid[3];
    if (bind) {
        packet[1] = 0x55;
    } else {
        u8 f = 0;
        if (TOYQ_On(9)) f |= 0x80;
        if (TOYQ_On(10)) f |= 0x40;
        if (TOYQ_On(6)) f |= 0x02;
        if (TOYQ_On(11)) f |= 0x01;
        if (TOYQ_Option(PROTOOPTS_EXPERT, 2) == EXPERT_ON) f |= 0x04;
        packet[1] = f;
    }
    packet[2] = (u8)(200 - TOYQ_Scale(1, 0, 200));
    packet[3] = (u8)TOYQ_Scale(2, 0, 200);
    packet[4] = (u8)(200 - TOYQ_Scale(4, 0, 200));
    packet[5] = (u8)TOYQ_Scale(3, 0, 200);
    if (format == FORMAT_FY319) {
        packet[6] = (u8)(255 - TOYQ_Scale(1, 0, 255));
        packet[7] = (u8)TOYQ_Scale(2, 0, 255);
        packet[8] = (u8)(255 - TOYQ_Scale(4, 0, 255));
    } else {
        memcpy(&packet[6], txid, 3);
    }
    // Needs bytes 2 to 4 already filled. 200 gives 10, 100 gives 0, and 0 gives -10, stored as
    // 246.
    for (int i = 0; i < 3; i++)
        packet[9 + i] = (u8)(packet[2 + i] / 10 - 10);
    packet[12] = 0;
    packet[13] = rxid;
    packet[14] = txid[4];
}

static void send(int bind) {
    u8 channel = BIND_CHANNEL;
    if (!bind) {
        channel = rf_channels[rf_index];
        rf_index = (u8)((rf_index + 1) % NUM_RF_CHANNELS);
    }
    TOYQ_PrintPacket("", channel, bind, packet, PACKET_SIZE);
    TOYQ_Send(channel, packet, PACKET_SIZE, 0);
}

// Both bind paths end here. FY326 arrives with the radio still receiving, so it must go back to
// transmit before the first data packet.
static void end_binding(void) {
    NRF24L01_SetTxRxMode(TX_EN);
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
    phase = FY326_DATA;
}

// FY319: the receiver's 15-byte packet names its id; anything else is dropped.
static int receiver_found(void) {
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR)) return 0;
    u8 width = NRF24L01_GetDynamicPayloadSize();
    int found = width == PACKET_SIZE;
    // Has to be read before the flush below empties the FIFO. The buffer it lands in then becomes
    // the reply.
    if (found) NRF24L01_ReadPayload(packet, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, RX_DR);
    NRF24L01_FlushRx();
    if (!found) return 0;
    rxid = packet[13];
    packet[0] = txid[3];
    packet[1] = 0x80;
    packet[14] = txid[4];
    // Bytes 2 to 5 carry the data channel, as all rf_channels entries are equal for FY319. Bytes 6
    // to 13 go back as they were received.
    memset(&packet[2], rf_channels[0], 4);
    return 1;
}

static u16 fy326_callback(void) {
    switch (phase) {
    case FY326_BIND:
        MUSIC_Play(MUSIC_TELEMALARM1);
        build_packet(1);
        send(1);
        // The short delay gives the bind packet time to leave before FY326_LISTEN switches the
        // radio to receive.
        phase = FY326_LISTEN;
        return BIND_LISTEN;
    case FY326_LISTEN:
        NRF24L01_SetTxRxMode(RX_EN);
        phase = FY326_BOUND;
        return PERIOD;
    case FY326_BOUND:
        // From here on a constant replaces RXID_START in byte 13. The new txid[0] goes out in byte
        // 6, while rf_channels keeps what set_ids drew from the old one.
        rxid = RXID_BOUND;
        txid[0] = 0xAA;
        end_binding();
        return PERIOD;
    case FY319_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
        NRF24L01_SetTxRxMode(RX_EN);
        phase = FY319_LISTEN;
        return BIND_LISTEN;
    case FY319_LISTEN:
        if (!receiver_found()) return BIND_LISTEN;
        NRF24L01_SetTxRxMode(TX_EN);
        replies = 0;
        phase = FY319_REPLY;
        return PERIOD;
    case FY319_REPLY:
        // Replies 0 to 5 go out with the 0x80 from receiver_found; the seventh and later ones
        // carry 0x40. The buffer is not rebuilt between replies, so build_packet must not run in
        // this phase.
        if (replies == FY319_FIRST_80) packet[1] = 0x40;
        send(1);
        if (++replies == FY319_REPLIES) end_binding();
        return PERIOD;
    }
    build_packet(0);
    send(0);
    return PERIOD;
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    for (int i = 0; i < 4; i++)
        txid[i] = (u8)(s >> (24 - 8 * i));
    for (int i = 0; i < 4; i++)
        TOYQ_Step(&s, 0);
    txid[4] = (u8)s;
    if (format == FORMAT_FY319) {
        // With all entries equal, send still steps rf_index but the channel stays the same.
        memset(rf_channels, txid[0] & 0x7F, NUM_RF_CHANNELS);
        return;
    }
    // Each entry joins four id bits with its own block of 16, so the five channels never coincide:
    // txid[0] = 0xA7 gives 0x07 and 0x1A.
    rf_channels[0] = txid[0] & 0x0F;
    rf_channels[1] = (u8)((txid[0] >> 4) | 0x10);
    rf_channels[2] = (u8)((txid[1] & 0x0F) | 0x20);
    rf_channels[3] = (u8)((txid[1] >> 4) | 0x30);
    rf_channels[4] = (u8)((txid[2] >> 4) | 0x40);
}

static void fy326_init(void) {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    // Width code 3 means five address bytes and 1 means three, so FY326 uses only part of the
    // address written below.
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, format == FORMAT_FY319 ? 0x03 : 0x01);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_tx_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx_tx_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
    NRF24L01_SetBitrate(NRF24L01_BR_250K);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x3F);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x07);
    TOY_ProbeBK2421();
}

// Also serves a rebind, so the timer stops first; otherwise the callback could run on half-reset
// state.
static void initialize(void) {
    CLOCK_StopTimer();
    format = TOYQ_Option(PROTOOPTS_FORMAT, FORMAT_COUNT);
    rxid = RXID_START;
    rf_index = 0;
    memset(packet, 0, sizeof(packet));
    set_ids();
    fy326_init();
    phase = format == FORMAT_FY319 ? FY319_INIT : FY326_BIND;
    PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    CLOCK_StartTimer(FIRST_DELAY, fy326_callback);
}

intptr_t FY326_Cmds(enum ProtoCmds cmd) {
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
        return (intptr_t)fy326_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
