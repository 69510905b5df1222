#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"
#include "telemetry.h"

#include <string.h>

// The Crazyflie radio (CRTP) on the nRF24L01 with auto-acknowledge and acknowledgement
// payloads: a commander packet every 10000 units on the channel and rate the fixed id names
// (R * 100 + C), or the ones a search finds. With telemetry on, a log block with the battery
// voltages is set up first; its data and the chip's lost-packet count fill the telemetry.
// Every command is logged; DEINIT powers the chip down and answers 0, RESET is not answered.

#define ADDR_SIZE       5
#define MAX_PAYLOAD     32
#define FIRST_DELAY     50000
#define PACKET_DELAY    10000
#define SEARCH_DELAY    1000
#define MAX_CHANNEL     126
#define SETUP_TRIES     50 // log set-up requests before flying without telemetry
#define NUM_RATES       3
#define THRUST_MIN      5999
#define X_MODE_FACTOR   181 // cos 45 degrees, in 256ths
#define LOG_PERIOD      50
#define LOG_BLOCK       1
#define LOG_TYPE_UINT16 2
#define NAME_MAX        16

// CRTP ports and channels
#define PORT_COMMANDER 3
#define PORT_LOG       5
#define LOG_CH_TOC     0
#define LOG_CH_CONTROL 1
#define LOG_CH_DATA    2
#define TOC_GET_ITEM   0
#define TOC_GET_INFO   1
#define CONTROL_CREATE 0
#define CONTROL_START  3
#define SEARCH_BYTE    0xFF

enum { PROTOOPTS_TELEMETRY = 0 };
enum { TELEMETRY_OPT_OFF = 0, TELEMETRY_OPT_ON };
enum { CFLIE_SEARCH, CFLIE_TOC_INFO, CFLIE_TOC_ITEM, CFLIE_CREATE, CFLIE_START, CFLIE_DATA };
enum { VAR_VBAT = 0, VAR_EXTVBAT, NUM_VARS };

// clang-format off
static const char *cflie_opts[] = {
    "Telemetry", "Off", "On", NULL,
    NULL,
};
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_01_EN_AA, 0x01},       // auto-acknowledge on pipe 0
    {NRF24L01_02_EN_RXADDR, 0x01},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0x13},  // 500 us, 3 retries
    {NRF24L01_07_STATUS, 0x70},
};
// clang-format on
static const u8 address[ADDR_SIZE] = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};
// The search goes 1 Mbit/s, 2 Mbit/s, 250 kbit/s; the fixed id counts 250k, 1M, 2M.
static const u8 search_rates[NUM_RATES] = {NRF24L01_BR_1M, NRF24L01_BR_2M, NRF24L01_BR_250K};
static const u8 id_rates[NUM_RATES] = {NRF24L01_BR_250K, NRF24L01_BR_1M, NRF24L01_BR_2M};
static const char *const var_names[NUM_VARS] = {"vbatMV", "extVbatMV"};

static u8 packet[MAX_PAYLOAD];
static u8 reply[MAX_PAYLOAD];
static u8 phase;
static u8 channel;
static u8 rate_idx;
static u8 sent_one;
static u8 toc_count;
static u8 toc_next;
static u8 var_id[NUM_VARS];
static u8 var_found;
static u8 tries;
static u8 last_lost;
static s32 frame_loss;

static u8 crtp_header(u8 port, u8 ch) {
    return (u8)(port << 4 | ch);
}

static int telemetry_on(void) {
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON;
}

static void cflie_init(u8 bitrate) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(bitrate);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, address, ADDR_SIZE);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, address, ADDR_SIZE);
    NRF24L01_Activate(0x73); // the feature register
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x01);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 1 << NRF2401_1D_EN_DPL | 1 << NRF2401_1D_EN_ACK_PAY);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

static void send(u8 len) {
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, len);
    sent_one = 1;
}

// The acknowledgement payload of the last packet, or 0 when there is none; never more than
// the buffer holds.
static u8 read_reply(void) {
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & (1 << NRF24L01_07_RX_DR))) return 0;
    u8 len = NRF24L01_GetDynamicPayloadSize();
    if (len == 0 || len > MAX_PAYLOAD) {
        NRF24L01_FlushRx();
        return 0;
    }
    NRF24L01_ReadPayload(reply, len);
    return len;
}

