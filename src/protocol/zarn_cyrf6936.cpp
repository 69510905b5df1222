#include "protocol/interface.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/spi/cyrf6936.h"
#include "config/model.h"
#include "mixer.h"
#include "telemetry.h"

// The ZARN protocol on the CYRF6936: up to 12 channels in groups of four, one 16-byte packet
// every 2.4 ms, three hopping channels found by a survey at start, a failsafe beacon every
// tenth packet and, with telemetry on, a receive window after three of every four packets.

#define PACKET_SIZE       16
#define NUM_HOPS          3
#define MAX_CHANNELS      12
#define BIND_COUNT        4
#define BIND_TIME_MS      12000
#define MIN_CHANNEL_GAP   4
#define FIRST_HOP_CHANNEL 4  // the survey looks from here ...
#define HOP_CHANNEL_END   80 // ... to below here
#define FIRST_DELAY       2400
#define SEND_DELAY        1200 // without telemetry: send, then check, 1200 each
#define TELEM_SEND_DELAY  900  // with telemetry: send 900, check 1500 ...
#define TELEM_CHECK_DELAY 1500
#define RX_WINDOW_DELAY   1300 // ... or check 1300 and listen 200
#define RX_READ_DELAY     200
#define TX_POLLS          21
#define TELEM_TX_POLLS    20
#define CHANNEL_SCALE     1600 // +-100 % on air

#define PKT_BIND         0x0A
#define PKT_DATA         0x0B // + the group of four channels
#define PKT_BEACON_LOWER 0x07
#define PKT_BEACON_UPPER 0x08
#define FLAG_FIXED_ID    0x80
#define FLAG_BINDING     0x40
#define TELEM_TYPE_MASK  0xF0
#define TELEM_TYPE       0x30 // an ASCII digit
#define RX_IRQ_MASK      0x07
#define RX_IRQ_DONE      0x02 // complete, no error
#define RX_IRQ_CLEAR     0x80
#define MAX_DEGREES_LONG 180
#define MAX_DEGREES_LAT  90
#define MS_PER_DEGREE    3600000 // thousandths of an arc-second
#define MS_PER_MINUTE    60000
#define MS_PER_FRACTION  6 // a ten-thousandth of a minute
#define RPM_UNIT         120

enum PktState {
    ZARN_BIND,
    ZARN_BIND_SENDCH,
    ZARN_BOUND,
    ZARN_BOUND_1,
    ZARN_BOUND_2,
    ZARN_BOUND_3,
    ZARN_BOUND_4,
    ZARN_BOUND_5,
    ZARN_BOUND_6,
    ZARN_BOUND_7,
    ZARN_BOUND_8,
    ZARN_BOUND_9,
    ZARN_BOUND_10,
};

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *zarn_opts[] = {
    "Telemetry", "On", "Off", NULL,
    NULL,
};

static const struct CYRF_RegValue init_sequence[] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38},
    {CYRF_03_TX_CFG, 0x0F},
    {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},
    {CYRF_10_FRAMING_CFG, 0xA4},
    {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},
    {CYRF_1B_TX_OFFSET_LSB, 0x55},
    {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C},
    {CYRF_35_AUTOCAL_OFFSET, 0x14},
    {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},
    {CYRF_1F_TX_OVERRIDE, 0x00},
    {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_27_CLK_OVERRIDE, 0x02},
    {CYRF_28_CLK_EN, 0x02},
};
// clang-format on

#define NUM_SOPCODES 10 // the first rows of the shared table

static u8 packet[PACKET_SIZE];
static enum PktState state;
static u8 txState;
// Written by a bind request from the main loop while the timer runs.
static volatile s16 bind_counter;
static volatile u32 fixed_id;
static volatile u8 use_fixed_id;
static u8 cyrfmfg_id[CYRF_MFG_ID_LEN];
// The hopping channels, then the first two again: the current, next and next-but-one channel
// are always three consecutive entries.
static u8 radio_ch[NUM_HOPS + 2];
static u8 *radio_ch_ptr = radio_ch;
static u8 pkt_num;
static u8 num_channels;
static u8 ch_idx;
static u8 failsafe_pkt;
static u8 running;

