/*
 * Runs the radio from one timer callback, hubsan_cb, which looks at state, does a single step and
 * returns the delay to the next one. HUBSAN_Cmds reaches it through initialize, which stops the
 * timer before it touches the chip or the shared variables and starts it again last. While
 * binding, state walks from BIND_1 to BIND_8, and WAIT_WRITE tells the sending half of a step from
 * the opening of its receive window. start_data then moves state into the cycle DATA_1 to DATA_5,
 * where txState divides a frame into one sending slot and seven listening slots. Outgoing and
 * incoming frames use the same buffer, so a frame is built afresh and gets its checksum last, just
 * before it is sent.
 */
#include "protocol/interface.h"
#include "protocol/a7105_setup.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "telemetry.h"
#include "target.h"

#include <string.h>

// Hubsan quadcopters on the A7105: one 16-byte packet every 10 ms on a single channel chosen at
// start, a four-step bind handshake that alternates between two radio ids so that both receiver
// families can answer, and a battery voltage sent back between packets. Three receiver formats.

#define PACKET_SIZE      16
#define NUM_ALLOWED_CH   12
#define ID_H107          0x55201041u // radio id of the H107 family while binding
#define ID_SECOND_FAMILY 0xAA201041u
#define TXID             0xDB042679u
#define SEED_B           0x04C11DB7u // generator start shared with Skyartec and the nRF24L01 ids
#define START_PACKETS    100         // data packets of the start-up phase
#define VTX_DEFAULT      5885
#define ID_SWITCH_BINDS  20 // BIND_1 passes on one radio id before trying the other
// BIND_7 packets without a confirmation before the handshake starts over.
#define HANDSHAKE_REPEATS 50
#define MODE_BUSY         0x01 // A7105_00_MODE: transmission or reception under way
#define BIND_POLLS        20
#define TELEM_POLLS       10
#define H107_DATA5_OFFSET 0x23
#define FRAME_SLOTS       8
#define FIRST_DELAY       10000

// Channels[] indices of the sticks.
enum { CHANNEL1, CHANNEL2, CHANNEL3, CHANNEL4 };

// The order is part of the logic: state++ leads from a sending step to the one that reads its
// reply, state / 2 picks the bind code, and tests such as state <= BIND_6 compare positions. The
// five data steps differ in two ways: the first sets the transmit power and the last may shift the
// channel.
enum {
    BIND_1,
    BIND_2,
    BIND_3,
    BIND_4,
    BIND_5,
    BIND_6,
    BIND_7,
    BIND_8,
    DATA_1,
    DATA_2,
    DATA_3,
    DATA_4,
    DATA_5,
};
// Lies above the values of the enum, so it can be set and cleared without disturbing the step:
// BIND_3 is 2, waits as 0x82 and returns to 2.
#define WAIT_WRITE 0x80 // a bind packet went out; its receive window comes next

enum { PROTOOPTS_FORMAT, PROTOOPTS_VTX_FREQ, PROTOOPTS_TELEMETRY };
enum { FORMAT_H107, FORMAT_H301, FORMAT_H501 };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

enum {
    FLAG_VIDEO = 0x01,
    FLAG_LED = 0x04,
    FLAG_FLIP = 0x08,
    FLAG_HEADLESS = 0x08,
    FLAG_SNAPSHOT = 0x01, // byte 13
    FLAG_FLIP_PLUS = 0x80,
    FLAG_H301_VIDEO = 0x01,
    FLAG_H301_STAB = 0x02,
    FLAG_H301_LED = 0x10,
    FLAG_H301_RTH = 0x40,
    FLAG_H501_VIDEO = 0x01,
    FLAG_H501_LED = 0x04,
    FLAG_H501_RTH = 0x20,
    FLAG_H501_HEADLESS1 = 0x40,
    FLAG_H501_GPS_HOLD = 0x80,
    FLAG_H501_SNAPSHOT = 0x01, // byte 13
    FLAG_H501_HEADLESS2 = 0x02,
    FLAG_H501_ALT_HOLD = 0x08,
};

