/*
 * Runs the FrSky X radio link as a state machine driven by a timer. FRSKYX_Cmds starts it through
 * initialize, which derives the id and hop skip, calibrates every channel and starts the timer.
 * From then on frskyx_cb does one step per call and returns the delay to the next: bind packets
 * first if asked for, then a repeating cycle of sending, switching to receive and reading
 * telemetry. The steps share the file's static variables, and telemetry bytes go on to the S.Port
 * parser through hub.
 */
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"
#include "telemetry.h"

#include <string.h>

// FrSky X (D16) on the CC2500: one 30-byte packet per 9 ms frame carrying 8 of 16 channel
// slots (the halves alternate), a 47-channel hop sequence with a per-transmitter skip, a
// failsafe cycle, and a receive window for the 17-byte telemetry frame with its S.Port stream.
//
// The frame steps are counted in units of 100 us (a frame is 90 units, 9 ms): delays are
// returned in microseconds, as every protocol returns them, so the desktop's millisecond for
// a microsecond slows this protocol exactly as much as every other one.

#define US_PER_UNIT     100
#define PACKET_LEN      30
#define TELEM_LEN       17
#define NUM_HOPS        47
// An index, not a channel: it selects the extra last row of calData.
#define BIND_HOP        47 // the bind channel 0
#define BIND_PACKETS    50
#define CAL_WAIT_US     900
#define BIND_ADDRESS    0x03
#define FAILSAFE_PERIOD 64
#define FS_ACTIVE       0x10
#define SEQ_RESTART     8
#define AD2GAIN_DEFAULT 100
#define BAUD_SPORT      57600
#define RXBYTES_MASK    0x7F
#define UPPER_SLOTS     2048 // slots 8-15 carry their value + 2048
#define CH_CENTER       1024
#define CH_MIN          1
#define CH_MAX          2046
#define CH_SCALE        751 // +-100 % = +-751 around 1024

// While binding, state is also the number of packets sent, 0 to 49. Counting on from there reaches
// FRSKY_BIND_DONE at 50 and then the data steps, so these values must stay consecutive.
enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

// Indexes into Model.proto_opts, in the order of the entries in frskyx_opts. The failsafe values
// below likewise follow the order of its "Hold", "NoPulse" and "RX" choices.
enum { PROTO_OPTS_FAILSAFE, PROTO_OPTS_AD2GAIN, PROTO_OPTS_FREQFINE };
enum { FAILSAFE_HOLD, FAILSAFE_NOPULSE, FAILSAFE_RX };

// clang-format off
static const char *frskyx_opts[] = {
    "Failsafe", "Hold", "NoPulse", "RX", NULL,
    "AD2GAIN", "0", "2000", "655361", NULL,
    "Freq-Fine", "-127", "127", NULL,
    NULL,
};

// Base settings, written in table order. initialize_data later replaces the values of MCSM0, ADDR
// and PKTCTRL1, and the fine tuning replaces FSCTRL0.
static const struct CC2500_RegValue chip_setup[] = {
    {CC2500_02_IOCFG0, 0x06},   {CC2500_00_IOCFG2, 0x06},   {CC2500_17_MCSM1, 0x0C},
    {CC2500_18_MCSM0, 0x18},    {CC2500_06_PKTLEN, 0x1E},   {CC2500_07_PKTCTRL1, 0x04},
    {CC2500_08_PKTCTRL0, 0x01}, {CC2500_3E_PATABLE, 0xFF},  {CC2500_0B_FSCTRL1, 0x0A},
    {CC2500_0C_FSCTRL0, 0x00},  {CC2500_0D_FREQ2, 0x5C},    {CC2500_0E_FREQ1, 0x76},
    {CC2500_0F_FREQ0, 0x27},    {CC2500_10_MDMCFG4, 0x7B},  {CC2500_11_MDMCFG3, 0x61},
    {CC2500_12_MDMCFG2, 0x13},  {CC2500_13_MDMCFG1, 0x23},  {CC2500_14_MDMCFG0, 0x7A},
    {CC2500_15_DEVIATN, 0x51},  {CC2500_19_FOCCFG, 0x16},   {CC2500_1A_BSCFG, 0x6C},
    {CC2500_1B_AGCCTRL2, 0x43}, {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91},
    {CC2500_21_FREND1, 0x56},   {CC2500_22_FREND0, 0x10},   {CC2500_23_FSCAL3, 0xA9},
    {CC2500_24_FSCAL2, 0x0A},   {CC2500_25_FSCAL1, 0x00},   {CC2500_26_FSCAL0, 0x11},
    {CC2500_29_FSTEST, 0x59},   {CC2500_2C_TEST2, 0x88},    {CC2500_2D_TEST1, 0x31},
    {CC2500_2E_TEST0, 0x0B},    {CC2500_03_FIFOTHR, 0x07},  {CC2500_09_ADDR, 0x00},
    {CC2500_07_PKTCTRL1, 0x04},
};