static void cyrf_init(void) {
    CYRF_WriteRegisterTable(init_sequence, ARRAY_SIZE(init_sequence));
}

static void cyrf_set_bound_sop_code(void) {
    CYRF_SetTxRxMode(TX_EN);
    u8 seed = (u8)(cyrfmfg_id[0] + (cyrfmfg_id[1] >> 6) + cyrfmfg_id[2]);
    if (!seed) seed = 1;
    CYRF_ConfigCRCSeed((u16)(seed * 257));
    u8 row = (u8)(cyrfmfg_id[0] * 4 + cyrfmfg_id[1] + cyrfmfg_id[2]);
    CYRF_ConfigSOPCode(CYRF_SopCodes[row % NUM_SOPCODES]);
    CYRF_SetPower((u8)Model.tx_power);
}

static void set_radio_channels(void) {
    CYRF_FindBestChannels(radio_ch, NUM_HOPS, MIN_CHANNEL_GAP, FIRST_HOP_CHANNEL, HOP_CHANNEL_END);
    radio_ch[NUM_HOPS] = radio_ch[0];
    radio_ch[NUM_HOPS + 1] = radio_ch[1];
}

static void next_channel(void) {
    radio_ch_ptr = radio_ch_ptr == &radio_ch[NUM_HOPS - 1] ? radio_ch : radio_ch_ptr + 1;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
}

// After a group of four packets: the power again (the range test may have changed it) and on to
// the next channel.
static void hop_after_group(void) {
    if (pkt_num != 0) return;
    CYRF_SetPower((u8)Model.tx_power);
    next_channel();
}

static void add_pkt_suffix(void) {
    u8 flags = 0;
    if (use_fixed_id) flags = bind_counter > 0 ? FLAG_FIXED_ID | FLAG_BINDING : FLAG_FIXED_ID;
    u32 id = fixed_id;
    packet[10] = flags | (u8)(3 - pkt_num);
    packet[11] = radio_ch_ptr[1];
    packet[12] = radio_ch_ptr[2];
    packet[13] = id & 0xFF;
    packet[14] = (id >> 8) & 0xFF;
    packet[15] = (id >> 16) & 0xFF;
}

static void build_bind_pkt(void) {
    s16 count = bind_counter;
    packet[0] = (u8)(num_channels << 4) | PKT_BIND;
    packet[1] = count & 0xFF;
    packet[2] = (count >> 8) & 0xFF;
    for (int i = 0; i < 3; i++)
        packet[3 + i] = radio_ch_ptr[i];
    for (int i = 0; i < 4; i++)
        packet[6 + i] = cyrfmfg_id[i];
    add_pkt_suffix();
    for (int i = 0; i < 3; i++)
        packet[13 + i] ^= cyrfmfg_id[i];
}

static void build_data_pkt(void) {
    packet[0] = (u8)(num_channels << 4) | (u8)(PKT_DATA + ch_idx);
    u8 signs = 0;
    for (int i = 0; i < 4; i++) {
        s32 value = Channels[ch_idx * 4 + i] * CHANNEL_SCALE / CHAN_MAX_VALUE;
        if (value < 0) {
            signs |= 0x80 >> i;
            value = -value;
        }
        packet[2 * i + 1] = value & 0xFF;
        packet[2 * i + 2] = (value >> 8) & 0xFF;
    }
    packet[9] = PKT_DATA | signs;
    ch_idx++;
    if (ch_idx * 4 >= num_channels) ch_idx = 0;
    add_pkt_suffix();
}

// Channels 1-8, or with upper 9-12 (whose bytes 5-8 keep what the buffer held).
static void build_beacon_pkt(int upper) {
    packet[0] = (u8)(num_channels << 4) | (upper ? PKT_BEACON_UPPER : PKT_BEACON_LOWER);
    int first = upper ? 8 : 0;
    int count = upper ? 4 : 8;
    u8 enable = 0;
    for (int i = 0; i < count; i++) {
        int ch = first + i;
        const struct Limit *limit = &Model.limits[ch];
        if (ch < Model.num_channels && (limit->flags & CH_FAILSAFE_EN)) {
            packet[i + 1] = (u8)limit->failsafe;
            enable |= 0x80 >> i;
        } else {
            packet[i + 1] = 0;
        }
    }
    packet[9] = enable;
    add_pkt_suffix();
}

