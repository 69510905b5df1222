/*
 * Brings up the A7105, derives the id and hop table, then sends one packet per timer run.
 * FLYSKY_Cmds leads to initialize, which fills the shared id, table, period and counters before it
 * starts the timer; if the radio setup fails, it returns with the timer stopped. The callback
 * sends bind packets while counter is nonzero and data packets on the hop table after that. Each
 * packet is built anew from the mixer's channels, and then the chosen variant replaces or adds to
 * some of its bytes.
 */
#include "protocol/interface.h"
#include "protocol/a7105_setup.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"

#include <string.h>

// The one-way FlySky protocol on the A7105: a 21-byte packet with 8 channels every 1510 us on
// a 16-channel hop table derived from the transmitter id, with four toy-aircraft variants that
// carry switches in spare bits.

#define PACKET_SIZE  21
#define NUM_HOPS     16
#define NUM_SLOTS    8
#define RADIO_ID     0x5475C52Au
#define PERIOD       1510
#define PERIOD_CX20  3984
#define BIND_PACKETS 3
#define BIND_CHANNEL 1
#define FIRST_DELAY  2400
#define ID_MODULUS   999999
#define PKT_BIND     0xAA
#define PKT_DATA     0x55
#define SLOT_SCALE   497
#define SLOT_CENTER  1497
#define CX20_INVERT  3000
#define V912_SEQ_LEN 10
// Marks an entry to be skipped, so the register tables cannot be used to write the value 0xFF.
#define NOT_WRITTEN  0xFF

enum { PROTOOPTS_WLTOYS };
enum { WLTOYS_EXT_OFF, WLTOYS_EXT_V9X9, WLTOYS_EXT_V6X6, WLTOYS_EXT_V912, WLTOYS_EXT_CX20 };

enum {
    FLAG_V9X9_UNK = 0x10,
    FLAG_V9X9_LED = 0x20,
    FLAG_V9X9_VIDEO = 0x40,
    FLAG_V9X9_CAMERA = 0x80,
    FLAG_V6X6_VIDEO = 0x01,
    FLAG_V6X6_YCAL = 0x02,
    FLAG_V6X6_XCAL = 0x04,
    FLAG_V6X6_RTH = 0x08,
    FLAG_V6X6_CAMERA = 0x10,
    FLAG_V6X6_HLESS2 = 0x20,
    FLAG_V6X6_LED = 0x40,
    FLAG_V6X6_FLIP = 0x80,
    FLAG_V6X6_HLESS1 = 0x80, // in byte 13
    FLAG_V912_TOPBTN = 0x40,
    FLAG_V912_BTMBTN = 0x80,
};

// clang-format off
static const char *flysky_opts[] = {
    "WLToys ext.", "Off", "V9x9", "V6x6", "V912", "CX20", NULL,
    NULL,
};

// Registers 0x00-0x32; NOT_WRITTEN entries keep the chip's value.
static const u8 A7105_regs[A7105_LAST_REG + 1] = {
    0xFF, 0x42, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21, 0x05, 0x00, 0x50,
    0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80, 0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F,
    0x13, 0xC3, 0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00,
    0x01, 0x0F, 0xFF,
};

// Take the place of the A7105_regs entries for the CX20 variant; register_value looks here first.
static const struct A7105_RegValue cx20_regs[] = {
    {A7105_0E_DATA_RATE, 0x01}, {A7105_1F_CODE_I, 0x1F}, {A7105_20_CODE_II, 0x1E},
};

// Each row holds the digits 1 to 8 once, one per nibble. calc_hop_table relies on this to get 16
// different channels.
static const u8 tx_channels[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57},
    {0x84, 0x13, 0x65, 0x72}, {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52},
    {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};

static const u8 V912_X17_SEQ[V912_SEQ_LEN] = {
    0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49,
};
// clang-format on

static u8 packet[PACKET_SIZE];
static u32 id;
// Bind packets still to be sent; 0 means the data phase.
static u16 counter;
static u16 packet_period;
static u8 hopping_frequency[NUM_HOPS];
// Runs through 0..255 and is cut to 4 bits where it is used. 256 is a multiple of 16, so the wrap
// keeps the hop order.
static u8 hopping_frequency_no;
static u8 tx_power;
static u8 seq_counter;

// Read from the model at each call. The packet builder therefore follows a changed option at once,
// while registers, period and hop table take it only in initialize.
static int variant(void) {
    return Model.proto_opts[PROTOOPTS_WLTOYS];
}

static u8 register_value(u8 reg) {
    if (variant() == WLTOYS_EXT_CX20)
        for (const struct A7105_RegValue &r : cx20_regs)
            if (r.reg == reg) return r.value;
    return A7105_regs[reg];
}