// Frames recorded from a receiver, replayed on the desktop where nothing is received. Their
// id and CRC bytes are rewritten on replay (the id as this transmitter's, the CRC over the
// recorded payload), so that the frames pass the check a received frame must pass.
static const u8 telem_test[][TELEM_LEN] = {
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x88, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0xD3, 0xBA, 0x56, 0xC4, 0x28},
    {0x0E, 0x20, 0xE6, 0x02, 0xA7, 0x10, 0x06, 0x7E, 0x1A, 0x10, 0x10, 0x01, 0x2D, 0x7F, 0x18, 0xEA, 0x48},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0xFF, 0xFF, 0xFF, 0x7E, 0x1A, 0x10, 0x91, 0xBB, 0xE4, 0xB3},
};
// clang-format on

// Entries 0-46: (2 - 25 i) mod 235; then 0, 29, 3 so that the last bind chunk has five.
struct hop_table {
    u8 ch[NUM_HOPS + 3];
    constexpr hop_table() : ch() {
        // The remainder of a negative number is negative in C++, hence the added 235: entry 1 is 2
        // - 25 = -23, which becomes 212.
        for (int i = 0; i < NUM_HOPS; i++)
            ch[i] = (u8)(((2 - 25 * i) % 235 + 235) % 235);
        ch[NUM_HOPS] = 0;
        ch[NUM_HOPS + 1] = 29;
        ch[NUM_HOPS + 2] = 3;
    }
};
static constexpr hop_table hop_data;

// The bit-reflected CRC-16 table of polynomial 0x8408, used in the unreflected update order.
struct crc_table {
    u16 v[256];
    constexpr crc_table() : v() {
        for (int i = 0; i < 256; i++) {
            // Eight shift steps per entry; entry 1 comes out as 0x1189.
            u16 c = (u16)i;
            for (int b = 0; b < 8; b++)
                c = (c & 1) ? (u16)((c >> 1) ^ 0x8408) : (u16)(c >> 1);
            v[i] = c;
        }
    }
};
static constexpr crc_table CRCTable;

static u8 packet[PACKET_LEN];
static u32 state;
static u16 fixed_id;
// ctr and counter_rst are chanskip split up for sending: chanskip = 4 * counter_rst + ctr. channr
// is the index of the current hop in hop_data, not a channel number.
static u8 chanskip, ctr, counter_rst, channr;
// Three calibration values per hop, with one more row for the bind channel.
static u8 calData[NUM_HOPS + 1][3];
static s8 fine;
// Sequence numbers of the telemetry link, 0 to 3 in normal running; SEQ_RESTART marks a link that
// is starting over.
static u8 seq_last_sent, seq_last_rcvd;
// The first slot of the next frame, 0 or 8.
static u8 chan_offset;
static u8 FS_flag, failsafe_chan;
static u16 failsafe_count;
static u8 replay_next;
static struct frsky_hub hub;

static u16 crc(const u8 *data, int len) {
    u16 c = 0;
    for (int i = 0; i < len; i++)
        c = (u16)((c << 8) ^ CRCTable.v[((c >> 8) ^ data[i]) & 0xFF]);
    return c;
}