// Its own inverse: sent packets are scrambled and received ones unscrambled with it.
static void scramble_pkt(void) {
    for (int k = 1; k < PACKET_SIZE; k++)
        packet[k] ^= cyrfmfg_id[(k - 1) % 4];
}

static void end_binding_when_counted_out(void) {
    if (bind_counter <= 0) return;
    bind_counter = bind_counter - 1;
    if (bind_counter == 0) PROTOCOL_SetBindState(0);
}

static void ZARN_BuildPacket(void) {
    switch (state) {
    case ZARN_BIND:
        bind_counter = bind_counter - 1;
        build_bind_pkt();
        state = ZARN_BIND_SENDCH;
        break;
    case ZARN_BIND_SENDCH:
        bind_counter = bind_counter - 1;
        build_data_pkt();
        scramble_pkt();
        if (bind_counter > 0) {
            state = ZARN_BIND;
        } else {
            state = ZARN_BOUND;
            PROTOCOL_SetBindState(0);
        }
        break;
    case ZARN_BOUND_10:
        build_beacon_pkt(num_channels > 8 && failsafe_pkt);
        failsafe_pkt = !failsafe_pkt;
        scramble_pkt();
        state = ZARN_BOUND_1;
        break;
    default:
        build_data_pkt();
        scramble_pkt();
        state = (enum PktState)(state + 1);
        end_binding_when_counted_out();
        break;
    }
    pkt_num = (pkt_num + 1) % 4;
}

// Reads the transmit status up to polls times, until the packet is reported sent.
static u8 poll_tx_status(int polls) {
    u8 status = 0;
    for (int i = 0; i < polls; i++) {
        status = CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        if (status & CYRF_TX_DONE) break;
    }
    return status;
}

static void leave_binding_codes(void) {
    if (state != ZARN_BOUND) return;
    state = ZARN_BOUND_3;
    cyrf_set_bound_sop_code();
}

static u16 zarn_cb(void) {
    if (txState == 0) {
        txState = 1;
        ZARN_BuildPacket();
        CYRF_WriteDataPacket(packet);
        return SEND_DELAY;
    }
    txState = 0;
    if (!(poll_tx_status(TX_POLLS) & CYRF_TX_DONE)) return SEND_DELAY;
    leave_binding_codes();
    hop_after_group();
    return SEND_DELAY;
}