// clang-format off
static const char *hubsan4_opts[] = {
    "Format", "H107", "H301", "H501", NULL,
    "vTX MHz", "5645", "5945", "5", NULL,
    "Telemetry", "On", "Off", NULL,
    NULL,
};

static const u8 allowed_ch[NUM_ALLOWED_CH] = {
    0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46, 0x50, 0x5A, 0x64, 0x6E, 0x78, 0x82,
};

static const struct A7105_RegValue setup_regs[] = {
    {A7105_01_MODE_CONTROL, 0x63},
    {A7105_03_FIFOI, 0x0F},
    {A7105_0D_CLOCK, 0x05},
    {A7105_0E_DATA_RATE, 0x04},
    {A7105_15_TX_II, 0x2B},
    {A7105_18_RX, 0x62},
    {A7105_19_RX_GAIN_I, 0x80},
    {A7105_1C_RX_GAIN_IV, 0x0A},
    {A7105_1F_CODE_I, 0x07},
    {A7105_20_CODE_II, 0x17},
    {A7105_29_RX_DEM_TEST_I, 0x47},
};
// clang-format on

static u8 packet[PACKET_SIZE]; // sent and received frames share it
static u8 channel;
static u32 sessionid;
// The bind id in use, ID_H107 or ID_SECOND_FAMILY. It keeps its value after binding, because it
// also decides the packet layout and the channel shift of an H107.
static u32 id_data;
static u8 state;
static u8 packet_count;
static u8 bind_count;
// The video frequency sent last. Zero at the start makes the first data packet carry the
// frequency, since initialize has replaced a zero option by VTX_DEFAULT before the timer runs.
static s16 vtx_freq;
static u8 handshake_counter;
static u8 handshake_repeats;
static u32 h501_packet;
// The slot within the 10 ms data frame and what the chip did last in it.
static u8 txState;
static u16 delay;
static u8 rfMode;

static int format(void) {
    return Model.proto_opts[PROTOOPTS_FORMAT];
}

static int telemetry_on(void) {
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON;
}

// Gives up with 0 at the first calibration that fails or whose failure flag is set. The VCO is
// calibrated on two channels, 0x00 and 0xA0, which is why PLL_I is written before each of those
// runs.
static int hubsan_init(void) {
    A7105_WriteID(ID_H107);
    A7105_WriteRegisterTable(setup_regs, ARRAY_SIZE(setup_regs));
    A7105_Strobe(A7105_STANDBY);
    if (!A7105SETUP_Calibrate(0x01)) return 0;
    if (A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF) return 0;
    A7105_WriteReg(A7105_0F_PLL_I, 0x00);
    if (!A7105SETUP_Calibrate(0x02)) return 0;
    if (A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF) return 0;
    A7105_WriteReg(A7105_0F_PLL_I, 0xA0);
    if (!A7105SETUP_Calibrate(0x02)) return 0; // the result of this one is not looked at
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

static void put_u32(u8 *p, u32 value) {
    p[0] = (u8)(value >> 24);
    p[1] = (u8)(value >> 16);
    p[2] = (u8)(value >> 8);
    p[3] = (u8)value;
}

// Chooses the last byte so that the 16 bytes add up to 0 modulo 256, the sum
// hubsan_check_integrity looks for: 0x2D in the first 15 gives 0xD3. A later change to the packet
// would make it invalid.
static void update_crc(void) {
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum = (u8)(sum + packet[i]);
    packet[PACKET_SIZE - 1] = (u8)(256 - sum);
}

static int hubsan_check_integrity(void) {
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE; i++)
        sum = (u8)(sum + packet[i]);
    return sum == 0;
}

