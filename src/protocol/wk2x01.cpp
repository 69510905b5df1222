/*
 * Sends the packets of three related transmitters from one timer callback that alternates between
 * two halves: build and send, then check and perhaps hop. build_packet chooses between bind, data
 * and beacon from variant, state and bind_counter, and each builder ends in add_pkt_tail, which
 * adds the id, the packet number and the check bytes. initialize surveys the channels before it
 * forms the id, because without a fixed id the channels are part of it. The hop list also travels
 * inside the bind packets and beacons.
 */
#include "protocol/interface.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/spi/cyrf6936.h"
#include "config/model.h"
#include "mixer.h"

// WK2801, WK2601 and WK2401 on the CYRF6936, one handler for the three: a 16-byte packet every
// 2800 us, four packets on each of three channels found by a survey at start. The WK2801 sends
// a failsafe beacon after every seven data packets. The handler answers neither DEINIT nor
// RESET, so the module probe passes over it.

#define PACKET_SIZE   16
#define NUM_HOPS      3
#define PKTS_PER_HOP  4
#define PKT_NUM_CYCLE 12
#define HOP_GAP       4
#define HOP_MIN       4
#define HOP_END       80
#define BIND_COUNT    3
#define BIND_TIME_MS  8344
#define FIRST_DELAY   2800
#define SEND_DELAY    1600
#define CHECK_DELAY   1200
#define TX_POLLS      20
#define TX_CFG_DATA   0x28 // 64-chip data codes, SDR mode, plus the power
#define WK2801_CHANS  8
#define WK2801_LIMIT  1022 // -1023 .. +1022
#define WK2601_LIMIT  511
#define WK2401_LIMIT  2560
#define WK2401_MAX    1023 // the most a 10-bit field carries
#define TEN_BIT_MAX   1023
#define WK_SCALE      400
#define WK2401_SCALE  2048
#define WK2801_BEACON 8 // the state that sends the beacon
#define SUM_WK2801    0x25
#define SUM_BEACON    0x1C
#define SUM_WK2601    0x3A
#define SUM_WK2401    0x00

enum { WK2801, WK2601, WK2401 };
enum { WK2601_OPT_CHANMODE, WK2601_OPT_COL_INV, WK2601_OPT_COL_LIMIT };
enum { CHANMODE_5PLUS1, CHANMODE_HELI, CHANMODE_6PLUS1 };

// clang-format off
static const char *wk2601_opts[] = {
    "Chan mode", "5+1", "Heli", "6+1", NULL,
    "COL Inv", "Normal", "Inverted", NULL,
    "COL Limit", "-100", "100", NULL,
    NULL,
};
// clang-format on

// Maximum and default channel counts of the WK2801, WK2601 and WK2401.
static const u8 channel_counts[3][2] = {{8, 8}, {7, 6}, {4, 4}};
// Beacon slot to channel index: the first and third channels are swapped and the others stay in
// place.
static const u8 fail_map[8] = {2, 1, 0, 3, 4, 5, 6, 7};
// Bind headers: bytes 0, 1, 4, 13 of the bind packet and its checksum start.
static const u8 bind_header[3][5] = {
    {0xC5, 0x34, 0x60, 0x00, 0x25},
    {0xB9, 0x45, 0xB0, 0xF1, 0x3A},
    {0xA5, 0x23, 0xD0, 0xF0, 0x00},
};

// After the power (register 03), which the start writes first.
static const struct CYRF_RegValue init_vals[] = {
    {CYRF_06_RX_CFG, 0x4A},        {CYRF_0B_PWR_CTRL, 0x00},       {CYRF_0C_XTAL_CTRL, 0xC0},
    {CYRF_0D_IO_CFG, 0x04},        {CYRF_0F_XACT_CFG, 0x2C},       {CYRF_10_FRAMING_CFG, 0xEE},
    {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05},  {CYRF_1D_MODE_OVERRIDE, 0x18},
    {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_1E_RX_OVERRIDE, 0x90},
    {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_01_TX_LENGTH, 0x10},      {CYRF_0F_XACT_CFG, 0x2C},
    {CYRF_28_CLK_EN, 0x02},        {CYRF_27_CLK_OVERRIDE, 0x02},
};

