/*
 * Streams fixed-size packets from a timer callback that moves one way through three phases: start,
 * bind and data. initialize resets the counters, draws ids and channels and sets up the radio
 * before it starts the timer. send_packet then builds each packet from scratch, on one fixed
 * channel while binding and hopping afterwards. No step listens for a receiver, so binding ends on
 * the packet count alone.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// H8 3D quadcopters on the nRF24L01 through the XN297 emulation: 20-byte packets every 450 us
// on four channels from the transmitter id, with stick commands for calibration and flips.

#define PACKET_SIZE     20
#define PERIOD          450
#define BIND_COUNT      10
#define BIND_TIME_MS    4
#define NUM_RF_CHANNELS 4
#define FIRST_DELAY     500
#define RUDDER_DEADBAND 166

enum { H8_3D_INIT, H8_3D_BIND, H8_3D_DATA };

static const u8 tx_addr[5] = {0xC4, 0x57, 0x09, 0x65, 0x21};

static u8 packet[PACKET_SIZE];
static u8 phase;
static u8 bind_count;
static u8 txid[4];
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;

// Zero inside the deadband; outside it the range tells the side. The ends 60 and -60 meet at 0 in
// mid-stick, so one side gives up to 60; 68 and 188 meet at 128, so the other gives about 128 to
// 188.
static u8 rudder(void) {
    s32 value = TOYQ_Channel(4);
    if (value < -RUDDER_DEADBAND) return (u8)TOYQ_Scale(4, 60, -60);
    if (value > RUDDER_DEADBAND) return (u8)TOYQ_Scale(4, 68, 188);
    return 0;
}

static void put_data(void) {
    u8 throttle = (u8)TOYQ_Scale(3, 0, 255), rud = rudder();
    u8 elevator = (u8)TOYQ_Scale(2, 67, 187), aileron = (u8)TOYQ_Scale(1, 67, 187);
    packet[9] = throttle;
    packet[10] = rud;
    packet[11] = elevator;
    packet[12] = aileron;
    memset(&packet[13], 0x20, 4);
    u8 f = TOYQ_On(5) ? 0x0C : 0x04;
    if (TOYQ_On(6)) f |= 0x01;
    if (TOYQ_On(9)) f |= 0x10;
    if (TOYQ_On(10)) f |= 0x20;
    packet[17] = f;
    f = 0;
    if (TOYQ_On(7)) f |= 0x40;
    if (TOYQ_On(8)) f |= 0x80;
    // A three-way channel: between the two thresholds neither bit is set.
    if (TOYQ_Channel(11) < -5000)
        f |= 0x08;
    else if (TOYQ_Channel(11) > 5000)
        f |= 0x04;
    // Stick commands: throttle down with the other sticks in a corner.
    if (throttle <= 5 && rud > 166 && elevator <= 87 && aileron > 166) f |= 0x20;
    // The limit of 60 keeps out the other rudder side, whose values start near 128; the lower
    // bound asks for a clear deflection.
    if (throttle <= 5 && rud > 38 && rud <= 60 && elevator <= 87 && aileron <= 87) f |= 0x10;
    packet[18] = f;
}

static void send_packet(int bind) {
    memset(packet, 0, sizeof(packet));
    packet[0] = 0x13;
    memcpy(&packet[1], txid, sizeof(txid));
    packet[8] = TOYQ_Sum(txid, sizeof(txid));
    u8 channel = rf_channels[0];
    if (!bind) {
        // Stored before rf_index moves on, so byte 5 names the hop this very packet is sent on.
        packet[5] = rf_index;
        packet[6] = 0x08;
        packet[7] = 0x03;
        put_data();
        channel = rf_channels[rf_index];
        rf_index = (rf_index + 1) % NUM_RF_CHANNELS;
    } else {
        packet[7] = 0x01;
    }
    // Must come last: it covers bytes 9 to 18, which stay zero in a bind packet.
    packet[19] = TOYQ_Sum(&packet[9], 10);
    TOYQ_Send(channel, packet, PACKET_SIZE, 1);
}

static u16 h8_3d_callback(void) {
    switch (phase) {
    case H8_3D_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = H8_3D_BIND;
        break;
    case H8_3D_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            MUSIC_Play(MUSIC_DONE_BINDING);
            PROTOCOL_SetBindState(0);
            phase = H8_3D_DATA;
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case H8_3D_DATA:
        send_packet(0);
        break;
    }
    return PERIOD;
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    for (int i = 0; i < 4; i++)
        txid[i] = (u8)(s >> (24 - 8 * i));
    // Gives each id byte its own block of 15 channels: 6 to 20, 21 to 35, 36 to 50 and 51 to 65.
    // For txid[1] = 0xA7, 10 + 7 = 17 leaves 2, so the channel is 15 + 2 + 6 = 23.
    for (int i = 0; i < NUM_RF_CHANNELS; i++)
        rf_channels[i] = (u8)(15 * i + ((txid[i] >> 4) + (txid[i] & 0x0F)) % 15 + 6);
}

static void h8_3d_init(void) {
    NRF24L01_Initialize();
    XN297_Configure(0x0E);
    XN297_SetTXAddr(tx_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    TOY_ProbeBK2421();
}

// bind_count must be refilled here, as a finished binding has run it down to 0.
static void initialize(void) {
    CLOCK_StopTimer();
    bind_count = BIND_COUNT;
    rf_index = 0;
    set_ids();
    h8_3d_init();
    phase = H8_3D_INIT;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, h8_3d_callback);
}

intptr_t H8_3D_Cmds(enum ProtoCmds cmd) {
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
        return 1;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
