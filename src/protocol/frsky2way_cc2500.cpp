/*
 * After ten bind packets, or straight away on a plain start, a timer callback sets up the chip and
 * then repeats a five-step cycle: three steps transmit, one tunes the receiver and one starts it.
 * What arrived is read in DATA1, before the radio returns to transmitting. counter walks the hop
 * table for sending and listening alike, and sequence follows the incoming hub frames and is sent
 * back in the data packets. packet serves both directions, so received bytes must be parsed before
 * the next packet is built.
 */
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"
#include "telemetry.h"

#include <string.h>

// The two-way FrSky D8 protocol on the CC2500: 8 channels, three transmissions and one
// receive window per 36 ms cycle on a 47-channel hop sequence, with receiver voltages, RSSI
// and the sensor-hub byte stream coming back.
//
// The steps are counted in units of 100 us (a transmission slot is 90 units, 9 ms) and
// returned in microseconds like every other protocol's.

#define US_PER_UNIT   100
#define PACKET_LEN    18
#define RX_BUF_LEN    40
#define BIND_PACKETS  10
#define NUM_HOPS      47
// 188 is 4 times 47, so the wrap from 187 to 0 takes the hop index from 46 to 0 without a skip.
#define COUNTER_LIMIT 188
#define BIND_ADDRESS  0x03
#define FSCAL3_HOP    0x89
#define FREQ0_BASE    0x27
#define CH_CENTER     2250
#define CH_SCALE      600
#define CH_MAX        0xFFF // the 12 bits a channel has on air
#define SEQ_START     8
#define SEQ_MOD       32

enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

enum { PROTO_OPTS_TELEM, PROTO_OPTS_FREQFINE, PROTO_OPTS_FREQCOURSE, PROTO_OPTS_AD2GAIN };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *const frsky_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Course", "-127", "127", NULL,
    "AD2GAIN", "1", "255", NULL,
    NULL,
};

// A frame recorded from a receiver, replayed on the desktop where nothing is received (its id
// bytes are replaced by this transmitter's).
static const u8 telem_test[][PACKET_LEN + 2] = {
    {0x11, 0x5A, 0xDF, 0x45, 0x00, 0x4B, 0x0A, 0x00, 0x10, 0x46,
     0x00, 0x5E, 0x04, 0x64, 0x00, 0x5E, 0x02, 0x1A, 0x40, 0xAD},
};
// clang-format on

static u8 packet[RX_BUF_LEN];
static u32 state;
static u8 counter;
static u32 fixed_id;
static s8 fine, course;
static u8 sequence;
static u8 replay_next;
static struct frsky_hub hub;

static u8 get_chan_num(int idx) {
    // Data hops use 0 to 46. Indexes 47 to 49 come from the bind list, whose last two entries are
    // therefore 0.
    if (idx > NUM_HOPS) return 0;
    int ch = (idx * 30) % 235;
    // These three move up by one: index 3 gives 91, 23 gives 221, and 47 gives 1, as 1410 leaves
    // no remainder.
    if (idx == 3 || idx == 23 || idx == 47) ch++;
    return (u8)ch;
}

// Runs twice on either path: from initialize, and again at FRSKY_BIND_DONE with bind 0, which
// after a bind puts the normal address and gain control value in place of the bind ones.
static void frsky2way_init(int bind) {
    CC2500_Reset();
    const struct CC2500_RegValue regs[] = {
        {CC2500_17_MCSM1, 0x0C},
        {CC2500_18_MCSM0, 0x18},
        {CC2500_06_PKTLEN, 0x19},
        {CC2500_07_PKTCTRL1, 0x04},
        {CC2500_08_PKTCTRL0, 0x05},
        {CC2500_3E_PATABLE, 0xFF},
        {CC2500_0B_FSCTRL1, 0x08},
        {CC2500_0C_FSCTRL0, (u8)fine},
        {CC2500_0D_FREQ2, 0x5C},
        {CC2500_0E_FREQ1, 0x76},
        {CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE)},
        {CC2500_10_MDMCFG4, 0xAA},
        {CC2500_11_MDMCFG3, 0x39},
        {CC2500_12_MDMCFG2, 0x11},
        {CC2500_13_MDMCFG1, 0x23},
        {CC2500_14_MDMCFG0, 0x7A},
        {CC2500_15_DEVIATN, 0x42},
        {CC2500_19_FOCCFG, 0x16},
        {CC2500_1A_BSCFG, 0x6C},
        {CC2500_1B_AGCCTRL2, (u8)(bind ? 0x43 : 0x03)},
        {CC2500_1C_AGCCTRL1, 0x40},
        {CC2500_1D_AGCCTRL0, 0x91},
        {CC2500_21_FREND1, 0x56},
        {CC2500_22_FREND0, 0x10},
        {CC2500_23_FSCAL3, 0xA9},
        {CC2500_24_FSCAL2, 0x0A},
        {CC2500_25_FSCAL1, 0x00},
        {CC2500_26_FSCAL0, 0x11},
        {CC2500_29_FSTEST, 0x59},
        {CC2500_2C_TEST2, 0x88},
        {CC2500_2D_TEST1, 0x31},
        {CC2500_2E_TEST0, 0x0B},
        {CC2500_03_FIFOTHR, 0x07},
        {CC2500_09_ADDR, 0x00},
    };
    CC2500_WriteRegisterTable(regs, ARRAY_SIZE(regs));
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower((int)Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_09_ADDR, bind ? BIND_ADDRESS : (u8)(fixed_id & 0xFF));
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x04);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, 0);
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_HOP);
    CC2500_Strobe(CC2500_SFRX);
}