// n ASCII digits; -1 when one of them is not a digit.
static s32 text_to_int(const u8 *p, int n) {
    s32 value = 0;
    for (int i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// Decimal text of at most max characters, ending early at a zero byte or any character that
// is not part of a number: an optional "-", digits and one "." after which up to three digits
// count as thousandths. Text without "." is the plain integer.
static s32 float_to_int(const u8 *p, int max) {
    s32 value = 0;
    int negative = 0, decimals = -1;
    for (int i = 0; i < max && p[i]; i++) {
        if (i == 0 && p[i] == '-') {
            negative = 1;
        } else if (p[i] == '.' && decimals < 0) {
            value *= 1000;
            decimals = 0;
        } else if (p[i] >= '0' && p[i] <= '9') {
            if (decimals < 0) {
                value = value * 10 + (p[i] - '0');
            } else if (decimals < 3) {
                static const s32 place[3] = {100, 10, 1};
                value += (p[i] - '0') * place[decimals++];
            }
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

// Degrees of deg_digits digits at p, minutes after them, then a separator and four digits of
// fraction of a minute; 0 when the text is not that or lies beyond max_degrees.
static int gps_coordinate(const u8 *p, int deg_digits, s32 max_degrees, s32 *value) {
    s32 degrees = text_to_int(p, deg_digits);
    s32 minutes = text_to_int(p + deg_digits, 2);
    s32 fraction = text_to_int(p + deg_digits + 3, 4);
    if (degrees < 0 || minutes < 0 || fraction < 0 || degrees > max_degrees) return 0;
    *value = degrees * MS_PER_DEGREE + minutes * MS_PER_MINUTE + fraction * MS_PER_FRACTION;
    return 1;
}

static void parse_gps_time(void) {
    static const u8 width[6] = {5, 6, 6, 5, 4, 6}; // hours, minutes, seconds, day, month, year
    static const u8 shift[6] = {12, 6, 0, 17, 22, 26};
    u32 time = 0;
    for (int i = 0; i < 6; i++) {
        s32 field = text_to_int(&packet[1 + 2 * i], 2);
        if (field < 0) return;
        time |= ((u32)field & ((1u << width[i]) - 1)) << shift[i];
    }
    Telemetry.gps.time = time;
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
}

static void set_value(int idx, s32 value, int fresh) {
    Telemetry.value[idx] = value;
    if (fresh) TELEMETRY_SetUpdated(idx);
}

static void parse_telemetry_packet(void) {
    scramble_pkt();
    u32 id = fixed_id;
    if ((packet[0] & TELEM_TYPE_MASK) != TELEM_TYPE) return;
    if (packet[13] != (id & 0xFF) || packet[14] != ((id >> 8) & 0xFF) ||
        packet[15] != ((id >> 16) & 0xFF))
        return;
    s32 value;
    switch (packet[0]) {
    case '0':
        set_value(TELEM_ZARN_VOLT1, packet[1], packet[1] != 0);
        set_value(TELEM_ZARN_VOLT2, packet[3], packet[3] != 0);
        set_value(TELEM_ZARN_VOLT3, packet[5], packet[5] != 0);
        set_value(TELEM_ZARN_RPM1, packet[7] * RPM_UNIT, packet[7] != 0);
        set_value(TELEM_ZARN_RPM2, packet[9] * RPM_UNIT, packet[9] != 0);
        break;
    case '1':
        for (int i = 0; i < 4; i++)
            set_value(TELEM_ZARN_TEMP1 + i, packet[1 + i], packet[1 + i] != 0xFF);
        break;
    case '2':
        if (!gps_coordinate(&packet[1], 3, MAX_DEGREES_LONG, &value)) break;
        Telemetry.gps.longitude = packet[11] == 'W' ? -value : value;
        TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        break;
    case '3':
        if (!gps_coordinate(&packet[1], 2, MAX_DEGREES_LAT, &value)) break;
        Telemetry.gps.latitude = packet[10] == 'S' ? -value : value;
        TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        break;
    case '4':
        Telemetry.gps.altitude = float_to_int(&packet[1], 7);
        if (packet[1]) TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case '5':
        // The text ends before the id in bytes 13-15.
        value = float_to_int(&packet[7], 6);
        if (value < 0) break;
        Telemetry.gps.velocity = (u32)value;
        if (packet[7]) TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    case '6':
        parse_gps_time();
        break;
    default: // "7" to "?" carry nothing yet
        break;
    }
}

static void receive_frame(void) {
    u8 count = CYRF_ReadRegister(CYRF_09_RX_COUNT);
    // Only whole frames are ours; a longer count is not read past the buffer.
    CYRF_ReadDataPacketLen(packet, count < PACKET_SIZE ? count : PACKET_SIZE);
    if (count == PACKET_SIZE) parse_telemetry_packet();
}

// No receiver can answer on a loop-back bus: a made-up frame instead, sent to the same parser,
// then every value counts as received.
static void simulate_telemetry(void) {
    packet[0] = (u8)('0' + rand32() % 7);
    for (int i = 1; i <= 12; i++)
        packet[i] = rand32() & 0xFF;
    parse_telemetry_packet();
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
        Telemetry.updated[i] = 0xFFFFFFFF;
}

static u16 zarn_telemetry_cb(void) {
    switch (txState) {
    case 0:
        ZARN_BuildPacket();
        CYRF_WriteDataPacket(packet);
        txState = 1;
        return TELEM_SEND_DELAY;
    case 1: {
        u8 status = poll_tx_status(TELEM_TX_POLLS);
        int failed = (status & (CYRF_TX_ERROR | CYRF_TX_DONE)) == CYRF_TX_ERROR;
        if (failed || (CYRF_ReadRegister(CYRF_02_TX_CTRL) & CYRF_TX_GO)) {
            CYRF_Reset();
            cyrf_init();
            cyrf_set_bound_sop_code();
            CYRF_ConfigRFChannel(*radio_ch_ptr);
        } else {
            leave_binding_codes();
            if (pkt_num != 0 && bind_counter == 0) {
                CYRF_SetTxRxMode(RX_EN);
                CYRF_StartReceive();
                txState = 2;
                return RX_WINDOW_DELAY;
            }
        }
        hop_after_group();
        txState = 0;
        return TELEM_CHECK_DELAY;
    }
    default: {
        u8 rx = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
        if ((rx & 0x03) == RX_IRQ_DONE) rx |= CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
        if ((rx & RX_IRQ_MASK) == RX_IRQ_DONE) {
            CYRF_WriteRegister(CYRF_07_RX_IRQ_STATUS, RX_IRQ_CLEAR);
            receive_frame();
        }
        if (SPI_ProtoLoopback()) simulate_telemetry();
        CYRF_SetTxRxMode(TX_EN);
        txState = 0;
        return RX_READ_DELAY;
    }
    }
}

static int telemetry_on(void) {
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON;
}

static void initialize(void) {
    CLOCK_StopTimer();
    CYRF_Reset();
    cyrf_init();
    CYRF_GetMfgData(cyrfmfg_id);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed(0);
    CYRF_ConfigSOPCode(CYRF_SopCodes[0]);
    set_radio_channels();

    use_fixed_id = 0;
    failsafe_pkt = 0;
    radio_ch_ptr = radio_ch;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
    // Groups of four; more channels than the protocol carries would read past the outputs.
    num_channels = (u8)((Model.num_channels + 3) & ~3);
    if (num_channels > MAX_CHANNELS) num_channels = MAX_CHANNELS;
    pkt_num = ch_idx = txState = 0;

    if (!Model.fixed_id) {
        u32 id = (u32)(radio_ch[0] ^ cyrfmfg_id[0] ^ cyrfmfg_id[3]) << 16 |
                 (u32)(radio_ch[1] ^ cyrfmfg_id[1] ^ cyrfmfg_id[4]) << 8 |
                 (u32)(radio_ch[2] ^ cyrfmfg_id[2] ^ cyrfmfg_id[5]);
        fixed_id = id % 1000000;
        bind_counter = BIND_COUNT;
        state = ZARN_BIND;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    } else {
        fixed_id = Model.fixed_id;
        use_fixed_id = 1;
        state = ZARN_BOUND_1;
        bind_counter = 0;
        cyrf_set_bound_sop_code();
    }
    running = 1;
    CLOCK_StartTimer(FIRST_DELAY, telemetry_on() ? zarn_telemetry_cb : zarn_cb);
}

// Packets carry the binding flag until the count runs out; the packet sequence goes on.
static void zarn_bind(void) {
    fixed_id = Model.fixed_id;
    use_fixed_id = 1;
    // The bind period first: the timer may count the packets out at any moment after this.
    PROTOCOL_SetBindState(BIND_TIME_MS);
    bind_counter = BIND_COUNT;
}

intptr_t ZARN_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        running = 0;
        return CYRF_Reset() ? 1 : -1;
    case PROTOCMD_BIND:
        zarn_bind();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return Model.fixed_id ? 0 : 1;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return MAX_CHANNELS;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        // Until the protocol runs, the id it would start with.
        return running ? fixed_id : Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)zarn_opts;
    case PROTOCMD_SETOPTIONS:
        PROTOCOL_Init(0); // the telemetry choice takes effect at start
        return 0;
    case PROTOCMD_TELEMETRYSTATE:
        return telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_ZARN;
    default:
        return 0;
    }
}
