/*
 * Drives the radio as a state machine on a timer: each call of j6pro_cb does one short step and
 * returns the delay until the next. J6PRO_Cmds starts it through initialize, which prepares the
 * chip, the transmitter id and the hop channels, then enters either at the bind call or directly
 * at the data frames. Bind and data states share one packet buffer, so some steps rely on what the
 * step before left in it. The data states repeat until a command stops the timer.
 */
#include "protocol/interface.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/spi/cyrf6936.h"
#include "config/model.h"
#include "mixer.h"

#include <string.h>

// J6Pro on the CYRF6936: one 16-byte packet sent on each of four channels in a 24550 us frame.
// Binding is a handshake: the transmitter calls until a receiver answers with its id, then
// confirms six times.

#define PACKET_SIZE      16
#define BIND_PKT_LEN     9
#define REPLY_LEN        15
#define NUM_HOPS         4 // three surveyed channels, then the first again
#define SURVEY_COUNT     3
#define SURVEY_GAP       5
#define SURVEY_MIN       8
#define SURVEY_MAX       77
#define BIND_CHANNEL     82
#define LISTEN_CHANNEL   83
#define CONFIRM_CHANNEL  84
#define CONFIRM_COUNT    6
#define REPLY_TYPE       3
#define CONFIRM_TYPE     5
#define REPLY_STATUS     0x1A // receive complete, with its buffer and SOP flags
#define TX_END_BITS      0x06
#define TX_POLLS         20
#define PREAMBLE         0x333302
#define SENT_CHANNELS    8 // what the receiver always gets
#define MAX_CHANNELS     12
#define NO_CHANNEL       0xFF
#define FIRST_DELAY      2400
#define HOP_DELAY        3550
#define FRAME_END_DELAY  13900
#define BIND_SEND_DELAY  3000
#define LISTEN_DELAY     30000
#define CONFIRM_FIRST    2000
#define CONFIRM_DELAY    4600
#define BIND_RETRY_DELAY 500

// The J6PRO_CHAN states must stay consecutive and in this order, because send_on_hop moves from
// one to the next with state++.
enum {
    J6PRO_BIND,
    J6PRO_BIND_LISTEN,
    J6PRO_BIND_REPLY,
    J6PRO_BIND_CONFIRM,
    J6PRO_CHANSEL,
    J6PRO_CHAN_1,
    J6PRO_CHAN_2,
    J6PRO_CHAN_3,
    J6PRO_CHAN_4,
};

// clang-format off
static const u8 bind_sop_code[CYRF_SOP_CODE_LEN] = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};
static const u8 data_code[16] = {0x02, 0xF9, 0x93, 0x97, 0x02, 0xFA, 0x5C, 0xE3,
                                 0x01, 0x2B, 0xF1, 0xDB, 0x01, 0x32, 0xBE, 0x6F};
static const struct CYRF_RegValue init_vals[] = {
    {CYRF_28_CLK_EN, 0x02},        {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14},
    {CYRF_1C_TX_OFFSET_MSB, 0x05}, {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_06_RX_CFG, 0x4A},
    {CYRF_03_TX_CFG, 0x2F},        {CYRF_12_DATA64_THOLD, 0x0E},  {CYRF_10_FRAMING_CFG, 0xEE},
    {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_1E_RX_OVERRIDE, 0x00},
};
// clang-format on

static u8 packet[PACKET_SIZE];
static u8 radio_ch[NUM_HOPS];
static u8 num_channels;
static u8 cyrfmfg_id[CYRF_MFG_ID_LEN];
static u8 state;
static u8 confirms_sent;

static void build_bind_packet(void) {
    packet[0] = 0x01;
    packet[1] = 0x01;
    packet[2] = 0x56;
    // The id fills bytes 3 to 8, the same place where reply_accepted looks for it in the answer.
    memcpy(&packet[3], cyrfmfg_id, CYRF_MFG_ID_LEN);
}

