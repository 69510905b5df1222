/*
 * Sends BlueFly frames from a callback that splits the radio work into six ticks, counted by
 * counter1ms. initialize prepares the chip, derives the address and first channel, fills the bind
 * packet once and decides whether to bind. Ticks 2 and 3 serve binding and do nothing otherwise;
 * ticks 4 to 6 tune to the data channel, build the packet and send it, also while binding.
 * Commands other than init, bind and the radio query are answered from the fixed table.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "music.h"

// BlueFly on the nRF24L01 at 250 kbit/s: a machine of six ticks per frame hops to the next of
// 15 channels (2 apart) and sends six channels as 16-bit values in 12 bytes. While binding,
// every frame also sends the address and the first channel on the bind address.

#define PACKET_SIZE  12
#define ADDR_SIZE    5
#define NUM_HOPS     15
#define HOP_STEP     2
#define HOP_FIRST    10 // the first channel lies in 10..51, the last at most 79
#define HOP_STARTS   42
#define TICK_DELAY   100
#define FIRST_DELAY  1000
#define BIND_PACKETS 5
#define BIND_TIME_MS 8000
#define BIND_CHANNEL 81
#define NUM_DATA_CH  6

// clang-format off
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
static u8 rf_addr[ADDR_SIZE];
static u8 first_hop;
static u8 hop_idx;
static u8 bind_counter;
static u8 counter1ms;

static void bluefly_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_250K);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The order and number of generator steps decide the address and channels. A start with a fixed id
// does not bind, so a receiver bound earlier relies on getting the same values again.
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
    first_hop = (u8)(HOP_FIRST + state % HOP_STARTS);
    for (int i = 0; i < PACKET_SIZE; i++)
        bind_packet[i] = 0;
    for (int i = 0; i < ADDR_SIZE; i++)
        bind_packet[i] = rf_addr[i];
    // Bytes 0 to 4 hold the address and byte 5 the first channel; the rest stay 0.
    bind_packet[ADDR_SIZE] = first_hop;
}

// 0..1000, big-endian.
static void build_packet(void) {
    for (int i = 0; i < NUM_DATA_CH; i++) {
        // Centre gives 500 = 0x01F4, sent as 01 F4, and full deflection 0 or 1000. The channel
        // must lie within plus or minus CHAN_MAX_VALUE, as a negative result would wrap in the
        // u16.
        u16 v = (u16)(TOY_Channel(i) * 500 / CHAN_MAX_VALUE + 500);
        packet[2 * i] = v >> 8;
        packet[2 * i + 1] = v & 0xFF;
    }
}

static u16 bluefly_cb(void) {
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
            // Binding ends with the fifth bind packet, in the fifth frame; bind_counter at 0 then
            // turns ticks 2 and 3 into idle ones.
            if (--bind_counter == 0) {
                PROTOCOL_SetBindState(0);
                MUSIC_Play(MUSIC_DONE_BINDING);
            }
        }
        break;
    case 4:
        // Empties the FIFO before the address changes, so no bind packet left in it goes out on
        // the data address.
        NRF24L01_FlushTx();
        NRF24L01_SetPower(Model.tx_power);
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rf_addr, ADDR_SIZE);
        // With first_hop = 10 the channels run 10, 12 and so on to 38, then start over; at 600
        // units a frame, the round takes 9000.
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, (u8)(first_hop + HOP_STEP * hop_idx));
        hop_idx = (u8)((hop_idx + 1) % NUM_HOPS);
        break;
    case 5:
        build_packet();
        break;
    default:
        NRF24L01_WritePayload(packet, PACKET_SIZE);
        // The increment at the top makes the next call tick 1 again.
        counter1ms = 0;
        break;
    }
    return TICK_DELAY;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    bluefly_init();
    initialize_ids();
    hop_idx = 0;
    counter1ms = 0;
    bind_counter = 0;
    // Without a fixed id a plain init binds as well.
    if (bind || !Model.fixed_id) {
        bind_counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    }
    CLOCK_StartTimer(FIRST_DELAY, bluefly_cb);
}

// What is fixed about the protocol; the radio side is its own.
static const struct proto_fixed fixed = {
    NRF24L01_Reset, 0, 6, 6, 1, NULL, -1, 0, 0,
};

intptr_t BlueFly_Cmds(enum ProtoCmds cmd) {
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
