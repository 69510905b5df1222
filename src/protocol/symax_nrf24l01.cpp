/*
 * Runs a Syma X or X5C link from one timer callback that sends a packet per tick and steps through
 * a wake packet, bind packets and data. SYMAX_Cmds starts it through initialize(), which sets up
 * the chip, derives the address and data channels, and arms the timer last. Every tick refills the
 * shared packet buffer; chans, num_chans, chan_idx and packet_count decide where it goes and are
 * replaced together by use_chans(). The option read by x5c() picks layout, bit rate, address and
 * channel lists. Nothing is received, so binding ends on a packet count alone.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "music.h"

// Syma X quadcopters on the nRF24L01: 10-byte packets at 250 kbit/s every 4000 units, two on
// each of four channels; binding sends the data address on a fixed bind address and channels.
// The X5C variant sends 16-byte packets at 1 Mbit/s on a fixed address and fixed channel lists.

#define PAYLOAD_SIZE   10
#define X5C_SIZE       16
// Has to hold the longest of the 10-byte, 15-byte wake and 16-byte X5C packets, as all of them are
// built in the same buffer.
#define MAX_PACKET     16
#define ADDR_SIZE      5
#define FIRST_DELAY    500
#define PACKET_DELAY   4000
#define BIND_PACKETS   5
#define BIND_TIME_MS   17
#define NUM_CHANS      4
#define SETUP_CHANNEL  8
#define X5C_BIND_CHANS 16
#define X5C_DATA_CHANS 15
#define WAKE_SIZE      15

enum { SYMAX_INIT1, SYMAX_BIND, SYMAX_DATA };
enum { PROTOOPTS_X5C = 0 };
// Numbered like the option's strings: Off is 0, On is 1.
enum { X5C_OFF = 0, X5C_ON };

// Flag bits
#define FLAG_PICTURE  0x40 // byte 4
#define FLAG_VIDEO    0x80 // byte 4
#define FLAG_FLIP     0x40 // byte 5
#define FLAG_HEADLESS 0x80 // byte 5
#define X5C_FLIP      0x01 // byte 13
#define X5C_PICTURE   0x08
#define X5C_VIDEO     0x10

// clang-format off
static const char *const symax_opts[] = {
    "SymaX5C", "Off", "On", NULL,
    NULL,
};
// CONFIG 0x0C sets EN_CRC (bit 3) and CRCO (bit 2), a two-byte CRC. EN_AA 0 means no
// acknowledgement is awaited, and SETUP_AW 0x03 means five address bytes, which has to agree with
// ADDR_SIZE.
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x00},
    {NRF24L01_02_EN_RXADDR, 0x3F},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0xFF},
    {NRF24L01_05_RF_CH, SETUP_CHANNEL},
    {NRF24L01_07_STATUS, 0x70},
    {NRF24L01_17_FIFO_STATUS, 0x00},
};
static const u8 wake_packet[WAKE_SIZE] = {
    0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF, 0x00, 0x00, 0x00, 0x00};
static const u8 bind_address[ADDR_SIZE] = {0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
static const u8 bind_chans[NUM_CHANS] = {0x4B, 0x30, 0x40, 0x20};
static const u8 x5c_address[ADDR_SIZE] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
static const u8 x5c_bind_chans[X5C_BIND_CHANS] = {
    0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18};
static const u8 x5c_data_chans[X5C_DATA_CHANS] = {
    0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24, 0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
// clang-format on

static u8 packet[MAX_PACKET];
static u8 rx_tx_addr[ADDR_SIZE];
static u8 data_chans[NUM_CHANS];
// Points at the list in use without copying it, so the list has to outlive the run.
static const u8 *chans;
static u8 num_chans;
static u8 chan_idx;
static u8 packet_count;
static u8 counter;
static u8 phase;

static int x5c(void) {
    return Model.proto_opts[PROTOOPTS_X5C] == X5C_ON;
}

static u8 packet_size(void) {
    return x5c() ? X5C_SIZE : PAYLOAD_SIZE;
}

static void symax_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(x5c() ? NRF24L01_BR_1M : NRF24L01_BR_250K);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, packet_size());
    // The X5C keeps this address for its data packets too; otherwise start_data() replaces it
    // after binding.
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, x5c() ? x5c_address : bind_address, ADDR_SIZE);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The four data channels the receiver derives from the first address byte.
static void set_data_chans(void) {
    // Only the low five bits count, 0 to 31, so the address must be filled in before this runs.
    u8 a = rx_tx_addr[0] & 0x1F;
    static const u8 low[NUM_CHANS] = {10, 26, 42, 58};
    static const u8 mid[NUM_CHANS] = {42, 10, 66, 34};
    static const u8 high[NUM_CHANS] = {26, 58, 18, 50};
    static const u8 last[2][NUM_CHANS] = {{0x21, 0x41, 0x18, 0x38}, {0x21, 0x41, 0x19, 0x39}};
    for (int i = 0; i < NUM_CHANS; i++) {
        // Examples: 5 gives 15, 31, 47, 63. 6 takes the offset of 7, so both give 17, 33, 49, 65.
        // 22 gives 49, 17, 72, 40: offset 6, plus 1 for the first two. 24 to 29 add 0 to 5, and 30
        // and 31 each pick a row of last.
        if (a < 16)
            data_chans[i] = (u8)(low[i] + (a == 6 ? 7 : a));
        else if (a < 24)
            data_chans[i] = (u8)(mid[i] + (a & 7) + (a == 22 && i < 2 ? 1 : 0));
        else if (a < 30)
            data_chans[i] = (u8)(high[i] + (a & 7));
        else
            data_chans[i] = last[a - 30][i];
    }
}

static void initialize_tx_id(void) {
    // The state's four bytes are stored low byte first, and one further generator step supplies
    // the fifth.
    u32 state = TOY_IdGenerator(TOY_SEED_B, 4);
    for (int i = 0; i < 4; i++)
        rx_tx_addr[i] = (u8)(state >> (8 * i));
    rx_tx_addr[4] = rand32_r(&state, 0) & 0xFF;
    set_data_chans();
}

// Sign bit and 7-bit magnitude.
static u8 signed_stick(int ch) {
    s32 v = TOY_Channel(ch);
    // TOY_Channel() has already limited v, which keeps the magnitude within seven bits. Half of
    // full travel gives 63: 0x3F when positive, 0xBF when negative.
    u8 magnitude = (u8)((v < 0 ? -v : v) * 127 / CHAN_MAX_VALUE);
    return v < 0 ? (u8)(0x80 | magnitude) : magnitude;
}

static u8 throttle(void) {
    // Shifting the range to start at zero makes the lowest position 0 and the highest 255, with no
    // sign bit.
    return (u8)((TOY_Channel(2) - CHAN_MIN_VALUE) * 255 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

static void checksum_xor(void) {
    u8 sum = 0;
    for (int i = 0; i < PAYLOAD_SIZE - 1; i++)
        sum ^= packet[i];
    // The addition wraps at eight bits: 0xC0 in one byte and zeros elsewhere give 0xC0 + 0x55 =
    // 0x115, stored as 0x15.
    packet[PAYLOAD_SIZE - 1] = (u8)(sum + 0x55);
}

static void checksum_sum(void) {
    u8 sum = 0;
    for (int i = 0; i < X5C_SIZE - 1; i++)
        sum += packet[i];
    packet[X5C_SIZE - 1] = sum;
}

static void build_packet(int bind) {
    // The buffer still holds the previous packet, and bytes not assigned below must go out as
    // zero.
    for (int i = 0; i < MAX_PACKET; i++)
        packet[i] = 0;
    if (x5c()) {
        if (bind) {
            packet[14] = 0xC0;
        } else {
            packet[0] = throttle();
            // The X5C takes channels 3, 1, 0 in this order, the 10-byte packet 1, 3, 0.
            packet[1] = signed_stick(3);
            packet[2] = signed_stick(1);
            packet[3] = signed_stick(0);
            packet[13] =
                (u8)((TOY_SwitchOn(5) ? X5C_FLIP : 0) | (TOY_SwitchOn(6) ? X5C_PICTURE : 0) |
                     (TOY_SwitchOn(7) ? X5C_VIDEO : 0));
        }
        checksum_sum();
        return;
    }
    if (bind) {
        for (int i = 0; i < ADDR_SIZE; i++)
            packet[i] = rx_tx_addr[i];
        packet[5] = 0xAA;
    } else {
        packet[0] = throttle();
        packet[1] = signed_stick(1);
        packet[2] = signed_stick(3);
        packet[3] = signed_stick(0);
        packet[4] = (u8)((TOY_SwitchOn(6) ? FLAG_PICTURE : 0) | (TOY_SwitchOn(7) ? FLAG_VIDEO : 0));
        packet[5] = (u8)((TOY_SwitchOn(5) ? FLAG_FLIP : 0) | (TOY_SwitchOn(8) ? FLAG_HEADLESS : 0));
    }
    // Has to come last, since it covers the nine bytes before it.
    checksum_xor();
}

static void use_chans(const u8 *list, u8 count) {
    chans = list;
    num_chans = count;
    chan_idx = 0;
    packet_count = 0;
}

static void send_packet(int bind) {
    build_packet(bind);
    u8 size = packet_size();
    u8 ch = chans[chan_idx];
    // Writing ones clears the interrupt bits 4 to 6.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, ch);
    // Drops a payload still waiting from the previous tick, which would otherwise go out ahead of
    // the new one.
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, size);
    tfp_printf("pkt %d: chan 0x%02x, bind %d, data %02x", packet_count, ch, bind, packet[0]);
    for (int i = 1; i < size; i++)
        tfp_printf(" %02x", packet[i]);
    tfp_printf("\n");
    // Packets 1 and 2 share a channel, 3 and 4 use the next, and the index wraps at num_chans. The
    // pairing survives packet_count overflowing from 255 to 0 because 256 is even.
    if (++packet_count % 2 == 0) chan_idx = (u8)((chan_idx + 1) % num_chans);
    NRF24L01_SetPower(Model.tx_power);
}

static void start_data(void) {
    if (!x5c()) NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_tx_addr, ADDR_SIZE);
    if (x5c())
        use_chans(x5c_data_chans, X5C_DATA_CHANS);
    else
        use_chans(data_chans, NUM_CHANS);
    phase = SYMAX_DATA;
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
}

static u16 symax_callback(void) {
    switch (phase) {
    case SYMAX_INIT1:
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, SETUP_CHANNEL);
        NRF24L01_FlushTx();
        for (int i = 0; i < WAKE_SIZE; i++)
            packet[i] = wake_packet[i];
        NRF24L01_WritePayload(packet, WAKE_SIZE);
        phase = SYMAX_BIND;
        return PACKET_DELAY;
    case SYMAX_BIND:
        send_packet(1);
        // counter starts at 5, so the fifth bind packet brings it to 0 and the following tick
        // sends the first data packet.
        if (--counter == 0) start_data();
        return PACKET_DELAY;
    default:
        send_packet(0);
        return PACKET_DELAY;
    }
}

static void initialize(void) {
    // No callback may run while the chip, the address and the channel list are only partly set.
    CLOCK_StopTimer();
    symax_init();
    initialize_tx_id();
    if (x5c())
        use_chans(x5c_bind_chans, X5C_BIND_CHANS);
    else
        use_chans(bind_chans, NUM_CHANS);
    counter = BIND_PACKETS;
    phase = SYMAX_INIT1;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    MUSIC_Play(MUSIC_TELEMALARM1);
    CLOCK_StartTimer(FIRST_DELAY, symax_callback);
}

intptr_t SYMAX_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        // Both commands bind, so the model binds again at each start.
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
        // Index 8, the headless switch, is the highest channel read, hence nine.
        return 9;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)symax_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
