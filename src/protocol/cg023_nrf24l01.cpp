/*
 * Drives a toy quadcopter link from one timer callback that builds a 15-byte packet from the
 * sticks and switches and sends it on a single channel. The command handler sets up options, ids
 * and radio first, then starts the timer, and the callback moves through the phases from init to
 * bind to data. The init and bind commands take the same path, so each start binds again. The
 * packet, the ids and the phase are file-level state shared by the setup code and the callback.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// CG023 and YD-829 quadcopters on the nRF24L01 through the XN297 emulation: 20 bind packets on
// one channel, then data on the single channel the transmitter id gives. Channel values beyond
// +-100 % are held at the ends, so a stick trimmed past full never wraps round.

#define PACKET_SIZE    15
#define PERIOD         8200
#define YD829_PERIOD   4100
#define BIND_COUNT     20
#define BIND_CHANNEL   0x2D
#define FIRST_DELAY    500
#define PKT_BIND       0xAA
#define PKT_DATA       0x55
#define CHANNEL_OFFSET 125

enum { FORMAT_CG023, FORMAT_YD829, FORMAT_COUNT };
enum { PROTOOPTS_FORMAT, PROTOOPTS_DYNTRIM };
enum { DYNTRIM_OFF, DYNTRIM_ON };
enum { CG023_INIT, CG023_BIND, CG023_DATA };

// clang-format off
static const char *const cg023_opts[] = {
    "Format", "CG023", "YD-829", NULL,
    "Dyn Trims", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const u8 tx_addr[5] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

static u8 packet[PACKET_SIZE];
static u8 format;
static u8 dyn_trims;
static u8 phase;
static u8 bind_count;
static u16 period;
static u8 txid[2];
static u8 rf_channel;

// Puts the direction in bit 7 and the deflection below it. The midpoint of 60 to -60 is 0 and that
// of 68 to 188 is 128, so the two branches give 0 to 60 one way and 128 to 188 the other.
static u8 rudder(void) {
    if (TOYQ_Channel(4) < 1) return (u8)TOYQ_Scale(4, 60, -60);
    return (u8)TOYQ_Scale(4, 68, 188);
}

static u8 flags(void) {
    u8 f;
    if (format == FORMAT_YD829) {
        f = TOYQ_On(6) ? 0x09 : 0x08;
        if (TOYQ_On(7)) f |= 0x80;
        if (TOYQ_On(8)) f |= 0x40;
        if (TOYQ_On(9)) f |= 0x20;
        return f;
    }
    // Bit 6 is set in each CG023 packet and channel 5 adds 0x10; the YD-829 branch above does not
    // use channel 5.
    f = TOYQ_On(5) ? 0x50 : 0x40;
    if (TOYQ_On(6)) f |= 0x01;
    if (TOYQ_On(7)) f |= 0x08;
    if (TOYQ_On(8)) f |= 0x04;
    if (TOYQ_On(9)) f |= 0x02;
    return f;
}

static void send_packet(int bind) {
    packet[0] = bind ? PKT_BIND : PKT_DATA;
    packet[1] = txid[0];
    packet[2] = txid[1];
    packet[3] = 0;
    packet[4] = 0;
    packet[5] = (u8)TOYQ_Scale(3, 0, 255);
    packet[6] = rudder();
    packet[7] = (u8)TOYQ_Scale(2, 187, 67);
    packet[8] = (u8)TOYQ_Scale(1, 67, 187);
    packet[9] = 0x20;
    if (dyn_trims) {
        packet[10] = (u8)TOYQ_Scale(4, 16, 48);
        packet[11] = (u8)TOYQ_Scale(2, 96, 32);
        packet[12] = (u8)TOYQ_Scale(1, 96, 32);
    } else {
        // These fixed bytes are the midpoints of the ranges above: 32 lies halfway between 16 and
        // 48, and 64 between 96 and 32.
        packet[10] = 0x20;
        packet[11] = 0x40;
        packet[12] = 0x40;
    }
    packet[13] = flags();
    packet[14] = 0;
    // Reverses channel 1 for this format within the same range: modulo 256, 67 becomes 187, 187
    // becomes 67 and 127 stays.
    if (format == FORMAT_YD829) packet[8] = (u8)(-packet[8] - 2);
    TOYQ_Send(bind ? BIND_CHANNEL : rf_channel, packet, PACKET_SIZE, 1);
}

static u16 cg023_callback(void) {
    switch (phase) {
    case CG023_INIT:
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = CG023_BIND;
        break;
    case CG023_BIND:
        if (bind_count == 0) { // the bind packets are used up: a step of its own
            MUSIC_Play(MUSIC_DONE_BINDING);
            PROTOCOL_SetBindState(0);
            phase = CG023_DATA;
            break;
        }
        send_packet(1);
        bind_count--;
        break;
    case CG023_DATA:
        send_packet(0);
        break;
    }
    return period;
}

static void set_ids(void) {
    u32 t = TOYQ_CrcId();
    txid[0] = (u8)((t & 0x3F) | 0x80);
    if (txid[0] == 0xAA) txid[0] = 0xAB; // the bind packet's marker
    txid[1] = (u8)(t >> 8);
    // With txid[0] between 0x80 and 0xBF the channel lies between 3 and 66. The value skipped
    // above, 0xAA, would have given 170 - 125 = 45, which is BIND_CHANNEL.
    rf_channel = (u8)(txid[0] - CHANNEL_OFFSET);
}

static void cg023_init(void) {
    NRF24L01_Initialize();
    XN297_Configure(0x0E);
    XN297_SetTXAddr(tx_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, 0x07);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    TOYQ_Start();
    TOY_ProbeBK2421();
}

static void initialize(void) {
    CLOCK_StopTimer();
    format = TOYQ_Option(PROTOOPTS_FORMAT, FORMAT_COUNT);
    dyn_trims = TOYQ_Option(PROTOOPTS_DYNTRIM, 2) == DYNTRIM_ON;
    period = format == FORMAT_YD829 ? YD829_PERIOD : PERIOD;
    bind_count = BIND_COUNT;
    set_ids();
    cg023_init();
    phase = CG023_INIT;
    // The product is 164000 for the longer period, too big for 16 bits, and the division turns
    // microseconds into milliseconds: 164, or 82 for YD-829.
    PROTOCOL_SetBindState((u32)period * BIND_COUNT / 1000);
    CLOCK_StartTimer(FIRST_DELAY, cg023_callback);
}

intptr_t CG023_Cmds(enum ProtoCmds cmd) {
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
        return 9;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 9;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)cg023_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
