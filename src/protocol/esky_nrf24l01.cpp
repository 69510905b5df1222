/*
 * Sends bind or data packets from a timer callback, after initialize has reset the state and
 * started the timer. ESKY_Cmds picks the phase: INIT goes straight to data, while BIND starts a
 * countdown that later switches to data by itself. While binding, the callback polls for the end
 * of the previous packet before it sends another; in the data phase it sends at each run without
 * asking. The packet buffer, id, channels and slot are shared by the builders and the callback.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "music.h"

// ESky helicopters on the nRF24L01: six channels as big-endian pulse widths in 13 bytes, one
// packet every 3333 units, in turn on six slots over two channels with the slot number as the
// end byte. The 4-byte address is the transmitter id, from the model's fixed id or its
// checksums. Binding sends 1000 packets with the id and channels on channel 50.

#define PACKET_SIZE  13
#define ADDR_SIZE    4
#define NUM_SLOTS    6
#define NUM_CH       6
#define FIRST_DELAY  50000
#define PACKET_DELAY 3333
#define RETRY_DELAY  100
#define BIND_PACKETS 1000
// 1000 packets of 3333 units take 3333000 units, which is 3333 ms if a unit is a microsecond and
// no packet has to wait.
#define BIND_TIME_MS 3333
#define BIND_CHANNEL 50
#define CHAN_BASE    10
#define CHAN_SPREAD  30
#define CHAN_GAP     37
#define ID_MODULUS   999999
#define ID_LAST      0xBB
#define PULSE_CENTRE 1500
#define PULSE_RANGE  500

enum { ESKY_BIND, ESKY_DATA };

// clang-format off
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
static u8 chans[2];
static u8 slot;
// 16 bits wide, because the count starts at 1000.
static u16 bind_counter;
// Nonzero once a payload has been loaded. It keeps the first bind run from waiting for a packet
// that was never sent.
static u8 packet_sent;
static u8 phase;

static void esky_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

static void initialize_ids(void) {
    u32 id;
    // A fixed id below 65536 is repeated in both halves of the word, so 1 becomes 0x00010001
    // before the XOR. Without a fixed id the result is at most 999998, or 0xF423E, so tx_id[2] is
    // then no higher than 0x0F.
    if (Model.fixed_id)
        id = (Model.fixed_id + (Model.fixed_id << 16)) ^ TOY_SEED_B;
    else
        id = (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % ID_MODULUS;
    tx_id[0] = id & 0xFF;
    tx_id[1] = (id >> 8) & 0xFF;
    tx_id[2] = (id >> 16) & 0xFF;
    // The last byte is a constant, so bits 24 to 31 of id are never sent.
    tx_id[3] = ID_LAST;
    // Gives 10..39 for the first channel and 47..76 for the second, so the two ranges do not meet.
    // A tx_id[0] of 100 leaves 10 and gives channels 20 and 57.
    chans[0] = (u8)(CHAN_BASE + tx_id[0] % CHAN_SPREAD);
    chans[1] = (u8)(chans[0] + CHAN_GAP);
}

static void build_bind_packet(void) {
    // Bytes 6 to 12 have to be 0; without this they would keep values from an earlier data packet.
    for (int i = 0; i < PACKET_SIZE; i++)
        packet[i] = 0;
    for (int i = 0; i < ADDR_SIZE; i++)
        packet[i] = tx_id[i];
    packet[4] = chans[0];
    packet[5] = chans[1];
}

static void build_data_packet(void) {
    for (int i = 0; i < NUM_CH; i++) {
        // A channel at 0 gives 1500, or 0x05DC, which goes out as 05 DC.
        u16 pulse = (u16)(TOY_Channel(i) * PULSE_RANGE / CHAN_MAX_VALUE + PULSE_CENTRE);
        packet[2 * i] = (u8)(pulse >> 8);
        packet[2 * i + 1] = pulse & 0xFF;
    }
    // Has to match the slot that picks the channel, so esky_cb advances it only after sending.
    packet[PACKET_SIZE - 1] = slot;
}

static void send(u8 channel) {
    // Stays 0 while the radio is being reloaded and is set again only when the new payload is in.
    packet_sent = 0;
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
    packet_sent = 1;
}

static u16 esky_cb(void) {
    if (phase == ESKY_BIND) {
        // As long as the last payload is not reported as done, the callback tries again 100 units
        // later. The bind counter is left alone, so waiting does not reduce the number of bind
        // packets.
        if (packet_sent && TOY_PacketAck() != PKT_ACKED) {
            tfp_printf("Packet not sent yet\n");
            return RETRY_DELAY;
        }
        build_bind_packet();
        send(BIND_CHANNEL);
        if (--bind_counter == 0) {
            phase = ESKY_DATA;
            NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ADDR_SIZE);
            PROTOCOL_SetBindState(0);
            MUSIC_Play(MUSIC_DONE_BINDING);
        }
        return PACKET_DELAY;
    }
    build_data_packet();
    // Even slots use chans[0] and odd ones chans[1]. The number of slots is even, so the
    // alternation holds across the wrap from 5 to 0.
    send(chans[slot % 2]);
    slot = (u8)((slot + 1) % NUM_SLOTS);
    // A power changed in the model reaches the radio once per round of six packets.
    if (slot == 0) NRF24L01_SetPower(Model.tx_power);
    return PACKET_DELAY;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    esky_init();
    initialize_ids();
    slot = 0;
    packet_sent = 0;
    if (bind) {
        phase = ESKY_BIND;
        bind_counter = BIND_PACKETS;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_address, ADDR_SIZE);
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    } else {
        phase = ESKY_DATA;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_id, ADDR_SIZE);
    }
    CLOCK_StartTimer(FIRST_DELAY, esky_cb);
}

// Answers neither DEINIT nor RESET, so the module probe passes over it.
intptr_t ESKY_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        // The packet has a fixed place for each of the six channels, so the maximum and the
        // default are the same.
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