// Must run before WAIT_WRITE is added to state, because the comparisons below expect the bare
// step.
static void hubsan_build_bind_packet(u8 code) {
    memset(packet, 0, sizeof(packet));
    // The steps before BIND_7 reset both counters, so a handshake that starts over counts from
    // zero again.
    if (state <= BIND_6) {
        handshake_counter = 0;
        handshake_repeats = 0;
    }
    packet[0] = code;
    packet[1] = channel;
    put_u32(&packet[2], sessionid);
    if (id_data == ID_H107 && format() != FORMAT_H501) {
        static const u8 h107_bind[5] = {0x08, 0xE4, 0xEA, 0x9E, 0x50};
        memcpy(&packet[6], h107_bind, sizeof(h107_bind));
        put_u32(&packet[11], TXID);
    } else if (id_data == ID_SECOND_FAMILY || format() == FORMAT_H501) {
        if (state >= BIND_3) {
            packet[7] = 0x62;
            packet[8] = 0x16;
        }
        // Replaces the top byte of the session id by a running count. The tenth BIND_7 packet
        // carries 9, the value open_bind_window waits for on the second radio id.
        if (state == BIND_7) packet[2] = handshake_counter++;
    }
    update_crc();
}

// Channels[ch] scaled so that -100 %..+100 % is center - range .. center + range - 1.
static u8 get_channel(int ch, s32 scale, s32 center, s32 range) {
    s32 value = center + scale * Channels[ch] / CHAN_MAX_VALUE;
    if (value < center - range) return (u8)(center - range);
    // With the numbers of stick(), +100 % gives 128 + 128 = 256, which would turn into 0 in a
    // byte; the limit of 255 keeps full deflection from becoming the opposite end.
    if (value >= center + range) return (u8)(center + range - 1);
    return (u8)value;
}

static u8 stick(int ch) {
    return get_channel(ch, 128, 128, 128);
}

// Takes channel numbers from 1, unlike stick(), which takes an index from 0. A channel at exactly
// zero counts as off.
static int on(int n) {
    return Channels[n - 1] > 0;
}

// While this holds, the flag builders send fixed flags instead of the switches and count the
// frame. The first data packet counts twice, once for the frequency and once for its flags, so
// with an unchanged frequency option the phase lasts 99 frames.
static int in_start_phase(void) {
    return packet_count < START_PACKETS;
}

static void count_packet(void) {
    // Held at the top: a wrap would start the start-up phase over in flight.
    if (packet_count < 0xFF) packet_count++;
}

static void build_h107_flags(void) {
    if (in_start_phase()) {
        packet[9] = 0x0E;
        count_packet();
    } else {
        packet[9] = (u8)(0x02 | (on(5) ? FLAG_LED : 0) | (on(6) ? FLAG_FLIP : 0) |
                         (on(8) ? FLAG_VIDEO : 0));
    }
    packet[10] = 0x64;
    put_u32(&packet[11], TXID);
}

static void build_h301_flags(void) {
    if (in_start_phase()) {
        packet[9] = 0x02;
        count_packet();
    } else {
        packet[9] = (u8)((on(5) ? FLAG_H301_LED : 0) | (on(6) ? FLAG_H301_STAB : 0) |
                         (on(8) ? FLAG_H301_VIDEO : 0) | (on(10) ? FLAG_H301_RTH : 0));
    }
    packet[10] = 0x18;
    packet[12] = 0x5C;
    packet[14] = 0xF6;
}

// Replaces the finished frame by one holding just a code: 0xE8 at count 10, 0xE9 at count 20,
// where the count starts over. It has to follow the stick and flag code, whose bytes it wipes, and
// to precede update_crc, which gives the bare frame its checksum.
static void build_h501_special(void) {
    h501_packet++;
    if (h501_packet == 10) {
        memset(packet, 0, sizeof(packet));
        packet[0] = 0xE8;
    } else if (h501_packet == 20) {
        memset(packet, 0, sizeof(packet));
        packet[0] = 0xE9;
    }
    if (h501_packet > 19) h501_packet = 0;
}

