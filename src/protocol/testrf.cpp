/*
 * Keeps one transceiver sending at a steady rate by repeating the same 16 bytes from a timer
 * callback. TESTRF_Cmds passes a start, a bind or an option change alike to testrf_start(), which
 * stops the timer, resets the fitted modules, runs the setup routine of the chosen radio and
 * starts the timer again. From then on testrf_cb() sends a packet and returns the delay until the
 * next one. Options are read from the model at the point of use; tick, the callback count, is the
 * only variable that changes here.
 */
#include "protocol/interface.h"
#include "protocol/testrf_cc2500_regs.h"
#include "config/model.h"
#include "mixer.h"

// RF test: keys one transceiver to send a fixed 16-byte packet at the chosen rate, power and
// channel, for checking a module.

enum { OPT_RADIO, OPT_POWER, OPT_CHANNEL, OPT_RATE };
#define PACKET_LEN        16
#define FIRST_TICK_US     20000
#define MIN_RATE_MS       5  // also what an unset rate gets
#define MAX_RATE_MS       50 // the longest a 16-bit delay in microseconds can hold is 65
#define CALIBRATE_MS      500
#define CALIBRATE_POLL_US 10
#define A7105_RADIO_ID    0x5475C52A
#define NO_REG            0xFF // not written

// "Radio" uses the module numbering.
// clang-format off
static const char *testrf_opts[] = {
    "Radio", "CYRF6936", "A7105", "CC2500", "NRF24L01", NULL,
    "Tx Power", "0", "7", NULL,
    "RF Channel", "1", "85", NULL,
    "Rate(ms)", "5", "50", NULL,
    NULL,
};
// clang-format on

static const struct CYRF_RegValue cyrf_regs[] = {
    {0x1D, 0x38}, {0x03, 0x08}, {0x06, 0x4A}, {0x0B, 0x00}, {0x10, 0xA4},
    {0x11, 0x05}, {0x12, 0x0E}, {0x1B, 0x55}, {0x1C, 0x05}, {0x32, 0x3C},
    {0x35, 0x14}, {0x39, 0x01}, {0x1E, 0x10}, {0x1F, 0x00}, {0x01, 0x10},
    {0x0F, 0x10}, {0x27, 0x02}, {0x28, 0x02}, {0x0F, 0x28},
};
static const u8 cyrf_sop[CYRF_SOP_CODE_LEN] = {0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58};

// The FlySky register table, registers 0x00-0x32 by index.
static const u8 a7105_regs[A7105_LAST_REG + 1] = {
    0xFF, 0x42, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21,
    0x05, 0x00, 0x50, 0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80,
    0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F, 0x13, 0xC3, 0x00, 0xFF, 0x00, 0x00, 0x3B,
    0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F, 0xFF};

// EN_AA 0x3F turns on auto-acknowledge for six pipes, and SETUP_RETR 0x1A allows ten retries 500
// us apart. The payload widths in 0x11 to 0x16 are 0x10, which has to match PACKET_LEN.
static const struct {
    u8 reg;
    u8 value;
} nrf_regs[] = {
    {0x00, 0x0A}, {0x01, 0x3F}, {0x02, 0x3F}, {0x03, 0x03}, {0x04, 0x1A}, {0x07, 0x70},
    {0x0C, 0xC3}, {0x0D, 0xC4}, {0x0E, 0xC5}, {0x0F, 0xC6}, {0x11, 0x10}, {0x12, 0x10},
    {0x13, 0x10}, {0x14, 0x10}, {0x15, 0x10}, {0x16, 0x10}, {0x17, 0x00}, {0x1C, 0x3F},
};

// The BK2421's second register bank, written when the chip turns out to be one.
static const struct {
    u8 reg;
    // Bytes of data in use: 11 for register 0x0E, 4 for the others.
    u8 len;
    u8 data[11];
} bk2421_bank1[] = {
    {0x00, 4, {0x40, 0x4B, 0x01, 0xE2}},
    {0x01, 4, {0xC0, 0x4B, 0x00, 0x00}},
    {0x02, 4, {0xD0, 0xFC, 0x8C, 0x02}},
    {0x03, 4, {0xF9, 0x00, 0x39, 0x21}},
    {0x04, 4, {0xC1, 0x96, 0x9A, 0x1B}},
    {0x05, 4, {0x24, 0x06, 0x7F, 0xA6}},
    {0x06, 4, {0}},
    {0x07, 4, {0}},
    {0x08, 4, {0}},
    {0x09, 4, {0}},
    {0x0A, 4, {0}},
    {0x0B, 4, {0}},
    {0x0C, 4, {0x00, 0x12, 0x73, 0x00}},
    {0x0D, 4, {0x46, 0xB4, 0x80, 0x00}},
    {0x0E, 11, {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF}},
    {0x04, 4, {0xC7, 0x96, 0x9A, 0x1B}},
    {0x04, 4, {0xC1, 0x96, 0x9A, 0x1B}},
};
#define BK2421_SWITCH_BANK 0x53
#define BK2421_BANK1       0x80 // STATUS: the second bank is selected
#define NRF_FEATURES_ON    0x73

