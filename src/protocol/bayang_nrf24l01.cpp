/*
 * Runs a Bayang link from a callback that comes every 450 units. The init and bind commands both
 * go through initialize, which derives ids and channels, prepares the chip on the bind address and
 * starts the phases: one step for the sound, ten bind packets, one step to change to the link's
 * own address, then data. send_packet refills the shared packet buffer before a send. With
 * telemetry on, slot decides whether a call sends or looks for a reply, and valid replies end up
 * in Telemetry.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"
#include "telemetry.h"

#include <string.h>

// Bayang quadcopters on the nRF24L01 through the XN297 emulation: 10-bit sticks, four radio
// channels and an address of their own handed over in the bind packet. With telemetry on, one
// call in five sends and the other four listen for the receiver's voltages.

#define PACKET_SIZE      15
#define PERIOD           450
#define BIND_COUNT       10
#define BIND_TIME_MS     4
#define NUM_RF_CHANNELS  4
#define FIRST_DELAY      500
#define TELEM_SLOTS      5
#define LOSS_PERIOD      1000 // calls per frame-loss figure
#define TELEM_START_VOLT 888
#define PKT_BIND_TELEM   0xA3
#define PKT_BIND         0xA4
#define PKT_DATA         0xA5
#define PKT_TELEM        0x85
#define RX_DR            0x40
#define CONFIG_RX_NO_CRC 0x03

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };
enum { BAYANG_INIT, BAYANG_BIND, BAYANG_DATA };

// clang-format off
static const char *const bayang_opts[] = {
    "Telemetry", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const u8 bind_addr[5] = {0, 0, 0, 0, 0};

static u8 packet[PACKET_SIZE];
static u8 phase;
static u8 bind_count;
static u8 telemetry;
static u8 txid[3];
static u8 rx_tx_addr[5];
static u8 rf_channels[NUM_RF_CHANNELS];
static u8 rf_index;
static u16 loop_count;
static u8 slot;
static u16 telem_count;
static u16 last_telem_count;

// Takes v from 0 to 1023. The second byte holds the low 8 bits; the first holds the top 2 bits in
// bits 0 and 1, and bits 4 to 9 of v above them. So 512 becomes 82 00 and 1023 becomes FF FF.
static void put_10bit(int at, s32 v) {
    packet[at] = (u8)((v >> 8) | ((v >> 2) & 0xFC));
    packet[at + 1] = (u8)v;
}

// Fills bytes 0 to 12: marker, address, the four channels and txid. send_packet adds the last two
// bytes.
static void build_bind(void) {
    packet[0] = telemetry ? PKT_BIND_TELEM : PKT_BIND;
    memcpy(&packet[1], rx_tx_addr, 5);
    memcpy(&packet[6], rf_channels, NUM_RF_CHANNELS);
    memcpy(&packet[10], txid, 3);
}

static void build_data(void) {
    packet[0] = PKT_DATA;
    packet[1] = 0xFA;
    u8 f = 0;
    if (TOYQ_On(7)) f |= 0x20;
    if (TOYQ_On(8)) f |= 0x10;
    if (TOYQ_On(6)) f |= 0x08;
    if (TOYQ_On(9)) f |= 0x02;
    if (TOYQ_On(10)) f |= 0x01;
    packet[2] = f;
    packet[3] = TOYQ_On(5) ? 0x80 : 0;
    put_10bit(4, TOYQ_Scale(1, 1023, 0));
    put_10bit(6, TOYQ_Scale(2, 0, 1023));
    s32 throttle = TOYQ_Scale(3, 0, 1023);
    // Unlike the other sticks, throttle has a constant 0x7C above its top two bits: 0 gives 7C 00,
    // 512 gives 7E 00 and 1023 gives 7F FF.
    packet[8] = (u8)((throttle >> 8) + 0x7C);
    packet[9] = (u8)throttle;
    put_10bit(10, TOYQ_Scale(4, 1023, 0));
    packet[12] = txid[2];
}

static void send_packet(int bind) {
    if (bind)
        build_bind();
    else
        build_data();
    packet[13] = 0x0A;
    // The sum covers bytes 0 to 13, so it has to come after everything else is in place.
    packet[14] = TOYQ_Sum(packet, 14);
    u8 channel = 0;
    // Bind packets stay on channel 0 and leave rf_index alone, so the data start at the first
    // entry of rf_channels.
    if (!bind) {
        channel = rf_channels[rf_index];
        rf_index = (rf_index + 1) % NUM_RF_CHANNELS;
    }
    TOYQ_PrintPacket("next ", channel, bind, packet, PACKET_SIZE);
    TOYQ_Send(channel, packet, PACKET_SIZE, 1);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_Configure(0x0E);
    // Powered up as a receiver with the chip's own CRC off: the radio listens during the calls
    // that do not send. This must follow XN297_Configure, which would otherwise replace the value.
    if (telemetry) NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_RX_NO_CRC);
}

static void set_value(int idx, s32 value) {
    Telemetry.value[idx] = value;
    TELEMETRY_SetUpdated(idx);
}

// A packet from the receiver: its marker and sum must hold, else nothing changes.
static void check_telemetry(void) {
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR)) return;
    u8 rx[PACKET_SIZE];
    XN297_ReadPayload(rx, PACKET_SIZE);
    // The flags are cleared and the FIFO emptied before the packet is judged, so a bad one is not
    // met again on the next call.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0xFF);
    NRF24L01_FlushRx();
    if (rx[0] != PKT_TELEM || rx[14] != TOYQ_Sum(rx, 14)) return;
    telem_count++;
    // An 11-bit value: rx[3] = 0x03 and rx[4] = 0x78 give 0x378 = 888. Bit 3 of rx[3] is not part
    // of it and is used for the fade value below.
    set_value(TELEM_DSM_FLOG_VOLT1, (rx[3] & 7) << 8 | rx[4]);
    set_value(TELEM_DSM_FLOG_VOLT2, (rx[5] & 7) << 8 | rx[6]);
    set_value(TELEM_DSM_FLOG_HOLDS, rx[7] * 2);
    set_value(TELEM_DSM_FLOG_FADESL, rx[3] & 0x08 ? 100 : 0);
}

// A window is 1000 data calls, which hold 200 sends and 800 looks for a reply. The figure stored
// is the number of valid replies in the window, and it is flagged as updated only when it is lower
// than in the window before.
static void count_frames(void) {
    if (++loop_count < LOSS_PERIOD) return;
    loop_count = 0;
    Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] = telem_count;
    if (telem_count < last_telem_count) TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FRAMELOSS);
    last_telem_count = telem_count;
    telem_count = 0;
}

static void data_step(void) {
    if (!telemetry) {
        send_packet(0);
        return;
    }
    count_frames();
    if (slot == 0)
        send_packet(0);
    else
        check_telemetry();
    // One packet goes out per 5 * 450 = 2250 units with telemetry on, against one per 450 with it
    // off.
    slot = (u8)((slot + 1) % TELEM_SLOTS);
}

// Must not run before the last bind packet is out, since the receiver hears those on the bind
// address only.
static void end_binding(void) {
    XN297_SetTXAddr(rx_tx_addr, 5);
    XN297_SetRXAddr(rx_tx_addr, 5);
    MUSIC_Play(MUSIC_DONE_BINDING);
    PROTOCOL_SetBindState(0);
    phase = BAYANG_DATA;
}

static u16 bayang_callback(void) {
    switch (phase) {
    case BAYANG_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = BAYANG_BIND;
        break;
    case BAYANG_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            end_binding();
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case BAYANG_DATA:
        data_step();
        break;
    }
    return PERIOD;
}

static void set_ids(void) {
    // The low byte of the start value becomes the first address byte and the upper three become
    // txid. Four steps of the generator lead to the other address bytes and four more to the
    // channels.
    u32 s = TOYQ_IdStart();
    txid[0] = (u8)(s >> 8);
    txid[1] = (u8)(s >> 16);
    txid[2] = (u8)(s >> 24);
    rx_tx_addr[0] = (u8)s;
    for (int i = 0; i < 4; i++)
        TOYQ_Step(&s, 0);
    for (int i = 0; i < 4; i++)
        rx_tx_addr[1 + i] = (u8)(s >> (8 * i));
    for (int i = 0; i < 4; i++)
        TOYQ_Step(&s, 0);
    // c lies from 16 to 47, which keeps the highest channel at 111 or below. Low bits of 5 give c
    // = 21 and the channels 0, 21, 53 and 85.
    u8 c = (u8)((s & 0x1F) + 0x10);
    rf_channels[0] = 0;
    rf_channels[1] = c;
    rf_channels[2] = (u8)(c + 0x20);
    rf_channels[3] = (u8)(c + 0x40);
}

static void bayang_init(void) {
    NRF24L01_Initialize();
    XN297_Configure(0x0E);
    XN297_SetTXAddr(bind_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_Configure(0x0E);
}

static void initialize(void) {
    CLOCK_StopTimer();
    // Read once per start: the running link keeps this setting, while the telemetry state command
    // reads the model's option directly.
    telemetry = TOYQ_Option(PROTOOPTS_TELEMETRY, 2) == TELEMETRY_OPT_ON;
    bind_count = BIND_COUNT;
    rf_index = 0;
    slot = 0;
    loop_count = 0;
    telem_count = 0;
    last_telem_count = 0;
    if (telemetry) {
        Telemetry.value[TELEM_DSM_FLOG_VOLT1] = TELEM_START_VOLT;
        Telemetry.value[TELEM_DSM_FLOG_VOLT2] = TELEM_START_VOLT;
    }
    set_ids();
    bayang_init();
    phase = BAYANG_INIT;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, bayang_callback);
}

intptr_t Bayang_Cmds(enum ProtoCmds cmd) {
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
        // Every start binds, which is why INIT and BIND share one path.
        return 1;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)bayang_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