// The H501, and the H107 bound on the second radio id.
static void build_second_family_flags(void) {
    u8 filler = format() == FORMAT_H501 ? 0 : 0x64;
    packet[3] = packet[5] = packet[7] = filler;
    if (format() == FORMAT_H501) {
        packet[9] = (u8)(0x02 | (on(5) ? FLAG_H501_LED : 0) | (on(8) ? FLAG_H501_VIDEO : 0) |
                         (on(10) ? FLAG_H501_RTH : 0) | (on(11) ? FLAG_H501_GPS_HOLD : 0) |
                         (on(9) ? FLAG_H501_HEADLESS1 : 0));
        packet[13] = (u8)((on(9) ? FLAG_H501_HEADLESS2 : 0) | (on(6) ? FLAG_H501_ALT_HOLD : 0) |
                          (on(7) ? FLAG_H501_SNAPSHOT : 0));
    } else {
        packet[9] = (u8)(0x06 | (on(8) ? FLAG_VIDEO : 0) | (on(9) ? FLAG_HEADLESS : 0));
        packet[10] = 0x19;
        packet[12] = 0x5C;
        packet[13] = (u8)((on(7) ? FLAG_SNAPSHOT : 0) | (on(6) ? FLAG_FLIP_PLUS : 0));
        packet[14] = 0x49;
    }
    // Comes after the switch flags in order to override them. Here the stick bytes are held at
    // 0x80 as well, whereas the other two layouts pass the sticks on during start-up.
    if (in_start_phase()) {
        packet[2] = packet[4] = packet[6] = packet[8] = 0x80;
        packet[9] = 0x06;
        packet[13] = 0;
        count_packet();
    }
    if (format() == FORMAT_H501) build_h501_special();
}

static void hubsan_build_packet(void) {
    memset(packet, 0, sizeof(packet));
    s16 option = Model.proto_opts[PROTOOPTS_VTX_FREQ];
    // A changed option, or the end of the start-up phase, turns this frame into a frequency
    // packet. The default 5885 is 0x16FD, so 0x16 and 0xFD are written to bytes 1 and 2; byte 2 is
    // then not available for CHANNEL3.
    if (option != vtx_freq || packet_count == START_PACKETS) {
        packet[0] = 0x40;
        packet[1] = (u8)(option >> 8);
        packet[2] = (u8)(option & 0xFF);
        packet[3] = 0x82;
        // Moves packet_count past START_PACKETS. Without it the condition would stay true and the
        // frequency would go out in each later frame, as the flag builders stop counting at that
        // point.
        count_packet();
        vtx_freq = option;
        // Keeps build_h501_special from reaching 10 or 20 in this frame and wiping the frequency.
        h501_packet = 0;
    } else {
        packet[0] = 0x20;
        packet[2] = stick(CHANNEL3);
    }
    // CHANNEL4 and CHANNEL2 are sent reversed, so a centred stick gives 255 - 128 = 127 in bytes 4
    // and 6 but 128 in byte 8.
    packet[4] = (u8)(255 - stick(CHANNEL4));
    packet[6] = (u8)(255 - stick(CHANNEL2));
    packet[8] = stick(CHANNEL1);
    if (format() == FORMAT_H301)
        build_h301_flags();
    else if (format() == FORMAT_H107 && id_data == ID_H107)
        build_h107_flags();
    else
        build_second_family_flags();
    update_crc();
}

// Drops frames with another code or a bad sum, leaving the last reading in place. Byte 13 is in
// tenths of a volt: 38 means 3.8 V.
static void hubsan_update_telemetry(void) {
    if (packet[0] != 0xE1 && packet[0] != 0xE7) return;
    if (!hubsan_check_integrity()) return;
    Telemetry.value[TELEM_ZARN_VOLT1] = packet[13];
    TELEMETRY_SetUpdated(TELEM_ZARN_VOLT1);
}

// Reads the mode register up to polls times: 1 once the chip is no longer busy.
static int wait_not_busy(int polls) {
    // The limit keeps a chip that stays busy from holding up the timer callback. open_bind_window
    // goes on regardless, while listen_for_telemetry tries again in the next slot.
    for (int i = 0; i < polls; i++)
        if (!(A7105_ReadReg(A7105_00_MODE) & MODE_BUSY)) return 1;
    return 0;
}

static int busy(void) {
    return A7105_ReadReg(A7105_00_MODE) & MODE_BUSY;
}

static void start_data(void) {
    state = DATA_1;
    // Binding runs with the 0x07 from setup_regs in this register, data with 0x0F. A start that
    // skips binding makes the same write in initialize.
    A7105_WriteReg(A7105_1F_CODE_I, 0x0F);
    PROTOCOL_SetBindState(0);
}