static void lost_packets(void) {
    u8 lost = NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX) >> 4;
    if (lost > last_lost) frame_loss += lost - last_lost;
    last_lost = lost;
    Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] = frame_loss;
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FRAMELOSS);
}

static void put_float(u8 *p, s32 fixed_16_16) {
    float f = (float)fixed_16_16 / 65536.0f;
    memcpy(p, &f, sizeof(f));
}

static void build_commander(void) {
    s32 roll = -TOY_Channel(0) * 65536 / 200;
    s32 pitch = -TOY_Channel(1) * 65536 / 200;
    s32 yaw = -TOY_Channel(3) * 65536 / 25;
    if (Channels[4] < 0) { // X mode
        s32 x_roll = (roll - pitch) * X_MODE_FACTOR / 256;
        s32 x_pitch = (roll + pitch) * X_MODE_FACTOR / 256;
        roll = x_roll;
        pitch = x_pitch;
    }
    u16 thrust = (u16)(TOY_Channel(2) * 3 - 30001);
    if (thrust <= THRUST_MIN) thrust = 0;
    packet[0] = crtp_header(PORT_COMMANDER, 0);
    put_float(&packet[1], roll);
    put_float(&packet[5], pitch);
    put_float(&packet[9], yaw);
    packet[13] = thrust & 0xFF;
    packet[14] = thrust >> 8;
}

static void parse_log_data(u8 len) {
    // block, 3-byte time stamp, then the two 16-bit values
    if (len < 1 + 1 + 3 + 2 * NUM_VARS || reply[1] != LOG_BLOCK) return;
    s32 vbat = reply[5] | reply[6] << 8;
    s32 ext = reply[7] | reply[8] << 8;
    Telemetry.value[TELEM_DSM_FLOG_VOLT2] = vbat / 10;
    Telemetry.value[TELEM_DSM_FLOG_VOLT1] = ext / 10;
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_VOLT2);
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_VOLT1);
}

// A table-of-contents item: command, id, type, then the group and the name, each ended by 0
// within the payload.
static void parse_toc_item(u8 len) {
    if (len < 4 || reply[1] != TOC_GET_ITEM) return;
    const char *group = (const char *)&reply[4];
    int group_len = (int)strnlen(group, (size_t)(len - 4));
    if (4 + group_len >= len) return;
    const char *name = group + group_len + 1;
    int name_len = (int)strnlen(name, (size_t)(len - 5 - group_len));
    if (5 + group_len + name_len >= len || strcmp(group, "pm") != 0) return;
    for (int v = 0; v < NUM_VARS; v++)
        if (strcmp(name, var_names[v]) == 0) {
            var_id[v] = reply[2];
            var_found |= (u8)(1 << v);
        }
}

static int is_log_reply(u8 len, u8 ch) {
    return len >= 2 && reply[0] == crtp_header(PORT_LOG, ch);
}

static void next_search_step(void) {
    if (++channel > MAX_CHANNEL) {
        channel = 0;
        rate_idx = (u8)((rate_idx + 1) % NUM_RATES);
        NRF24L01_SetBitrate(search_rates[rate_idx]);
    }
    packet[0] = SEARCH_BYTE;
    send(1);
}

static void start_flight(void) {
    phase = CFLIE_DATA;
    if (PROTOCOL_Binding()) {
        PROTOCOL_SetBindState(0);
        MUSIC_Play(MUSIC_DONE_BINDING);
    }
}

static void found_link(void) {
    if (!telemetry_on()) {
        start_flight();
        return;
    }
    phase = CFLIE_TOC_INFO;
    tries = 0;
}

