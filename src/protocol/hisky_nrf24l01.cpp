#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "music.h"

// HiSky on the nRF24L01: a machine of nine ticks per frame; each frame hops to the next of 20
// channels and sends eight channels (or, as HK310, three) in 10 bytes. While binding, every
// frame also sends one of four bind packets with the address and the hopping list on the bind
// address.

#define PACKET_SIZE    10
#define ADDR_SIZE      5
#define NUM_HOPS       20
#define TICK_DELAY     100
#define FIRST_DELAY    1000
#define BIND_PACKETS   5
#define BIND_TIME_MS   8000
#define BIND_CHANNEL   81
#define NUM_BIND_PKT   4
#define HOP_FIRST      10 // hopping channels lie in 10..79
#define HOP_RANGE      70
#define NUM_DATA_CH    8
#define HK310_CH       3
#define FAILSAFE_EVERY 20
#define LINE_TICKS     5 // ticks that print two console lines each

enum { PROTOOPTS_FORMAT = 0 };
enum { FORMAT_DEFAULT = 0, FORMAT_HK310 };

// clang-format off
static const char *const hisky_opts[] = {
    "Format", "Default", "HK310 3Ch", NULL,
    NULL,
};
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x00},
    {NRF24L01_02_EN_RXADDR, 0x01},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0x00},
    {NRF24L01_11_RX_PW_P0, PACKET_SIZE},
    {NRF24L01_07_STATUS, 0x70},
};
// clang-format on
static const u8 bind_address[ADDR_SIZE] = {0x12, 0x23, 0x23, 0x45, 0x78};

static u8 packet[PACKET_SIZE];
static u8 bind_buf[NUM_BIND_PKT][PACKET_SIZE];
static u8 rf_addr[ADDR_SIZE];
static u8 hops[NUM_HOPS];
static u8 hop_idx;
static u8 bind_idx;
static u8 bind_counter;
static u8 counter1ms;
static u8 packet_count;
static u8 failsafe_half;
static u16 shown[NUM_DATA_CH];
static u8 lines_due;

static int hk310(void) {
    return Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_HK310;
}

