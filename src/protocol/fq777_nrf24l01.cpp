/*
 * A timer callback sends an 8-byte packet every 2 ms: first a fixed run of bind packets, then
 * stick data for as long as the timer runs. Each tick fills the shared packet buffer, wraps it
 * into the frame buffer and queues that on the current hop channel. hop_index serves as both
 * channel index and packet id. Set-up stops the timer before it touches this state and restarts it
 * last.
 */
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"

#include <string.h>

// FQ777-124 quadcopters. Their receiver listens for another chip's framing, which the plain
// nRF24L01 sends as its payload: a 9-bit control field, the payload shifted by one bit and
// whitened, and a CRC-16, each frame written three times on one of four fixed channels.

#define PAYLOAD_SIZE     8
#define FRAME_SIZE       (PAYLOAD_SIZE + 4)
#define PERIOD           2000
#define BIND_COUNT       20
#define BIND_TIME_MS     40
#define NUM_RF_CHANNELS  4
#define FIRST_DELAY      500
#define FRAME_REPEATS    3
#define TRIM_CYCLE       144
#define SSV_CRC_INITIAL  0x3C18
#define CONFIG_TX_NO_CRC 0x02

enum { FQ777_BIND, FQ777_DATA };

// clang-format off
static const char *const fq777_opts[] = {
    "Format", "124 SSV", NULL,
    NULL,
};
static const u8 ssv_xor[30] = {
    0x16, 0x01, 0x25, 0x86, 0x0B, 0x23, 0x9E, 0x70, 0x2F, 0xE2, 0x0D, 0x93, 0x92, 0x6E, 0x7A,
    0x50, 0x4A, 0xC9, 0xDC, 0x30, 0x4C, 0xF5, 0x39, 0x23, 0x02, 0xF4, 0x69, 0xC1, 0x90, 0xAD};
// clang-format on

static const u8 bind_addr[5] = {0xE7, 0xE7, 0xE7, 0xE7, 0x67};
static const u8 rf_channels[NUM_RF_CHANNELS] = {0x4D, 0x43, 0x27, 0x07};

static u8 packet[PAYLOAD_SIZE];
static u8 frame[FRAME_SIZE];
static u8 phase;
static u8 bind_count;
static u8 address[5];
static u8 hop_index;
static u16 packet_count;

// The frame of payload p (len bytes, at most 28) for address a with packet id pid.
static void ssv_pack_dpl(const u8 *a, u8 pid, u8 len, const u8 *p, u8 *out) {
    // With len 8 and pid 2 this is 0x44: length from bit 3 up, id in bits 1 and 2. The address
    // below enters the CRC alone and is not written to out.
    u16 control = (u16)(len << 3 | pid << 1);
    const u8 header[7] = {(u8)(a[4] >> 7),
                          (u8)(a[4] << 1 | a[3] >> 7),
                          (u8)(a[3] << 1 | a[2] >> 7),
                          (u8)(a[2] << 1 | a[1] >> 7),
                          (u8)(a[1] << 1 | a[0] >> 7),
                          (u8)(a[0] << 1 | ((len >> 4) & 3)),
                          (u8)control};
    u16 crc = SSV_CRC_INITIAL;
    for (int i = 0; i < 7; i++)
        crc = crc16_update(crc, header[i]);
    u8 w[PAYLOAD_SIZE];
    for (int i = 0; i < len; i++) {
        crc = crc16_update(crc, p[i]);
        w[i] = p[i] ^ ssv_xor[i];
    }
    // The CRC runs over the plain bytes and is whitened afterwards, with the two table bytes after
    // those the payload used: 0x2F and 0xE2 for len 8.
    crc ^= (u16)(ssv_xor[len] << 8 | ssv_xor[len + 1]);
    int at = 0;
    // The nine control bits shift all that follows by one, so a payload byte straddles two output
    // bytes. For len 8 that makes 9 + 64 + 16 = 89 bits in 12 bytes, the last 7 bits zero.
    out[at++] = (u8)(control >> 1);
    out[at++] = (u8)(control << 7 | w[0] >> 1);
    for (int i = 0; i < len - 1; i++)
        out[at++] = (u8)(w[i] << 7 | w[i + 1] >> 1);
    out[at++] = (u8)(w[len - 1] << 7 | ((crc >> 9) & 0x7F));
    out[at++] = (u8)(crc >> 1);
    out[at++] = (u8)(crc << 7);
}

