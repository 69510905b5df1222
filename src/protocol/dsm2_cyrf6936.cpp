/*
 * Runs a radio link as a state machine on a timer callback that returns the delay to its next
 * step. A start derives the channel list, CRC seed and code columns, then enters either the bind
 * steps or the data frame directly. In the frame, each packet is built once, sent, and repeated on
 * the next channel of the list. With telemetry on, receive steps follow and hand what arrives to
 * the parsers, which write the shared telemetry values. One packet buffer serves both directions,
 * so a packet is rebuilt before each first sending.
 */
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "config/model.h"
#include "mixer.h"
#include "misc.h"
#include "telemetry.h"

#include <string.h>

// DSM2 and DSMX on the CYRF6936, one handler for both: 6 to 12 channels in a 22 ms frame of one
// or two packets, each sent twice on two channels with complementary CRC seeds. DSM2 uses two
// channels picked from a survey at start, DSMX a 23-channel list computed from the transmitter
// identity. With telemetry on, receive windows in the frame take the receiver's frames.

#define PACKET_SIZE      16
#define DSMX_HOPS        23
#define DSM2_HOPS        2
#define DSM2_SURVEY      10 // quiet channels to draw the two from
#define DSM2_SURVEY_GAP  5
#define DSM2_SURVEY_MIN  3
#define DSM2_SURVEY_MAX  75
#define DSMX_FIRST_CH    3
#define DSMX_CH_SPREAD   73
#define MIN_CHANNELS     6
#define MAX_CHANNELS     12
#define MAP_WORDS        7
#define NO_CHANNEL       255
#define EMPTY_WORD       0xFFFF
#define UPPER_FLAG       0x8000 // first word of a frame's second packet
#define BIND_CHANNEL     13
#define BIND_TIME_MS     2000
#define BIND_SUM_START   0x170
#define PREAMBLE         0x333304
#define PN_ROWS          5
#define PN_COLS          9
#define BIND_PN_COL      8
#define ORANGERX_ROW     3
#define ORANGERX_COL     7
#define TX_CFG_DATA      0x28 // 64-chip data codes, SDR mode, plus the power
#define TX_POLLS         20
#define TX_POLLS_LAST    21
#define XACT_POLLS       21
#define XACT_FORCE_END   0x20
#define RX_IRQ_MASK      0x07
#define RX_IRQ_DONE      0x02 // complete, no error
#define RX_IRQ_CLEAR     0x80
#define TX_FAILED_MASK   (CYRF_TX_ERROR | CYRF_TX_DONE)
#define NO_DATA          0xFFFF // a word the receiver has no reading for
#define FLOG_MAX_HOLDS   15
#define FLOG_MAX_JUMP    510
#define RPM_MIN_PERIOD   200
#define RPM_PERIOD_UNITS 60000000
#define TEMP_NO_READING  0x7FFF
#define MS_PER_DEGREE    3600000 // thousandths of an arc-second
#define MS_PER_MINUTE_4  6       // a ten-thousandth of a minute
#define EAST_100_DEGREES 360000000
#define MAX_LAT_DEGREES  90
#define MAX_LONG_DEGREES 180
#define MAX_MINUTES_4    600000 // minutes times 10000

// Steps of the frame; the delays are in dsm2_cb.
enum {
    // The order matters: many steps move on with state++, and after_last_send relies on each read
    // step standing right after its CHECK_B step.
    DSM2_BIND_WRITE,
    DSM2_BIND_CHECK,
    DSM2_CHANSEL,
    DSM2_CH1_WRITE_A,
    DSM2_CH1_CHECK_A,
    DSM2_CH1_WRITE_B,
    DSM2_CH1_CHECK_B,
    DSM2_CH1_READ,
    DSM2_CH2_WRITE_A,
    DSM2_CH2_CHECK_A,
    DSM2_CH2_WRITE_B,
    DSM2_CH2_CHECK_B,
    DSM2_CH2_READ,
};

enum {
    PROTOOPTS_TELEMETRY,
    PROTOOPTS_ORANGERX,
    PROTOOPTS_HIGHSPEED,
    PROTOOPTS_FLOG_FILTER,
};
enum { OPT_OFF, OPT_ON };

// clang-format off
static const char *const dsm_opts[] = {
    "Telemetry", "Off", "On", NULL,
    "OrangeRx", "No", "Yes", NULL,
    "HighSpeed", "Off", "On", NULL,
    "F.Log filter", "Off", "On", NULL,
    NULL,
};

// The transmitter identity: receivers stay bound to it, so it never changes. Its SOP column
// is 0, so the data codes are columns 7 and 8 and the OrangeRx choice matters.
static const u8 cyrfmfg_id[CYRF_MFG_ID_LEN] = {0x5E, 0x72, 0xAE, 0x14, 0xC3, 0x3B};