static void hisky_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(hk310() ? NRF24L01_BR_250K : NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The address from the fixed id, then the hopping list from a generator seeded after it.
static void initialize_ids(void) {
    u32 state = TOY_IdGenerator(TOY_SEED_A, 5);
    for (int i = 0; i < ADDR_SIZE; i++) {
        rf_addr[i] = state & 0xFF;
        rand32_r(&state, (u8)i);
    }
    tfp_printf("Effective id: %02X%02X%02X%02X%02X\r\n", rf_addr[0], rf_addr[1], rf_addr[2],
               rf_addr[3], rf_addr[4]);
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    // A linear congruential generator from that seed gives the channels.
    u32 lcg = state;
    for (int i = 0; i < NUM_HOPS; i++) {
        lcg = lcg * 1103515245u + 12345u;
        hops[i] = (u8)(HOP_FIRST + (lcg >> 16) % HOP_RANGE);
    }
}

static void build_bind_packets(void) {
    u16 sum = 0;
    for (int i = 0; i < ADDR_SIZE; i++)
        sum += rf_addr[i];
    u8 *p = bind_buf[0];
    p[0] = 0xFF;
    p[1] = 0xAA;
    p[2] = 0x55;
    for (int i = 0; i < ADDR_SIZE; i++)
        p[3 + i] = rf_addr[i];
    p[8] = p[9] = 0;
    static const u8 hop_count[NUM_BIND_PKT - 1] = {7, 7, 6};
    int hop = 0;
    for (int k = 0; k < NUM_BIND_PKT - 1; k++) {
        p = bind_buf[k + 1];
        p[0] = sum & 0xFF;
        p[1] = sum >> 8;
        p[2] = (u8)k;
        for (int i = 0; i < 7; i++)
            p[3 + i] = i < hop_count[k] ? hops[hop++] : 0;
    }
}

// 50..950 with 500 at the centre; 500 for channels the model does not have.
static u16 channel_value(int ch) {
    if (ch >= Model.num_channels) return 500;
    if (ch == 6) return TOY_SwitchOn(6) ? 3 : 0;
    s32 value = TOY_Channel(ch);
    if (ch == 2) value = -value;
    return (u16)(value * 450 / CHAN_MAX_VALUE + 500);
}

static void build_default_packet(void) {
    packet[8] = packet[9] = 0;
    for (int i = 0; i < NUM_DATA_CH; i++) {
        u16 v = channel_value(i);
        shown[i] = v;
        packet[i] = v & 0xFF;
        packet[8 + i / 4] |= (u8)((v >> 8) << (2 * (i % 4)));
    }
    lines_due = 1;
}

// The console lines of the packet sent last, two per tick in the first five ticks of the
// next frame, so that no tick takes long.
static void show_packet(u8 tick) {
    if (!lines_due || tick < 1 || tick > LINE_TICKS) return;
    for (int i = 2 * (tick - 1); i < 2 * tick; i++) {
        if (i < NUM_DATA_CH)
            tfp_printf("ch[%d]=%d,  payload[%d]=%d\n", i, shown[i], i, packet[i]);
        else
            tfp_printf("payload[%d]=%d\n", i, packet[i]);
    }
    if (tick == LINE_TICKS) lines_due = 0;
}

// Three channels as complemented 16-bit values, low byte first; every 20th packet holds the
// same values as the failsafe, marked 0xAA and 0x5A or 0x5B in turn.
static void build_hk310_packet(void) {
    for (int i = 0; i < HK310_CH; i++) {
        u16 v = (u16) ~(u16)(channel_value(i) * 4 / 3);
        packet[2 * i] = v & 0xFF;
        packet[2 * i + 1] = v >> 8;
    }
    packet[6] = 0x55;
    packet[7] = 0x67;
    if (++packet_count >= FAILSAFE_EVERY) {
        packet_count = 0;
        packet[6] = 0xAA;
        packet[7] = failsafe_half ? 0x5B : 0x5A;
        failsafe_half = !failsafe_half;
    }
    packet[8] = packet[9] = 0;
}

static void end_binding(void) {
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
}

static u16 hisky_cb(void) {
    counter1ms++;
    show_packet(counter1ms);
    switch (counter1ms) {
    case 1:
        NRF24L01_FlushTx();
        break;
    case 2:
        if (bind_counter) {
            NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_address, ADDR_SIZE);
            NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
        }
        break;
    case 3:
        if (bind_counter) {
            NRF24L01_WritePayload(bind_buf[bind_idx], PACKET_SIZE);
            bind_idx = (u8)((bind_idx + 1) % NUM_BIND_PKT);
            if (--bind_counter == 0) end_binding();
        }
        break;
    case 4:
        if (bind_counter) NRF24L01_FlushTx();
        break;
    case 5:
        NRF24L01_SetPower(Model.tx_power);
        break;
    case 6:
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rf_addr, ADDR_SIZE);
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, hops[hop_idx]);
        hop_idx = (u8)((hop_idx + 1) % NUM_HOPS);
        break;
    case 7:
        if (hk310())
            build_hk310_packet();
        else
            build_default_packet();
        break;
    case 9:
        NRF24L01_WritePayload(packet, PACKET_SIZE);
        counter1ms = 0;
        break;
    default:
        break;
    }
    return TICK_DELAY;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    hisky_init();
    initialize_ids();
    build_bind_packets();
    hop_idx = bind_idx = 0;
    counter1ms = 0;
    packet_count = 0;
    failsafe_half = 0;
    lines_due = 0;
    bind_counter = 0;
    if (bind || !Model.fixed_id) {
        bind_counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    }
    CLOCK_StartTimer(FIRST_DELAY, hisky_cb);
}

intptr_t HiSky_Cmds(enum ProtoCmds cmd) {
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
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 7;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)hisky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