// Goes out as zeros: static storage starts that way and no code here fills it.
static u8 packet[PACKET_LEN];
static u8 tick;

static int radio(void) {
    return Model.proto_opts[OPT_RADIO];
}

static u8 channel(void) {
    return (u8)Model.proto_opts[OPT_CHANNEL];
}

// The option "Rate(ms)" as the callback's delay: an unset or out-of-range rate would give no
// delay at all or overflow the 16-bit microseconds.
static u16 rate_us(void) {
    // Limited while still 32 bits wide: 0 becomes 5 and returns 5000, 80 becomes 50 and returns
    // 50000, under the 65535 a u16 can hold.
    s32 rate = Model.proto_opts[OPT_RATE];
    if (rate < MIN_RATE_MS) rate = MIN_RATE_MS;
    if (rate > MAX_RATE_MS) rate = MAX_RATE_MS;
    return (u16)(rate * 1000);
}

// module is used as an array index, so its range has to be checked before the call.
static int fitted(int module) {
    return Transmitter.module_enable[module].port != 0;
}

// Covers the fitted modules and not just the chosen one, because the radio option may have changed
// since the last start.
static void reset_modules(void) {
    if (fitted(CYRF6936)) CYRF_Reset();
    if (fitted(NRF24L01)) NRF24L01_Reset();
    if (fitted(A7105)) A7105_Reset();
    if (fitted(CC2500)) CC2500_Reset();
}

static void cyrf_setup(void) {
    // The table's order matters: register 0x0F is in it twice, first with 0x10 and finally with
    // 0x28.
    CYRF_WriteRegisterTable(cyrf_regs, ARRAY_SIZE(cyrf_regs));
    CYRF_ConfigRFChannel(channel());
    CYRF_ConfigCRCSeed(0);
    CYRF_ConfigSOPCode(cyrf_sop);
    CYRF_SetTxRxMode(TX_EN);
}

// Starts a calibration and waits for it; 1 when it finished in time.
static int a7105_calibrate(u8 what) {
    A7105_WriteReg(A7105_02_CALC, what);
    A7105_ReadReg(A7105_02_CALC);
    u32 start = CLOCK_getms();
    // Restarts the watchdog period ahead of a wait that may last half a second.
    CLOCK_ResetWatchdog();
    // The chip clears the CALC bits when it is done, so a nonzero value means still busy.
    while (A7105_ReadReg(A7105_02_CALC)) {
        // The unsigned difference stays right when the millisecond clock wraps.
        if (CLOCK_getms() - start >= CALIBRATE_MS) return 0;
        _usleep(CALIBRATE_POLL_US);
    }
    // A calibration seen to finish at 500 ms or later still counts as failed.
    return CLOCK_getms() - start < CALIBRATE_MS;
}

static int a7105_vco_calibrate(u8 pll_channel) {
    A7105_WriteReg(A7105_0F_PLL_I, pll_channel);
    // The VBCF failure flag is read only after the calibration has finished, as it says nothing
    // about this run before that.
    return a7105_calibrate(0x02) && !(A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF);
}

static void a7105_setup(void) {
    A7105_WriteID(A7105_RADIO_ID);
    // The NO_REG entries skip 0x00, 0x05, 0x06, 0x23 and 0x32. Writing 0x00 would reset the chip,
    // and 0x06 holds the ID set just above.
    for (u8 reg = 0; reg <= A7105_LAST_REG; reg++)
        if (a7105_regs[reg] != NO_REG) A7105_WriteReg(reg, a7105_regs[reg]);
    A7105_Strobe(A7105_STANDBY);
    // A timeout or a failure flag ends the setup here, before the switch to transmit; the same
    // goes for the two VCO runs below.
    if (!a7105_calibrate(0x01) || (A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF)) return;
    A7105_WriteReg(A7105_24_VCO_CURCAL, 0x13);
    A7105_WriteReg(A7105_26_VCO_SBCAL_II, 0x3B);
    if (!a7105_vco_calibrate(0x00) || !a7105_vco_calibrate(0xA0)) return;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x08);
    A7105_SetTxRxMode(TX_EN);
    A7105_Strobe(A7105_STANDBY);
}