// CRC of bytes 3..end-1, high byte first in the two bytes at end.
static void put_crc(u8 *p, int end) {
    u16 c = crc(p + 3, end - 3);
    p[end] = (u8)(c >> 8);
    p[end + 1] = (u8)c;
}

static void frskyX_init(void) {
    CC2500_Reset();
    CC2500_WriteRegisterTable(chip_setup, ARRAY_SIZE(chip_setup));
    // This must follow the table, which sets the same register to 0.
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    CC2500_Strobe(CC2500_SIDLE);
}

// Calibrates one channel and keeps the result, so that a hop needs only register writes. The wait
// gives the chip time to finish before the values are read; over all 48 channels the waits add up
// to about 43 ms.
static void calibrate(int hop, u8 channel) {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
    CC2500_Strobe(CC2500_SCAL);
    _usleep(CAL_WAIT_US);
    calData[hop][0] = CC2500_ReadReg(CC2500_23_FSCAL3);
    calData[hop][1] = CC2500_ReadReg(CC2500_24_FSCAL2);
    calData[hop][2] = CC2500_ReadReg(CC2500_25_FSCAL1);
}

static void initialize_data(int bind_address) {
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    // Turns off the chip's automatic calibration, so that the values set_start writes stay in
    // force.
    CC2500_WriteReg(CC2500_18_MCSM0, 0x08);
    // The address is the second byte of the packets: 0x03 while binding, the low id byte
    // afterwards. It has to change when binding ends, which is why frskyx_cb calls this function
    // again.
    CC2500_WriteReg(CC2500_09_ADDR, bind_address ? BIND_ADDRESS : (u8)(fixed_id & 0xFF));
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x05);
}

// Takes a hop index and tunes to it with the stored calibration. The chip is put in idle first, as
// the channel must not change while it sends or receives.
static void set_start(int hop) {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_23_FSCAL3, calData[hop][0]);
    CC2500_WriteReg(CC2500_24_FSCAL2, calData[hop][1]);
    CC2500_WriteReg(CC2500_25_FSCAL1, calData[hop][2]);
    CC2500_WriteReg(CC2500_0A_CHANNR, hop == BIND_HOP ? 0 : hop_data.ch[hop]);
}

static void frskyX_build_bind_packet(void) {
    memset(packet, 0, PACKET_LEN);
    packet[0] = 0x1D;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = (u8)fixed_id;
    packet[4] = (u8)(fixed_id >> 8);
    // Each bind packet carries five hop entries and their start index. State 13 gives index 15,
    // and index 45 uses the three extra entries. Ten packets cover the table, so the 50 packets
    // send it five times.
    int k = (int)(state % 10) * 5;
    packet[5] = (u8)k;
    for (int i = 0; i < 5; i++)
        packet[6 + i] = hop_data.ch[k + i];
    packet[11] = 0x02;
    packet[12] = 0x10;
    put_crc(packet, 28);
}

// A slot's 12-bit value; slots 8-15 are the upper half.
static u16 scaleForPXX(int chan, int failsafe) {
    int upper = chan > 7;
    // A slot beyond the model's channels repeats the slot eight below it, so with 12 channels slot
    // 12 copies slot 4. The call to itself goes one level deep at most, as the lower slot is not
    // upper. For failsafe, or in the lower half, the slot is centred.
    if (chan >= Model.num_channels) {
        if (upper && !failsafe) return (u16)(scaleForPXX(chan - 8, 0) + UPPER_SLOTS);
        return upper ? CH_CENTER + UPPER_SLOTS : CH_CENTER;
    }
    s32 value;
    if (!failsafe) {
        value = Channels[chan];
    } else if (Model.limits[chan].flags & CH_FAILSAFE_EN) {
        value = Model.limits[chan].failsafe * 100;
    } else if (Model.proto_opts[PROTO_OPTS_FAILSAFE] == FAILSAFE_HOLD) {
        // Hold (2047) and no pulse (0) lie just outside the range 1 to 2046 that channel values
        // are limited to, so a position cannot be mistaken for either.
        return upper ? 4095 : 2047;
    } else {
        return upper ? UPPER_SLOTS : 0;
    }
    // Full deflection gives 751 + 1024 = 1775, or 3823 in an upper slot.
    value = value * CH_SCALE / CHAN_MAX_VALUE + CH_CENTER;
    if (value < CH_MIN) value = CH_MIN;
    if (value > CH_MAX) value = CH_MAX;
    return (u16)(value + (upper ? UPPER_SLOTS : 0));
}

