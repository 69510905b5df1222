/*
 * Runs a transmit-only hopping link as a state machine on a timer, where each step returns the
 * delay to the next. After a start it tunes to each of the 30 channels in turn and stores the
 * chip's calibration, about 62 ms in all, so that later hops only write the stored values back. It
 * then repeats three states: two data packets on one channel, with a hop after the second, and a
 * step that applies changed options and power.
 */
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"

// Futaba S-FHSS on the CC2500: two 13-byte packets (channels 1-4, then 5-8) every 6.8 ms on
// 30 calibrated channels, hopping by a code chosen anew at every start. There is no bind: the
// transmitter id goes in every packet.

#define PACKET_LEN      13
#define NUM_RF_CHANNELS 30
#define NUM_CODES       28
#define CAL_DELAY       2000
#define DATA1_DELAY     1650
#define DATA2_DELAY     2000
#define TUNE_DELAY      3150
#define FIRST_DELAY     10000
#define SEND_WAIT_US    6
#define MAX_RUN         6 // equal bits in a row the id may have
#define COARSE_BASE     60

enum {
    // The value fills the low six bits of packet byte 12, so the packet itself tells which four
    // channels it holds. The other states are above 255, so state must be a u16.
    SFHSS_DATA1 = 2, // these two go in the packet
    SFHSS_DATA2 = 11,
    SFHSS_START = 257,
    SFHSS_CAL,
    SFHSS_TUNE,
};

enum { PROTO_OPTS_FREQFINE, PROTO_OPTS_FREQCOARSE };

// clang-format off
static const char *const sfhss_opts[] = {
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Coarse", "-127", "127", NULL,
    NULL,
};

// Registers 0x00-0x26 in order.
static const u8 init_values[] = {
    0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0x0D, 0x04, 0x0C, 0x29, 0x10, 0x06, 0x00, 0x5C,
    0x4E, 0xC4, 0x7C, 0x43, 0x83, 0x23, 0x3B, 0x44, 0x07, 0x0C, 0x08, 0x1D, 0x1C, 0x43,
    0x40, 0x91, 0x57, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x11, 0x11,
};
// clang-format on

static u8 packet[PACKET_LEN];
static u16 state;
static u8 rf_chan;
static u8 fhss_code;
static u8 tx_id[2];
static u8 tx_power;
static s8 coarse, fine;
static u8 rf_cal[NUM_RF_CHANNELS][3];

// 16 bits from the generator, lowest first, with never more than six equal bits in a row.
static void set_tx_id(void) {
    u32 r = FRSKY_TxId();
    u16 id = 0;
    // last starts as the opposite of the first bit, so the first run counts from 1. Sixteen one
    // bits come out as FD FB: the seventh and the fourteenth are flipped.
    u8 last = !(r & 1), run = 0;
    for (int i = 0; i < 16; i++) {
        u8 bit = (r >> i) & 1;
        run = bit == last ? run + 1 : 1;
        if (run > MAX_RUN) {
            bit ^= 1;
            run = 1;
        }
        id = (u16)(id << 1 | bit);
        last = bit;
    }
    tx_id[0] = (u8)(id >> 8);
    tx_id[1] = (u8)id;
}

static u8 radio_channel(void) {
    return (u8)(rf_chan * 6 + 16);
}

// Starts a calibration from idle; read_calibration fetches the result one step later, after
// CAL_DELAY.
static void tune(void) {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, radio_channel());
    CC2500_Strobe(CC2500_SCAL);
}

static void read_calibration(void) {
    rf_cal[rf_chan][0] = CC2500_ReadReg(CC2500_23_FSCAL3);
    rf_cal[rf_chan][1] = CC2500_ReadReg(CC2500_24_FSCAL2);
    rf_cal[rf_chan][2] = CC2500_ReadReg(CC2500_25_FSCAL1);
}

static void next_channel(void) {
    // A walk modulo 31 that steps over 30, which is not a channel. As 31 is prime and the step is
    // 2 to 29, all 30 channels come up before one repeats. With code 5 the step is 7, and 23 goes
    // to 30, 37 and so to 6.
    u8 step = (u8)(fhss_code + 2);
    u8 next = (u8)(rf_chan + step);
    if (next == NUM_RF_CHANNELS) next = (u8)(next + step);
    if (next >= NUM_RF_CHANNELS + 1) next -= NUM_RF_CHANNELS + 1;
    rf_chan = next;
}

// 496 - value x 410 / 10000: +-100 % is 86..906.
static u16 channel_value(int n) {
    s32 v = Channels[n];
    if (v > CHAN_MAX_VALUE) v = CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE) v = CHAN_MIN_VALUE;
    return (u16)(496 - v * 410 / CHAN_MAX_VALUE);
}

