/*
 * Sends one packet per timer call, first to bind and then with the channels, and turns what comes
 * back in the acknowledgements into telemetry. initialize stops the timer, sets the address and
 * counters, prepares the radio on the bind address and starts inav_callback. That sends up to four
 * bind packets before enter_data changes to the drawn address and the hopping channels. A data
 * call then decodes the payload stored by the call before, collects the outcome of the last packet
 * and sends the next. ack and ack_len hand the payload from one call to the other, so the order of
 * these steps matters.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"
#include "telemetry.h"

#include <string.h>

// iNAV flight controllers on the nRF24L01 with auto-acknowledge at 250 kbit/s: 16 channels
// (the transmitter has 12; the others go out centred) in whitened 16-byte packets on four
// channels, and telemetry from the receiver's acknowledgement payloads. The address is drawn
// at every start and shown in the two address options.

#define PAYLOAD_SIZE    16
#define NUM_RC_CHANNELS 16
#define NUM_RF_CHANNELS 4
#define PERIOD          4000
#define BIND_COUNT      4
// Covers the bind phase: 0.5 ms to the first call and four periods of 4 ms make 16.5 ms until
// enter_data.
#define BIND_TIME_MS    17
#define FIRST_DELAY     500
#define BIND_CHANNEL    0x4C
#define MAX_ACK_PAYLOAD 32
#define WHITEN_START    0x6B
#define CENTRE          500

enum { PROTOOPTS_TELEMETRY, PROTOOPTS_ADDR1, PROTOOPTS_ADDR2 };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };
enum { INAV_BIND, INAV_DATA };

// clang-format off
static const char *const inav_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "RxTx Addr1", "0", "32767", NULL,
    "RxTx Addr2", "0", "32767", NULL,
    NULL,
};
// clang-format on

static const u8 bind_addr[5] = {0x4B, 0x5C, 0x6D, 0x7E, 0x8F};

static u8 packet[PAYLOAD_SIZE];
static u8 ack[MAX_ACK_PAYLOAD];
static u8 ack_len;
static u8 phase;
static u8 bind_count;
static u8 rx_tx_addr[5];
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;
static u32 packets_sent;
static u32 packets_lost;

// XORs the data with a bit stream from a shift register, so the same call also undoes it. The
// stream restarts on every call, so a frame must be passed whole. From 0x6B the top bit is clear
// and bit 0 of the first byte stays; the shift gives 0xD6 and bit 1 is flipped.
static void whiten(u8 *data, int len) {
    u8 coeff = WHITEN_START;
    for (int i = 0; i < len; i++)
        for (u8 mask = 1; mask; mask = (u8)(mask << 1)) {
            if (coeff & 0x80) {
                coeff ^= 0x11;
                data[i] ^= mask;
            }
            coeff = (u8)(coeff << 1);
        }
}

// Channel n (1-based) as 0-1000.
static u16 channel(int n) {
    if (n > NUM_OUT_CHANNELS) return CENTRE;
    // Full negative gives 0, zero gives 500 and full positive 1000, which fits the ten bits
    // put_group sends.
    return (u16)(TOYQ_Channel(n) * 500 / CHAN_MAX_VALUE + CENTRE);
}

// Packs four channels into five bytes: the upper eight bits of each in a byte of its own, the
// lower two together in the fifth, first channel lowest. 501 is sent as 125 with 1 in its pair of
// low bits.
static void put_group(int at, int first) {
    u8 low = 0;
    for (int i = 0; i < 4; i++) {
        u16 v = channel(first + i);
        packet[at + i] = (u8)(v >> 2);
        low |= (u8)((v & 3) << (2 * i));
    }
    packet[at + 4] = low;
}

static void build_bind(void) {
    memset(packet, 0, sizeof(packet));
    packet[0] = 0xAD;
    packet[1] = 0xC9;
    memcpy(&packet[2], rx_tx_addr, 5);
    packet[7] = NUM_RF_CHANNELS;
    packet[8] = PAYLOAD_SIZE;
    packet[9] = NUM_RC_CHANNELS;
}

// Writes each of the 16 bytes, so nothing of a bind packet is left over although the buffer is not
// cleared.
static void build_data(void) {
    packet[0] = 0;
    packet[1] = 0;
    put_group(2, 1);
    s32 mode = TOYQ_Channel(5);
    // The middle position is exactly zero; a value just beside it already gives 0 or 2.
    packet[7] = mode > 0 ? 2 : mode == 0 ? 1 : 0;
    u8 f = 0;
    if (TOYQ_On(6)) f |= 0x01;
    if (TOYQ_On(7)) f |= 0x02;
    if (TOYQ_On(8)) f |= 0x04;
    if (TOYQ_On(10)) f |= 0x08;
    if (TOYQ_On(9)) f |= 0x10;
    packet[8] = f;
    put_group(9, 9);
    packet[14] = (u8)(channel(7) >> 2);
    packet[15] = (u8)(channel(8) >> 2);
}

static void send_packet(int bind) {
    // A copy is whitened, so that the log line below still prints the plain packet.
    u8 air[PAYLOAD_SIZE];
    memcpy(air, packet, sizeof(air));
    whiten(air, PAYLOAD_SIZE);
    // The nRF24L01 sends nothing more while MAX_RT is set, so it is cleared before the new payload
    // is written.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 1 << NRF24L01_07_MAX_RT);
    NRF24L01_WritePayload(air, PAYLOAD_SIZE);
    u8 channel_now = bind ? BIND_CHANNEL : rf_channels[rf_index];
    if (!bind) {
        rf_index = (u8)((rf_index + 1) % NUM_RF_CHANNELS);
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_channels[rf_index]);
    }
    packets_sent++;
    tfp_printf("pkt %d: ", (int)packets_sent);
    TOYQ_PrintPacket("", channel_now, bind, packet, PAYLOAD_SIZE);
    TOYQ_KeepPower();
}

// An acknowledgement's payload becomes the one the telemetry update reads next.
static int check_ack(void) {
    u8 status = NRF24L01_ReadReg(NRF24L01_07_STATUS);
    // The packet of the previous call was acknowledged. The result is 1 just when a payload came
    // with it, which inav_callback takes as the answer to a bind packet.
    if (status & (1 << NRF24L01_07_TX_DS)) {
        u8 width = NRF24L01_GetDynamicPayloadSize();
        // The chip's payloads are at most 32 bytes long, so a larger width is corrupt; reading it
        // would also overrun ack.
        if (width > MAX_ACK_PAYLOAD) {
            NRF24L01_FlushRx();
            width = 0;
        } else if (width) {
            NRF24L01_ReadPayload(ack, width);
            whiten(ack, width);
        }
        // Stored for an empty acknowledgement too, so that bytes of an older payload are not
        // decoded as new.
        ack_len = width;
        NRF24L01_WriteReg(NRF24L01_07_STATUS, 1 << NRF24L01_07_TX_DS);
        return width > 0;
    }
    if (status & (1 << NRF24L01_07_MAX_RT)) {
        NRF24L01_WriteReg(NRF24L01_07_STATUS, 1 << NRF24L01_07_MAX_RT);
        // A payload that ran out of retries stays in the transmit FIFO, ahead of the next one,
        // until it is flushed.
        NRF24L01_FlushTx();
    }
    return 0;
}

static void set_value(int idx, s32 value) {
    Telemetry.value[idx] = value;
    TELEMETRY_SetUpdated(idx);
}

static s32 get_s32(int at) {
    return (s32)((u32)ack[at] | (u32)ack[at + 1] << 8 | (u32)ack[at + 2] << 16 |
                 (u32)ack[at + 3] << 24);
}

static s32 get_u16(int at) {
    return ack[at] | ack[at + 1] << 8;
}

// The cast restores the sign: bytes 0xFF 0xFF give -1 here and 65535 in get_u16.
static s32 get_s16(int at) {
    return (s16)(ack[at] | ack[at + 1] << 8);
}

// Held at the ends of 32 bits rather than wrapped.
static s32 clamp_s32(s64 value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (s32)value;
}

static void decode_gps(void) {
    // Multiplying in 64 bits before dividing keeps the fraction: 10 becomes 36. A raw 1000000000
    // would become 3600000000 and is held at 2147483647.
    Telemetry.gps.latitude = clamp_s32((s64)get_s32(1) * 18 / 5);
    Telemetry.gps.longitude = clamp_s32((s64)get_s32(5) * 18 / 5);
    Telemetry.gps.velocity = ack[9] * 1000u;
    Telemetry.gps.altitude = clamp_s32((s64)get_s32(10) * 10);
    // The count sits in the upper six bits: 0x2B gives 10.
    Telemetry.gps.satcount = (ack[14] >> 2) & 0x3F;
    TELEMETRY_SetUpdated(TELEM_GPS_LAT);
    TELEMETRY_SetUpdated(TELEM_GPS_LONG);
    TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
    TELEMETRY_SetUpdated(TELEM_GPS_ALT);
    TELEMETRY_SetUpdated(TELEM_GPS_SATCOUNT);
}

// Frames too short for their kind are dropped; each payload is read once.
static void update_telemetry(void) {
    // The upper half of this register counts lost packets, and a write to the channel register
    // resets it. send_packet makes that write after each data packet, so the sum does not count a
    // loss twice.
    packets_lost += NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX) >> 4;
    if (packets_sent) {
        // Limiting the losses to the packets sent keeps the result between 0 and 100: 3 lost of 12
        // gives 75.
        u32 lost = packets_lost > packets_sent ? packets_sent : packets_lost;
        set_value(TELEM_DSM_FLOG_FRAMELOSS, (s32)(100 - (u64)lost * 100 / packets_sent));
    }
    u8 len = ack_len;
    ack_len = 0;
    if (!len) return;
    switch (ack[0]) {
    case 'G':
        if (len >= 15) decode_gps();
        break;
    case 'S':
        if (len < 7) break;
        set_value(TELEM_DSM_FLOG_VOLT2, get_u16(1));
        set_value(TELEM_DSM_AMPS1, get_u16(3));
        set_value(TELEM_DSM_AIRSPEED, ack[6]);
        break;
    case 'A':
        if (len < 7) break;
        set_value(TELEM_DSM_FLOG_FADESL, get_s16(1));
        set_value(TELEM_DSM_FLOG_FADESR, get_s16(3));
        Telemetry.gps.heading = (u16)get_s16(5);
        TELEMETRY_SetUpdated(TELEM_GPS_HEADING);
        set_value(TELEM_DSM_FLOG_HOLDS, get_s16(5));
        break;
    }
}

static int telemetry_on(void) {
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON;
}

static void enter_data(void) {
    rf_index = 0;
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_channels[0]);
    // Acknowledgements come back on pipe 0 under the transmit address, so both registers must hold
    // the same address.
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx_tx_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_tx_addr, 5);
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
    phase = INAV_DATA;
}

static u16 inav_callback(void) {
    if (phase == INAV_BIND) {
        // After four bind packets the data phase starts even if no receiver has answered.
        if (check_ack() || bind_count == 0) {
            enter_data(); // a step of its own
        } else {
            bind_count--;
            build_bind();
            send_packet(1);
        }
        return PERIOD;
    }
    // Comes before check_ack, which replaces the stored payload, and before send_packet, which
    // resets the loss counter.
    if (telemetry_on()) update_telemetry();
    check_ack();
    build_data();
    send_packet(0);
    return PERIOD;
}

// The options show the address; they are written only when it changed, so that a start does
// not count as a change of the model.
static void set_address(void) {
    u32 s = TOYQ_IdStart();
    for (int i = 0; i < 4; i++) {
        rx_tx_addr[i] = (u8)s;
        TOYQ_Step(&s, (u8)i);
    }
    // Clearing the top bit of the second byte in each pair keeps the pair within the options'
    // range of 0 to 32767.
    rx_tx_addr[1] &= 0x7F;
    rx_tx_addr[3] &= 0x7F;
    rx_tx_addr[4] = 0xD2;
    s16 addr1 = (s16)(rx_tx_addr[0] | rx_tx_addr[1] << 8);
    s16 addr2 = (s16)(rx_tx_addr[2] | rx_tx_addr[3] << 8);
    if (Model.proto_opts[PROTOOPTS_ADDR1] != addr1) Model.proto_opts[PROTOOPTS_ADDR1] = addr1;
    if (Model.proto_opts[PROTOOPTS_ADDR2] != addr2) Model.proto_opts[PROTOOPTS_ADDR2] = addr2;
    // The low three bits of the first address byte choose a start from 16 to 23, and the channels
    // lie 12 apart: 0x05 gives 21, 33, 45 and 57.
    for (int i = 0; i < NUM_RF_CHANNELS; i++)
        rf_channels[i] = (u8)(((rx_tx_addr[0] & 7) | 0x10) + 12 * i);
}

static void inav_init(void) {
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0E);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x01);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x91);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, BIND_CHANNEL);
    NRF24L01_SetBitrate(NRF24L01_BR_250K);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x01);
    // Together with DYNPD this turns on payloads of varying length and payloads in
    // acknowledgements, on which check_ack depends.
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x06);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, bind_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_addr, 5);
}

static void initialize(void) {
    CLOCK_StopTimer();
    set_address();
    bind_count = BIND_COUNT;
    rf_index = 0;
    // Keeps a payload from an earlier run from being decoded after a restart.
    ack_len = 0;
    packets_sent = 0;
    packets_lost = 0;
    inav_init();
    phase = INAV_BIND;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, inav_callback);
}

intptr_t INAV_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        // INIT and BIND run the same initialize, so every start goes through the bind phase.
        return 1;
    case PROTOCMD_NUMCHAN:
        return NUM_RC_CHANNELS;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return NUM_RC_CHANNELS;
    case PROTOCMD_CURRENT_ID:
        return 0;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)inav_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