static void build_bind_packet(void) {
    memset(packet, 0, PACKET_LEN);
    packet[0] = 0x11;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = (u8)fixed_id;
    packet[4] = (u8)(fixed_id >> 8);
    // Ten packets list the hop entries 0 to 49 once, five each; state 9 sends entries 45 to 49.
    int k = (int)(state % 10) * 5;
    packet[5] = (u8)k;
    for (int i = 0; i < 5; i++)
        packet[6 + i] = get_chan_num(k + i);
    packet[17] = 0x01;
}

static u16 channel_value(int i) {
    if (i >= Model.num_channels) return CH_CENTER;
    // Full travel gives 1650 to 2850; the limits matter just for values far beyond it.
    s32 v = Channels[i] * CH_SCALE / CHAN_MAX_VALUE + CH_CENTER;
    if (v < 0) v = 0;
    if (v > CH_MAX) v = CH_MAX;
    return (u16)v;
}

static void build_data_packet(void) {
    packet[0] = 0x11;
    packet[1] = (u8)fixed_id;
    packet[2] = (u8)(fixed_id >> 8);
    packet[3] = counter;
    packet[4] = sequence;
    packet[5] = 0x01;
    for (int half = 0; half < 2; half++) {
        u8 *p = &packet[6 + 6 * half];
        for (int i = 0; i < 4; i++)
            p[i] = (u8)channel_value(4 * half + i);
        for (int pair = 0; pair < 2; pair++) {
            u16 a = channel_value(4 * half + 2 * pair), b = channel_value(4 * half + 2 * pair + 1);
            // Two channels share this byte for their top four bits, the first in the low nibble.
            // 2850 (0xB22) and 2250 (0x8CA) give low bytes 0x22 and 0xCA, and 0x8B here.
            p[4 + pair] = (u8)(((a >> 8) & 0x0F) | ((b >> 4) & 0xF0));
        }
    }
}

static void frsky2way_parse_telem(const u8 *pkt, int len) {
    // The length byte counts neither itself nor the two status bytes the CC2500 appends, so 0x11
    // must come with 20 bytes. A length of 5 is the least that covers pkt[5], and bit 7 of the
    // last byte is the chip's CRC-OK flag.
    if (len != pkt[0] + 3 || pkt[0] <= 4 || !(pkt[len - 1] & 0x80)) return;
    if (pkt[1] != (u8)fixed_id || pkt[2] != (u8)(fixed_id >> 8)) return;
    // In the recorded frame, pkt[3] of 0x45 gives 69 * 52 / 10 = 358, the signal byte 0x40 gives
    // 64 / 2 - 70 = -38, and 0xAD gives a link quality of 45.
    const struct {
        int idx;
        s32 value;
    } values[] = {
        {TELEM_FRSKY_VOLT1, pkt[3] * 52 / 10},
        {TELEM_FRSKY_VOLT2, pkt[4] * 132 * Model.proto_opts[PROTO_OPTS_AD2GAIN] / 1000},
        {TELEM_FRSKY_RSSI, pkt[5]},
        {TELEM_FRSKY_LQI, pkt[len - 1] & 0x7F},
        {TELEM_FRSKY_LRSSI, (s8)pkt[len - 2] / 2 - 70},
    };
    for (const auto &v : values) {
        Telemetry.value[v.idx] = v.value;
        TELEMETRY_SetUpdated(v.idx);
    }
    // pkt[6] counts the hub bytes from pkt[8] on. With length 0x11 at most 10 fit, ending at
    // pkt[17], just before the status bytes. Frames without hub bytes leave sequence alone.
    if (pkt[0] <= 6 || pkt[6] == 0 || pkt[6] > pkt[0] - 7) return;
    sequence = (sequence + 1) % SEQ_MOD;
    if (pkt[7] != sequence) {
        hub.ts_state = TS_IDLE; // a lost frame: the item it carried is dropped
        sequence = pkt[7];
    }
    for (int i = 0; i < pkt[6]; i++)
        FRSKY_ParseHubByte(&hub, pkt[8 + i]);
}

