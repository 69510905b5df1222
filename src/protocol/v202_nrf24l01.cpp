/*
 * Drives the toy from a timer callback that walks through phases: chip start, bind packets if
 * wanted, then data packets without end. initialize prepares the chip, the id and the counters
 * before it starts the timer, and v202_callback returns the delay to its next run. Every packet
 * goes through send_packet, which takes the controls, flags, id and checksum in that order. A
 * packet that has not gone out yet puts the next one off by a short retry delay.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// V202 and JXD-506 toy aircraft on the nRF24L01: one 16-byte packet every 4000 units on a
// fixed address, the transmitter id inside the payload, 16 hopping channels from the id with
// two packets on each.

#define PACKET_SIZE    16
#define NUM_RF_CH      16
#define FIRST_DELAY    50000
#define INIT2_DELAY    150
#define PACKET_DELAY   4000
#define RETRY_DELAY    100
#define BIND_PACKETS   5
#define BIND_TIME_MS   20
#define DATA_COUNTER   250
#define LED_ALWAYS_ON  512 // blink counts above this keep the LED on ...
#define LED_ALWAYS_OFF 63  // ... and at or below this off
#define SETUP_CHANNEL  8

enum { V202_INIT2 = 0, V202_INIT2_NO_BIND, V202_BIND1, V202_BIND2, V202_DATA };
enum { PROTOOPTS_FORMAT = 0, PROTOOPTS_STARTBIND, PROTOOPTS_BITRATE };
enum { FORMAT_V202 = 0, FORMAT_JXD506 };
enum { STARTBIND_NO = 0, STARTBIND_YES };
enum { BITRATE_1MBPS = 0, BITRATE_250KBPS };

// The low byte of these flags travels in packet byte 14 and the high byte in byte 10, so 0x0200 is
// bit 1 of byte 10.
enum {
    FLAG_CAMERA = 0x0001,
    FLAG_VIDEO = 0x0002,
    FLAG_FLIP = 0x0004,
    FLAG_UNK9 = 0x0008,
    FLAG_LED = 0x0010,
    FLAG_UNK10 = 0x0020,
    FLAG_BIND = 0x00C0,
    FLAG_HEADLESS = 0x0200,
    FLAG_MAG_CAL_X = 0x0800,
    FLAG_MAG_CAL_Y = 0x2000,
    FLAG_EMERGENCY = 0x8000,
};
// JXD-506 byte 11
enum { FLAG_START_STOP = 0x40, FLAG_CAMERA_UP = 0x01, FLAG_CAMERA_DN = 0x02 };

// clang-format off
static const char *const v202_opts[] = {
    "Format", "V202", "JXD-506", NULL,
    "Re-bind", "No", "Yes", NULL,
    "250kbps", "No", "Yes", NULL,
    NULL,
};

static const u8 freq_hopping[][NUM_RF_CH] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34, 0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C, 0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20, 0x1F},
};

static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},      // CRC on, 2 bytes
    {NRF24L01_01_EN_AA, 0x00},       // no auto-acknowledge
    {NRF24L01_02_EN_RXADDR, 0x3F},
    {NRF24L01_03_SETUP_AW, 0x03},    // 5-byte addresses
    {NRF24L01_04_SETUP_RETR, 0xFF},
    {NRF24L01_05_RF_CH, SETUP_CHANNEL},
};
static const u8 pipe_regs[][2] = {
    {NRF24L01_07_STATUS, 0x70},
    {NRF24L01_0C_RX_ADDR_P2, 0xC3}, {NRF24L01_0D_RX_ADDR_P3, 0xC4},
    {NRF24L01_0E_RX_ADDR_P4, 0xC5}, {NRF24L01_0F_RX_ADDR_P5, 0xC6},
    {NRF24L01_11_RX_PW_P0, PACKET_SIZE}, {NRF24L01_12_RX_PW_P1, PACKET_SIZE},
    {NRF24L01_13_RX_PW_P2, PACKET_SIZE}, {NRF24L01_14_RX_PW_P3, PACKET_SIZE},
    {NRF24L01_15_RX_PW_P4, PACKET_SIZE}, {NRF24L01_16_RX_PW_P5, PACKET_SIZE},
    {NRF24L01_17_FIFO_STATUS, 0x00},
};
// clang-format on

static const u8 tx_address[5] = {0x66, 0x88, 0x68, 0x68, 0x68};
static const u8 rx_p1_address[5] = {0x88, 0x66, 0x86, 0x86, 0x86};

static u8 packet[PACKET_SIZE];
static u8 packet_sent;
static u8 tx_id[3];
// Runs from 0 to 31 and is halved to index rf_channels, which gives the two packets on each
// channel.
static u8 rf_ch_num;
static u8 rf_channels[NUM_RF_CH];
// Has two uses: the bind packets still to send, and after that the callbacks left until the LED
// flag toggles.
static u16 counter;
static u32 packet_counter;
static u8 tx_power;
static u16 led_blink_count;
static u8 throttle, rudder, elevator, aileron;
static u16 flags;
static u8 phase;

static void write_regs(const u8 (*regs)[2], int n) {
    for (int i = 0; i < n; i++)
        NRF24L01_WriteReg(regs[i][0], regs[i][1]);
}

// Pipe 0 receives on the same address that is used for sending. The chip is left powered down
// here; V202_init2 powers it up from the first callback.
static void v202_init(void) {
    NRF24L01_Initialize();
    write_regs(setup_regs, ARRAY_SIZE(setup_regs));
    NRF24L01_SetBitrate(Model.proto_opts[PROTOOPTS_BITRATE] == BITRATE_250KBPS ? NRF24L01_BR_250K
                                                                               : NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    write_regs(pipe_regs, ARRAY_SIZE(pipe_regs));
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, tx_address, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_0B_RX_ADDR_P1, rx_p1_address, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_address, 5);
    TOY_ProbeBK2421();
}

static void V202_init2(void) {
    NRF24L01_FlushTx();
    packet_sent = 0;
    rf_ch_num = 0;
    NRF24L01_SetTxRxMode(TX_EN);
    // The 0x0C from the set-up plus the power-up bit, with the chip staying a transmitter.
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0E);
}

// Takes the low 24 bits of the id. For 0x123456 the byte sum is 0x9C: its low two bits choose row
// 0 and (0x9C & 0x1E) >> 2 gives an increment of 7, so the first channel is 0x27 + 7 = 0x2E.
static void set_tx_id(u32 id) {
    tx_id[0] = (id >> 16) & 0xFF;
    tx_id[1] = (id >> 8) & 0xFF;
    tx_id[2] = id & 0xFF;
    u8 sum = (u8)(tx_id[0] + tx_id[1] + tx_id[2]);
    const u8 *row = freq_hopping[sum & 0x03];
    u8 increment = (sum & 0x1E) >> 2;
    for (int i = 0; i < NUM_RF_CH; i++) {
        u8 ch = (u8)(row[i] + increment);
        // A channel that is a multiple of 16 moves down by 3: in the same example 0x39 + 7 = 0x40
        // becomes 0x3D.
        rf_channels[i] = (ch & 0x0F) ? ch : (u8)(ch - 3);
    }
}

// An 8-bit sum that wraps at 256. It has to come after the last change to bytes 0 to 14.
static void add_pkt_checksum(void) {
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum += packet[i];
    packet[PACKET_SIZE - 1] = sum;
}

// 0..255 with 128 at the centre.
static u8 convert_channel(int num) {
    s32 value = TOY_Channel(num);
    // The 256 keeps the number positive before the shift: -10000 gives 1 >> 1 = 0, the centre
    // gives 128 and +10000 gives 511 >> 1 = 255.
    return (u8)(((value * 255 / CHAN_MAX_VALUE) + 256) >> 1);
}

// Below the centre the receiver counts down from 127.
static u8 mirror_low_half(u8 value) {
    // 127 becomes 0 and 0 becomes 127, so in both halves the low seven bits grow with the distance
    // from the centre.
    return value >= 128 ? value : (u8)(127 - value);
}

static void set_flag(u16 flag, int on) {
    if (on)
        flags |= flag;
    else
        flags &= (u16)~flag;
}

// A channel the model does not have reads as off, whatever its slot in Channels holds.
static int channel_on(int count_above, int ch) {
    return Model.num_channels > count_above && TOY_SwitchOn(ch);
}

// Refreshes the stick bytes and the flag word from the channels. FLAG_LED is left alone, as
// blink_led owns it, and this has to run before send_packet copies the flags.
static void read_controls(void) {
    throttle = convert_channel(2);
    rudder = mirror_low_half(convert_channel(3));
    elevator = mirror_low_half(convert_channel(1));
    aileron = mirror_low_half(convert_channel(0));

    set_flag(FLAG_FLIP, TOY_SwitchOn(5));
    set_flag(FLAG_CAMERA, channel_on(6, 6));
    set_flag(FLAG_VIDEO, channel_on(7, 7));
    set_flag(FLAG_HEADLESS, channel_on(8, 8));
    // Channel 11 means emergency on the JXD-506 and Y calibration on the V202; the V202 also takes
    // X calibration from channel 10, which jxd506_extras reads as start/stop.
    if (Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_JXD506) {
        set_flag(FLAG_EMERGENCY, channel_on(10, 10));
    } else {
        set_flag(FLAG_MAG_CAL_X, channel_on(9, 9));
        set_flag(FLAG_MAG_CAL_Y, channel_on(10, 10));
    }

    s32 ch5 = Channels[4];
    u16 blink;
    if (ch5 <= CHAN_MIN_VALUE)
        blink = LED_ALWAYS_ON + 1;
    else if (ch5 >= CHAN_MAX_VALUE)
        blink = LED_ALWAYS_OFF;
    else
        blink = (u16)(288 - ch5 * 448 / 20000);
    if (blink != led_blink_count) {
        led_blink_count = blink;
        // A shorter period takes effect at once instead of after the old, longer count has run
        // out.
        if (counter > blink) counter = blink;
    }

    // Prints once in 256 packets, to keep the console from slowing the timer.
    if ((packet_counter & 0xFF) == 1) {
        tfp_printf("Raw channels: %d, %d, %d, %d, %d, %d, %d, %d\n", Channels[0], Channels[1],
                   Channels[2], Channels[3], Channels[4], Channels[5], Channels[6], Channels[7]);
        tfp_printf("Aileron %d, elevator %d, throttle %d, rudder %d, led_blink_count %d\n", aileron,
                   elevator, throttle, rudder, led_blink_count);
    }
}

static void jxd506_extras(void) {
    u8 extra = 0;
    if (TOY_SwitchOn(9)) extra |= FLAG_START_STOP;
    // Channel 12 works as a three-way switch: between -5000 and 5000 neither camera bit is set.
    if (Model.num_channels > 11) {
        if (Channels[11] <= -5000)
            extra |= FLAG_CAMERA_DN;
        else if (Channels[11] >= 5000)
            extra |= FLAG_CAMERA_UP;
    }
    packet[11] = extra;
    packet[12] = 0x40;
    packet[13] = 0x40;
}

static void send_packet(int bind) {
    // Clearing first means a bind packet carries zeros for the sticks, and a V202 packet has zeros
    // in bytes 11 to 13.
    for (int i = 0; i < PACKET_SIZE; i++)
        packet[i] = 0;
    if (!bind) {
        read_controls();
        packet[0] = throttle;
        packet[1] = rudder;
        packet[2] = elevator;
        packet[3] = aileron;
        packet[4] = packet[5] = packet[6] = 0x40;
        if (Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_JXD506) jxd506_extras();
    }
    for (int i = 0; i < 3; i++)
        packet[7 + i] = tx_id[i];
    // Shared by both kinds of packet: while binding, flags is FLAG_BIND, so byte 14 goes out as
    // 0xC0.
    packet[10] = (u8)(flags >> 8);
    packet[14] = (u8)(flags & 0xFF);
    add_pkt_checksum();

    packet_sent = 0;
    // Counts 0 and 1 use entry 0, 2 and 3 use entry 1, and 30 and 31 use entry 15 before the wrap.
    u8 rf_ch = rf_channels[rf_ch_num >> 1];
    rf_ch_num = (rf_ch_num + 1) & 0x1F;
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_ch);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, PACKET_SIZE);
    packet_counter++;
    packet_sent = 1;
    // A changed power setting is applied when the hop count wraps, once in 32 packets.
    if (rf_ch_num == 0 && tx_power != Model.tx_power) {
        tx_power = Model.tx_power;
        NRF24L01_SetPower(tx_power);
    }
}

// Any state but PKT_ACKED counts as unsent. Before the first packet packet_sent is 0, so the
// chip's status is not consulted.
static int still_sending(void) {
    if (packet_sent && TOY_PacketAck() != PKT_ACKED) {
        tfp_printf("Packet not sent yet\n");
        return 1;
    }
    return 0;
}

// Runs on each data-phase callback, retries included. The period is never 0 when it is loaded, so
// the count reaches 0 without wrapping.
static void blink_led(void) {
    if (led_blink_count > LED_ALWAYS_ON) {
        flags |= FLAG_LED;
    } else if (led_blink_count <= LED_ALWAYS_OFF) {
        flags &= (u16)~FLAG_LED;
    } else if (--counter == 0) {
        counter = led_blink_count;
        flags ^= FLAG_LED;
    }
}

static u16 v202_callback(void) {
    switch (phase) {
    case V202_INIT2:
        V202_init2();
        MUSIC_Play(MUSIC_TELEMALARM1);
        phase = V202_BIND2;
        return INIT2_DELAY;
    case V202_INIT2_NO_BIND:
        V202_init2();
        phase = V202_DATA;
        return INIT2_DELAY;
    case V202_BIND2:
        if (still_sending()) return RETRY_DELAY;
        send_packet(1);
        if (--counter == 0) {
            phase = V202_DATA;
            // The bind count has just reached 0 and the LED takes over the same variable; left at
            // 0, the next decrement would wrap to 65535.
            counter = led_blink_count;
            flags = 0;
            PROTOCOL_SetBindState(0);
            MUSIC_Play(MUSIC_DONE_BINDING);
        }
        return PACKET_DELAY;
    default:
        // Comes before the sending check, so the blink count also moves on while a packet is
        // pending.
        blink_led();
        if (still_sending()) return RETRY_DELAY;
        send_packet(0);
        return PACKET_DELAY;
    }
}

static void initialize_tx_id(void) {
    set_tx_id(TOY_IdGenerator(TOY_SEED_B, 4));
}

static void initialize(int bind) {
    // The callback uses the same variables and chip, so it must be stopped before they are set up
    // again.
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    packet_counter = 0;
    // Exactly 512 still counts as blinking; the first read_controls replaces it with the period
    // from channel 5.
    led_blink_count = LED_ALWAYS_ON;
    v202_init();
    phase = bind ? V202_INIT2 : V202_INIT2_NO_BIND;
    if (bind) {
        counter = BIND_PACKETS;
        flags = FLAG_BIND;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    } else {
        counter = DATA_COUNTER;
        flags = 0;
    }
    initialize_tx_id();
    CLOCK_StartTimer(FIRST_DELAY, v202_callback);
}

intptr_t V202_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(Model.proto_opts[PROTOOPTS_STARTBIND] == STARTBIND_YES);
        return 0;
    case PROTOCMD_BIND:
        initialize(1);
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        // Reports whether the chip answered the reset: 1 for yes, -1 for no.
        return NRF24L01_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)v202_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
