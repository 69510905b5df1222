/*
 * Sends one 16-byte packet per timer call, first a short run of bind packets and then data packets
 * that step through four channels. KN_Cmds enters through initialize, which sets up the chip,
 * derives id, address and channels, and picks the starting phase. From then on kn_cb builds the
 * shared packet, hands it to send and returns the period of the chosen format. The bind packet
 * carries the id and the hop channels, so both must be derived before the timer starts.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "music.h"
#include "target.h"

// KN (WLToys and Feilun) helicopters on the nRF24L01: 16-byte packets with four sticks as
// 10-bit values, switch flags and trims, on four hopping channels with five packets each. The
// transmitter id comes from the processor's serial number; binding sends it with the channels
// on a fixed bind address and channel.

#define PACKET_SIZE     16
#define ID_SIZE         4
#define ADDR_SIZE       5
#define NUM_HOPS        4
#define PACKETS_PER_HOP 5
#define FIRST_DELAY     10000
#define WLTOYS_PERIOD   2000
#define FEILUN_PERIOD   1200
#define BIND_PACKETS    5
#define BIND_TIME_MS    5
#define BIND_CHANNEL    83
#define HOP_FIRST       10 // WLToys channels lie in 10..73
#define HOP_RANGE       64
#define FEILUN_SUM_MASK 0x3F
#define FEILUN_STEP     32
#define TRIM_CENTRE     100
#define ADDR_LAST       0x4B

// These values index Model.proto_opts and must keep the order of the groups in kn_opts; the enums
// below follow the order of the choices within each group.
enum { PROTOOPTS_STARTBIND = 0, PROTOOPTS_1MBPS, PROTOOPTS_FORMAT, PROTOOPTS_DYNTRIM };
enum { STARTBIND_NO = 0, STARTBIND_YES };
enum { RATE_250K = 0, RATE_1M };
enum { FORMAT_WLTOYS = 0, FORMAT_FEILUN };
enum { DYNTRIM_OFF = 0, DYNTRIM_ON };
enum { KN_BIND, KN_DATA };

// Switch bits of byte 8
#define FLAG_CH5 0x01
#define FLAG_CH6 0x02
#define FLAG_CH7 0x04
#define FLAG_CH8 0x40

// clang-format off
static const char *const kn_opts[] = {
    "Re-bind", "No", "Yes", NULL,
    "1Mbps", "No", "Yes", NULL,
    "Format", "WLToys", "Feilun", NULL,
    "DynTrim", "Off", "On", NULL,
    NULL,
};
// No acknowledgement and no retransmission: each packet goes out once. The address width of 0x03
// means five bytes, matching ADDR_SIZE.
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
static const u8 bind_address[ADDR_SIZE] = {0x4B, 0x4E, 0x44, 0x5A, 0x4B};

static u8 packet[PACKET_SIZE];
static u8 tx_id[ID_SIZE];
static u8 address[ADDR_SIZE];
static u8 hops[NUM_HOPS];
static u8 hop_idx;
static u8 send_count;
static u8 bind_counter;
static u8 phase;

static int feilun(void) {
    return Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_FEILUN;
}

static void kn_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(Model.proto_opts[PROTOOPTS_1MBPS] == RATE_1M ? NRF24L01_BR_1M
                                                                     : NRF24L01_BR_250K);
    NRF24L01_SetPower(Model.tx_power);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The data address is the four id bytes followed by ADDR_LAST. The channels depend on the format
// as it is at this moment.
static void initialize_ids(void) {
    MCU_SerialNumber(tx_id, ID_SIZE);
    for (int i = 0; i < ID_SIZE; i++)
        address[i] = tx_id[i];
    address[ID_SIZE] = ADDR_LAST;
    if (feilun()) {
        // Feilun uses two channels in turn, 32 apart. Id bytes 12 34 56 78 (hex) sum to 0x114,
        // masked to 0x14, so the hops are 20, 52, 20, 52. The mask keeps the highest possible
        // channel at 63 + 32 = 95.
        u8 sum = (u8)((tx_id[0] + tx_id[1] + tx_id[2] + tx_id[3]) & FEILUN_SUM_MASK);
        hops[0] = hops[2] = sum;
        hops[1] = hops[3] = (u8)(sum + FEILUN_STEP);
    } else {
        // The generator starts from the id itself, low byte first. Nothing removes duplicates, so
        // two hops may share a channel.
        u32 state = (u32)tx_id[0] | (u32)tx_id[1] << 8 | (u32)tx_id[2] << 16 | (u32)tx_id[3] << 24;
        for (int i = 0; i < NUM_HOPS; i++)
            hops[i] = (u8)(HOP_FIRST + rand32_r(&state, 0) % HOP_RANGE);
    }
    tfp_printf(feilun() ? "KN protocol: Feilun\n" : "KN protocol: WL Toys\n");
    tfp_printf("TX ID %02X %02X %02X %02X\n", tx_id[0], tx_id[1], tx_id[2], tx_id[3]);
    tfp_printf("FQ ch %02u %02u %02u %02u\n", hops[0], hops[1], hops[2], hops[3]);
}

// Scales the channel range to 0..1023, rounding down: the low end gives 0, the middle 511, the
// high end 1023. The channel index counts from 0.
static u16 ten_bits(int ch) {
    return (u16)((TOY_Channel(ch) - CHAN_MIN_VALUE) * 1023 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

// 0..200 with 100 at the centre.
static u8 trim(int ch) {
    // With the option off the trims are pinned to 100, the same value that a centred channel gives
    // below.
    if (Model.proto_opts[PROTOOPTS_DYNTRIM] != DYNTRIM_ON) return TRIM_CENTRE;
    return (u8)((TOY_Channel(ch) - CHAN_MIN_VALUE) * 200 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

static void build_bind_packet(void) {
    for (int i = 0; i < PACKET_SIZE; i++)
        packet[i] = 0;
    packet[0] = 'K';
    packet[1] = 'N';
    for (int i = 0; i < ID_SIZE; i++)
        packet[2 + i] = tx_id[i];
    for (int i = 0; i < NUM_HOPS; i++)
        packet[6 + i] = hops[i];
    // The receiver is told the format here, 1 for Feilun and 0 for WLToys; bytes 11 to 15 stay 0.
    packet[10] = feilun() ? 1 : 0;
}

static void build_data_packet(void) {
    for (int i = 0; i < 4; i++) {
        u16 v = ten_bits(i);
        // High byte first: a centred stick of 511 is sent as 0x01, 0xFF.
        packet[2 * i] = (u8)(v >> 8);
        packet[2 * i + 1] = v & 0xFF;
    }
    packet[8] = (u8)((TOY_SwitchOn(4) ? FLAG_CH5 : 0) | (TOY_SwitchOn(5) ? FLAG_CH6 : 0) |
                     (TOY_SwitchOn(6) ? FLAG_CH7 : 0) | (TOY_SwitchOn(7) ? FLAG_CH8 : 0));
    packet[9] = trim(1);
    packet[10] = trim(2);
    packet[11] = trim(3);
    packet[12] = 0;
    // The upper half counts the packet within its hop (0-4), the lower half names the hop (0-3):
    // the third packet on the second channel has 0x21. It is built before kn_cb advances the
    // counters, so it matches the channel used.
    packet[13] = (u8)(send_count << 4 | hop_idx);
    packet[14] = packet[15] = 0;
}

static void send(u8 channel) {
    // Writing 0x70 clears the chip's interrupt flags, and the flush drops a payload that was left
    // unsent, so old packets cannot pile up in the FIFO.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
}

static u16 period(void) {
    return feilun() ? FEILUN_PERIOD : WLTOYS_PERIOD;
}

static u16 kn_cb(void) {
    if (phase == KN_BIND) {
        build_bind_packet();
        send(BIND_CHANNEL);
        if (--bind_counter == 0) {
            phase = KN_DATA;
            // From here on packets go to the transmitter's own address; until now the bind address
            // was in use.
            NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, address, ADDR_SIZE);
            PROTOCOL_SetBindState(0);
            MUSIC_Play(MUSIC_DONE_BINDING);
        }
        return period();
    }
    build_data_packet();
    send(hops[hop_idx]);
    // After five packets the next channel is due: every 10 ms for WLToys, every 6 ms for Feilun. A
    // changed power setting is picked up at the same point.
    if (++send_count == PACKETS_PER_HOP) {
        send_count = 0;
        hop_idx = (u8)((hop_idx + 1) % NUM_HOPS);
        NRF24L01_SetPower(Model.tx_power);
    }
    return period();
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    kn_init();
    // This must come before the address is written below, and before a bind packet is built from
    // the id and hops.
    initialize_ids();
    hop_idx = send_count = 0;
    if (bind) {
        phase = KN_BIND;
        bind_counter = BIND_PACKETS;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_address, ADDR_SIZE);
        PROTOCOL_SetBindState(BIND_TIME_MS);
        MUSIC_Play(MUSIC_TELEMALARM1);
    } else {
        phase = KN_DATA;
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, address, ADDR_SIZE);
    }
    CLOCK_StartTimer(FIRST_DELAY, kn_cb);
}

intptr_t KN_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        // A normal start binds only if the model's Re-bind option is set to Yes; the bind command
        // always does.
        initialize(Model.proto_opts[PROTOOPTS_STARTBIND] == STARTBIND_YES);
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
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)kn_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
