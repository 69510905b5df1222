/*
 * Each timer call first judges the packet sent by the call before, then sends the next one, so the
 * acknowledgement steers both binding and the choice of channel. chan_idx is shared by the two
 * phases: data start on the channel where binding was answered. Both kinds of packet are built in
 * one buffer, closed with a check byte and handed to send.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// HM830 on the nRF24L01 with auto-acknowledge: binding offers the id on seven channels, on
// the bind address and on its own in turn, until the receiver acknowledges; data then go on
// the acknowledged channel every 20000 units, moving to the next channel when an
// acknowledgement is missed.

#define PACKET_SIZE  7
#define ADDR_SIZE    5
#define NUM_CHANS    7
#define FIRST_DELAY  50000
#define PACKET_DELAY 20000
#define MAX_AILERON  7
#define AILERON_STEP 1250
#define MAX_TRIM     31
#define FLAG_NEG     0x20
#define FLAG_CH3     0x40
#define FLAG_CH5     0x80
#define CHECK_XOR    0xA5

enum { HM830_BIND, HM830_DATA };

// clang-format off
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x01},       // auto-acknowledge on pipe 0
    {NRF24L01_02_EN_RXADDR, 0x01},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0x1F},  // 500 us, 15 retries
    {NRF24L01_11_RX_PW_P0, PACKET_SIZE},
    {NRF24L01_07_STATUS, 0x70},
};
// clang-format on
static const u8 channels[NUM_CHANS] = {8, 53, 18, 63, 28, 73, 38};
static const u8 bind_address[ADDR_SIZE] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

static u8 packet[PACKET_SIZE];
static u8 rf_addr[ADDR_SIZE];
static u8 phase;
static u8 step;
static u8 chan_idx;
static u8 sent_one;

static void hm830_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// Low byte first, with the last two bytes fixed: a state of 0x11223344 gives 44 33 22 EE C2.
static void initialize_tx_id(void) {
    u32 state = TOY_IdGenerator(TOY_SEED_B, 4);
    for (int i = 0; i < 3; i++)
        rf_addr[i] = (u8)(state >> (8 * i));
    rf_addr[3] = 0xEE;
    rf_addr[4] = 0xC2;
}

// An acknowledgement comes back on pipe 0 at the transmit address, so the two registers must
// always match.
static void set_address(const u8 *addr) {
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, ADDR_SIZE);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, addr, ADDR_SIZE);
}

// Call it once bytes 0 to 5 are final. XOR over all seven bytes then gives CHECK_XOR.
static void add_check(void) {
    u8 x = CHECK_XOR;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        x ^= packet[i];
    packet[PACKET_SIZE - 1] = x;
}

static void build_bind_packet(void) {
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        packet[i] = i < ADDR_SIZE ? rf_addr[i] : 0;
    add_check();
}

static void build_data_packet(void) {
    s32 thr = TOY_Channel(0), ail = TOY_Channel(1), trim = TOY_Channel(3);
    packet[0] = (u8)(thr * 50 / CHAN_MAX_VALUE + 50);
    // Magnitude and sign are packed apart: -3000 gives 2 with FLAG_NEG, so 0x22. 10000 would give
    // 8 and is capped at 7, which keeps it clear of the flag bits.
    s32 mag = (ail < 0 ? -ail : ail) / AILERON_STEP;
    packet[1] = (u8)((mag > MAX_AILERON ? MAX_AILERON : mag) | (ail < 0 ? FLAG_NEG : 0) |
                     (TOY_SwitchOn(2) ? FLAG_CH3 : 0) | (TOY_SwitchOn(4) ? FLAG_CH5 : 0));
    packet[2] = packet[3] = packet[5] = 0;
    // The sign is taken after scaling, so a small negative trim that truncates to 0 carries no
    // flag. Minus half of full scale gives -15, sent as 0x2F.
    s32 t = trim * MAX_TRIM / CHAN_MAX_VALUE;
    s32 tmag = t < 0 ? -t : t;
    packet[4] = (u8)((tmag > MAX_TRIM ? MAX_TRIM : tmag) | (t < 0 ? FLAG_NEG : 0));
    add_check();
}

static void send(void) {
    // Clears the flags of the previous packet, so that acked reports on this one. The flush below
    // drops a payload still queued after its last retry.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channels[chan_idx]);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
    sent_one = 1;
}

static int acked(void) {
    return sent_one && TOY_PacketAck() == PKT_ACKED;
}

static u16 hm830_cb(void) {
    if (phase == HM830_BIND) {
        if (acked()) {
            phase = HM830_DATA;
            // chan_idx is left alone, and control drops out of the branch to send data in this
            // same call.
            set_address(rf_addr);
            PROTOCOL_SetBindState(0);
            MUSIC_Play(MUSIC_DONE_BINDING);
        } else {
            // Bind address, then own address, on each channel in turn.
            chan_idx = (u8)((step / 2) % NUM_CHANS);
            // Fourteen steps cover two addresses on seven channels: step 5 is channel index 2 with
            // the own address.
            set_address(step % 2 ? rf_addr : bind_address);
            step = (u8)((step + 1) % (2 * NUM_CHANS));
            build_bind_packet();
            send();
            return PACKET_DELAY;
        }
    } else if (!acked()) {
        chan_idx = (u8)((chan_idx + 1) % NUM_CHANS);
    }
    NRF24L01_SetPower(Model.tx_power);
    build_data_packet();
    send();
    return PACKET_DELAY;
}

// Each start binds again, and sent_one = 0 keeps the first call from taking an old radio status
// for an answer.
static void initialize(void) {
    CLOCK_StopTimer();
    hm830_init();
    initialize_tx_id();
    phase = HM830_BIND;
    step = chan_idx = 0;
    sent_one = 0;
    PROTOCOL_SetBindState(0xFFFFFFFF);
    MUSIC_Play(MUSIC_TELEMALARM1);
    CLOCK_StartTimer(FIRST_DELAY, hm830_cb);
}

intptr_t HM830_Cmds(enum ProtoCmds cmd) {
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
        return 5;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