static void cc2500_setup(void) {
    CC2500_WriteRegisterTable(TESTRF_CC2500_Regs, TESTRF_CC2500_REG_COUNT);
    // Follows the table so that the option wins over a channel value the table may hold.
    CC2500_WriteReg(CC2500_0A_CHANNR, channel());
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.proto_opts[OPT_POWER]);
    for (unsigned i = 0; i < TESTRF_CC2500_STROBE_COUNT; i++)
        CC2500_Strobe(TESTRF_CC2500_Strobes[i]);
}

static void bk2421_setup(void) {
    // The command toggles between the register banks, so it is sent again at the end to return to
    // the first. The rows must keep their order: the last two set register 0x04 to 0xC7 and then
    // back to 0xC1.
    NRF24L01_Activate(BK2421_SWITCH_BANK);
    if (NRF24L01_ReadReg(NRF24L01_07_STATUS) & BK2421_BANK1)
        for (const auto &r : bk2421_bank1)
            NRF24L01_WriteRegisterMulti(r.reg, r.data, r.len);
    NRF24L01_Activate(BK2421_SWITCH_BANK);
}

static void nrf_setup(void) {
    NRF24L01_Initialize();
    for (const auto &r : nrf_regs)
        NRF24L01_WriteReg(r.reg, r.value);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_Activate(NRF_FEATURES_ON);
    // Repeats the DYNPD entry of nrf_regs, because an nRF24L01 takes this register and FEATURE
    // only after the activate command.
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x3F);
    // Sets bits 0 to 2; dynamic payload length needs EN_DPL (bit 2) as well as the DYNPD bits.
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x07);
    bk2421_setup();
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel());
    NRF24L01_SetPower((u8)Model.proto_opts[OPT_POWER]);
    NRF24L01_SetTxRxMode(TX_EN);
}

static void set_power(void) {
    u8 power = (u8)Model.proto_opts[OPT_POWER];
    switch (radio()) {
    case CYRF6936:
        CYRF_SetPower(power);
        break;
    case A7105:
        A7105_SetPower(power);
        break;
    case CC2500:
        CC2500_SetPower(power);
        break;
    default:
        NRF24L01_SetPower(power);
        break;
    }
}

static void send_packet(void) {
    switch (radio()) {
    case CYRF6936:
        CYRF_WriteDataPacketLen(packet, PACKET_LEN);
        break;
    case A7105:
        // The A7105 is given the channel with each packet; the other radios had it set during
        // setup.
        A7105_WriteData(packet, PACKET_LEN, channel());
        break;
    case CC2500:
        CC2500_WriteData(packet, PACKET_LEN);
        break;
    default:
        // Clears TX_DS and MAX_RT. With no receiver answering, the retries run out and MAX_RT is
        // set, which blocks further sending until cleared; the unacknowledged payload also stays
        // in the FIFO, hence the flush.
        NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x30);
        NRF24L01_FlushTx();
        NRF24L01_WritePayload(packet, PACKET_LEN);
        break;
    }
}

static u16 testrf_cb(void) {
    tick++;
    // True on the first callback and again every 256 packets, when the eight-bit tick has wrapped;
    // at 5 ms that is every 1.28 s.
    if (tick == 1) set_power();
    send_packet();
    return rate_us();
}

static void testrf_start(void) {
    CLOCK_StopTimer();
    reset_modules();
    int module = radio();
    // A radio outside the module numbering names no transceiver.
    if (module < CYRF6936 || module > NRF24L01 || !fitted(module)) return;
    tfp_printf("TestRF: Proto: %d\n", module);
    // Indexed by module number, so the order has to stay CYRF6936, A7105, CC2500, NRF24L01.
    static void (*const setup[])(void) = {cyrf_setup, a7105_setup, cc2500_setup, nrf_setup};
    setup[module]();
    tick = 0;
    CLOCK_StartTimer(FIRST_TICK_US, testrf_cb);
}

intptr_t TESTRF_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
    case PROTOCMD_SETOPTIONS: // starts again with the new options
        testrf_start();
        return 0;
    case PROTOCMD_DEINIT:
        // Stopped before the reset, so that no callback sends through a module that was just
        // reset.
        CLOCK_StopTimer();
        reset_modules();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)testrf_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
