#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// H377 on the nRF24L01: one of nine transmitter ids, each with its bind bytes and first
// hopping channel; a machine of nine ticks per frame hops to the next of 20 channels (3 apart)
// and sends eight channel slots in 10 bytes. While binding, every frame also sends the id and
// its bind bytes on the bind address.

#define PACKET_SIZE  10
#define ADDR_SIZE    5
#define NUM_IDS      9
#define NUM_HOPS     20
#define HOP_STEP     3
#define TICK_DELAY   100
#define FIRST_DELAY  1000
#define BIND_PACKETS 5
#define BIND_TIME_MS 8000
#define BIND_CHANNEL 80
#define NUM_DATA_CH  8
#define BIND_ID_LOW  100 // fixed ids 100..108 bind at start
#define BIND_ID_HIGH 108

struct h377_id {
    u8 addr[ADDR_SIZE];
    u8 bind[ADDR_SIZE];
    u8 first_hop;
};

// clang-format off
static const struct h377_id ids[NUM_IDS] = {
    {{0x5A, 0x3C, 0x91, 0x0E, 0x27}, {0x11, 0x22, 0x33, 0x44, 0x01}, 5},
    {{0x6B, 0x4D, 0xA2, 0x1F, 0x38}, {0x12, 0x23, 0x34, 0x45, 0x02}, 7},
    {{0x7C, 0x5E, 0xB3, 0x20, 0x49}, {0x13, 0x24, 0x35, 0x46, 0x03}, 9},
    {{0x8D, 0x6F, 0xC4, 0x31, 0x5A}, {0x14, 0x25, 0x36, 0x47, 0x04}, 11},
    {{0x9E, 0x70, 0xD5, 0x42, 0x6B}, {0x15, 0x26, 0x37, 0x48, 0x05}, 13},
    {{0xAF, 0x81, 0xE6, 0x53, 0x7C}, {0x16, 0x27, 0x38, 0x49, 0x06}, 15},
    {{0xB0, 0x92, 0xF7, 0x64, 0x8D}, {0x17, 0x28, 0x39, 0x4A, 0x07}, 17},
    {{0xC1, 0xA3, 0x08, 0x75, 0x9E}, {0x18, 0x29, 0x3A, 0x4B, 0x08}, 19},
    {{0xD2, 0xB4, 0x19, 0x86, 0xAF}, {0x19, 0x2A, 0x3B, 0x4C, 0x09}, 21},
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
static const u8 bind_address[ADDR_SIZE] = {0x32, 0xAA, 0x45, 0x45, 0x78};

static u8 packet[PACKET_SIZE];
static u8 bind_packet[PACKET_SIZE];
static const struct h377_id *id;
static u8 hop_idx;
static u8 bind_counter;
static u8 counter1ms;

static void h377_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The model's fixed id picks the id; without one the family's generator does, the same at
// every start.
static void choose_id(void) {
    u32 n = Model.fixed_id ? Model.fixed_id : TOY_IdGenerator(TOY_SEED_B, 4);
    id = &ids[n % NUM_IDS];
    for (int i = 0; i < ADDR_SIZE; i++) {
        bind_packet[i] = id->addr[i];
        bind_packet[ADDR_SIZE + i] = id->bind[i];
    }
    tfp_printf("=>H377 : id %d: %02X%02X%02X%02X%02X, first channel %d\n", (int)(n % NUM_IDS),
               id->addr[0], id->addr[1], id->addr[2], id->addr[3], id->addr[4], id->first_hop);
}

// 50..950 with 500 at the centre; 500 for channels the model does not have.
static u16 channel_value(int ch) {
    if (ch >= Model.num_channels) return 500;
    return (u16)(TOY_Channel(ch) * 450 / CHAN_MAX_VALUE + 500);
}

static void build_packet(void) {
    packet[8] = packet[9] = 0;
    for (int i = 0; i < NUM_DATA_CH; i++) {
        u16 v = channel_value(i);
        packet[i] = v & 0xFF;
        packet[8 + i / 4] |= (u8)((v >> 8) << (2 * (i % 4)));
    }
}

static u16 h377_cb(void) {
    counter1ms++;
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
            NRF24L01_WritePayload(bind_packet, PACKET_SIZE);
            if (--bind_counter == 0) {
                tfp_printf("=>H377 : bind done\n");
                PROTOCOL_SetBindState(0);
                MUSIC_Play(MUSIC_DONE_BINDING);
            }
        }
        break;
    case 4:
        if (bind_counter) NRF24L01_FlushTx();
        break;
    case 5:
        NRF24L01_SetPower(Model.tx_power);
        break;
    case 6:
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, id->addr, ADDR_SIZE);
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, (u8)(id->first_hop + HOP_STEP * hop_idx));
        hop_idx = (u8)((hop_idx + 1) % NUM_HOPS);
        break;
    case 7:
        build_packet();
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
    h377_init();
    choose_id();
    hop_idx = 0;
    counter1ms = 0;
    bind_counter = 0;
    u32 fixed = Model.fixed_id;
    if (bind || !fixed || (fixed >= BIND_ID_LOW && fixed <= BIND_ID_HIGH)) {
        tfp_printf("=>H377 : binding\n");
        bind_counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    }
    CLOCK_StartTimer(FIRST_DELAY, h377_cb);
}

// What is fixed about the protocol; the radio side is its own.
static const struct proto_fixed fixed = {
    NRF24L01_Reset, 0, 6, 6, 1, NULL, -1, 0, 0,
};

intptr_t H377_Cmds(enum ProtoCmds cmd) {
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