static void build_packet(void) {
    int first = state == SFHSS_DATA1 ? 0 : 4;
    u16 a = channel_value(first), b = channel_value(first + 1);
    u16 c = channel_value(first + 2), d = channel_value(first + 3);
    packet[0] = 0x81;
    packet[1] = tx_id[0];
    packet[2] = tx_id[1];
    packet[3] = 0;
    packet[4] = 0;
    // Four 10-bit values share bytes 5 to 11 with fixed bits, the channel number and the top of
    // the hop code. With every value at 496, channel 0 and code 0 those bytes are 02 F8 2F 82 F8
    // 2F 80.
    packet[5] = (u8)(((a >> 9) & 1) | 2 | (rf_chan << 3));
    packet[6] = (u8)(a >> 1);
    packet[7] = (u8)(((b >> 5) & 0x1F) | 0x20 | (a << 7));
    packet[8] = (u8)(((c >> 9) & 1) | 2 | (b << 3));
    packet[9] = (u8)(c >> 1);
    packet[10] = (u8)(((d >> 5) & 0x1F) | 0x20 | (c << 7));
    packet[11] = (u8)((d << 3) | ((fhss_code >> 2) & 7));
    packet[12] = (u8)((fhss_code << 6) | state);
}

static void send_packet(void) {
    // Loading the stored calibration replaces a new SCAL at each hop. rf_chan must not change
    // between build_packet and here, as the packet names the channel it is sent on.
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, radio_channel());
    CC2500_WriteReg(CC2500_23_FSCAL3, rf_cal[rf_chan][0]);
    CC2500_WriteReg(CC2500_24_FSCAL2, rf_cal[rf_chan][1]);
    CC2500_WriteReg(CC2500_25_FSCAL1, rf_cal[rf_chan][2]);
    _usleep(SEND_WAIT_US);
    CC2500_WriteData(packet, PACKET_LEN);
}

static void apply_options(void) {
    // A coarse offset of 0 gives 0xC4, which init_values already has for FREQ0, so initialize can
    // start with both offsets at 0; a saved non-zero one is written in the first SFHSS_TUNE.
    if (Model.proto_opts[PROTO_OPTS_FREQFINE] != fine ||
        Model.proto_opts[PROTO_OPTS_FREQCOARSE] != coarse) {
        fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
        coarse = (s8)Model.proto_opts[PROTO_OPTS_FREQCOARSE];
        CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(coarse - COARSE_BASE));
    }
    if (tx_power != Model.tx_power) {
        tx_power = (u8)Model.tx_power;
        CC2500_SetPower(tx_power);
    }
}

static u16 sfhss_step(void) {
    switch (state) {
    case SFHSS_START:
        rf_chan = 0;
        tune();
        state = SFHSS_CAL;
        return CAL_DELAY;
    case SFHSS_CAL:
        read_calibration();
        if (++rf_chan < NUM_RF_CHANNELS) {
            tune();
        } else {
            // Back to 0, as 30 would index past the end of rf_cal.
            rf_chan = 0;
            state = SFHSS_DATA1;
        }
        return CAL_DELAY;
    case SFHSS_DATA1:
        build_packet();
        send_packet();
        state = SFHSS_DATA2;
        return DATA1_DELAY;
    case SFHSS_DATA2:
        build_packet();
        send_packet();
        // Hops only now, so that both packets of a frame go out on the same channel.
        next_channel();
        state = SFHSS_TUNE;
        return DATA2_DELAY;
    default:
        apply_options();
        state = SFHSS_DATA1;
        return TUNE_DELAY;
    }
}

// A step waits a few microseconds before each send; a tick that comes during that wait must
// not start another step.
static u16 SFHSS_cb(void) {
    static volatile u8 in_step;
    if (in_step) return 0; // due again at the next tick
    in_step = 1;
    u16 delay = sfhss_step();
    in_step = 0;
    return delay;
}

static void initialize(void) {
    // The timer stops before the shared state and the chip are touched, and starts again last;
    // SFHSS_START sets rf_chan itself.
    CLOCK_StopTimer();
    coarse = fine = 0;
    set_tx_id();
    fhss_code = (u8)(rand32() % NUM_CODES);
    CC2500_Reset();
    CC2500_Strobe(CC2500_SIDLE);
    for (u8 r = 0; r < ARRAY_SIZE(init_values); r++)
        CC2500_WriteReg(r, init_values[r]);
    CC2500_SetTxRxMode(TX_EN);
    tx_power = (u8)Model.tx_power;
    CC2500_SetPower(tx_power);
    state = SFHSS_START;
    CLOCK_StartTimer(FIRST_DELAY, SFHSS_cb);
}

intptr_t SFHSS_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return CC2500_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)sfhss_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
