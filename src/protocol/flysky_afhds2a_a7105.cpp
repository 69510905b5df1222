/*
 * Runs a two-way link as a state machine on the timer: one step sends a packet, and the next turns
 * the radio to receive until the following send. Binding cycles through BIND1 to BIND3 until a
 * receiver answers, confirms in BIND4 and goes on to DATA1; a normal start enters DATA1 directly
 * with the receiver id from the model's options. Sent and received frames share one buffer. The
 * callback leaves a newly bound id in bound_rxid, and AFHDS2A_Cmds moves it into the model.
 */
#include "protocol/interface.h"
#include "protocol/a7105_setup.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "telemetry.h"
#include "target.h"
#include "target/common/filesystems/printf.h"

#include <string.h>

// AFHDS 2A on the A7105: 38-byte packets with 14 channel slots on 16 hopping channels, a bind
// handshake in which the receiver returns its own id, a receive window after every packet for
// the receiver's sensors, and receiver settings and failsafe packets at fixed intervals.

#define PACKET_SIZE    38
#define RX_SIZE        37
#define NUM_HOPS       16
#define NUM_SLOTS      14
#define RADIO_ID       0x5475C52Au
#define SERIAL_LEN     12
#define FIRST_DELAY    50000
#define TX_DELAY       1700
#define RX_DELAY       2150
// Equals TX_DELAY plus RX_DELAY, one full cycle of sending and receiving.
#define IDLE_DELAY     3850
#define BIND_CH_ODD    13
#define BIND_CH_EVEN   140
#define SETTINGS_EVERY 1313
#define FAILSAFE_EVERY 1569
#define BIND_REPLIES   3
#define MODE_RX_DONE   0x1B // A7105_00_MODE after a bind reply came in
#define MODE_ERRORS    0x60
#define HOP_CHANNELS   168
#define HOPS_PER_BAND  5
#define HOP_ATTEMPTS   2000 // then the first free candidate, so a start never hangs
#define SERVO_HZ_MIN   50
#define SERVO_HZ_MAX   400
#define SLOT_UNUSED    1500
#define NUM_SENSORS    7
#define SENSOR_VOLTAGE 0x00
#define SENSOR_RSSI    0xFC
#define SENSOR_END     0xFF
#define PKT_TELEMETRY  0xAA

enum { PROTOOPTS_OUTPUTS, PROTOOPTS_SERVO_HZ, PROTOOPTS_RXID, PROTOOPTS_RXID2 };
enum { PWM_IBUS, PPM_IBUS, PWM_SBUS, PPM_SBUS };
enum { PACKET_STICKS, PACKET_SETTINGS, PACKET_FAILSAFE };
// The bind steps have to stay consecutive from 0: the callback adds 1 to get the next one, and
// build_bind_packet calculates with the value.
enum { BIND1, BIND2, BIND3, BIND4, DATA1 };
#define WAIT_RX 0x80 // the transmit half of a step is done; the receive window comes next

// clang-format off
static const char *afhds2a_opts[] = {
    "Outputs", "PWM/IBUS", "PPM/IBUS", "PWM/SBUS", "PPM/SBUS", NULL,
    "Servo Hz", "50", "400", "5", NULL,
    "RX ID", "-32768", "32767", NULL,
    "RX ID2", "-32768", "32767", NULL,
    NULL,
};

// Registers 0x00-0x31; 0xFF entries keep the chip's value.
static const u8 AFHDS2A_regs[0x32] = {
    0xFF, 0x62, 0x00, 0x25, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3C, 0x05, 0x00, 0x50,
    0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F, 0x62, 0x80, 0xFF, 0xFF, 0x2A, 0x32, 0xC3, 0x1F,
    0x1E, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00,
    0x01, 0x0F,
};
// clang-format on

static u8 packet[PACKET_SIZE];
static u8 txid[4];
static u8 rxid[4];
static u8 hopping_frequency[NUM_HOPS];
// Type of the next data packet, chosen right after the previous one has been sent.
static u8 packet_type;
static s32 packet_count;
// Number of BIND4 packets sent since the start.
static u8 bind_reply;
static u8 state;
static u8 channel;
// A receiver's id from a bind reply, for the main loop to store in the model's options.
static u8 bound_rxid[4];
static volatile u8 rxid_pending;