// After the SOP code.
static const struct CYRF_RegValue sop_vals[] = {
    {CYRF_0F_XACT_CFG, 0x28},
    {CYRF_1E_RX_OVERRIDE, 0x10},
    {CYRF_0E_GPIO_CTRL, 0x20},
    {CYRF_0F_XACT_CFG, 0x2C},
};

static u8 packet[PACKET_SIZE];
static u32 fixed_id;
static u8 radio_ch[NUM_HOPS];
static u8 *radio_ch_ptr = radio_ch;
// Runs from 0 to 11. Twelve divides by both the four packets of a hop and the three frames of the
// WK2601, so neither pattern breaks at the wrap.
static u8 pkt_num;
// Written by a bind request from the main loop while the timer runs.
static volatile s16 bind_counter;
// Used by the WK2801 alone: 0 while binding, 1 to 7 for the data packets, 8 for the beacon.
static u8 state;
static u8 txState;
static u8 last_beacon;
static u8 variant;

static int current_variant(void) {
    // Relies on the three protocol numbers following each other in the order of the enum above;
    // any other protocol is treated as a WK2801.
    int v = (int)Model.protocol - PROTOCOL_WK2801;
    return v >= 0 && v < 3 ? v : WK2801;
}

static s32 limited(s32 value, s32 min, s32 max) {
    return value < min ? min : value > max ? max : value;
}

static s32 absolute(s32 value) {
    return value < 0 ? -value : value;
}

// Bytes 10-15: the id, the packet number, and an XOR and a sum over bytes 0-13 from start.
static void add_pkt_tail(u8 start, int bind) {
    u8 low = fixed_id & 0xFF;
    // The WK2401 keeps three id bits and marks the kind of packet in the high nibble: a low byte
    // of 0x57 goes out as 0x16 when binding and 0xE6 with data.
    if (variant == WK2401) low = (u8)((fixed_id & 0x0E) | (bind ? 0x10 : 0xE0));
    packet[10] = low;
    packet[11] = (fixed_id >> 8) & 0xFF;
    // Packet number in the low nibble, id bits 16 to 19 in the high one: number 5 with id bits 0xA
    // gives 0xA5.
    packet[12] = (u8)(pkt_num | ((fixed_id >> 16) & 0x0F) << 4);
    u8 x = start, sum = start;
    // Both check bytes cover the tail's own bytes 10 to 12 and byte 13, so the builder must have
    // filled byte 13 before the call.
    for (int i = 0; i < 14; i++) {
        x ^= packet[i];
        sum += packet[i];
    }
    packet[14] = x;
    packet[15] = sum;
}

static void build_bind_pkt(void) {
    const u8 *h = bind_header[variant];
    packet[0] = h[0];
    packet[1] = h[1];
    packet[2] = radio_ch[0];
    packet[3] = radio_ch[1];
    packet[4] = h[2];
    packet[5] = radio_ch[2];
    packet[6] = 0xFF;
    packet[7] = 0;
    packet[8] = 0;
    packet[9] = 0x32;
    packet[13] = h[3];
    add_pkt_tail(h[4], 1);
}

static void build_wk2801_data(void) {
    u16 high_bits = 0;
    u8 signs = 0;
    for (int i = 0; i < WK2801_CHANS; i++) {
        // Sign and magnitude are sent apart: full throw is 400 = 0x190, so the low byte is 0x90
        // and the high bits are 1, with a sign bit added for the negative side.
        s32 v = limited(Channels[i] * WK_SCALE / CHAN_MAX_VALUE, -WK2801_LIMIT - 1, WK2801_LIMIT);
        if (v < 0) signs |= 1 << i;
        u32 magnitude = (u32)absolute(v);
        // Index 4 is skipped because byte 4 holds the high bits of channels 1 to 4; byte 9 holds
        // those of channels 5 to 8.
        packet[i < 4 ? i : i + 1] = magnitude & 0xFF;
        high_bits = (u16)(high_bits << 2 | (magnitude >> 8 & 3));
    }
    packet[4] = high_bits >> 8;
    packet[9] = high_bits & 0xFF;
    packet[13] = signs;
    add_pkt_tail(SUM_WK2801, 0);
}