// Sends the log set-up request of the phase; after too many unanswered ones, flies without.
static void log_setup_request(void) {
    if (++tries > SETUP_TRIES) {
        start_flight();
        return;
    }
    switch (phase) {
    case CFLIE_TOC_INFO:
        packet[0] = crtp_header(PORT_LOG, LOG_CH_TOC);
        packet[1] = TOC_GET_INFO;
        send(2);
        break;
    case CFLIE_TOC_ITEM:
        packet[0] = crtp_header(PORT_LOG, LOG_CH_TOC);
        packet[1] = TOC_GET_ITEM;
        packet[2] = toc_next;
        send(3);
        break;
    case CFLIE_CREATE:
        packet[0] = crtp_header(PORT_LOG, LOG_CH_CONTROL);
        packet[1] = CONTROL_CREATE;
        packet[2] = LOG_BLOCK;
        packet[3] = LOG_TYPE_UINT16;
        packet[4] = var_id[VAR_VBAT];
        packet[5] = LOG_TYPE_UINT16;
        packet[6] = var_id[VAR_EXTVBAT];
        send(7);
        break;
    default:
        packet[0] = crtp_header(PORT_LOG, LOG_CH_CONTROL);
        packet[1] = CONTROL_START;
        packet[2] = LOG_BLOCK;
        packet[3] = LOG_PERIOD;
        send(4);
        break;
    }
}

static void log_setup_answer(u8 len) {
    switch (phase) {
    case CFLIE_TOC_INFO:
        if (!is_log_reply(len, LOG_CH_TOC) || len < 3 || reply[1] != TOC_GET_INFO) return;
        toc_count = reply[2];
        toc_next = 0;
        phase = toc_count ? CFLIE_TOC_ITEM : CFLIE_DATA;
        break;
    case CFLIE_TOC_ITEM:
        if (!is_log_reply(len, LOG_CH_TOC)) return;
        parse_toc_item(len);
        if (var_found == (1 << NUM_VARS) - 1)
            phase = CFLIE_CREATE;
        else if (++toc_next >= toc_count)
            phase = CFLIE_DATA; // not there: fly without
        break;
    case CFLIE_CREATE:
        if (is_log_reply(len, LOG_CH_CONTROL) && reply[1] == CONTROL_CREATE) phase = CFLIE_START;
        break;
    default:
        if (is_log_reply(len, LOG_CH_CONTROL) && reply[1] == CONTROL_START) start_flight();
        break;
    }
    tries = 0;
    if (phase == CFLIE_DATA) start_flight();
}

static u16 cflie_callback(void) {
    int acked = sent_one && TOY_PacketAck() == PKT_ACKED;
    u8 len = acked ? read_reply() : 0;
    if (phase == CFLIE_SEARCH) {
        if (acked) {
            found_link();
        } else {
            next_search_step();
            return SEARCH_DELAY;
        }
    }
    if (phase != CFLIE_DATA) {
        if (len) log_setup_answer(len);
        if (phase != CFLIE_DATA) {
            log_setup_request();
            return PACKET_DELAY;
        }
    } else if (len && is_log_reply(len, LOG_CH_DATA)) {
        parse_log_data(len);
    }
    if (telemetry_on()) lost_packets();
    NRF24L01_SetPower(Model.tx_power);
    build_commander();
    send(15);
    return PACKET_DELAY;
}

static void initialize(void) {
    CLOCK_StopTimer();
    u32 id = Model.fixed_id;
    sent_one = 0;
    var_found = 0;
    last_lost = 0;
    frame_loss = 0;
    if (id) {
        channel = (u8)(id % 100 > MAX_CHANNEL ? MAX_CHANNEL : id % 100);
        u32 r = id / 100;
        cflie_init(id_rates[r < NUM_RATES ? r : NUM_RATES - 1]);
        phase = CFLIE_SEARCH;
        found_link();
    } else {
        channel = MAX_CHANNEL; // the first step wraps to channel 0 at 1 Mbit/s
        rate_idx = NUM_RATES - 1;
        cflie_init(search_rates[0]);
        phase = CFLIE_SEARCH;
        PROTOCOL_SetBindState(0xFFFFFFFF);
        MUSIC_Play(MUSIC_TELEMALARM1);
    }
    CLOCK_StartTimer(FIRST_DELAY, cflie_callback);
}

intptr_t CFlie_Cmds(enum ProtoCmds cmd) {
    // The firmware's own question whether the radio side exists is asked by every page that
    // shows the protocol; only the protocol's commands are worth a console line.
    if (cmd != PROTOCMD_RADIO_BUILT) tfp_printf("CFlie_Cmds %d\n", cmd);
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return 0;
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x00);
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 5;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)cflie_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
