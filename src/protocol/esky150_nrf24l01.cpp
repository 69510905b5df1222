/*
 * Drives the helicopter link from a timer callback that builds one packet per run and hands it to
 * the radio. ESKY150_Cmds starts it through initialize, which sets up the radio, derives the id
 * and channels and chooses the bind or data phase. Both phases share one packet buffer, and the
 * callback goes from bind to data by itself when the bind countdown runs out. The timer is stopped
 * before this state is rebuilt and started again last.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// ESky 150 helicopters on the nRF24L01 at 2 Mbit/s: 15-byte packets every 4800 units on two
// channels in turn, from a 4-byte transmitter id that is also the address. Binding sends the
// id and the two channels on a fixed bind address and channel.

#define PACKET_SIZE  15
#define ADDR_SIZE    4
#define NUM_CHANS    2
#define FIRST_DELAY  10000
#define PACKET_DELAY 4800
#define BIND_PACKETS 5
#define BIND_TIME_MS 10
#define BIND_CHANNEL 1
#define CHAN_SPREAD  37
#define NUM_STICKS   4
#define PULSE_CENTRE 1500
#define PULSE_RANGE  500

enum { PROTOOPTS_STARTBIND = 0 };
enum { STARTBIND_NO = 0, STARTBIND_YES };
enum { ESKY150_BIND, ESKY150_DATA };

// clang-format off
static const char *const esky150_opts[] = {
    "Re-bind", "No", "Yes", NULL,
    NULL,
};
// Written in this order by esky150_init. Auto-acknowledgement is off and the retry setting is 0,
// so each packet goes out once and no answer is expected.
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x00},
    {NRF24L01_02_EN_RXADDR, 0x01},
    {NRF24L01_03_SETUP_AW, 0x02},   // 4-byte addresses
    {NRF24L01_04_SETUP_RETR, 0x00},
    {NRF24L01_11_RX_PW_P0, PACKET_SIZE},
    {NRF24L01_07_STATUS, 0x70},
};
// clang-format on
static const u8 bind_address[ADDR_SIZE] = {0x73, 0x73, 0x74, 0x63};

static u8 packet[PACKET_SIZE];
static u8 tx_id[ADDR_SIZE];
static u8 chans[NUM_CHANS];
static u8 chan_idx;
static u8 packet_count;
// Has to start above 0 for a bind: it is decremented before the test, so 0 would wrap to 255.
static u8 bind_counter;
static u8 phase;

static void esky150_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_2M);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

static void initialize_ids(void) {
    u32 state = TOY_IdGenerator(TOY_SEED_B, 4);
    u8 sum = 0;
    for (int i = 0; i < ADDR_SIZE; i++) {
        // Lowest byte first: a state of 0x12345678 gives 78 56 34 12, whose sum of 276 wraps to 20
        // in the u8.
        tx_id[i] = (u8)(state >> (8 * i));
        sum += tx_id[i];
    }
    // The remainder is 0 to 36, so the channels lie in 2..38 and 42..78 and are always 40 apart. A
    // sum of 20 gives 22 and 62.
    chans[0] = (u8)(sum % CHAN_SPREAD + 2);
    chans[1] = (u8)(sum % CHAN_SPREAD + 42);
}

// Puts the low 8 bits of the sum of bytes 0 to 13 into byte 14. Both builders call it last, since
// a byte changed afterwards would no longer match the sum.
static void add_sum(void) {
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum += packet[i];
    packet[PACKET_SIZE - 1] = sum;
}

static void build_bind_packet(void) {
    // The buffer still holds the packet built before, and bytes 6 to 13 get no other value here.
    for (int i = 0; i < PACKET_SIZE; i++)
        packet[i] = 0;
    for (int i = 0; i < ADDR_SIZE; i++)
        packet[i] = tx_id[i];
    packet[4] = chans[0];
    packet[5] = chans[1];
    add_sum();
}

// Four sticks as big-endian pulse widths 1000..2000, switch bits for CH5-CH7, a counter.
static void build_data_packet(void) {
    for (int i = 0; i < ADDR_SIZE; i++)
        packet[i] = tx_id[i];
    for (int i = 0; i < NUM_STICKS; i++) {
        // Multiplying before dividing keeps the precision that integer division would lose. A
        // channel at 0 gives 1500, sent as 05 DC; one at CHAN_MAX_VALUE gives 2000, sent as 07 D0.
        u16 pulse = (u16)(TOY_Channel(i) * PULSE_RANGE / CHAN_MAX_VALUE + PULSE_CENTRE);
        packet[4 + 2 * i] = (u8)(pulse >> 8);
        packet[5 + 2 * i] = pulse & 0xFF;
    }
    // Bits 0 to 2 stand for channel indexes 4 to 6. A channel the model does not have is not read
    // and leaves its bit at 0, so with 5 channels only bit 0 can be set.
    u8 switches = 0;
    for (int i = 0; i < 3; i++)
        if (Model.num_channels > NUM_STICKS + i && TOY_SwitchOn(NUM_STICKS + i))
            switches |= (u8)(1 << i);
    packet[12] = switches;
    // Counts data packets only and wraps from 255 to 0.
    packet[13] = packet_count++;
    add_sum();
}

static void send(u8 channel) {
    // Writing ones to these bits clears the interrupt flags left by the previous packet.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    // Drops a payload that is still queued, so it cannot go out on the new channel ahead of this
    // one.
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
}

static u16 esky150_cb(void) {
    if (phase == ESKY150_BIND) {
        build_bind_packet();
        send(BIND_CHANNEL);
        // The packet just sent is counted: from 5, the fifth run ends the phase and the sixth
        // sends data.
        if (--bind_counter == 0) {
            phase = ESKY150_DATA;
            NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ADDR_SIZE);
            PROTOCOL_SetBindState(0);
            MUSIC_Play(MUSIC_DONE_BINDING);
        }
        return PACKET_DELAY;
    }
    build_data_packet();
    send(chans[chan_idx]);
    chan_idx = (u8)((chan_idx + 1) % NUM_CHANS);
    // The index is back at 0 after both channels, so a power changed in the model takes effect
    // within two packets.
    if (chan_idx == 0) NRF24L01_SetPower(Model.tx_power);
    return PACKET_DELAY;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    tfp_printf("ESky2 protocol started\n");
    esky150_init();
    initialize_ids();
    chan_idx = packet_count = 0;
    if (bind) {
        phase = ESKY150_BIND;
        bind_counter = BIND_PACKETS;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_address, ADDR_SIZE);
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    } else {
        phase = ESKY150_DATA;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ADDR_SIZE);
    }
    CLOCK_StartTimer(FIRST_DELAY, esky150_cb);
}

intptr_t ESKY150_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        // With the option set to Yes every start is a bind; otherwise only PROTOCMD_BIND starts
        // one.
        initialize(Model.proto_opts[PROTOOPTS_STARTBIND] == STARTBIND_YES);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        // Failure is -1 and not 0, because 0 is also the answer to commands that are not handled.
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 7;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 4;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)esky150_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