static void build_wk2801_beacon(void) {
    static const u8 place[4] = {1, 2, 3, 5};
    // Each beacon carries half of the failsafe values. The flag starts at 0 and is flipped first,
    // so the first beacon is for channels 5 to 8.
    last_beacon = !last_beacon;
    packet[0] = 0;
    for (int i = 0; i < 4; i++) {
        const struct Limit *limit = &Model.limits[fail_map[last_beacon * 4 + i]];
        u8 value = 0;
        if (limit->flags & CH_FAILSAFE_EN) {
            // Same as adding 128 in eight bits: -100 gives 28, 0 gives 128 and 100 gives 228.
            // Channels without a failsafe send 0 and leave their bit in byte 0 clear.
            value = (u8)(limit->failsafe - 128);
            packet[0] |= 1 << i;
        }
        packet[place[i]] = value;
    }
    packet[4] = (u8)(last_beacon * 0x40);
    for (int i = 0; i < NUM_HOPS; i++)
        packet[6 + i] = radio_ch[i];
    // Tells the receiver the bind state: no fixed id, fixed id with a bind running, or fixed id
    // and bound.
    packet[9] = !Model.fixed_id ? 0x99 : bind_counter ? 0xE4 : 0x1B;
    packet[13] = 0;
    add_pkt_tail(SUM_BEACON, 0);
}

// Throttle into the "6+1" pitch curve: t for byte 2, b for the third frame.
static void wk2601_throttle(s32 *t, s32 *b) {
    s32 a = limited(Channels[2] * 1000 / CHAN_MAX_VALUE, -1000, 999);
    s32 magnitude = absolute(a);
    // Up to 779 t rests at 218 and b alone moves: 390 gives b = 512 and -390 gives 511. Beyond
    // that b stays at its end and t climbs, reaching 511 at -1000.
    if (magnitude <= 779) {
        *t = 218;
        *b = a > 0 ? 1023 - a * 1023 / 780 : magnitude * 1023 / 780;
    } else {
        *t = 218 + (magnitude - 780) * 293 / 220;
        if (*t > 511) *t = 511;
        *b = a < 0 ? 1023 : 0;
    }
}

static void build_wk2601_data(void) {
    int mode = Model.proto_opts[WK2601_OPT_CHANMODE];
    u8 pairs = 0;
    for (int i = 0; i < 4; i++) {
        s32 v = limited(Channels[i] * WK_SCALE / CHAN_MAX_VALUE, -WK2601_LIMIT, WK2601_LIMIT);
        u32 magnitude = (u32)absolute(v);
        packet[i] = magnitude & 0xFF;
        // Two bits for each channel, sign then magnitude bit 8, with channel 1 at the top: full
        // throw gives 01, or 11 when negative.
        pairs |= (u8)(((v < 0) << 1 | (magnitude >> 8 & 1)) << (6 - 2 * i));
    }
    packet[4] = pairs;
    s32 v1 = 512, v2 = 512;
    // v1 and v2 carry different values in each of three successive packets; the frame number in
    // byte 9 says which ones these are.
    int frame = pkt_num % 3;
    if (frame == 0) {
        v1 = Channels[6] * 512 / CHAN_MAX_VALUE + 512;
        v2 = 0;
    }
    s32 ch6 = absolute(Channels[5] * 1024 / CHAN_MAX_VALUE);
    packet[7] = 0;
    packet[8] = 0;
    if (mode == CHANMODE_HELI) {
        if (frame == 1) {
            v1 = ch6;
            v2 = Model.proto_opts[WK2601_OPT_COL_LIMIT] * 1024 / 100 + 1024;
        }
        if (Model.proto_opts[WK2601_OPT_COL_INV]) packet[7] = 4;
        if (Channels[5] >= 0) packet[8] = 2;
    } else if (mode == CHANMODE_6PLUS1) {
        s32 t, b;
        wk2601_throttle(&t, &b);
        packet[2] = t & 0xFF;
        // The throttle curve replaces channel 3, so that channel's sign and high bit are cleared
        // before bit 8 of t goes in.
        packet[4] = (u8)((packet[4] & ~0x0C) | (t >> 8 & 1) << 2);
        if (frame == 1) {
            v1 = 0;
            v2 = ch6;
            // Takes up to 16 percent off as t rises: at t = 511 a v2 of 1024 becomes 861.
            if (t > 218) v2 -= v2 * 16 * (t - 218) / 29300;
        } else if (frame == 2) {
            v1 = b;
            v2 = 512;
        }
        if (Channels[5] < 0) packet[7] = 4;
        if (Channels[2] * 1000 / CHAN_MAX_VALUE <= 0) packet[7] |= 0x20;
    } else if (frame == 1) {
        v2 = 0;
    }
    // A value below 0 has no 10-bit form; it goes as 0.
    v1 = limited(v1, 0, TEN_BIT_MAX);
    v2 = limited(v2, 0, TEN_BIT_MAX);
    packet[5] = v2 & 0xFF;
    packet[6] = v1 & 0xFF;
    if (Channels[4] * WK_SCALE / CHAN_MAX_VALUE > 0) packet[8] |= 1;
    // Bits 6-7 are the top of v2, bits 4-5 the top of v1 and the rest is frame + 4. Frame 1 with
    // v2 = 861 and v1 = 0 gives 5 + 192 = 0xC5, with 0x5D in byte 5.
    packet[9] = (u8)(frame + 4 + (v2 >> 8 & 3) * 64 + (v1 >> 8 & 3) * 16);
    packet[13] = 0xFF;
    add_pkt_tail(SUM_WK2601, 0);
}