// Runs once per frame before the slots are filled. A cycle starts when more than FAILSAFE_PERIOD
// frames have been counted and the lower half is next. It then moves on one channel per frame up
// to the model's last, and the frame after that clears the flag and restarts the count. With the
// RX choice no cycle starts.
static void next_failsafe_step(void) {
    if (FS_flag == 0 && failsafe_count > FAILSAFE_PERIOD && chan_offset == 0 &&
        Model.proto_opts[PROTO_OPTS_FAILSAFE] != FAILSAFE_RX) {
        FS_flag = FS_ACTIVE;
        failsafe_chan = 0;
    } else if ((FS_flag & FS_ACTIVE) && failsafe_chan < Model.num_channels - 1) {
        // The low nibble advances by 2 and wraps while the active bit stays set: 0x10, 0x12, up to
        // 0x1E, then 0x10 again.
        FS_flag = (u8)(((FS_flag + 2) & 0x0F) | FS_ACTIVE);
        failsafe_chan++;
    } else if (FS_flag & FS_ACTIVE) {
        FS_flag = 0;
        failsafe_count = 0;
    }
    failsafe_count++;
}

static void frskyX_data_frame(void) {
    next_failsafe_step();
    memset(packet, 0, PACKET_LEN);
    packet[0] = 0x1D;
    packet[1] = (u8)fixed_id;
    packet[2] = (u8)(fixed_id >> 8);
    packet[3] = 0x02;
    // channr is at most 46 and fits in the low six bits, leaving the top two for ctr. With the
    // next byte this carries the whole skip: a skip of 30 is sent as ctr 2 and counter_rst 7.
    packet[4] = (u8)((ctr << 6) + channr);
    packet[5] = counter_rst;
    packet[6] = 0x10;
    int fs_slot = (FS_flag & FS_ACTIVE) ? ((failsafe_chan & 7) | chan_offset) : -1;
    if (fs_slot >= 0) packet[7] = FS_flag;
    for (int pair = 0; pair < 4; pair++) {
        int slot = chan_offset + 2 * pair;
        u16 a = slot == fs_slot ? scaleForPXX(failsafe_chan, 1) : scaleForPXX(slot, 0);
        u16 b = slot + 1 == fs_slot ? scaleForPXX(failsafe_chan, 1) : scaleForPXX(slot + 1, 0);
        // Two 12-bit values fill three bytes, low bits first: 0x6EF and 0x400 become EF 06 40. The
        // four pairs take bytes 9 to 20.
        packet[9 + 3 * pair] = (u8)a;
        packet[10 + 3 * pair] = (u8)(((a >> 8) & 0x0F) | (b << 4));
        packet[11 + 3 * pair] = (u8)(b >> 4);
    }
    packet[21] = (u8)(seq_last_sent << 4 | seq_last_rcvd);
    // The sent number cycles through 0 to 3 only once the link is running. Before that it stays at
    // 0 while the received number is 8. After a restart, 8 is sent once with a received number of
    // 0, and counting goes on from 1.
    if (seq_last_sent <= 7 && seq_last_rcvd <= 7)
        seq_last_sent = (seq_last_sent + 1) % 4;
    else if (seq_last_rcvd == 0)
        seq_last_sent = 1;
    // The other half is sent in the next frame. This has to come after the slots are filled.
    chan_offset ^= 8;
    put_crc(packet, 28);
}