// Each channel becomes 10 bits with 512 at the centre. The low 8 bits go into the channel's own
// byte, the top 2 bits are gathered in bytes 13 to 15, channel k at bit 2k. Half deflection on k =
// 5 gives 768 (0x300): byte 6 is 0 and the 3 lands in bits 2-3 of byte 14.
static void build_data_packet(void) {
    u32 high_bits = 0;
    packet[0] = 0xAA;
    for (int k = 0; k < MAX_CHANNELS; k++) {
        if (k >= num_channels) {
            // An unused slot has just its low byte set to 0xFF; its two high bits stay 0.
            packet[1 + k] = NO_CHANNEL;
            continue;
        }
        s32 value = Channels[k] * 512 / CHAN_MAX_VALUE + 512;
        if (value < 0) value = 0;
        // Full positive deflection gives 512 + 512 = 1024, which would need an eleventh bit and
        // spill into the next channel's high bits.
        if (value > 1023) value = 1023;
        packet[1 + k] = value & 0xFF;
        high_bits |= (u32)(value >> 8) << (2 * k);
    }
    packet[13] = high_bits & 0xFF;
    packet[14] = (high_bits >> 8) & 0xFF;
    packet[15] = (high_bits >> 16) & 0xFF;
}

// A reply of our length whose bytes 3-8 are this transmitter's id.
static int reply_accepted(void) {
    // All bits of the mask have to be set; a status with some of them still counts as no reply.
    if ((CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS) & REPLY_STATUS) != REPLY_STATUS) return 0;
    if (CYRF_ReadRegister(CYRF_0A_RX_LENGTH) != REPLY_LEN) return 0;
    if (CYRF_ReadRegister(CYRF_09_RX_COUNT) != REPLY_LEN) return 0;
    // This overwrites the bind packet. After a rejection J6PRO_BIND builds it again; after
    // acceptance the reply stays here for the confirmations.
    CYRF_ReadDataPacketLen(packet, REPLY_LEN);
    return packet[0] == REPLY_TYPE && memcmp(&packet[3], cyrfmfg_id, CYRF_MFG_ID_LEN) == 0;
}

// Moves the link from the bind settings to ones computed from the transmitter id. It has to run
// before the first data packet, on a normal start as well as after binding.
static void data_setup(void) {
    const u8 *m = cyrfmfg_id;
    PROTOCOL_SetBindState(0);
    CYRF_SetTxRxMode(TX_EN);
    // The cast wraps the sum into 0-255 before the remainder is taken, so a negative sum cannot
    // give a negative row: -3 becomes 253.
    u8 row = (u8)(m[0] + m[1] + m[2] + m[3] - m[5]);
    CYRF_ConfigSOPCode(CYRF_SopCodes[row % CYRF_SOP_CODE_ROWS]);
    CYRF_ConfigCRCSeed((u16)(((m[2] + m[3] + m[5] - m[4]) << 8) | ((m[1] + m[5] - m[4]) & 0xFF)));
}

// Sends the packet as it stands, without rebuilding it, so the four hops of a frame carry the same
// channel values.
static u16 send_on_hop(int hop, u16 delay) {
    CYRF_ConfigRFChannel(radio_ch[hop]);
    CYRF_WriteDataPacket(packet);
    state++;
    return delay;
}