static u16 send_bind_packet(void) {
    static const u8 code[4] = {1, 3, 1, 9}; // BIND_1, _3, _5, _7
    hubsan_build_bind_packet(code[state / 2]);
    if (state == BIND_7) handshake_repeats++;
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteData(packet, PACKET_SIZE, channel);
    // Makes the next call open the receive window for this step instead of sending again.
    state |= WAIT_WRITE;
    return 3000;
}

static u16 open_bind_window(void) {
    wait_not_busy(BIND_POLLS);
    A7105_SetTxRxMode(RX_EN);
    A7105_Strobe(A7105_RX);
    state &= (u8)~WAIT_WRITE;
    // The buffer still holds the frame just sent, so byte 2 is the BIND_7 count. On the second
    // radio id, ten packets numbered 0 to 9 complete the bind without a confirmation.
    if (id_data == ID_SECOND_FAMILY && state == BIND_7 && packet[2] == 9) {
        start_data();
        return 4500;
    }
    state++;
    return 4500;
}

// A chip that is still busy has received nothing in the 4.5 ms window, and the handshake returns
// to BIND_1. Otherwise state moves on to the next sending step; the second reply also supplies the
// radio id used from BIND_5 on.
static u16 read_bind_reply(void) {
    A7105_SetTxRxMode(TX_EN);
    if (busy()) {
        state = BIND_1;
        return 4500;
    }
    A7105_ReadData(packet, PACKET_SIZE);
    state++;
    if (state == BIND_5)
        A7105_WriteID((u32)packet[2] << 24 | (u32)packet[3] << 16 | (u32)packet[4] << 8 |
                      packet[5]);
    return 500;
}

static u16 read_bind_confirmation(void) {
    A7105_SetTxRxMode(TX_EN);
    if (!busy()) {
        A7105_ReadData(packet, PACKET_SIZE);
        if (packet[1] == 9 && id_data == ID_H107) {
            start_data();
            return 28000;
        }
    }
    // One BIND_7 round takes 3 + 4.5 + 15 = 22.5 ms, so 50 of them last about 1.1 s.
    if (handshake_repeats >= HANDSHAKE_REPEATS) {
        // The receiver went quiet half way: the whole handshake again, on the bind id.
        A7105_WriteID(id_data);
        state = BIND_1;
        return 15000;
    }
    state = BIND_7;
    return 15000;
}

// Counts before it compares, so the 20th pass already goes out on the other id. The H501 returns
// early and stays on ID_H107.
static void switch_bind_id(void) {
    bind_count++;
    if (bind_count != ID_SWITCH_BINDS || format() == FORMAT_H501) return;
    id_data = id_data == ID_H107 ? ID_SECOND_FAMILY : ID_H107;
    A7105_WriteID(id_data);
    bind_count = 0;
}

static void send_data_packet(void) {
    rfMode = A7105_TX;
    // Once in five frames, so a new power setting takes effect within about 50 ms.
    if (state == DATA_1) A7105_SetPower(Model.tx_power);
    hubsan_build_packet();
    A7105_Strobe(A7105_STANDBY);
    // An H107 bound on its own id gets each fifth frame on a shifted channel: 0x14 becomes 0x14 +
    // 0x23 = 0x37.
    int shifted = state == DATA_5 && id_data == ID_H107 && format() == FORMAT_H107;
    u8 on_air = shifted ? (u8)(channel + H107_DATA5_OFFSET) : channel;
    A7105_WriteData(packet, PACKET_SIZE, on_air);
    state = state == DATA_5 ? (u8)DATA_1 : (u8)(state + 1);
    delay = 3000;
}

// No receiver answers on a loop-back bus: once a frame, a made-up battery report instead,
// through the same checks.
static void simulate_telemetry(void) {
    memset(packet, 0, sizeof(packet));
    packet[0] = 0xE1;
    packet[13] = (u8)(38 + (rand32() & 3)); // about 3.9 V
    update_crc();
    hubsan_update_telemetry();
}