// Takes a frame only if its length, first byte, id and CRC all match; until then nothing is
// changed. The last two bytes are the signal strength and link quality added by the chip, so the
// CRC leaves them out.
static void frsky_check_telemetry(const u8 *pkt, int len) {
    if (len != TELEM_LEN || pkt[0] != 0x0E) return;
    if (pkt[1] != (u8)fixed_id || pkt[2] != (u8)(fixed_id >> 8)) return;
    u16 c = crc(pkt + 3, 10);
    if (pkt[13] != (u8)(c >> 8) || pkt[14] != (u8)c) return;

    // The top bit tells which of two readings this byte carries.
    if (pkt[4] & 0x80) {
        Telemetry.value[TELEM_FRSKY_RSSI] = pkt[4] & 0x7F;
        TELEMETRY_SetUpdated(TELEM_FRSKY_RSSI);
    } else {
        Telemetry.value[TELEM_FRSKY_VOLT1] = pkt[4] * 10;
        TELEMETRY_SetUpdated(TELEM_FRSKY_VOLT1);
    }
    Telemetry.value[TELEM_FRSKY_LQI] = pkt[len - 1] & 0x7F;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LQI);
    // The strength byte is signed and in half-dB steps: 0xEA is -22, which gives -11 - 70 = -81.
    Telemetry.value[TELEM_FRSKY_LRSSI] = (s8)pkt[len - 2] / 2 - 70;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LRSSI);

    u8 seq = pkt[5] >> 4;
    // A restart from the receiver sets both numbers back, and the next data frame answers it. In
    // all three cases the stream bytes below are still parsed; after a reset to idle, those before
    // the next start marker are skipped.
    if (seq == SEQ_RESTART) {
        seq_last_sent = SEQ_RESTART;
        seq_last_rcvd = 0;
        hub.dataState = STATE_DATA_IDLE;
    } else if ((seq & 3) == (seq_last_rcvd + 1) % 4) {
        seq_last_rcvd = seq & 3;
    } else {
        hub.dataState = STATE_DATA_IDLE; // a packet split across frames is lost
    }
    // At most six stream bytes fit between this count and the CRC at byte 13.
    if (pkt[6] > 6) return;
    // Read again for each frame, so a changed option takes effect without a restart.
    hub.ad2gain = (u16)Model.proto_opts[PROTO_OPTS_AD2GAIN];
    for (int i = 0; i < pkt[6]; i++)
        FRSKY_ParseSportByte(&hub, pkt[7 + i]);
}

static void replay_telemetry(void) {
    u8 frame[TELEM_LEN];
    memcpy(frame, telem_test[replay_next], TELEM_LEN);
    replay_next = (u8)((replay_next + 1) % ARRAY_SIZE(telem_test));
    frame[1] = (u8)fixed_id;
    frame[2] = (u8)(fixed_id >> 8);
    // The id bytes lie outside the CRC range; the sum is made over the recorded payload alone.
    put_crc(frame, 13);
    frsky_check_telemetry(frame, TELEM_LEN);
}

static void receive_telemetry(void) {
    if (SPI_ProtoLoopback()) {
        replay_telemetry();
        return;
    }
    u8 count = CC2500_ReadReg(CC2500_3B_RXBYTES) & RXBYTES_MASK;
    // The upper limit also keeps the read inside packet, which doubles as the receive buffer. That
    // is possible because each send rebuilds packet from zero.
    if (count == 0 || count > PACKET_LEN) return; // nothing, or more than a frame
    CC2500_ReadData(packet, count);
    frsky_check_telemetry(packet, count);
}

static void send_packet(void) {
    CC2500_SetPower((int)Model.tx_power);
    // Drops leftover received bytes, so that the next telemetry read begins at the start of a
    // frame. The chip is already idle here, since set_start runs just before.
    CC2500_Strobe(CC2500_SFRX);
    if (state < FRSKY_BIND_DONE)
        frskyX_build_bind_packet();
    else
        frskyX_data_frame();
    CC2500_Strobe(CC2500_SIDLE);
    // The first byte is the length without itself, 0x1D = 29, so 30 bytes are written.
    CC2500_WriteData(packet, (u8)(packet[0] + 1));
}