// 512 + value, or 512 - value for a negative channel, within the field's 10 bits.
static u16 wk2401_field(s32 value, int negative) {
    s32 field = negative ? 512 - value : 512 + value;
    return (u16)limited(field, 0, WK2401_MAX);
}

static void build_wk2401_data(void) {
    // Each channel takes two bytes, leaving out bytes 4 and 9, which hold the high bits.
    static const u8 offset[4] = {0, 2, 5, 7};
    u16 nibbles = 0;
    for (int i = 0; i < 4; i++) {
        s32 v = limited(Channels[i] * WK2401_SCALE / CHAN_MAX_VALUE, -WK2401_LIMIT, WK2401_LIMIT);
        s32 magnitude = absolute(v);
        // The magnitude is split into quarters and a remainder: 205 gives low 51 and high 1, sent
        // as 563 and 513. From 2048 on, low stays at 511 and high carries the excess.
        s32 m = magnitude >> 2;
        s32 low = m < 512 ? m : 0x1FF;
        s32 high = m < 512 ? (magnitude & 3) : m * 4 - 2048;
        // At full throw high reaches 512, whose field would be 1024: the top is 1023.
        u16 first = wk2401_field(low, v < 0), second = wk2401_field(high, v < 0);
        packet[offset[i]] = first & 0xFF;
        packet[offset[i] + 1] = second & 0xFF;
        nibbles = (u16)(nibbles << 4 | (first >> 8 & 3) << 2 | (second >> 8 & 3));
    }
    packet[4] = nibbles >> 8;
    packet[9] = nibbles & 0xFF;
    packet[13] = 0xF0;
    add_pkt_tail(SUM_WK2401, 0);
}

static void end_binding(void) {
    bind_counter = 0;
    PROTOCOL_SetBindState(0);
}

static void build_data_pkt(void) {
    if (variant == WK2801)
        build_wk2801_data();
    else if (variant == WK2601)
        build_wk2601_data();
    else
        build_wk2401_data();
}

// Bind packets until the count runs out or the sticks move.
static void send_bind_pkt(void) {
    // Built before the count is tested, so the call that ends the binding still sends a bind
    // packet and data begins with the next one.
    build_bind_pkt();
    bind_counter = bind_counter - 1;
    if (bind_counter <= 0 || PROTOCOL_SticksMoved(0)) {
        end_binding();
        if (variant == WK2801) state = 1;
    }
}

static void build_packet(void) {
    if (variant != WK2801) {
        if (bind_counter)
            send_bind_pkt();
        else
            build_data_pkt();
    } else if (state == 0) {
        send_bind_pkt();
    } else if (state < WK2801_BEACON) {
        build_data_pkt();
        state++;
    } else {
        // The beacon is built before the count drops, so a bind request with a count of 1 still
        // shows in byte 9 of one beacon.
        build_wk2801_beacon();
        if (bind_counter) {
            bind_counter = bind_counter - 1;
            if (!bind_counter) PROTOCOL_SetBindState(0);
        }
        state = 1;
    }
    pkt_num = (pkt_num + 1) % PKT_NUM_CYCLE;
}

