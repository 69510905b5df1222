#include "protocol/interface.h"
#include "protocol/a7105_setup.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"

// Joysway on the A7105: a 16-byte packet with four channels every 6 ms, alternating between a
// fixed channel and a stepping one, and every 254 packets one on the common radio id and
// channel that receivers listen on to bind.

#define PACKET_SIZE      16
#define JOYSWAY_CHANNELS 4
#define COMMON_ID        0x5475C52Au
#define SEED_B           0x04C11DB7u // generator start shared with Skyartec and the nRF24L01 ids
#define ID_MARK          0xF8000000u
#define FIRST_DELAY      2400
#define PERIOD           6000
#define COUNTER_WRAP     254
#define COMMON_CHANNEL   10
#define FIXED_CHANNEL    0x30
#define STEP_FIRST       0x30
#define STEP_END         0x45 // one past the last stepping channel
#define SLOT_SCALE       102
#define SLOT_UNUSED      100
#define NOT_WRITTEN      -1

// clang-format off
static const s16 A7105_regs[A7105_LAST_REG + 1] = {
    0x00, 0x62, -1,   0x0F, 0x00, -1,   -1,   0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0xF5, 0x00, 0x15,
    0x9E, 0x4B, 0x00, 0x03, 0x56, 0x2B, 0x12, 0x4A, 0x02, 0x80, 0x80, 0x00, 0x0E, 0x91, 0x03, 0x0F,
    0x16, 0x2A, 0x00, -1,   -1,   -1,   0x3A, 0x06, 0x1F, 0x47, 0x80, 0x01, 0x05, 0x45, 0x18, 0x00,
    0x01, 0x0F, 0x00,
};
// clang-format on

static u32 id;
static u8 packet[PACKET_SIZE];
static u8 counter;
static u8 next_ch;

// The model's fixed id, or one made from the model and transmitter records as they are at start,
// turned into the radio id.
static u32 derive_id(void) {
    u32 base = Model.fixed_id;
    if (!base) base = Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
    u32 seed = SEED_B;
    for (int i = 0; i < 4; i++)
        rand32_r(&seed, (u8)(base >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&seed, 0);
    return (seed >> 8) | ID_MARK;
}

// Calibration of the IF filter on the radio id given.
static int calibrate_on(u32 radio_id) {
    A7105_WriteID(radio_id);
    A7105_Strobe(A7105_PLL);
    int done = A7105SETUP_Calibrate(0x01);
    A7105_Strobe(A7105_STANDBY);
    return done && !(A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF);
}

static int joysway_init(void) {
    counter = 0;
    next_ch = STEP_FIRST;
    for (u8 reg = 0; reg <= A7105_LAST_REG; reg++)
        if (A7105_regs[reg] != NOT_WRITTEN) A7105_WriteReg(reg, (u8)A7105_regs[reg]);
    if (!calibrate_on(COMMON_ID)) return 0;
    A7105_WriteReg(A7105_24_VCO_CURCAL, 0x13);
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x09);
    if (!calibrate_on(id)) return 0;
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

static u8 slot(int k) {
    if (k >= Model.num_channels) return SLOT_UNUSED;
    s32 value = Channels[k] * SLOT_SCALE / CHAN_MAX_VALUE + SLOT_SCALE;
    return value < 0 ? 0 : value > 255 ? 255 : (u8)value;
}

static void build_packet(void) {
    static const u8 at[JOYSWAY_CHANNELS] = {6, 7, 10, 11};
    packet[0] = counter == 0 ? 0xDD : 0xFF;
    for (int i = 0; i < 4; i++)
        packet[1 + i] = (u8)(id >> (24 - 8 * i));
    packet[5] = 0;
    for (int k = 0; k < JOYSWAY_CHANNELS; k++)
        packet[at[k]] = slot(k);
    packet[8] = packet[9] = packet[12] = packet[13] = SLOT_UNUSED;
    packet[14] = counter == 0 ? 0x30 : 0xAA;
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum = (u8)(sum + packet[i]);
    packet[15] = sum;
}

static u8 choose_channel(void) {
    u8 ch;
    if (counter == COUNTER_WRAP) {
        counter = 0;
        A7105_WriteID(COMMON_ID);
        ch = COMMON_CHANNEL;
    } else if (counter == 2) {
        A7105_WriteID(id);
        ch = FIXED_CHANNEL;
    } else {
        ch = (counter & 1) ? FIXED_CHANNEL : next_ch;
    }
    if (!(counter & 1) && ++next_ch == STEP_END) next_ch = STEP_FIRST;
    return ch;
}

static u16 joysway_cb(void) {
    u8 ch = choose_channel();
    build_packet();
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteData(packet, PACKET_SIZE, ch);
    counter++;
    return PERIOD;
}

static void initialize(void) {
    CLOCK_StopTimer();
    // Without a fixed id the records' CRCs as they are now: taken once, kept while it runs.
    id = derive_id();
    if (!A7105SETUP_Start(joysway_init, "Joysway")) return;
    CLOCK_StartTimer(FIRST_DELAY, joysway_cb);
}

intptr_t JOYSWAY_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return A7105_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return JOYSWAY_CHANNELS;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