static int afhds2a_init(void) {
    A7105_WriteID(RADIO_ID);
    for (u8 reg = 0; reg < sizeof(AFHDS2A_regs); reg++)
        if (AFHDS2A_regs[reg] != 0xFF) A7105_WriteReg(reg, AFHDS2A_regs[reg]);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    // A failed calibration ends the setup with 0, and initialize then returns without starting the
    // timer if A7105SETUP_Start reports failure.
    if (!A7105SETUP_Calibrate(0x01)) return 0;
    if (A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF) return 0;
    A7105_WriteReg(A7105_24_VCO_CURCAL, 0x13);
    A7105_WriteReg(A7105_26_VCO_SBCAL_II, 0x3B);
    static const u8 vco_channels[2] = {0x00, 0xA0};
    for (u8 ch : vco_channels) {
        A7105_WriteReg(A7105_0F_PLL_I, ch);
        if (!A7105SETUP_Calibrate(0x02)) return 0;
        if (A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF) return 0;
    }
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x0A);
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    return 1;
}

// Splits channels 1 to 168 into four bands. Each holds at least 20 odd and 20 even channels, on
// which the fallback search in calc_fh_channels depends.
static int band_of(u8 ch) {
    return ch <= 42 ? 0 : ch <= 85 ? 1 : ch <= 128 ? 2 : 3;
}

// Accepts a channel if its parity suits the seed, its band has fewer than 5 hops and it is not in
// the table yet. An even seed takes odd channels, an odd seed even ones.
static int hop_allowed(u8 candidate, u32 seed, int filled, const u8 *per_band) {
    if (((candidate - 1) & 1) != (seed & 1)) return 0;
    if (per_band[band_of(candidate)] >= HOPS_PER_BAND) return 0;
    for (int i = 0; i < filled; i++)
        if (hopping_frequency[i] == candidate) return 0;
    return 1;
}

// Fills the hop table from a repeatable generator. The table is sent only in bind packets, so the
// same seed has to give the same table at each start; a change to the arithmetic would put a bound
// receiver and this transmitter on different channels.
static void calc_fh_channels(u32 seed) {
    u32 rnd = seed;
    u8 per_band[4] = {0, 0, 0, 0};
    for (int idx = 0; idx < NUM_HOPS; idx++) {
        // 0 means that nothing has been found yet; real channels start at 1.
        u8 candidate = 0;
        for (int attempt = 0; attempt < HOP_ATTEMPTS && !candidate; attempt++) {
            rnd = rnd * 1664525 + 1013904223;
            // A shifted value of 200 leaves 32 and gives channel 33, which passes the parity test
            // only if the seed is even.
            u8 c = (u8)((rnd >> idx) % HOP_CHANNELS + 1);
            if (hop_allowed(c, seed, idx, per_band)) candidate = c;
        }
        // Takes over when the random attempts run out. It is sure to find a channel: the bands
        // have room for 20 hops and at most 15 are taken.
        for (u8 c = 1; !candidate && c <= HOP_CHANNELS; c++)
            if (hop_allowed(c, seed, idx, per_band)) candidate = c;
        hopping_frequency[idx] = candidate;
        per_band[band_of(candidate)]++;
    }
}