static void build_bind(void) {
    packet[0] = 0x20;
    packet[1] = 0x15;
    packet[2] = 0x05;
    packet[3] = 0x06;
    memcpy(&packet[4], address, 3);
    packet[7] = TOYQ_Sum(address, 3);
}

static void build_data(void) {
    // Counts 0-35 and 72-108 give 0x60, 36-71 give 0x20 and 109-143 give 0xA0. The counter wraps
    // from 65535 (m = 15) to 0; both lie in the first range, so the trim byte does not jump.
    int m = packet_count % TRIM_CYCLE;
    u8 trim = m >= 36 && m <= 71 ? 0x20 : m >= 109 ? 0xA0 : 0x60;
    packet[0] = (u8)TOYQ_Scale(3, 0, 100);
    packet[1] = (u8)TOYQ_Scale(4, 100, 0);
    packet[2] = (u8)TOYQ_Scale(2, 0, 100);
    packet[3] = (u8)TOYQ_Scale(1, 100, 0);
    packet[4] = trim;
    // With all three inputs on, the byte goes 0xC1, 0xC5, 0x85: the last one clears a bit and
    // leaves the other flags alone.
    u8 f = TOYQ_On(6) ? 0xC1 : 0x41;
    if (TOYQ_On(9)) f |= 0x04;
    if (TOYQ_On(10)) f &= (u8)~0x40;
    packet[5] = f;
    packet[6] = 0;
    packet[7] = TOYQ_Sum(packet, 7);
    packet_count++;
}

static void send_frame(int bind) {
    // Packed before hop_index moves on, so that id and channel come from the same value; 0 to 3
    // fits the two id bits.
    ssv_pack_dpl(bind ? bind_addr : address, hop_index, PAYLOAD_SIZE, packet, frame);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_TX_NO_CRC);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_channels[hop_index]);
    hop_index = (u8)((hop_index + 1) % NUM_RF_CHANNELS);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    // The nRF24L01's transmit FIFO holds three payloads, so it has to be empty for the three
    // repeats to fit.
    NRF24L01_FlushTx();
    for (int i = 0; i < FRAME_REPEATS; i++)
        NRF24L01_WritePayload(frame, FRAME_SIZE);
    TOYQ_KeepPower();
}

static u16 fq777_callback(void) {
    if (phase == FQ777_BIND) {
        build_bind();
        send_frame(1);
        // 20 bind packets at 2 ms take 40 ms, the time given in BIND_TIME_MS; the next tick sends
        // the first data packet.
        if (--bind_count == 0) {
            PROTOCOL_SetBindState(0);
            phase = FQ777_DATA;
        }
    } else {
        build_data();
        send_frame(0);
    }
    return PERIOD;
}

static void fq777_init(void) {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, bind_addr, 5);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x00);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_250K);
    TOYQ_Start();
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    TOY_ProbeBK2421();
}

static void initialize(void) {
    CLOCK_StopTimer();
    u32 s = TOYQ_IdStart();
    address[0] = (u8)(s >> 8);
    address[1] = (u8)s;
    address[2] = 0x00;
    address[3] = 0xE7;
    address[4] = 0x67;
    bind_count = BIND_COUNT;
    hop_index = 0;
    packet_count = 0;
    fq777_init();
    phase = FQ777_BIND;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(FIRST_DELAY, fq777_callback);
}

intptr_t FQ777_Cmds(enum ProtoCmds cmd) {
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
        return 10;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 10;
    case PROTOCMD_CURRENT_ID:
        return (intptr_t)Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)fq777_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    default:
        return 0;
    }
}
