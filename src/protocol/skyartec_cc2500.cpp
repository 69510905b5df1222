/*
 * Sends servo positions and, for about six minutes after each start, bind packets among them. The
 * callback walks a 12-step cycle of 36 ms: even steps send, odd steps put the chip back to idle,
 * and the last one also applies the current power. Step 0 sends a bind packet while bind_counter
 * lasts and data afterwards. Both kinds of packet rewrite the sync word, address and channel
 * before sending, since they share the chip but not the addressing.
 */
#include "protocol/interface.h"
#include "protocol/testrf_cc2500_regs.h"
#include "config/model.h"
#include "mixer.h"

// Skyartec on the CC2500: a 20-byte packet of 7 channels every 6 ms (one step in two sends,
// the other idles), with bind packets on the common address 0x7D taking the place of every
// sixth data packet until 10000 of them have gone out. The chip set-up is the RF test's.

#define DATA_LEN     20
#define BIND_LEN     12
#define MAX_CHANNELS 7
#define BIND_PACKETS 10000
#define STEPS        12
#define STEP_DELAY   3000
#define FIRST_DELAY  10000
#define BIND_ADDRESS 0x7D
#define CH_SCALE     640 // +-100 % around 640
#define CH_MAX       1280
#define SEED_B       0x4C11DB7u // the generator's own start value
// The bind period as the manager counts it: one bind packet per cycle of steps.
#define BIND_TIME_MS ((u32)BIND_PACKETS * STEPS * STEP_DELAY / 1000)

static u8 packet[DATA_LEN];
static u32 id;
static volatile u16 bind_counter;
static u8 step;

// No byte of the id may be zero: a zero byte is replaced by the seed's byte at that place. A fixed
// id of 0x1DB7 first gives 0x19760000 and ends as 0x19761DB7.
static void make_id(void) {
    u32 value = SEED_B;
    u32 f = Model.fixed_id;
    if (f) {
        value ^= f + (f << 16);
    } else {
        u32 p = CC2500_ReadReg(CC2500_30_PARTNUM);
        u32 v = CC2500_ReadReg(CC2500_31_VERSION);
        value ^= p << 24;
        value ^= v << 16;
        value ^= (((v << 4) & 0xFFF) | (p >> 4)) << 8;
        value ^= (((p << 4) & 0xFFF) | (v >> 4)) << 8;
    }
    for (int shift = 0; shift < 32; shift += 8)
        if (!((value >> shift) & 0xFF)) value |= SEED_B & (0xFFu << shift);
    id = value;
}

static void set_addressing(u8 sync1, u8 sync0, u8 address, u8 channel) {
    CC2500_WriteReg(CC2500_04_SYNC1, sync1);
    CC2500_WriteReg(CC2500_05_SYNC0, sync0);
    CC2500_WriteReg(CC2500_09_ADDR, address);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
}

static void send_data_packet(void) {
    packet[0] = DATA_LEN - 1;
    packet[1] = (u8)(id >> 16);
    packet[2] = 1;
    for (int k = 0; k < MAX_CHANNELS; k++) {
        // A channel at half of full travel gives 960, sent high byte first as 03 C0.
        s32 v = Channels[k] * CH_SCALE / CHAN_MAX_VALUE + CH_SCALE;
        if (v < 0) v = 0;
        if (v > CH_MAX) v = CH_MAX;
        packet[3 + 2 * k] = (u8)(v >> 8);
        packet[4 + 2 * k] = (u8)v;
    }
    // The three check bytes cover different ranges: all seven channels, the first six, and the
    // high bytes of the first six. With every channel centred (02 80) they are 82, 00 and 0C.
    u8 x16 = 0, x14 = 0, sum = 0;
    for (int i = 3; i <= 16; i++) {
        x16 ^= packet[i];
        if (i <= 14) x14 ^= packet[i];
    }
    for (int i = 3; i <= 13; i += 2)
        sum = (u8)(sum + packet[i]);
    packet[17] = x16;
    packet[18] = x14;
    packet[19] = sum;
    set_addressing((u8)id, (u8)(id >> 8), (u8)(id >> 16), (u8)(id >> 24));
    CC2500_WriteData(packet, DATA_LEN);
}

static void send_bind_packet(void) {
    packet[0] = BIND_LEN - 1;
    packet[1] = BIND_ADDRESS;
    packet[2] = 1;
    packet[3] = 1;
    packet[4] = (u8)(id >> 24);
    packet[5] = (u8)(id >> 16);
    packet[6] = (u8)(id >> 8);
    packet[7] = (u8)id;
    packet[8] = 0;
    packet[9] = 0;
    packet[10] = (u8)(id >> 16);
    // Byte 10 repeats byte 5, so the two cancel in the XOR; id 0x19761DB7 gives B2.
    u8 x = 0;
    for (int i = 3; i <= 10; i++)
        x ^= packet[i];
    packet[11] = x;
    set_addressing(BIND_ADDRESS, BIND_ADDRESS, BIND_ADDRESS, BIND_ADDRESS);
    CC2500_WriteData(packet, BIND_LEN);
}

// The counter drops once for each bind packet; when it reaches zero, step 0 of each cycle turns to
// data.
static void bind_step(void) {
    send_bind_packet();
    bind_counter = (u16)(bind_counter - 1);
    if (bind_counter == 0) {
        tfp_printf("Done binding\n");
        PROTOCOL_SetBindState(0);
    }
}

static u16 skyartec_cb(void) {
    if (step & 1) {
        CC2500_Strobe(CC2500_SIDLE);
        // The last step resets the counter itself and leaves before step++, so the next call is
        // step 0 and not 1.
        if (step == STEPS - 1) {
            CC2500_SetPower((int)Model.tx_power);
            step = 0;
            return STEP_DELAY;
        }
    } else if (step == 0 && bind_counter) {
        bind_step();
    } else {
        send_data_packet();
    }
    step++;
    return STEP_DELAY;
}

// The chip is set up before make_id, which may read registers from it, and step and bind_counter
// are set before the timer starts.
static void initialize(void) {
    CLOCK_StopTimer();
    CC2500_Reset();
    CC2500_WriteRegisterTable(TESTRF_CC2500_Regs, TESTRF_CC2500_REG_COUNT);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower((int)Model.tx_power);
    for (unsigned i = 0; i < TESTRF_CC2500_STROBE_COUNT; i++)
        CC2500_Strobe(TESTRF_CC2500_Strobes[i]);
    make_id();
    step = 0;
    // The bind period first: the timer counts the packets out from here.
    PROTOCOL_SetBindState(BIND_TIME_MS);
    bind_counter = BIND_PACKETS;
    CLOCK_StartTimer(FIRST_DELAY, skyartec_cb);
}

intptr_t SKYARTEC_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0; // every start binds
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return CC2500_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return MAX_CHANNELS;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