// Feeds the serial number and then the fixed id through rand32_r, and takes the id and the hop
// seed from the state at different points. The order and number of rounds decide both results, so
// altering them would give a bound transmitter a new id and hop table.
static void initialize_tx_id(void) {
    u32 state_rnd = FRSKY_TX_ID_SEED; // the same start as the FrSky transmitter id
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    tfp_printf("Manufacturer id: ");
    for (int i = 0; i < SERIAL_LEN; i++) {
        tfp_printf("%02X", serial[i]);
        rand32_r(&state_rnd, serial[i]);
    }
    tfp_printf("\r\n");
    u32 fixed = Model.fixed_id;
    // A fixed id of 0 adds no rounds, so the id then varies only with the serial number.
    if (fixed)
        for (int i = 0; i < 4; i++)
            rand32_r(&state_rnd, (u8)(fixed >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&state_rnd, 0);
    for (int i = 0; i < 4; i++) {
        txid[i] = (u8)state_rnd;
        rand32_r(&state_rnd, (u8)i);
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state_rnd, 0);
    calc_fh_channels(state_rnd);
}

static void put_u16(int at, u16 value) {
    // Low byte first: 1500 goes out as DC 05.
    packet[at] = (u8)value;
    packet[at + 1] = (u8)(value >> 8);
}

// Fills bytes 1 to 8 and also byte 37, which lies just past the 14 slots in bytes 9 to 36.
static void put_ids(const u8 *receiver) {
    memcpy(&packet[1], txid, 4);
    memcpy(&packet[5], receiver, 4);
    packet[37] = 0;
}

static void build_sticks_packet(void) {
    packet[0] = 0x58;
    put_ids(rxid);
    for (int ch = 0; ch < NUM_SLOTS; ch++) {
        u16 value = SLOT_UNUSED;
        if (ch < Model.num_channels) {
            s32 v = Channels[ch] * 497 / CHAN_MAX_VALUE;
            // Limits the width to 875..2125 without a jump at the ends: v = -622 still gives 875
            // by the sum and v = 628 gives 2125, and values beyond stay there.
            value = v <= -623 ? 875 : v < 629 ? (u16)(v + 1497) : 2125;
        }
        put_u16(9 + 2 * ch, value);
    }
}

static void build_failsafe_packet(void) {
    packet[0] = 0x56;
    put_ids(rxid);
    for (int ch = 0; ch < NUM_SLOTS; ch++) {
        // Stays 0xFFFF for a slot without a failsafe setting. A failsafe of -100 gives 1000 and
        // one of 100 gives 2000.
        u16 value = 0xFFFF;
        if (ch < Model.num_channels && (Model.limits[ch].flags & CH_FAILSAFE_EN))
            value = (u16)(Model.limits[ch].failsafe * 5 + 1500);
        put_u16(9 + 2 * ch, value);
    }
}

static void build_settings_packet(void) {
    // One option carries two choices: PWM or PPM goes into byte 13, IBUS or SBUS into byte 21.
    int outputs = Model.proto_opts[PROTOOPTS_OUTPUTS];
    int sbus = outputs == PWM_SBUS || outputs == PPM_SBUS;
    packet[0] = 0xAA;
    put_ids(rxid);
    packet[9] = 0xFD;
    packet[10] = 0xFF;
    put_u16(11, (u16)Model.proto_opts[PROTOOPTS_SERVO_HZ]);
    packet[13] = outputs == PPM_IBUS || outputs == PPM_SBUS;
    packet[14] = 0;
    // Covers bytes 15 to 36, so it has to come before the four single bytes set below.
    memset(&packet[15], 0xFF, 22);
    packet[18] = 0x05;
    packet[19] = 0xDC;
    packet[20] = 0x05;
    packet[21] = sbus ? 0xDD : 0xDE;
}

// Expects state without the WAIT_RX bit, so the callback adds that bit only after sending.
static void build_bind_packet(void) {
    static const u8 anyone[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    packet[0] = state == BIND1 ? 0xBB : 0xBC;
    // The receiver's id is unknown until it answers, so the earlier steps send FF bytes and BIND4
    // returns the id that came in.
    put_ids(state == BIND4 ? rxid : anyone);
    // Comes out as 1, 0, 1 and 2 for BIND1 to BIND4.
    packet[9] = state == BIND1 ? 1 : (u8)(state - 1 > 2 ? 2 : state - 1);
    packet[10] = 0;
    if (state == BIND4)
        memset(&packet[11], 0xFF, NUM_HOPS);
    else
        memcpy(&packet[11], hopping_frequency, NUM_HOPS);
    memset(&packet[27], 0xFF, 10);
    if (state != BIND1) {
        packet[27] = 0x01;
        packet[28] = 0x80;
    }
}

static void build_packet(u8 type) {
    switch (type) {
    case PACKET_SETTINGS:
        build_settings_packet();
        break;
    case PACKET_FAILSAFE:
        build_failsafe_packet();
        break;
    default:
        build_sticks_packet();
        break;
    }
}

// Sensor records of 4 bytes from byte 9 of a received frame of len bytes; none is read past
// its end.
static void update_telemetry(const u8 *frame, int len) {
    for (int k = 0; k < NUM_SENSORS; k++) {
        int at = 9 + 4 * k;
        // In a frame of 37 bytes the seventh record starts at byte 33 and just fits; a shorter
        // frame ends the loop sooner.
        if (at + 4 > len) return;
        const u8 *record = &frame[at];
        if (record[0] == SENSOR_END) return;
        if (record[0] == SENSOR_VOLTAGE) {
            // Low byte first: F4 01 is 500, which stands for 5.00 V.
            Telemetry.value[TELEM_FRSKY_VOLT1] = record[2] | record[3] << 8;
            TELEMETRY_SetUpdated(TELEM_FRSKY_VOLT1);
        } else if (record[0] == SENSOR_RSSI) {
            // The record holds the magnitude, so a 40 is stored as -40.
            Telemetry.value[TELEM_FRSKY_RSSI] = -record[2];
            TELEMETRY_SetUpdated(TELEM_FRSKY_RSSI);
        }
    }
}

static void send_bind_packet(void) {
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    build_bind_packet();
    // The count starts at 0, so the first bind packet goes out on channel 140 and the next on 13.
    A7105_WriteData(packet, PACKET_SIZE, (packet_count & 1) ? BIND_CH_ODD : BIND_CH_EVEN);
}

static void read_bind_reply(void) {
    if (A7105_ReadReg(A7105_00_MODE) != MODE_RX_DONE) return;
    A7105_ReadData(packet, RX_SIZE);
    if (packet[0] != 0xBC) return;
    memcpy(rxid, &packet[5], 4);
    // The model is the main loop's: the id waits there for it.
    memcpy(bound_rxid, rxid, 4);
    // Raised only after the copy, since store_bound_rxid takes the four bytes once it sees the
    // flag.
    rxid_pending = 1;
    // The id is kept from any 0xBC frame, but only a 1 in byte 9 moves the handshake on to BIND4.
    if (packet[9] == 1) state = BIND4;
}

static void send_data_packet(void) {
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    build_packet(packet_type);
    A7105_WriteData(packet, PACKET_SIZE, hopping_frequency[channel]);
    if (++channel >= NUM_HOPS) channel = 0;
    // Uses the count of the packet just sent to choose the type of the next. At 0 both tests hold
    // and settings win, so the second data packet after a start carries settings; the next such
    // choices follow counts 1313 and 2626.
    if (packet_count % SETTINGS_EVERY == 0)
        packet_type = PACKET_SETTINGS;
    else if (packet_count % FAILSAFE_EVERY == 0)
        packet_type = PACKET_FAILSAFE;
    else
        packet_type = PACKET_STICKS;
}

// No receiver answers on a loop-back bus: a made-up frame instead, through the same parser.
static void simulate_telemetry(void) {
    // Filling with SENSOR_END makes the parser stop after the two records copied in below.
    memset(packet, SENSOR_END, RX_SIZE);
    packet[0] = PKT_TELEMETRY;
    u32 r = rand32();
    u16 volt = (u16)(500 + (r & 0x0F)); // 5.00 V and a little more
    const u8 records[8] = {SENSOR_VOLTAGE,
                           0,
                           (u8)volt,
                           (u8)(volt >> 8),
                           SENSOR_RSSI,
                           0,
                           (u8)(40 + ((r >> 8) & 0x1F)),
                           0};
    memcpy(&packet[9], records, sizeof(records));
    update_telemetry(packet, RX_SIZE);
}

// What the receiver sent in the window after the last packet.
static void read_telemetry(void) {
    if (SPI_ProtoLoopback()) {
        simulate_telemetry();
        return;
    }
    // A frame with an error flag is dropped, and the packet type already chosen stands.
    if (A7105_ReadReg(A7105_00_MODE) & MODE_ERRORS) return;
    u8 first;
    A7105_ReadData(&first, 1);
    if (first != PKT_TELEMETRY) return;
    A7105_ReadData(packet, RX_SIZE);
    // A frame that begins with the RSSI record makes the next packet a settings packet, and its
    // sensors are not read.
    if (packet[9] == SENSOR_RSSI)
        packet_type = PACKET_SETTINGS;
    else
        update_telemetry(packet, RX_SIZE);
}

static void receive_mode(void) {
    A7105_SetTxRxMode(RX_EN);
    A7105_Strobe(A7105_RX);
}

// Returns the delay until the next run. A send step lasts 1700 and its receive window 2150, so a
// packet leaves every 3850 units.
static u16 afhds2a_cb(void) {
    switch (state) {
    case BIND1:
    case BIND2:
    case BIND3:
        send_bind_packet();
        read_bind_reply();
        packet_count++;
        // If the reply has just set BIND4, the bit is added to that value, so a receive window
        // still comes before the first BIND4 packet.
        state |= WAIT_RX;
        return TX_DELAY;
    case BIND4:
        send_bind_packet();
        packet_count++;
        // Holds at the fourth packet, as 1, 2 and 3 are not above 3. The first data packet then
        // uses hop 1 with the count back at 0.
        if (++bind_reply > BIND_REPLIES) {
            packet_count = 0;
            channel = 1;
            state = DATA1;
            PROTOCOL_SetBindState(0);
        }
        state |= WAIT_RX;
        return TX_DELAY;
    case BIND1 | WAIT_RX:
    case BIND2 | WAIT_RX:
    case BIND3 | WAIT_RX:
        receive_mode();
        // Goes from BIND1 to BIND2 to BIND3 and back to BIND1. Counting alone never leads to
        // BIND4; that takes a reply.
        state = (u8)((state & ~WAIT_RX) + 1);
        if (state > BIND3) state = BIND1;
        return RX_DELAY;
    case BIND4 | WAIT_RX:
        receive_mode();
        state = BIND4;
        return RX_DELAY;
    case DATA1:
        // The order matters: sending picks the next packet type, and read_telemetry may then
        // replace it with settings. The other way round, that choice would be overwritten.
        send_data_packet();
        read_telemetry();
        packet_count++;
        state |= WAIT_RX;
        return TX_DELAY;
    case DATA1 | WAIT_RX:
        receive_mode();
        state = DATA1;
        return RX_DELAY;
    default:
        return IDLE_DELAY;
    }
}

// Main loop only: a receiver's id from a bind goes into the model, so the file keeps it.
static void store_bound_rxid(void) {
    if (!rxid_pending) return;
    // Cleared before the bytes are read, so a reply that comes in meanwhile raises it again and
    // the next call stores it.
    rxid_pending = 0;
    // High byte first: 12 34 becomes 4660 and FF FE becomes -2, within the signed range of the
    // option. initialize splits the values the same way.
    Model.proto_opts[PROTOOPTS_RXID] = (s16)(bound_rxid[0] << 8 | bound_rxid[1]);
    Model.proto_opts[PROTOOPTS_RXID2] = (s16)(bound_rxid[2] << 8 | bound_rxid[3]);
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    if (!A7105SETUP_Start(afhds2a_init, "AFHDS-2A")) return;
    initialize_tx_id();
    packet_type = PACKET_STICKS;
    packet_count = 0;
    bind_reply = 0;
    rxid_pending = 0;
    if (bind) {
        state = BIND1;
        // Has no time limit; the callback ends it after the last BIND4 packet.
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    } else {
        state = DATA1;
        u16 id1 = (u16)Model.proto_opts[PROTOOPTS_RXID];
        u16 id2 = (u16)Model.proto_opts[PROTOOPTS_RXID2];
        rxid[0] = (u8)(id1 >> 8);
        rxid[1] = (u8)id1;
        rxid[2] = (u8)(id2 >> 8);
        rxid[3] = (u8)id2;
    }
    channel = 0;
    CLOCK_StartTimer(FIRST_DELAY, afhds2a_cb);
}

intptr_t AFHDS2A_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        // Has to come first, because initialize clears the pending flag and reads the receiver id
        // from the options.
        store_bound_rxid();
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        store_bound_rxid();
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        // With the timer stopped, no callback can bring in another id after this.
        store_bound_rxid();
        return A7105_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        // The model's own number, not the txid on air, which also depends on the serial number.
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        store_bound_rxid();
        // A rate outside 50..400, such as 0, is set to 50 before the options are handed out.
        if (Model.proto_opts[PROTOOPTS_SERVO_HZ] < SERVO_HZ_MIN ||
            Model.proto_opts[PROTOOPTS_SERVO_HZ] > SERVO_HZ_MAX)
            Model.proto_opts[PROTOOPTS_SERVO_HZ] = SERVO_HZ_MIN;
        return (intptr_t)afhds2a_opts;
    case PROTOCMD_TELEMETRYSTATE:
        // Asked by the telemetry alarms on every user-interface tick of the main loop.
        store_bound_rxid();
        return PROTO_TELEM_ON;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_FRSKY;
    default:
        return 0;
    }
}