static void listen_for_telemetry(void) {
    if (SPI_ProtoLoopback()) {
        if (txState == FRAME_SLOTS - 1) simulate_telemetry();
        return;
    }
    // rfMode lasts from slot to slot: if the transmission is not over yet, the next slot polls
    // again. Once receiving, a frame is read when the chip is no longer busy, and reception is
    // then started anew.
    if (rfMode == A7105_TX && wait_not_busy(TELEM_POLLS)) {
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        rfMode = A7105_RX;
    }
    if (rfMode == A7105_RX && wait_not_busy(TELEM_POLLS)) {
        A7105_ReadData(packet, PACKET_SIZE);
        hubsan_update_telemetry();
        A7105_Strobe(A7105_RX);
    }
}

// Slot 0 sends and waits 3000 us, slots 1 to 7 wait 1000 us each, which adds up to the 10 ms
// frame. A change to one delay or to FRAME_SLOTS changes the packet rate.
static u16 data_step(void) {
    if (txState == 0) {
        send_data_packet();
    } else {
        if (telemetry_on()) listen_for_telemetry();
        delay = 1000;
    }
    if (++txState == FRAME_SLOTS) {
        // send_data_packet does not select the direction itself, so the last slot must leave the
        // chip set to transmit.
        A7105_SetTxRxMode(TX_EN);
        txState = 0;
    }
    return delay;
}

static u16 hubsan_cb(void) {
    switch (state) {
    case BIND_1:
        switch_bind_id();
        return send_bind_packet();
    case BIND_3:
    case BIND_5:
    case BIND_7:
        return send_bind_packet();
    case BIND_1 | WAIT_WRITE:
    case BIND_3 | WAIT_WRITE:
    case BIND_5 | WAIT_WRITE:
    case BIND_7 | WAIT_WRITE:
        return open_bind_window();
    case BIND_2:
    case BIND_4:
    case BIND_6:
        return read_bind_reply();
    case BIND_8:
        return read_bind_confirmation();
    default:
        return data_step();
    }
}

// Mixes the four bytes of fixed_id into the generator, lowest first, then steps it four more
// times. The same fixed_id leads to the same session id and channel, which lets a format that
// skips binding reach its receiver again.
static void derive_session(void) {
    u32 seed = SEED_B;
    u32 fixed = Model.fixed_id;
    if (fixed)
        for (int i = 0; i < 4; i++)
            rand32_r(&seed, (u8)(fixed >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&seed, 0);
    sessionid = seed;
    channel = allowed_ch[sessionid % NUM_ALLOWED_CH];
    // Has to agree with the id hubsan_init wrote to the chip, since switch_bind_id writes one just
    // when it changes.
    id_data = ID_H107;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    // On failure the timer stays stopped, so no callback runs on a chip that is not set up.
    if (!A7105SETUP_Start(hubsan_init, "Hubsan4")) return;
    derive_session();
    // The H107 format binds at every start. The others go straight to data on the session id
    // unless a bind was asked for.
    if (!bind && format() != FORMAT_H107) {
        state = DATA_1;
        A7105_WriteID(sessionid);
        A7105_WriteReg(A7105_1F_CODE_I, 0x0F);
        PROTOCOL_SetBindState(0);
    } else {
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
        state = BIND_1;
    }
    vtx_freq = 0;
    packet_count = bind_count = 0;
    handshake_counter = handshake_repeats = 0;
    h501_packet = 0;
    txState = 0;
    delay = 0;
    rfMode = 0;
    if (!Model.proto_opts[PROTOOPTS_VTX_FREQ]) Model.proto_opts[PROTOOPTS_VTX_FREQ] = VTX_DEFAULT;
    CLOCK_StartTimer(FIRST_DELAY, hubsan_cb);
}

intptr_t HUBSAN_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return A7105_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return format() == FORMAT_H107;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        // Channel 11, the GPS hold switch of the H501, is the highest one the packet builders
        // read.
        return 11;
    case PROTOCMD_GETOPTIONS:
        if (!Model.proto_opts[PROTOOPTS_VTX_FREQ])
            Model.proto_opts[PROTOOPTS_VTX_FREQ] = VTX_DEFAULT;
        return (intptr_t)hubsan4_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_ZARN;
    default:
        return 0;
    }
}