static u16 j6pro_cb(void) {
    switch (state) {
    case J6PRO_BIND:
        CYRF_SetPower(TXPOWER_150mW);
        CYRF_ConfigSOPCode(bind_sop_code);
        CYRF_ConfigCRCSeed(0);
        build_bind_packet();
        CYRF_ConfigRFChannel(BIND_CHANNEL);
        CYRF_WriteDataPacketLen(packet, BIND_PKT_LEN);
        state = J6PRO_BIND_LISTEN;
        return BIND_SEND_DELAY;
    case J6PRO_BIND_LISTEN:
        // The wait for the end of sending is bounded: after 20 reads the step goes on to listening
        // anyway, so a silent chip cannot hold up the timer.
        for (int i = 0; i < TX_POLLS; i++)
            if (CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS) & TX_END_BITS) break;
        CYRF_ConfigRFChannel(LISTEN_CHANNEL);
        CYRF_StartReceive();
        state = J6PRO_BIND_REPLY;
        return LISTEN_DELAY;
    case J6PRO_BIND_REPLY:
        if (!reply_accepted()) {
            // Without a valid reply the call starts over, one round taking 3000 + 30000 + 500 =
            // 33500 us. There is no limit on the rounds.
            state = J6PRO_BIND;
            return BIND_RETRY_DELAY;
        }
        // The confirmation is the receiver's own reply with only the type byte changed, so nothing
        // may write to packet until the last one is sent.
        packet[0] = CONFIRM_TYPE;
        CYRF_ConfigRFChannel(CONFIRM_CHANNEL);
        confirms_sent = 0;
        state = J6PRO_BIND_CONFIRM;
        return CONFIRM_FIRST;
    case J6PRO_BIND_CONFIRM:
        CYRF_WriteDataPacketLen(packet, REPLY_LEN);
        if (++confirms_sent >= CONFIRM_COUNT) state = J6PRO_CHANSEL;
        return CONFIRM_DELAY;
    case J6PRO_CHANSEL:
        data_setup();
        state = J6PRO_CHAN_1;
        [[fallthrough]];
    case J6PRO_CHAN_1:
        // Power and stick values are taken once per frame, here; the other three hops reuse them.
        CYRF_SetPower((u8)Model.tx_power);
        build_data_packet();
        return send_on_hop(0, HOP_DELAY);
    case J6PRO_CHAN_2:
        return send_on_hop(1, HOP_DELAY);
    case J6PRO_CHAN_3:
        return send_on_hop(2, HOP_DELAY);
    default:
        // The state++ inside send_on_hop runs past J6PRO_CHAN_4 here, so the state must be set
        // afterwards, not before.
        send_on_hop(3, FRAME_END_DELAY);
        state = J6PRO_CHAN_1;
        return FRAME_END_DELAY;
    }
}

static void initialize(int bind) {
    CLOCK_StopTimer();
    // The timer is stopped before the reset so that j6pro_cb cannot run while the chip and the
    // shared state are being set up.
    CYRF_Reset();
    CYRF_WriteRegisterTable(init_vals, ARRAY_SIZE(init_vals));
    CYRF_ConfigDataCode(data_code, sizeof(data_code));
    CYRF_WritePreamble(PREAMBLE);
    CYRF_GetMfgData(cyrfmfg_id);
    u32 id = Model.fixed_id;
    // The fixed id is mixed in low byte first: 0x01020304 changes byte 0 by 0x04 and byte 3 by
    // 0x01. Bytes 4 and 5 keep the chip's values, and a fixed id of 0 leaves the chip's id as it
    // is.
    if (id)
        for (int i = 0; i < 4; i++)
            cyrfmfg_id[i] ^= (u8)(id >> (8 * i));
    // The survey blocks for over 20 ms, too long for a timer step: it runs here, at start,
    // for the channels the data frames will use after binding.
    CYRF_FindBestChannels(radio_ch, SURVEY_COUNT, SURVEY_GAP, SURVEY_MIN, SURVEY_MAX);
    // With three surveyed channels for four hops, the first channel is used twice in each frame.
    radio_ch[SURVEY_COUNT] = radio_ch[0];
    // The receiver takes 12 channels, but always gets at least 8: the 9th to 12th only when
    // the model asks for them, so a model of up to 8 sends what it always did.
    num_channels = Model.num_channels;
    if (num_channels < SENT_CHANNELS) num_channels = SENT_CHANNELS;
    if (num_channels > MAX_CHANNELS) num_channels = MAX_CHANNELS;
    if (bind) {
        state = J6PRO_BIND;
        PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    } else {
        state = J6PRO_CHANSEL;
    }
    CLOCK_StartTimer(FIRST_DELAY, j6pro_cb);
}

intptr_t J6PRO_Cmds(enum ProtoCmds cmd) {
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
        // A new model has 6 channels, but initialize raises the count to 8, so slots 7 and 8 still
        // carry Channels values and not NO_CHANNEL.
        return 6;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