// Does the work of the current state, moves to the next and returns the delay in microseconds. The
// four data steps return 55, 2, 30 and 3 units, which add up to the 90 of a frame; lengthening one
// means shortening another.
static u16 frskyx_cb(void) {
    switch (state) {
    case FRSKY_BIND_DONE:
        PROTOCOL_SetBindState(0);
        initialize_data(0);
        channr = 0;
        state++;
        return 1 * US_PER_UNIT;
    case FRSKY_DATA1:
        // Lets the fine tuning be changed while the link runs.
        if (Model.proto_opts[PROTO_OPTS_FREQFINE] != fine) {
            fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
            CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        }
        CC2500_SetTxRxMode(TX_EN);
        set_start(channr);
        send_packet();
        // Moves on only after sending, because the packet contains the hop it is sent on. The
        // receive steps do not retune, so telemetry is heard on the channel just used.
        channr = (u8)((channr + chanskip) % NUM_HOPS);
        state++;
        return 55 * US_PER_UNIT;
    case FRSKY_DATA2:
        CC2500_SetTxRxMode(RX_EN);
        CC2500_Strobe(CC2500_SIDLE);
        state++;
        return 2 * US_PER_UNIT;
    case FRSKY_DATA3:
        CC2500_Strobe(CC2500_SRX);
        state++;
        return 30 * US_PER_UNIT;
    case FRSKY_DATA4:
        receive_telemetry();
        state = FRSKY_DATA1;
        return 3 * US_PER_UNIT;
    default: // a bind step
        set_start(BIND_HOP);
        send_packet();
        state++;
        return 90 * US_PER_UNIT;
    }
}

// The hop skip: 1-46 from a generator seeded with the transmitter id.
static void set_chanskip(u32 id) {
    u32 lfsr = id;
    // A skip of 0 would stay on one channel, so it is drawn again. As 47 is prime, every other
    // skip visits all the hops before repeating.
    do
        chanskip = (u8)((rand32_r(&lfsr, 0) & 0xFEFEFEFE) % NUM_HOPS);
    while (chanskip == 0);
    ctr = chanskip % 4;
    counter_rst = (u8)((chanskip - ctr) >> 2);
}

static void initialize(int bind) {
    // Stopped first, so that the callback cannot run on half-prepared state.
    CLOCK_StopTimer();
    fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
    u32 id = FRSKY_TxId();
    // Packets carry just the low 16 bits of the id, while the hop skip is drawn from all 32.
    fixed_id = (u16)id;
    failsafe_count = 0;
    chan_offset = FS_flag = failsafe_chan = channr = 0;
    seq_last_sent = 0;
    // Together with a sent number of 0 this tells the receiver that the telemetry link has yet to
    // start.
    seq_last_rcvd = SEQ_RESTART;
    replay_next = 0;
    FRSKY_HubInit(&hub, (u16)Model.proto_opts[PROTO_OPTS_AD2GAIN]);
    Telemetry.value[TELEM_FRSKY_MIN_CELL] = TELEMETRY_GetMaxValue(TELEM_FRSKY_MIN_CELL);
    UART_SetDataRate(BAUD_SPORT);
    set_chanskip(id);

    // Needs fine to be set already, and must come before calibration, which works with the
    // registers it writes.
    frskyX_init();
    for (int c = 0; c < NUM_HOPS; c++)
        calibrate(c, hop_data.ch[c]);
    calibrate(BIND_HOP, 0);

    CC2500_SetTxRxMode(TX_EN);
    if (bind) {
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
        state = FRSKY_BIND;
        initialize_data(1);
    } else {
        state = FRSKY_DATA1;
        initialize_data(0);
    }
    CLOCK_StartTimer(100 * US_PER_UNIT, frskyx_cb);
}

intptr_t FRSKYX_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(0);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        UART_SetDataRate(0); // the telemetry echo leaves the serial port at its default rate
        CLOCK_StopTimer();
        // The result tells the caller whether the reset succeeded, 1 or -1.
        return CC2500_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        // A gain of 0 would make the scaled voltage read 0, so it is taken as unset and replaced
        // in the model by 100, which leaves the reading unscaled.
        if (!Model.proto_opts[PROTO_OPTS_AD2GAIN])
            Model.proto_opts[PROTO_OPTS_AD2GAIN] = AD2GAIN_DEFAULT;
        return (intptr_t)frskyx_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_ON;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_FRSKY;
    default:
        return 0;
    }
}