// The two halves return 1600 and 1200, which add up to the 2800 us packet period.
static u16 wk_cb(void) {
    if (txState == 0) {
        build_packet();
        CYRF_WriteDataPacket(packet);
        txState = 1;
        return SEND_DELAY;
    }
    txState = 0;
    // The number of polls is limited, so a chip that never reports the end cannot hold up the
    // timer.
    for (int i = 0; i < TX_POLLS; i++)
        if (CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS) & CYRF_TX_DONE) break;
    // pkt_num has already moved on to the next packet, so the hop falls after the fourth packet on
    // a channel, at 4, 8 and 0.
    if (pkt_num % PKTS_PER_HOP) return CHECK_DELAY;
    radio_ch_ptr = radio_ch_ptr == &radio_ch[NUM_HOPS - 1] ? radio_ch : radio_ch_ptr + 1;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
    // Writing the register at every hop also brings in a power setting changed while running.
    CYRF_WriteRegister(CYRF_03_TX_CFG, TX_CFG_DATA | (u8)Model.tx_power);
    return CHECK_DELAY;
}

static u32 id_of_fixed(u32 f) {
    // Rearranges 20 bits: bits 8-17 move up to 10-19, bits 18-19 come down to 8-9 and the low byte
    // stays. 0x12345 becomes 0x48C45; higher bits are dropped.
    return ((f << 2) & 0xFFC00) | ((f >> 10) & 0x300) | (f & 0xFF);
}

static void set_id(void) {
    if (Model.fixed_id) {
        fixed_id = id_of_fixed(Model.fixed_id);
    } else {
        u8 m[CYRF_MFG_ID_LEN];
        CYRF_GetMfgData(m);
        // The channels found by the survey are mixed with the chip's own data, so this id can
        // differ from one start to the next.
        fixed_id = (u32)(radio_ch[0] ^ m[0] ^ m[3]) << 16 | (u32)(radio_ch[1] ^ m[1] ^ m[4]) << 8 |
                   (u32)(radio_ch[2] ^ m[2] ^ m[5]);
    }
    if (variant == WK2401) fixed_id |= 1;
}

static void initialize(void) {
    CLOCK_StopTimer();
    variant = (u8)current_variant();
    CYRF_Reset();
    CYRF_WriteRegister(CYRF_03_TX_CFG, TX_CFG_DATA | (u8)Model.tx_power);
    CYRF_WriteRegisterTable(init_vals, ARRAY_SIZE(init_vals));
    CYRF_ConfigSOPCode(CYRF_SopCodes[8]);
    CYRF_WriteRegisterTable(sop_vals, ARRAY_SIZE(sop_vals));
    CYRF_SetTxRxMode(TX_EN);
    CYRF_FindBestChannels(radio_ch, NUM_HOPS, HOP_GAP, HOP_MIN, HOP_END);
    tfp_printf("Radio Channels:");
    for (int i = 0; i < NUM_HOPS; i++)
        tfp_printf(" %02x", radio_ch[i]);
    tfp_printf("\n");
    radio_ch_ptr = radio_ch;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
    set_id();
    pkt_num = 0;
    txState = 0;
    last_beacon = 0;
    // A WK2801 with a fixed id goes straight to data; all other cases begin with three bind
    // packets.
    if (variant == WK2801 && Model.fixed_id) {
        state = 1;
        bind_counter = 0;
    } else {
        state = 0;
        bind_counter = BIND_COUNT;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    }
    CLOCK_StartTimer(FIRST_DELAY, wk_cb);
}

// Only a WK2801 with a fixed id binds on request; its beacons carry the bind.
static void bind(void) {
    if (current_variant() != WK2801 || !Model.fixed_id) return;
    fixed_id = id_of_fixed(Model.fixed_id);
    // Set before bind_counter: the other way round, the timer could finish the bind and clear the
    // state first, and this call would then switch it on again.
    PROTOCOL_SetBindState(BIND_TIME_MS);
    bind_counter = 1;
}

intptr_t WK2x01_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize();
        return 0;
    case PROTOCMD_BIND:
        bind();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return Model.protocol == PROTOCOL_WK2801 && Model.fixed_id ? 0 : 1;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        // Asks current_variant and not variant, which is only brought up to date by initialize.
        return channel_counts[current_variant()][0];
    case PROTOCMD_DEFAULT_NUMCHAN:
        return channel_counts[current_variant()][1];
    case PROTOCMD_GETOPTIONS:
        if (Model.protocol != PROTOCOL_WK2601) return 0; // only the WK2601 has options
        return (intptr_t)wk2601_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
