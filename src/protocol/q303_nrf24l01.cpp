/*
 * Drives four kinds of toy quadcopter from one timer callback, with the chosen format deciding
 * stick packing, packet size, period and channel list. A start reads the format, derives the id
 * and channels, sets up the radio and arms the timer. The callback sends four bind packets
 * carrying the id, switches to the address made from it, then builds and sends one data packet per
 * call while cycling through the channels. Switch changes show by comparison with the states
 * stored after the previous packet.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "music.h"

#include <string.h>

// Q303, CX35, CX10D and CX10WD quadcopters on the nRF24L01 through the XN297 emulation (Q303
// unwhitened at 250 kbit/s): 10-bit packed sticks (Q303, CX35) or 16-bit ones (CX10D, CX10WD),
// with the CX35's command byte and the CX10's button byte telling switch changes.

#define BIND_COUNT      4
#define BIND_CHANNEL    2
#define MAX_PACKET      11
#define MAX_RF_CHANNELS 16
#define FIRST_DELAY     500
#define PKT_BIND        0xAA
#define PKT_DATA        0x55
#define QUIET_PACKETS   50 // the CX35 and CX10 bytes say nothing at first
#define CX35_CMD_09_END 150
#define CX35_CMD_29_END 250

enum { FORMAT_Q303, FORMAT_CX35, FORMAT_CX10D, FORMAT_CX10WD, FORMAT_COUNT };
enum { Q303_BIND, Q303_DATA };

// clang-format off
static const char *const q303_opts[] = {
    "Format", "Q303", "CX35", "CX10D", "CX10WD", NULL,
    NULL,
};
// clang-format on

static const u8 bind_addr[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
static const struct {
    u16 period;
    u8 packet_size;
    u8 num_channels;
} formats[FORMAT_COUNT] = {{1500, 10, 4}, {3000, 10, 4}, {3000, 11, 16}, {3000, 11, 4}};

static u8 packet[MAX_PACKET];
static u8 format;
static u8 phase;
static u8 bind_count;
static u8 txid[4];
static u8 rf_channels[MAX_RF_CHANNELS];
static u8 rf_index;
static u16 packet_count;
static u8 command;      // CX35
static u8 video_number; // CX35
static u8 buttons;      // CX10D, CX10WD
static u8 last_on[13];  // switch states at the previous packet, by channel number

// Whether channel n changed between on and off since the last packet.
static int changed(int n) {
    return (u8)TOYQ_On(n) != last_on[n];
}

// Runs after the tests with changed() in each data packet, and once at start so that a switch
// already on does not count as a change.
static void remember_switches(void) {
    for (int n = 5; n <= 12; n++)
        last_on[n] = (u8)TOYQ_On(n);
}

// Four 10-bit values are laid end to end, highest bit first, across bytes 1 to 5. With all four at
// 500 the bytes are 7D 1F 47 D1 F4.
static void put_packed_sticks(void) {
    s32 a = TOYQ_Scale(1, 1000, 0), e = TOYQ_Scale(2, 1000, 0);
    s32 t = TOYQ_Scale(3, 0, 1000), r = TOYQ_Scale(4, 0, 1000);
    if (format == FORMAT_CX35) a = 1000 - a;
    packet[1] = (u8)(a >> 2);
    packet[2] = (u8)((e >> 4) | (a << 6));
    packet[3] = (u8)((t >> 6) | (e << 4));
    packet[4] = (u8)((r >> 8) | (t << 2));
    packet[5] = (u8)r;
}

static void put_u16(int at, s32 v) {
    packet[at] = (u8)v;
    packet[at + 1] = (u8)(v >> 8);
}

static void put_wide_sticks(void) {
    put_u16(1, TOYQ_Scale(1, 1000, 2000));
    put_u16(3, TOYQ_Scale(2, 2000, 1000));
    put_u16(5, TOYQ_Scale(3, 1000, 2000));
    put_u16(7, TOYQ_Scale(4, 2000, 1000));
    // The range for this value ends at 2000 (0x07D0), which leaves bit 0x10 of its high byte free.
    // Set it after put_u16, which overwrites the byte.
    if (TOYQ_On(6)) packet[8] |= 0x10;
}

// The start sequence goes by packet_count: at 3000 us a packet, 0x00 lasts 150 ms, then 0x09 and
// 0x29 last 300 ms each. After that the first changed switch wins, and with no change the previous
// command is repeated.
static u8 cx35_command(void) {
    if (packet_count < QUIET_PACKETS) return 0;
    if (packet_count < CX35_CMD_09_END) return 0x09;
    if (packet_count < CX35_CMD_29_END) return 0x29;
    if (changed(5)) return TOYQ_On(5) ? 0x0E : 0x0F;
    if (changed(10)) return 0x11;
    if (changed(8)) return 0x0C;
    if (changed(7) && TOYQ_On(7)) return 0x0B;
    if (changed(6) && TOYQ_On(6)) {
        // command still holds the previous byte here, so two switch-ons in a row send 0x10 and
        // then 0x30, and the second differs from the repeated first.
        video_number++;
        MUSIC_Beep("d2", 100, 100, (u8)((video_number & 7) + 1));
        return command == 0x10 ? 0x30 : 0x10;
    }
    return command;
}

// The change is told by a bit flipping, not by its level. On a CX10D, on, off, on from zero gives
// 0x40, 0xC0, 0x80; the CX10WD flips 0x20 for off.
static void update_buttons(void) {
    if (packet_count < QUIET_PACKETS || !changed(5)) return;
    if (TOYQ_On(5))
        buttons ^= 0x40;
    else
        buttons ^= format == FORMAT_CX10D ? 0x80 : 0x20;
}

static void build_data(void) {
    memset(packet, 0, sizeof(packet));
    packet[0] = PKT_DATA;
    switch (format) {
    case FORMAT_Q303: {
        put_packed_sticks();
        packet[6] = 0x10;
        packet[7] = 0x10;
        packet[8] = (u8)((TOYQ_On(5) ? 0x43 : 0x03) | (TOYQ_On(10) ? 0x80 : 0));
        u8 f = TOYQ_On(9) ? 0x48 : 0x40;
        if (TOYQ_On(6)) f |= 0x80;
        if (TOYQ_On(7)) f |= 0x10;
        if (TOYQ_On(8)) f |= 0x01;
        if (TOYQ_Channel(11) < -5000)
            f |= 0x04;
        else if (TOYQ_Channel(11) > 5000)
            f |= 0x20;
        packet[9] = f;
        break;
    }
    case FORMAT_CX35: {
        put_packed_sticks();
        s32 g = TOYQ_Scale(11, 731, 342);
        packet[6] = (u8)(g >> 2);
        // The low two bits of g go above the constant 0x3E: g = 731 makes bytes 6 and 7 B6 FE, and
        // 342 makes them 55 BE.
        packet[7] = (u8)((g << 6) + 0x3E);
        packet[8] = 0x80;
        command = cx35_command();
        packet[9] = command;
        break;
    }
    case FORMAT_CX10D:
        put_wide_sticks();
        update_buttons();
        packet[9] = 0x02;
        packet[10] = buttons;
        break;
    case FORMAT_CX10WD:
        put_wide_sticks();
        update_buttons();
        packet[9] = buttons | 0x02;
        packet[10] = 0;
        break;
    }
    remember_switches();
    packet_count++;
}

static u16 q303_callback(void) {
    u8 size = formats[format].packet_size;
    if (phase == Q303_BIND) {
        memset(packet, 0, sizeof(packet));
        packet[0] = PKT_BIND;
        memcpy(&packet[1], txid, sizeof(txid));
        TOYQ_Send(BIND_CHANNEL, packet, size, 1);
        if (--bind_count == 0) {
            u8 addr[5] = {0x55, txid[0], txid[1], txid[2], txid[3]};
            XN297_SetTXAddr(addr, 5);
            PROTOCOL_SetBindState(0);
            phase = Q303_DATA;
        }
    } else {
        build_data();
        TOYQ_Send(rf_channels[rf_index], packet, size, 1);
        rf_index = (u8)((rf_index + 1) % formats[format].num_channels);
    }
    return formats[format].period;
}

static void set_ids(void) {
    u32 s = TOYQ_IdStart();
    for (int i = 0; i < 4; i++)
        txid[i] = (u8)(s >> (8 * i));
    if (format == FORMAT_CX35 || format == FORMAT_CX10D) {
        // Masked before the bind packets and the address are made, so they carry the same byte
        // that sets the channel step, 6 to 27.
        txid[0] &= 7;
        u8 step = (u8)(txid[0] * 3 + 6);
        u8 list[MAX_RF_CHANNELS];
        list[0] = 20;
        for (int i = 1; i < MAX_RF_CHANNELS; i++) {
            u8 next = (u8)(list[i - 1] + step);
            // Keeps entries within 20 to 65: the drop by 51 can land on 15 to 19, which takes one
            // more step. With step 6, 62 is followed by 68, 17 and so 23.
            if (next > 65) next = (u8)(next - 51);
            if (next < 20) next = (u8)(next + step);
            list[i] = next;
        }
        if (format == FORMAT_CX35)
            for (int i = 0; i < 4; i++)
                rf_channels[i] = list[3 * i];
        else
            memcpy(rf_channels, list, sizeof(list));
    } else {
        for (int i = 0; i < 4; i++)
            rf_channels[i] = (u8)(70 + 2 * i + (txid[0] & 3));
    }
}

static void q303_init(void) {
    NRF24L01_Initialize();
    if (format == FORMAT_Q303) XN297_SetScrambledMode(XN297_UNSCRAMBLED);
    XN297_SetTXAddr(bind_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(format == FORMAT_Q303 ? NRF24L01_BR_250K : NRF24L01_BR_1M);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    TOY_ProbeBK2421();
    XN297_Configure(0x0E);
}

// The format must be read before set_ids and q303_init, which branch on it, and the timer starts
// last so the callback finds all state set.
static void initialize(void) {
    CLOCK_StopTimer();
    format = TOYQ_Option(0, FORMAT_COUNT);
    bind_count = BIND_COUNT;
    rf_index = 0;
    packet_count = 0;
    command = 0;
    video_number = 0;
    buttons = 0;
    set_ids();
    remember_switches();
    q303_init();
    phase = Q303_BIND;
    // Bind time in milliseconds, four packets times the period: 6 for the Q303, 12 for the others.
    // The 250 is 1000 / BIND_COUNT, so both change together.
    PROTOCOL_SetBindState(formats[format].period / 250u);
    CLOCK_StartTimer(FIRST_DELAY, q303_callback);
}

intptr_t Q303_Cmds(enum ProtoCmds cmd) {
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
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)q303_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