// Returns 1 when the chip is ready and 0 at the first calibration that fails.
static int flysky_init(void) {
    A7105_WriteID(RADIO_ID);
    for (u8 reg = 0; reg <= A7105_LAST_REG; reg++) {
        u8 value = register_value(reg);
        if (value != NOT_WRITTEN) A7105_WriteReg(reg, value);
    }
    A7105_Strobe(A7105_STANDBY);
    if (!A7105SETUP_Calibrate(0x01)) return 0;
    // A calibration can come to its end and still be bad, which the chip reports in this flag.
    if (A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF) return 0;
    A7105_WriteReg(A7105_24_VCO_CURCAL, 0x13);
    A7105_WriteReg(A7105_26_VCO_SBCAL_II, 0x3B);
    // The VCO is calibrated at channels 0 and 160, which span the range the hop table can produce.
    static const u8 vco_channels[2] = {0x00, 0xA0};
    for (u8 ch : vco_channels) {
        A7105_WriteReg(A7105_0F_PLL_I, ch);
        if (!A7105SETUP_Calibrate(0x02)) return 0;
        if (A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF) return 0;
    }
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x08);
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

// The model's fixed id, or one made from the model and transmitter records as they are now.
static u32 derive_id(void) {
    u32 value = Model.fixed_id;
    if (!value)
        value = (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % ID_MODULUS;
    // Brings a high nibble of A to F in the lowest byte down to 3 to 8, so 0xB4 becomes 0x44. That
    // nibble is the offset in calc_hop_table, which thus stays at 9 or less and cannot pull the
    // lowest channel, 10, below 1.
    if ((value & 0xF0) >= 0xA0) value -= 0x70;
    return value;
}

static void calc_hop_table(void) {
    // Bits 1 to 3 of the id choose the row, bits 4 to 7 the offset and bit 0 the direction in
    // which the table is filled.
    const u8 *row = tx_channels[(id >> 1) & 7];
    u8 chanoffset = (id >> 4) & 0x0F;
    for (int i = 0; i < NUM_HOPS; i++) {
        // Each row byte makes four entries: its high nibble times 10, the same plus 80, then the
        // same pair from the low nibble.
        u8 c = row[i / 4];
        u8 nibble = (i & 2) ? (c & 0x0F) : (c >> 4);
        int temp = nibble * 10 + ((i & 1) ? 80 : 0);
        // The CX20 replaces the lowest and the highest value. The substitutes are not multiples of
        // 10, so they cannot equal another entry.
        if (variant() == WLTOYS_EXT_CX20) {
            if (temp == 10)
                temp = 65;
            else if (temp == 160)
                temp = chanoffset <= 3 ? 55 : chanoffset > 8 ? 41 : 45;
        }
        // For id 0x36 row and offset are both 3, so the row's first byte, 0x84, gives 77, 157, 37
        // and 117. Id 0x37 has the same channels in reverse order.
        hopping_frequency[(id & 1) ? NUM_HOPS - 1 - i : i] = (u8)(temp - chanoffset);
    }
}

// Counts channels from 1, so on(5) reads Channels[4]. A value of exactly 0 is off.
static int on(int n) {
    return Channels[n - 1] > 0;
}

// Bytes 10 and 12 are the high bytes of slots 2 and 3, and a width below 4096 leaves their upper
// four bits free. Both are written afresh for each packet, so a flag does not outlast its switch.
static void apply_v9x9(void) {
    if (on(5)) packet[12] |= FLAG_V9X9_LED;
    if (on(6)) packet[10] |= FLAG_V9X9_VIDEO;
    if (on(7)) packet[10] |= FLAG_V9X9_CAMERA;
    if (on(8)) packet[12] |= FLAG_V9X9_UNK;
}

// Replaces slots 4 to 7, bytes 13 to 20, with flags and a fixed tail, so only the first four
// channels are still sent as widths.
static void apply_v6x6(void) {
    static const u8 tail[6] = {0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02};
    packet[13] = 0x03;
    packet[14] = 0x00;
    if (on(5)) packet[14] |= FLAG_V6X6_LED;
    if (on(6)) packet[14] |= FLAG_V6X6_FLIP;
    if (on(7)) packet[14] |= FLAG_V6X6_CAMERA;
    if (on(8)) packet[14] |= FLAG_V6X6_VIDEO;
    // Channels 9 to 12 count only if the model has them. Channel 9 sets a bit in both flag bytes.
    if (Model.num_channels > 8 && on(9)) {
        packet[13] |= FLAG_V6X6_HLESS1;
        packet[14] |= FLAG_V6X6_HLESS2;
    }
    if (Model.num_channels > 9 && on(10)) packet[14] |= FLAG_V6X6_RTH;
    if (Model.num_channels > 10 && on(11)) packet[14] |= FLAG_V6X6_XCAL;
    if (Model.num_channels > 11 && on(12)) packet[14] |= FLAG_V6X6_YCAL;
    memcpy(&packet[15], tail, sizeof(tail));
}

static void apply_v912(void) {
    // Advanced before use, so the first packet after a start takes entry 1, and entry 0 comes with
    // the wrap after 9. Byte 18 is 0x02 on that one packet in ten.
    if (++seq_counter >= V912_SEQ_LEN) seq_counter = 0;
    packet[12] |= 0x20;
    packet[13] = packet[14] = 0;
    if (on(5)) packet[14] |= FLAG_V912_BTMBTN;
    if (on(6)) packet[14] |= FLAG_V912_TOPBTN;
    packet[15] = 0x27;
    packet[16] = 0x03;
    packet[17] = V912_X17_SEQ[seq_counter];
    packet[18] = seq_counter == 0 ? 0x02 : 0x00;
    packet[19] = packet[20] = 0;
}

static void flysky_apply_extension_flags(void) {
    switch (variant()) {
    case WLTOYS_EXT_V9X9:
        apply_v9x9();
        break;
    case WLTOYS_EXT_V6X6:
        apply_v6x6();
        break;
    case WLTOYS_EXT_V912:
        apply_v912();
        break;
    case WLTOYS_EXT_CX20:
        packet[19] = 0;
        // The cast keeps only the low four bits of the hop number, so 0x13 gives 0x3A. These are
        // the bits with which flysky_cb picks the data channel.
        packet[20] = (u8)(hopping_frequency_no << 4 | 0x0A);
        break;
    default:
        break;
    }
}

// Bind and data packets differ in the first byte only; channels and variant bytes are filled in
// for both.
static void flysky_build_packet(int init) {
    packet[0] = init ? PKT_BIND : PKT_DATA;
    for (int i = 0; i < 4; i++)
        packet[1 + i] = (u8)(id >> (8 * i));
    for (int i = 0; i < NUM_SLOTS; i++) {
        s32 value = 0;
        // As on the receivers: the slot numbered like the channel count still carries its
        // channel.
        if (i <= Model.num_channels) {
            // Gives 1497 for a channel at 0, and 1000 and 1994 at minus and plus CHAN_MAX_VALUE.
            value = Channels[i] * SLOT_SCALE / CHAN_MAX_VALUE + SLOT_CENTER;
            // Mirrors the second channel about 1500, so 1994 becomes 1006.
            if (variant() == WLTOYS_EXT_CX20 && i == 1) value = CX20_INVERT - value;
            if (value < 0) value = 0;
        }
        // Low byte first: 1497 is 0x05D9 and goes out as D9 05.
        packet[5 + 2 * i] = (u8)value;
        packet[6 + 2 * i] = (u8)(value >> 8);
    }
    // Has to come last, because the variants overwrite bytes or set bits in bytes that the loop
    // has just written.
    flysky_apply_extension_flags();
}

static u16 flysky_cb(void) {
    if (counter) {
        flysky_build_packet(1);
        A7105_WriteData(packet, PACKET_SIZE, BIND_CHANNEL);
        // The hop number advances while binding too, so after three bind packets the first data
        // packet uses table entry 3.
        if (--counter == 0) PROTOCOL_SetBindState(0);
    } else {
        flysky_build_packet(0);
        A7105_WriteData(packet, PACKET_SIZE, hopping_frequency[hopping_frequency_no & 0x0F]);
        if (tx_power != Model.tx_power) {
            tx_power = (u8)Model.tx_power;
            A7105_SetPower(tx_power);
        }
    }
    hopping_frequency_no++;
    return packet_period;
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    packet_period = variant() == WLTOYS_EXT_CX20 ? PERIOD_CX20 : PERIOD;
    if (!A7105SETUP_Start(flysky_init, "Flysky")) return;
    // Taken once here: the records' CRCs change with every setting, the id on air must not.
    id = derive_id();
    calc_hop_table();
    tx_power = (u8)Model.tx_power;
    A7105_SetPower(tx_power);
    hopping_frequency_no = 0;
    seq_counter = 0;
    // Without a fixed id each start binds, as the derived id may have changed with the records
    // since the receiver learned it.
    if (bind || !Model.fixed_id) {
        counter = BIND_PACKETS;
        // A period of 1510 gives 3775, and the CX20's 3984 gives 9960. flysky_cb clears the bind
        // state after its last bind packet, whatever is left of this.
        PROTOCOL_SetBindState((u32)packet_period * 160 / 64);
    } else {
        counter = 0;
    }
    CLOCK_StartTimer(FIRST_DELAY, flysky_cb);
}

intptr_t FLYSKY_Cmds(enum ProtoCmds cmd) {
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
        return Model.fixed_id ? 0 : 1;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        // The id as it is sent, after the change made in derive_id. It is 0 until a first start
        // has succeeded.
        return id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)flysky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