// Indexed by the row that pn_row gives for a channel, then by a column taken from the identity.
// One entry makes a SOP code and two neighbouring entries make a 16-byte data code, so nine
// columns are needed: data_col can be 7 and its neighbour 8.
static const u8 pncodes[PN_ROWS][PN_COLS][8] = {
    {
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
        {0x88, 0x17, 0x13, 0x3B, 0x2D, 0xBF, 0x06, 0xD6},
        {0xF1, 0x94, 0x30, 0x21, 0xA1, 0x1C, 0x88, 0xA9},
        {0xD0, 0xD2, 0x8E, 0xBC, 0x82, 0x2F, 0xE3, 0xB4},
        {0x8C, 0xFA, 0x47, 0x9B, 0x83, 0xA5, 0x66, 0xD0},
        {0x07, 0xBD, 0x9F, 0x26, 0xC8, 0x31, 0x0F, 0xB8},
        {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
        {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
        {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    },
    {
        {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
        {0x3F, 0x2C, 0x4E, 0xAA, 0x71, 0x48, 0x7A, 0xC9},
        {0x17, 0xFF, 0x9E, 0x21, 0x36, 0x90, 0xC7, 0x82},
        {0xBC, 0x5D, 0x9A, 0x5B, 0xEE, 0x7F, 0x42, 0xEB},
        {0x24, 0xF5, 0xDD, 0xF8, 0x7A, 0x77, 0x74, 0xE7},
        {0x3D, 0x70, 0x7C, 0x94, 0xDC, 0x84, 0xAD, 0x95},
        {0x1E, 0x6A, 0xF0, 0x37, 0x52, 0x7B, 0x11, 0xD4},
        {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    },
    {
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
        {0x8E, 0x4A, 0xD0, 0xA9, 0xA7, 0xFF, 0x20, 0xCA},
        {0x4C, 0x97, 0x9D, 0xBF, 0xB8, 0x3D, 0xB5, 0xBE},
        {0x0C, 0x5D, 0x24, 0x30, 0x9F, 0xCA, 0x6D, 0xBD},
        {0x50, 0x14, 0x33, 0xDE, 0xF1, 0x78, 0x95, 0xAD},
        {0x0C, 0x3C, 0xFA, 0xF9, 0xF0, 0xF2, 0x10, 0xC9},
        {0xF4, 0xDA, 0x06, 0xDB, 0xBF, 0x4E, 0x6F, 0xB3},
        {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
    },
    {
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
        {0x80, 0x69, 0x26, 0x80, 0x08, 0xF8, 0x49, 0xE7},
        {0x7D, 0x2D, 0x49, 0x54, 0xD0, 0x80, 0x40, 0xC1},
        {0xB6, 0xF2, 0xE6, 0x1B, 0x80, 0x5A, 0x36, 0xB4},
        {0x42, 0xAE, 0x9C, 0x1C, 0xDA, 0x67, 0x05, 0xF6},
        {0x9B, 0x75, 0xF7, 0xE0, 0x14, 0x8D, 0xB5, 0x80},
        {0xBF, 0x54, 0x98, 0xB9, 0xB7, 0x30, 0x5A, 0x88},
        {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
    },
    {
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
        {0xDC, 0x68, 0x08, 0x99, 0x97, 0xAE, 0xAF, 0x8C},
        {0xC3, 0x0E, 0x01, 0x16, 0x0E, 0x32, 0x06, 0xBA},
        {0xE0, 0x83, 0x01, 0xFA, 0xAB, 0x3E, 0x8F, 0xAC},
        {0x5C, 0xD5, 0x9C, 0xB8, 0x46, 0x9C, 0x7D, 0x84},
        {0xF1, 0xC6, 0xFE, 0x5C, 0x9D, 0xA5, 0x4F, 0xB7},
        {0x58, 0xB5, 0xB3, 0xDD, 0x0E, 0x28, 0xF1, 0xB0},
        {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
    },
};

// OrangeRx receivers expect this second half of the data code at row 3, column 7.
static const u8 orangerx_code[8] = {0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40};

// Which output channel each word of a packet carries.
static const u8 ch_map7[MAP_WORDS] = {1, 5, 2, 3, 0, 4, 6};
// Used for eight or more channels unless highspeed takes over up to ten. The two packets share no
// channel, so each channel goes out once per frame, apart from the repeat.
static const u8 ch_map12[2][MAP_WORDS] = {{1, 5, 2, 4, 6, 10, NO_CHANNEL},
                                          {0, 7, 3, 8, 9, 11, NO_CHANNEL}};
// Channels 1, 5, 2 and 3 stand in both packets and so are refreshed every 11 ms instead of every
// 22 ms. The other six are split between the packets.
static const u8 ch_map14[2][MAP_WORDS] = {{1, 5, 2, 3, 4, 6, 8}, {1, 5, 2, 3, 0, 7, 9}};

static const struct CYRF_RegValue init_vals[] = {
    {CYRF_03_TX_CFG, 0x3F},
    {CYRF_06_RX_CFG, 0x4A},
    {CYRF_12_DATA64_THOLD, 0x0A},
    {CYRF_1B_TX_OFFSET_LSB, 0x55},
    {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C},
    {CYRF_35_AUTOCAL_OFFSET, 0x14},
    {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_28_CLK_EN, 0x02},
};

static const struct CYRF_RegValue bind_vals[] = {
    {CYRF_03_TX_CFG, 0x3F},
    {CYRF_10_FRAMING_CFG, 0x4A},
    {CYRF_1E_RX_OVERRIDE, 0x14},
    {CYRF_1F_TX_OVERRIDE, 0x04},
    {CYRF_14_EOP_CTRL, 0x02},
};

// Switches the chip from bind settings to data. check_first_send also loads it after a reset,
// because init_vals covers neither the framing nor the override registers.
static const struct CYRF_RegValue transfer_vals[] = {
    {CYRF_03_TX_CFG, 0x2F},
    {CYRF_10_FRAMING_CFG, 0xEA},
    {CYRF_1E_RX_OVERRIDE, 0x00},
    {CYRF_1F_TX_OVERRIDE, 0x00},
};
// clang-format on

static u8 packet[PACKET_SIZE];
static u16 state;
static u8 channels[DSMX_HOPS];
static u8 chidx;
static u16 crc;
// Toggled with each channel change. The channel changes an even number of times per frame, so a
// packet's first sending uses crc and its repeat uses ~crc.
static u8 crcidx;
static u8 sop_col;
static u8 data_col;
static u8 num_channels;
// Stays set after the bind steps until the sticks move; meanwhile channel_word sends the failsafe
// value for channels that have one enabled.
static u8 binding;
static u8 model;
static u8 is_dsmx;
// Raw BCD pair from byte 9 of the GPS status frame, the top digits of the altitude in the position
// frame. It is checked for decimal digits before being kept and is zero after a start.
static u8 gps_altitude_high;
// Options that shape the frame, as they were at start.
static u8 telemetry;
static u8 orangerx;
// Lets channel_map choose ch_map14 for eight to ten channels.
static u8 highspeed; // sent in the GPS status frame, used by the next position frame

// Reads the model as it is now. The flight-log filter is looked up this way on each frame, while
// the settings that shape the radio frame are copied once by initialize, so they cannot change in
// mid frame.
static int option(int opt) {
    return Model.proto_opts[opt] == OPT_ON;
}

static void chip_setup(void) {
    CYRF_WriteRegisterTable(init_vals, ARRAY_SIZE(init_vals));
    CYRF_WritePreamble(PREAMBLE);
}

// Fills hops, which needs room for 23 entries, from the first four id bytes alone, so the same id
// gives the same list. Candidates come from a 32-bit generator whose wrap-around is part of the
// sequence; those with the wrong parity, already taken or in a full band are dropped. The band
// limits add up to 8 + 7 + 8 = 23, so the loop ends just as all three are full.
void DSM_HopChannels(const u8 *id, u8 *hops) {
    u32 base = ~((u32)id[0] << 24 | (u32)id[1] << 16 | (u32)id[2] << 8 | (u32)id[3]);
    static const u8 band_end[3] = {27, 51, 76};
    static const u8 band_room[3] = {8, 7, 8};
    u8 in_band[3] = {0, 0, 0};
    u32 t = base;
    int count = 0;
    while (count < DSMX_HOPS) {
        t = t * 1664525 + 1013904223;
        u8 n = (u8)((t >> 8) % DSMX_CH_SPREAD + DSMX_FIRST_CH);
        // All channels in a list share the parity of id[3], since base holds its complement: for
        // 0x14, only even channels are taken.
        if ((n & 1) == (base & 1)) continue;
        int taken = 0;
        for (int i = 0; i < count; i++)
            taken |= hops[i] == n;
        if (taken) continue;
        int band = n <= band_end[0] ? 0 : n <= band_end[1] ? 1 : 2;
        if (in_band[band] >= band_room[band]) continue;
        in_band[band]++;
        hops[count++] = n;
    }
}

// Two different channels drawn from the quietest ten.
static void dsm2_pick_channels(void) {
    u8 quiet[DSM2_SURVEY];
    CYRF_FindBestChannels(quiet, DSM2_SURVEY, DSM2_SURVEY_GAP, DSM2_SURVEY_MIN, DSM2_SURVEY_MAX);
    channels[0] = quiet[rand32() % DSM2_SURVEY];
    // A band too crowded for ten distinct picks can repeat one; never draw for ever.
    for (int tries = 0; tries < 100; tries++) {
        channels[1] = quiet[rand32() % DSM2_SURVEY];
        if (channels[1] != channels[0]) return;
    }
    for (int i = 0; i < DSM2_SURVEY; i++)
        if (quiet[i] != channels[0]) channels[1] = quiet[i];
}

// Needs crc, model, num_channels, is_dsmx and telemetry to be set, so initialize reaches it late.
// The first four bytes are sent twice and covered by a first sum; the second sum carries on from
// the first and takes in its two bytes as well.
static void build_bind_packet(void) {
    packet[0] = crc >> 8;
    packet[1] = crc & 0xFF;
    packet[2] = (u8)~cyrfmfg_id[2];
    packet[3] = (u8)(~cyrfmfg_id[3] + model);
    memcpy(&packet[4], &packet[0], 4);
    // For this identity the four bytes are A1, 8D, 51 and EB, together 618, so the first sum is
    // 368 + 2 * 618 = 1604, sent as 06 44.
    u16 sum = BIND_SUM_START;
    for (int i = 0; i < 8; i++)
        sum += packet[i];
    packet[8] = sum >> 8;
    packet[9] = sum & 0xFF;
    packet[10] = 0x01;
    packet[11] = num_channels;
    if (is_dsmx)
        packet[12] = num_channels <= 7 && !telemetry ? 0xA2 : 0xB2;
    else
        packet[12] = num_channels <= 7 ? 0x01 : 0x02;
    packet[13] = 0x00;
    for (int i = 8; i < 14; i++)
        sum += packet[i];
    packet[14] = sum >> 8;
    packet[15] = sum & 0xFF;
}

static void initialize_bind_state(void) {
    u8 code[16];
    CYRF_WriteRegisterTable(bind_vals, ARRAY_SIZE(bind_vals));
    CYRF_ConfigRFChannel(BIND_CHANNEL);
    memcpy(code, pncodes[0][BIND_PN_COL], 8);
    memcpy(code + 8, pncodes[0][BIND_PN_COL], 8);
    CYRF_ConfigDataCode(code, sizeof(code));
    build_bind_packet();
}

static const u8 *channel_map(int upper) {
    if (num_channels <= 7) return ch_map7;
    if (num_channels <= 10 && highspeed) return ch_map14[upper];
    return ch_map12[upper];
}

// Builds one word with the channel number above a value of the given width. With 11 bits,
// half_span is 2048 * 100 / 117 / 2 = 875, so full stick gives 1024 + 875 = 1899 and, for channel
// 5, the word 0x2F6B. With 10 bits the span is 437 either side of 512.
static u16 channel_word(u8 ch, int bits) {
    s32 max = 1 << bits;
    s32 half_span = max * 100 / 117 / 2;
    s32 value;
    if (binding && (Model.limits[ch].flags & CH_FAILSAFE_EN))
        value = Model.limits[ch].failsafe * half_span / 100 + max / 2;
    else
        value = Channels[ch] * half_span / CHAN_MAX_VALUE + max / 2;
    // A value outside the field would spill into the bits of the channel number, so it is held at
    // the ends.
    if (value < 0) value = 0;
    if (value > max - 1) value = max - 1;
    return (u16)(value | ch << bits);
}

static void build_data_packet(int upper) {
    // Moving the sticks ends binding before this packet's words are made, so it already carries
    // live values.
    if (binding && PROTOCOL_SticksMoved(0)) {
        PROTOCOL_SetBindState(0);
        binding = 0;
    }
    int bits = is_dsmx ? 11 : 10;
    const u8 *map = channel_map(upper);
    packet[0] = is_dsmx ? cyrfmfg_id[2] : (u8)~cyrfmfg_id[2];
    packet[1] = (u8)((is_dsmx ? cyrfmfg_id[3] : (u8)~cyrfmfg_id[3]) + model);
    for (int i = 0; i < MAP_WORDS; i++) {
        u8 ch = map[i];
        u16 word = EMPTY_WORD;
        // Channels the model lacks go out as 0xFFFF, but only in two-packet frames: with six
        // channels set, the single packet still carries channel 6, the seventh.
        if (ch != NO_CHANNEL && !(num_channels > 7 && ch > num_channels - 1)) {
            word = channel_word(ch, bits);
            // Bit 15 is free: the highest channel, 11, shifted by 11 bits is 0x5800.
            if (upper && i == 0) word |= UPPER_FLAG;
        }
        packet[2 + 2 * i] = word >> 8;
        packet[3 + 2 * i] = word & 0xFF;
    }
}

// Channel 13 gives row 1 for DSMX and row 3 for DSM2. DSMX channels start at 3, so the subtraction
// never goes negative.
static u8 pn_row(u8 channel) {
    return is_dsmx ? (u8)((channel - 2) % PN_ROWS) : channel % PN_ROWS;
}

// Tunes to the next channel of the list with its codes and the next CRC seed.
static void set_sop_data_crc(void) {
    u8 channel = channels[chidx];
    u8 row = pn_row(channel);
    u8 code[16];
    CYRF_ConfigRFChannel(channel);
    // With two channels, DSM2 keeps each channel on one seed. The 23 DSMX channels are an odd
    // number, so a channel gets the other seed on the next pass through the list.
    CYRF_ConfigCRCSeed(crcidx ? (u16)~crc : crc);
    CYRF_ConfigSOPCode(pncodes[row][sop_col]);
    memcpy(code, pncodes[row][data_col], 8);
    if (row == ORANGERX_ROW && data_col == ORANGERX_COL && orangerx)
        memcpy(code + 8, orangerx_code, 8);
    else
        memcpy(code + 8, pncodes[row][data_col + 1], 8);
    CYRF_ConfigDataCode(code, sizeof(code));
    chidx = (u8)((chidx + 1) % (is_dsmx ? DSMX_HOPS : DSM2_HOPS));
    crcidx = !crcidx;
}

// The loop is bounded, so a transmission that never completes cannot hang the callback. The caller
// gets the last status read, with or without the done bit.
static u8 poll_tx_status(int polls) {
    u8 status = 0;
    for (int i = 0; i < polls; i++) {
        status = CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        if (status & CYRF_TX_DONE) break;
    }
    return status;
}

// After the first sending of a packet. With telemetry on, a failed or stuck transmission
// resets the chip; the codes follow with the next channel.
static void check_first_send(void) {
    u8 status = poll_tx_status(TX_POLLS);
    if (!telemetry) return;
    if ((status & TX_FAILED_MASK) == CYRF_TX_ERROR ||
        (CYRF_ReadRegister(CYRF_02_TX_CTRL) & CYRF_TX_GO)) {
        CYRF_Reset();
        chip_setup();
        // TX_CFG becomes 0x2F here, and the model's power returns at the next DSM2_CH1_CHECK_B.
        CYRF_WriteRegisterTable(transfer_vals, ARRAY_SIZE(transfer_vals));
        CYRF_SetTxRxMode(TX_EN);
    }
}

static void start_receive(void) {
    CYRF_SetTxRxMode(RX_EN);
    CYRF_StartReceive();
}

// BCD digits, lowest nibble first; -1 when a nibble is not a decimal digit. Unsigned, so a
// value with its top bit set ends like any other.
static s32 bcd(u32 x) {
    // 0x1234 gives 1234 and 0x1A gives -1. Eight digits reach 99999999 at most, which fits. An
    // input of zero skips the loop and gives 0.
    s32 value = 0, place = 1;
    for (; x; x >>= 4, place *= 10) {
        u32 digit = x & 0xF;
        if (digit > 9) return -1;
        value += (s32)digit * place;
    }
    return value;
}

static void set_value(int idx, s32 value) {
    Telemetry.value[idx] = value;
    TELEMETRY_SetUpdated(idx);
}

// Frame types whose words go one by one into values.
struct word_list {
    u8 type;
    u8 count;
    u8 ids[MAP_WORDS];
};

// clang-format off
static const struct word_list word_lists[] = {
    {0x03, 1, {TELEM_DSM_AMPS1}},
    {0x11, 1, {TELEM_DSM_AIRSPEED}},
    {0x12, 2, {TELEM_DSM_ALTITUDE, TELEM_DSM_ALTITUDE_MAX}},
    {0x14, 7, {TELEM_DSM_GFORCE_X, TELEM_DSM_GFORCE_Y, TELEM_DSM_GFORCE_Z, TELEM_DSM_GFORCE_XMAX,
               TELEM_DSM_GFORCE_YMAX, TELEM_DSM_GFORCE_ZMAX, TELEM_DSM_GFORCE_ZMIN}},
    {0x18, 3, {TELEM_DSM_RXPCAP_AMPS, TELEM_DSM_RXPCAP_CAPACITY, TELEM_DSM_RXPCAP_VOLT}},
    {0x34, 3, {TELEM_DSM_FPCAP_AMPS, TELEM_DSM_FPCAP_CAPACITY, TELEM_DSM_FPCAP_TEMP}},
    {0x40, 7, {TELEM_DSM_VARIO_ALTITUDE, TELEM_DSM_VARIO_CLIMBRATE1, TELEM_DSM_VARIO_CLIMBRATE2,
               TELEM_DSM_VARIO_CLIMBRATE3, TELEM_DSM_VARIO_CLIMBRATE4, TELEM_DSM_VARIO_CLIMBRATE5,
               TELEM_DSM_VARIO_CLIMBRATE6}},
    {0x7F, 7, {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL,
               TELEM_DSM_FLOG_FADESR, TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS,
               TELEM_DSM_FLOG_VOLT1}},
    {0xFF, 7, {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL,
               TELEM_DSM_FLOG_FADESR, TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS,
               TELEM_DSM_FLOG_VOLT1}},
};
// clang-format on

static int little_endian(u8 type) {
    return (type >= 0x15 && type <= 0x18) || type == 0x34;
}

// Word n (1-7) of the frame, from bytes 2-15.
static u16 word(int n) {
    // Bytes 12 34 read as 0x1234, or as 0x3412 in a little-endian frame. The type is taken from
    // packet[0], so the received frame must still be in the buffer.
    const u8 *p = &packet[2 * n];
    return little_endian(packet[0]) ? (u16)(p[0] | p[1] << 8) : (u16)(p[0] << 8 | p[1]);
}

// Compares a flight log with the stored values: more than 15 holds rejects it, more holds than
// before accepts it without looking further, and otherwise no counter may rise by more than 510.
// From a stored 100, 610 passes and 611 does not; a fall passes. The stored values are found by
// counting on from TELEM_DSM_FLOG_FADESA, so those five ids must stay consecutive and in word
// order.
static int flight_log_plausible(void) {
    u16 holds = word(6);
    if (holds > FLOG_MAX_HOLDS) return 0;
    if (holds > (Telemetry.value[TELEM_DSM_FLOG_HOLDS] & 0xFFFF)) return 1;
    for (int n = 1; n <= 5; n++) {
        u16 w = word(n);
        if (n < 5 && w == NO_DATA) continue;
        s32 stored = Telemetry.value[TELEM_DSM_FLOG_FADESA + n - 1] & 0xFFFF;
        if (w - stored > FLOG_MAX_JUMP) return 0;
    }
    return 1;
}

static void parse_word_list(const struct word_list *list) {
    if ((list->type & 0x7F) == 0x7F && option(PROTOOPTS_FLOG_FILTER) && !flight_log_plausible())
        return;
    for (int n = 1; n <= list->count; n++) {
        u16 w = word(n);
        // A word of 0xFFFF still replaces the former value here, but is not marked as updated.
        Telemetry.value[list->ids[n - 1]] = w;
        if (w != NO_DATA) TELEMETRY_SetUpdated(list->ids[n - 1]);
    }
}

static void parse_powerbox(void) {
    static const u8 volts_caps[4] = {TELEM_DSM_PBOX_VOLT1, TELEM_DSM_PBOX_VOLT2,
                                     TELEM_DSM_PBOX_CAPACITY1, TELEM_DSM_PBOX_CAPACITY2};
    static const u8 alarms[4] = {TELEM_DSM_PBOX_ALARMV1, TELEM_DSM_PBOX_ALARMV2,
                                 TELEM_DSM_PBOX_ALARMC1, TELEM_DSM_PBOX_ALARMC2};
    for (int i = 0; i < 4; i++) {
        set_value(volts_caps[i], word(i + 1));
        // The stored alarm is the bit itself, so the four use 1, 2, 4 and 8 when set, not 1 each.
        set_value(alarms[i], packet[15] & (1 << i));
    }
}

static void parse_jetcat(void) {
    // All digits are decoded before anything is stored, so one bad nibble drops the whole frame
    // and leaves the former values.
    s32 throttle = bcd(packet[3]), pack = bcd(word(2)), pump = bcd(word(3));
    s32 rpm = bcd(word(4) & 0x0FFF), egt = bcd(word(6));
    if (throttle < 0 || pack < 0 || pump < 0 || rpm < 0 || egt < 0) return;
    set_value(TELEM_DSM_JETCAT_STATUS, packet[2]);
    set_value(TELEM_DSM_JETCAT_THROTTLE, throttle);
    set_value(TELEM_DSM_JETCAT_PACKVOLT, pack);
    set_value(TELEM_DSM_JETCAT_PUMPVOLT, pump);
    set_value(TELEM_DSM_JETCAT_RPM, rpm);
    set_value(TELEM_DSM_JETCAT_TEMPEGT, egt);
    set_value(TELEM_DSM_JETCAT_OFFCOND, packet[15]);
}

static void parse_esc(void) {
    set_value(TELEM_DSM_ESC_RPM, word(1) * 10);
    set_value(TELEM_DSM_ESC_VOLT1, word(2));
    set_value(TELEM_DSM_ESC_TEMP1, word(3));
    set_value(TELEM_DSM_ESC_AMPS1, word(4));
    set_value(TELEM_DSM_ESC_TEMP2, word(5));
    set_value(TELEM_DSM_ESC_AMPS2, packet[12]);
    set_value(TELEM_DSM_ESC_VOLT2, packet[13] * 5);
    set_value(TELEM_DSM_ESC_THROTTLE, packet[14] * 5);
    set_value(TELEM_DSM_ESC_OUTPUT, packet[15] * 5);
}

static void parse_rpm_volt_temp(void) {
    u16 period = word(1);
    s16 fahrenheit = (s16)word(3);
    // A period of 3000 gives 20000. Periods under 200 and the no-reading word give 0, which also
    // keeps a zero period out of the division.
    s32 rpm = period == NO_DATA || period < RPM_MIN_PERIOD ? 0 : RPM_PERIOD_UNITS / period;
    set_value(TELEM_DSM_FLOG_RPM1, rpm);
    set_value(TELEM_DSM_FLOG_VOLT2, word(2));
    // 212 gives (1060 - 160) / 9 = 100. The signed read is needed for temperatures below zero.
    set_value(TELEM_DSM_FLOG_TEMP1, fahrenheit == TEMP_NO_READING ? 0 : (fahrenheit * 5 - 160) / 9);
}

// Degrees in p[3], minutes times 10000 in p[0..2], all BCD; -1 when not a position.
static s32 coordinate(const u8 *p, s32 extra_degrees, s32 max_degrees) {
    s32 degrees = bcd(p[3]);
    // With degrees 0x45 and p[0..2] of 50 34 12, this gives 123450, or 12.3450 minutes, and the
    // result is 162000000 + 740700 = 162740700.
    s32 minutes = bcd((u32)p[2] << 16 | (u32)p[1] << 8 | p[0]);
    if (degrees < 0 || minutes < 0 || minutes >= MAX_MINUTES_4) return -1;
    if (degrees + extra_degrees > max_degrees) return -1;
    return (degrees + extra_degrees) * MS_PER_DEGREE + minutes * MS_PER_MINUTE_4;
}

static void parse_gps_position(void) {
    u8 flags = packet[15];
    // The byte from the status frame supplies the two top digits and the low two are zero, which
    // multiplies by 100: a high byte of 0x01 and a word of 0x2345 give 1234500.
    s32 altitude = bcd((u32)gps_altitude_high << 24 | (u32)word(1) << 8);
    s32 latitude = coordinate(&packet[4], 0, MAX_LAT_DEGREES);
    // A degrees byte holds only two digits, so bit 2 of the flags adds the missing 100.
    s32 longitude = coordinate(&packet[8], flags & 0x04 ? 100 : 0, MAX_LONG_DEGREES);
    s32 heading = bcd(word(6));
    if (altitude < 0 || latitude < 0 || longitude < 0 || heading < 0) return;
    Telemetry.gps.altitude = flags & 0x80 ? -altitude : altitude;
    Telemetry.gps.latitude = flags & 0x01 ? latitude : -latitude;
    Telemetry.gps.longitude = flags & 0x02 ? longitude : -longitude;
    Telemetry.gps.heading = (u16)heading;
    TELEMETRY_SetUpdated(TELEM_GPS_ALT);
    TELEMETRY_SetUpdated(TELEM_GPS_LAT);
    TELEMETRY_SetUpdated(TELEM_GPS_LONG);
    TELEMETRY_SetUpdated(TELEM_GPS_HEADING);
}

static void parse_gps_status(void) {
    s32 speed = bcd(word(1));
    s32 seconds = bcd(packet[5]), minutes = bcd(packet[6]), hours = bcd(packet[7]);
    s32 satellites = bcd(packet[8]);
    if (speed < 0 || seconds < 0 || seconds > 59 || minutes < 0 || minutes > 59 || hours < 0 ||
        hours > 23 || satellites < 0 || bcd(packet[9]) < 0)
        return;
    // A speed of 100 gives 555600 >> 2 = 138900, then 5144.
    Telemetry.gps.velocity = (u32)((speed * 5556) >> 2) / 27; // tenths of a knot to mm/s
    // Six bits each are enough for the checked minutes and seconds: 12:34:56 becomes 51384.
    Telemetry.gps.time = (u32)hours << 12 | (u32)minutes << 6 | (u32)seconds;
    Telemetry.gps.satcount = (u8)satellites;
    gps_altitude_high = packet[9];
    TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
    TELEMETRY_SetUpdated(TELEM_GPS_SATCOUNT);
}

// Every frame is a whole buffer; anything shorter is not read as one.
static void parse_telemetry_packet(u8 len) {
    if (len < PACKET_SIZE) return;
    u8 type = packet[0];
    for (unsigned i = 0; i < ARRAY_SIZE(word_lists); i++)
        if (word_lists[i].type == type) {
            parse_word_list(&word_lists[i]);
            return;
        }
    switch (type) {
    case 0x0A:
        parse_powerbox();
        break;
    case 0x15:
        parse_jetcat();
        break;
    case 0x16:
        parse_gps_position();
        break;
    case 0x17:
        parse_gps_status();
        break;
    case 0x20:
        parse_esc();
        break;
    case 0x7E:
    case 0xFE:
        parse_rpm_volt_temp();
        break;
    default:
        break;
    }
}

static void receive_check(void) {
    u8 rx = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    // The complete and error bits may not rise together, so a frame that looks good has its status
    // read once more and the two results combined before it is accepted.
    if ((rx & 0x03) == RX_IRQ_DONE) rx |= CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((rx & RX_IRQ_MASK) != RX_IRQ_DONE) return;
    CYRF_WriteRegister(CYRF_07_RX_IRQ_STATUS, RX_IRQ_CLEAR);
    u8 count = CYRF_ReadRegister(CYRF_09_RX_COUNT);
    // The chip can report more than the buffer holds; only the buffer is read.
    u8 len = count < PACKET_SIZE ? count : PACKET_SIZE;
    // Overwrites the sent packet, which is finished with by now: the next WRITE_A step builds a
    // new one.
    CYRF_ReadDataPacketLen(packet, len);
    parse_telemetry_packet(len);
}

// With one packet per frame the receiver is restarted for the rest of the frame.
static void restart_receive(void) {
    u8 xact = CYRF_ReadRegister(CYRF_0F_XACT_CFG);
    CYRF_WriteRegister(CYRF_0F_XACT_CFG, xact | XACT_FORCE_END);
    for (int i = 0; i < XACT_POLLS; i++)
        if (!(CYRF_ReadRegister(CYRF_0F_XACT_CFG) & XACT_FORCE_END)) break;
    CYRF_StartReceive();
}

// After the repeat of a packet: without telemetry on to the next channel, with it a receive
// window that ends the half frame.
static u16 after_last_send(u16 next_state, u16 delay) {
    if (!telemetry) {
        set_sop_data_crc();
        state = next_state;
        return delay;
    }
    start_receive();
    // Leads from a CHECK_B step to the read step declared right after it.
    state++;
    return 4840;
}

// The delays along each data path add up to 22000: with one packet and no telemetry 1550 + 2460 +
// 1550 + 16440, and with telemetry 1550 + 2460 + 1550 + 4840 + 11000 + 600. A two-packet frame is
// two halves of 11000. Changing one delay alters the frame length unless another makes up for it.
static u16 dsm2_cb(void) {
    switch (state) {
    case DSM2_BIND_WRITE:
        CYRF_WriteDataPacket(packet);
        state = DSM2_BIND_CHECK;
        return 8500;
    case DSM2_BIND_CHECK:
        CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        state = DSM2_CHANSEL;
        return 1500;
    case DSM2_CHANSEL:
        CYRF_WriteRegisterTable(transfer_vals, ARRAY_SIZE(transfer_vals));
        CYRF_SetTxRxMode(TX_EN);
        chidx = 0;
        crcidx = 0;
        set_sop_data_crc();
        state = DSM2_CH1_WRITE_A;
        return 10000;
    case DSM2_CH1_WRITE_A:
    case DSM2_CH2_WRITE_A:
        build_data_packet(state == DSM2_CH2_WRITE_A);
        CYRF_WriteDataPacket(packet);
        state++;
        return 1550;
    case DSM2_CH1_CHECK_A:
    case DSM2_CH2_CHECK_A:
        check_first_send();
        // Must come after check_first_send, whose reset loses the channel, seed and codes. The
        // packet buffer is left alone, as the next step sends it again.
        set_sop_data_crc();
        state++;
        return 2460;
    case DSM2_CH1_WRITE_B:
    case DSM2_CH2_WRITE_B:
        CYRF_WriteDataPacket(packet);
        state++;
        return 1550;
    case DSM2_CH1_CHECK_B:
        poll_tx_status(TX_POLLS_LAST);
        // The power again: the range test may have changed it.
        CYRF_WriteRegister(CYRF_03_TX_CFG, TX_CFG_DATA | (u8)Model.tx_power);
        if (num_channels <= 7) return after_last_send(DSM2_CH1_WRITE_A, 16440);
        return after_last_send(DSM2_CH2_WRITE_A, 5440);
    case DSM2_CH1_READ:
        receive_check();
        if (num_channels <= 7) {
            restart_receive();
            state = DSM2_CH2_READ;
            return 11000;
        }
        CYRF_SetTxRxMode(TX_EN);
        set_sop_data_crc();
        state = DSM2_CH2_WRITE_A;
        return 600;
    case DSM2_CH2_CHECK_B:
        poll_tx_status(TX_POLLS_LAST);
        return after_last_send(DSM2_CH1_WRITE_A, 5440);
    default: // DSM2_CH2_READ
        receive_check();
        CYRF_SetTxRxMode(TX_EN);
        set_sop_data_crc();
        state = DSM2_CH1_WRITE_A;
        return 600;
    }
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    CYRF_Reset();
    chip_setup();
    is_dsmx = Model.protocol == PROTOCOL_DSMX;
    telemetry = option(PROTOOPTS_TELEMETRY);
    orangerx = option(PROTOOPTS_ORANGERX);
    highspeed = option(PROTOOPTS_HIGHSPEED);
    if (is_dsmx)
        DSM_HopChannels(cyrfmfg_id, channels);
    else
        dsm2_pick_channels();
    crc = (u16) ~((cyrfmfg_id[0] << 8) + cyrfmfg_id[1]);
    crcidx = 0;
    // The mask keeps the result within 0 to 7, so data_col + 1 is at most 8, the last column. Here
    // the sum is 384, giving 0 and so a data_col of 7.
    sop_col = (cyrfmfg_id[0] + cyrfmfg_id[1] + cyrfmfg_id[2] + 2) & 7;
    data_col = 7 - sop_col;
    model = 0;
    num_channels = Model.num_channels;
    if (num_channels < MIN_CHANNELS) num_channels = MIN_CHANNELS;
    if (num_channels > MAX_CHANNELS) num_channels = MAX_CHANNELS;
    gps_altitude_high = 0;
    if (bind) {
        state = DSM2_BIND_WRITE;
        PROTOCOL_SetBindState(BIND_TIME_MS);
        initialize_bind_state();
        binding = 1;
    } else {
        state = DSM2_CHANSEL;
        binding = 0;
    }
    CYRF_SetTxRxMode(TX_EN);
    CLOCK_StartTimer(10000, dsm2_cb);
}

intptr_t DSM2_Cmds(enum ProtoCmds cmd) {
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
        return CYRF_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return MAX_CHANNELS;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 7;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)dsm_opts;
    case PROTOCMD_TELEMETRYSTATE:
        // This follows the model option at once, while the frame itself changes only at the next
        // start.
        return option(PROTOOPTS_TELEMETRY) ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