static void receive_telemetry(void) {
    u8 count = CC2500_ReadReg(CC2500_3B_RXBYTES);
    // The top bit of RXBYTES reports an overflow; it makes count at least 128, so that case is
    // rejected too. transmit_step then flushes what is left in the FIFO.
    if (count >= 1 && count < RX_BUF_LEN) {
        CC2500_ReadData(packet, count);
        frsky2way_parse_telem(packet, count);
    }
    if (!SPI_ProtoLoopback()) return;
    u8 frame[sizeof(telem_test[0])];
    memcpy(frame, telem_test[replay_next], sizeof(frame));
    replay_next = (u8)((replay_next + 1) % ARRAY_SIZE(telem_test));
    frame[1] = (u8)fixed_id;
    frame[2] = (u8)(fixed_id >> 8);
    frsky2way_parse_telem(frame, sizeof(frame));
}

static void apply_options(void) {
    if (Model.proto_opts[PROTO_OPTS_FREQFINE] == fine &&
        Model.proto_opts[PROTO_OPTS_FREQCOURSE] == course)
        return;
    fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
    course = (s8)Model.proto_opts[PROTO_OPTS_FREQCOURSE];
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE));
}

static u16 transmit_step(void) {
    if (state == FRSKY_DATA1) {
        receive_telemetry();
        CC2500_SetTxRxMode(TX_EN);
        CC2500_SetPower((int)Model.tx_power);
    }
    CC2500_Strobe(CC2500_SIDLE);
    apply_options();
    CC2500_WriteReg(CC2500_0A_CHANNR, get_chan_num(counter % NUM_HOPS));
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_HOP);
    CC2500_Strobe(CC2500_SFRX);
    build_data_packet();
    CC2500_WriteData(packet, PACKET_LEN);
    state++;
    // state is already the next step here, so the shorter wait follows DATA3 and leaves time to
    // turn the radio round. The cycle adds up to 90 + 90 + 75 + 13 + 92 = 360 units.
    return (state == FRSKY_DATA4 ? 75 : 90) * US_PER_UNIT;
}

static u16 frsky2way_step(void) {
    if (state < FRSKY_BIND_DONE) {
        build_bind_packet();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, 0);
        CC2500_WriteData(packet, PACKET_LEN);
        state++;
        return 90 * US_PER_UNIT;
    }
    if (state == FRSKY_BIND_DONE) {
        // The chip set-up takes a step of its own: with the first transmission as well it
        // would be the longest step by far.
        state = FRSKY_DATA2;
        PROTOCOL_SetBindState(0);
        frsky2way_init(0);
        // The next tick raises counter to 1 before it transmits, so the first data packet carries
        // 1 and goes out on hop 1, register value 30.
        counter = 0;
        return 1 * US_PER_UNIT;
    }
    if (state == FRSKY_DATA5) {
        CC2500_Strobe(CC2500_SRX);
        state = FRSKY_DATA1;
        return 92 * US_PER_UNIT;
    }
    // Listening takes a hop of its own. DATA5 returns above this, so it stays on the channel DATA4
    // tuned, and a cycle uses four hops.
    counter = (counter + 1) % COUNTER_LIMIT;
    if (state == FRSKY_DATA4) {
        CC2500_SetTxRxMode(RX_EN);
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, get_chan_num(counter % NUM_HOPS));
        CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_HOP);
        state++;
        return 13 * US_PER_UNIT;
    }
    return transmit_step();
}

// The chip set-up after binding waits for the chip's reset inside a step; a tick that comes
// during that wait must not start another step.
static u16 frsky2way_cb(void) {
    static volatile u8 in_step;
    if (in_step) return 0; // due again at the next tick
    in_step = 1;
    u16 delay = frsky2way_step();
    in_step = 0;
    return delay;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    // The trims and the id have to be in place before frsky2way_init, which writes them into the
    // chip.
    course = (s8)Model.proto_opts[PROTO_OPTS_FREQCOURSE];
    fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
    fixed_id = FRSKY_TxId();
    FRSKY_HubInit(&hub, 0);
    sequence = SEQ_START;
    replay_next = 0;
    frsky2way_init(bind);
    if (bind) {
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
        state = FRSKY_BIND;
    } else {
        // A plain start enters past the bind packets; its first tick repeats the chip set-up and
        // clears counter, which is not reset in this function.
        state = FRSKY_BIND_DONE;
    }
    CLOCK_StartTimer(100 * US_PER_UNIT, frsky2way_cb);
}

// What is fixed about the protocol; the radio side is its own.
static const struct proto_fixed fixed = {
    CC2500_Reset, 0, 8, 8, 1, frsky_opts, PROTO_OPTS_TELEM, TELEMETRY_OPT_ON, TELEM_FRSKY,
};

intptr_t FRSKY2WAY_Cmds(enum ProtoCmds cmd) {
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
