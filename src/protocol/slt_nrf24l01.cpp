#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// SLT on the nRF24L01 at 250 kbit/s: the 4-byte transmitter id is the address, a 22 ms frame
// sends the same 7-byte packet three times on the next three of 15 hopping channels made from
// the id, and every 100 frames a bind packet carries the id on channel 80.

#define NUM_HOPS        15
#define PACKET_SIZE     7
#define ID_SIZE         4
#define FIRST_DELAY     50000
#define SEND_DELAY      1000
#define FRAME_END_DELAY 20000
#define BIND_END_DELAY  19000
#define BIND_EVERY      100
#define BIND_CHANNEL    80
#define HOP_STEP        7
#define HOP_LIMIT       80 // a moved channel at or above this wraps down by 77
#define HOP_WRAP        77
// Moving by 7 within 3..79 comes back to the start after 11 moves: then every channel the rule
// could give is taken and the channel is kept as it is.
#define HOP_MOVES_MAX 11

enum { SLT_BUILD, SLT_SEND2, SLT_SEND3, SLT_BIND };

// clang-format off
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x00},        // no auto-acknowledge
    {NRF24L01_02_EN_RXADDR, 0x01},    // pipe 0 only
    {NRF24L01_03_SETUP_AW, 0x02},     // 4-byte addresses
    {NRF24L01_04_SETUP_RETR, 0x00},   // no retries
    {NRF24L01_11_RX_PW_P0, ID_SIZE},
    {NRF24L01_07_STATUS, 0x70},
};
// clang-format on
static const u8 rx_p0_address[ID_SIZE] = {0xC3, 0xC3, 0xAA, 0x55};
static const u8 bind_address[ID_SIZE] = {0x7E, 0xB8, 0x63, 0xA9};

static u8 packet[PACKET_SIZE];
static u8 tx_id[ID_SIZE];
static u8 hops[NUM_HOPS];
static u8 hop_idx;
static u8 phase;
static u8 frame_count;
static u8 first_step;

static void slt_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx_p0_address, ID_SIZE);
    NRF24L01_SetBitrate(NRF24L01_BR_250K);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The next free channel from ch: up by 7, wrapping at 80, for at most one round.
static u8 unique_channel(u8 ch, int count) {
    for (int moves = 0; moves < HOP_MOVES_MAX; moves++) {
        int taken = 0;
        for (int i = 0; i < count; i++)
            if (hops[i] == ch) taken = 1;
        if (!taken) break;
        ch = (u8)(ch + HOP_STEP);
        if (ch >= HOP_LIMIT) ch = (u8)(ch - HOP_WRAP);
    }
    return ch;
}

static void set_hops(void) {
    int n = 0;
    for (int i = 0; i < ID_SIZE; i++) {
        u8 b = tx_id[i];
        u8 next = tx_id[(i + 1) % ID_SIZE];
        u8 base = i < 2 ? 3 : 16;
        u8 ch[4] = {(u8)(base + (b & 0x3F)), (u8)(base + (b >> 2)),
                    (u8)(base + (((next << 4) & 0x3F) | (b >> 4))),
                    (u8)(base + (((next << 2) & 0x3F) | (b >> 6)))};
        int count = i <= 2 ? 4 : 3;
        for (int k = 0; k < count; k++, n++)
            hops[n] = unique_channel(ch[k], n);
    }
    tfp_printf("Using id:%02X%02X%02X%02X fh: ", tx_id[0], tx_id[1], tx_id[2], tx_id[3]);
    for (int i = 0; i < NUM_HOPS; i++)
        tfp_printf("%d ", hops[i]);
    tfp_printf("\n");
}

static void initialize_tx_id(void) {
    u32 id = TOY_IdGenerator(TOY_SEED_B, 4);
    for (int i = 0; i < ID_SIZE; i++)
        tx_id[i] = (u8)(id >> (8 * i));
    set_hops();
}

// 0..1023 with 511 at the centre.
static u16 ten_bits(int ch) {
    return (u16)((TOY_Channel(ch) - CHAN_MIN_VALUE) * 1023 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

static u8 eight_bits(int ch) {
    return (u8)((TOY_Channel(ch) - CHAN_MIN_VALUE) * 255 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

static void build_packet(void) {
    u8 high = 0;
    for (int i = 0; i < 4; i++) {
        u16 v = ten_bits(i);
        packet[i] = v & 0xFF;
        high |= (u8)((v >> 8) << (2 * i));
    }
    packet[4] = high;
    packet[5] = eight_bits(4);
    packet[6] = eight_bits(5);
}

static void send_on_next_hop(void) {
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, hops[hop_idx]);
    hop_idx = (u8)((hop_idx + 1) % NUM_HOPS);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
}

static void send_bind_packet(void) {
    NRF24L01_SetPower(TXPOWER_100uW);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_address, ID_SIZE);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(tx_id, ID_SIZE);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ID_SIZE);
}

static u16 slt_callback(void) {
    int bind_now;
    if (first_step) {
        first_step = 0;
        MUSIC_Play(MUSIC_TELEMALARM1);
    }
    switch (phase) {
    case SLT_BUILD:
        build_packet();
        send_on_next_hop();
        phase = SLT_SEND2;
        return SEND_DELAY;
    case SLT_SEND2:
        send_on_next_hop();
        phase = SLT_SEND3;
        return SEND_DELAY;
    case SLT_SEND3:
        send_on_next_hop();
        bind_now = frame_count == 0;
        frame_count = (u8)((frame_count + 1) % BIND_EVERY);
        if (bind_now) {
            phase = SLT_BIND;
            return SEND_DELAY;
        }
        phase = SLT_BUILD;
        return FRAME_END_DELAY;
    default:
        send_bind_packet();
        phase = SLT_BUILD;
        return BIND_END_DELAY;
    }
}

static void initialize(void) {
    CLOCK_StopTimer();
    slt_init();
    initialize_tx_id();
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ID_SIZE);
    hop_idx = 0;
    frame_count = 0;
    phase = SLT_BUILD;
    first_step = 1;
    CLOCK_StartTimer(FIRST_DELAY, slt_callback);
}

intptr_t SLT_Cmds(enum ProtoCmds cmd) {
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
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
