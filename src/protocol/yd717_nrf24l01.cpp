/*
 * Drives a toy receiver from one timer callback that works in two phases. initialize() sets up the
 * radio, derives the transmit address and starts the bind phase, whose packets carry the first
 * four address bytes to the receiver. After the last bind packet the callback moves to the derived
 * address and sends stick and switch data. Before each data packet it checks whether the previous
 * one was acknowledged and, if not, falls back to the bind phase. The packet buffer, phase,
 * counter and sent_one are shared by these steps, so they are set up only while the timer is
 * stopped.
 */
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"
#include "config/model.h"
#include "mixer.h"
#include "music.h"

// YD717 and related toy aircraft on the nRF24L01 at 1 Mbit/s on channel 60, with auto-
// acknowledge and dynamic payloads: 8-byte packets (9 with a check byte for the other formats)
// every 1000 units; a data packet that is not acknowledged starts five bind packets on the
// format's bind address.

#define PACKET_SIZE  9
#define DATA_SIZE    8
#define ADDR_SIZE    5
#define RF_CHANNEL   60
#define FIRST_DELAY  500
#define PACKET_DELAY 1000
#define BIND_PACKETS 5
#define ADDR_LAST    0xC1

enum { PROTOOPTS_FORMAT = 0, PROTOOPTS_AUTOACK };
enum { FORMAT_YD717 = 0, FORMAT_SYMAX4, FORMAT_NIHUI };
enum { AUTOACK_NO = 0, AUTOACK_YES };
enum { YD717_BIND, YD717_DATA };

// Flag bits of byte 7
#define FLAG_CH5 0x0F
#define FLAG_CH6 0x80
#define FLAG_CH7 0x40
#define FLAG_CH8 0x20
#define FLAG_CH9 0x10

// clang-format off
static const char *const yd717_opts[] = {
    "Format", "YD717", "SymaX4", "NiHui", NULL,
    "USE A.ACK", "No", "Yes", NULL,
    NULL,
};
static const u8 setup_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0C},
    {NRF24L01_02_EN_RXADDR, 0x3F},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0x1A},  // 500 us, 10 retries
    {NRF24L01_05_RF_CH, RF_CHANNEL},
    {NRF24L01_07_STATUS, 0x70},
    {NRF24L01_17_FIFO_STATUS, 0x00},
};
// clang-format on
static const u8 bind_byte[FORMAT_NIHUI + 1] = {0x65, 0x60, 0x64}; // by format

static u8 packet[PACKET_SIZE];
static u8 rx_tx_addr[ADDR_SIZE];
static u8 phase;
static u8 counter;
static u8 sent_one;

// An option value outside the known formats counts as YD717, which keeps the index into bind_byte
// within the table.
static u8 format(void) {
    s16 f = Model.proto_opts[PROTOOPTS_FORMAT];
    return f >= FORMAT_YD717 && f <= FORMAT_NIHUI ? (u8)f : (u8)FORMAT_YD717;
}

static int auto_ack(void) {
    return Model.proto_opts[PROTOOPTS_AUTOACK] == AUTOACK_YES;
}

static u8 packet_size(void) {
    return format() == FORMAT_YD717 ? DATA_SIZE : PACKET_SIZE;
}

// The feature writes have to follow NRF24L01_Activate(), because a plain nRF24L01 ignores the
// DYNPD and FEATURE registers until they are activated.
static void yd717_init(void) {
    NRF24L01_Initialize();
    for (const auto &r : setup_regs)
        NRF24L01_WriteReg(r[0], r[1]);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_Activate(0x73); // the feature register
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, auto_ack() ? 0x3F : 0x00);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x3F);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x07);
    TOY_ProbeBK2421();
    NRF24L01_SetTxRxMode(TX_EN);
}

// The id is stored low byte first: 0x12345678 gives the address 78 56 34 12 C1. The last byte is
// fixed and is not part of the bind packet.
static void initialize_tx_id(void) {
    u32 state = TOY_IdGenerator(TOY_SEED_B, 4);
    for (int i = 0; i < 4; i++)
        rx_tx_addr[i] = (u8)(state >> (8 * i));
    rx_tx_addr[4] = ADDR_LAST;
}

// Pipe 0 must receive on the transmit address, since the chip expects acknowledgements there.
static void set_address(const u8 *addr) {
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, addr, ADDR_SIZE);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, ADDR_SIZE);
}

// The bind address is one byte repeated five times, for example 65 65 65 65 65 for YD717.
static void set_bind_address(void) {
    u8 addr[ADDR_SIZE];
    for (int i = 0; i < ADDR_SIZE; i++)
        addr[i] = bind_byte[format()];
    set_address(addr);
}

// Scales linearly so that CHAN_MIN_VALUE gives 0, the midpoint 127 (127.5 cut off) and
// CHAN_MAX_VALUE 255. The channel must lie in that range, or the cast to u8 wraps.
static u8 stick(int ch) {
    return (u8)((TOY_Channel(ch) - CHAN_MIN_VALUE) * 255 / (CHAN_MAX_VALUE - CHAN_MIN_VALUE));
}

// The check byte is the complement of the 8-bit sum, so all nine bytes add up to 0xFF: a sum of
// 0x1F0 is kept as 0xF0 and gives 0x0F. It must come after the other eight bytes are filled in.
static void add_check(void) {
    if (format() == FORMAT_YD717) return;
    u8 sum = 0;
    for (int i = 0; i < DATA_SIZE; i++)
        sum += packet[i];
    packet[DATA_SIZE] = (u8)~sum;
}

static void build_bind_packet(void) {
    for (int i = 0; i < 4; i++)
        packet[i] = rx_tx_addr[i];
    packet[4] = 0x56;
    packet[5] = 0xAA;
    packet[6] = format() == FORMAT_NIHUI ? 0x00 : 0x32;
    packet[7] = 0x00;
    add_check();
}

// The trims follow their sticks at half scale.
static void build_data_packet(void) {
    u8 ail = stick(0), ele = stick(1), thr = stick(2), rud = stick(3);
    packet[0] = thr;
    packet[1] = rud;
    packet[3] = ele;
    packet[4] = ail;
    packet[2] = rud >> 1;
    packet[5] = ele >> 1;
    packet[6] = ail >> 1;
    static const u8 flag_bits[5] = {FLAG_CH5, FLAG_CH6, FLAG_CH7, FLAG_CH8, FLAG_CH9};
    u8 flags = 0;
    // Channels 5 to 9 have the indexes 4 to 8. Channel 5 sets all four low bits and the others one
    // bit each, so channels 5 and 7 together give 0x4F.
    for (int i = 0; i < 5; i++)
        if (TOY_SwitchOn(4 + i)) flags |= flag_bits[i];
    packet[7] = flags;
    add_check();
    tfp_printf("ail %3d+%3d, ele %3d+%3d, thr %3d, rud %3d+%3d, flags 0x%02x\n", ail, packet[6],
               ele, packet[5], thr, rud, packet[2], flags);
}

// Writing ones to the status register clears the old interrupt flags, and the flush drops a
// payload that was never acknowledged and would otherwise stay in the FIFO. The result of the
// previous packet must therefore be read before this call.
static void send(void) {
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, packet_size());
    sent_one = 1;
}

// The radio is asked only when auto-acknowledge is on and a data packet has gone out. With it off
// every packet counts as delivered, so the data phase never returns to binding.
static int acked(void) {
    return !auto_ack() || !sent_one || TOY_PacketAck() == PKT_ACKED;
}

static void start_bind(void) {
    phase = YD717_BIND;
    counter = BIND_PACKETS;
    set_bind_address();
}

static u16 yd717_callback(void) {
    // A lost packet is handled in the same call: start_bind() changes the phase, and the block
    // below sends the first bind packet at once.
    if (phase == YD717_DATA && !acked()) start_bind();
    if (phase == YD717_BIND) {
        build_bind_packet();
        send();
        if (--counter == 0) {
            phase = YD717_DATA;
            // The packet just sent was a bind packet, so its acknowledgement must not be judged as
            // that of a data packet on the first data call.
            sent_one = 0;
            set_address(rx_tx_addr);
            // Only a binding still marked as running is ended and announced here.
            if (PROTOCOL_Binding()) {
                PROTOCOL_SetBindState(0);
                MUSIC_Play(MUSIC_DONE_BINDING);
            }
        }
        return PACKET_DELAY;
    }
    // Repeated for each data packet, so a changed power setting takes effect without a restart.
    NRF24L01_SetPower(Model.tx_power);
    build_data_packet();
    send();
    return PACKET_DELAY;
}

static void initialize(void) {
    CLOCK_StopTimer();
    yd717_init();
    initialize_tx_id();
    sent_one = 0;
    start_bind();
    PROTOCOL_SetBindState(0xFFFFFFFF);
    MUSIC_Play(MUSIC_TELEMALARM1);
    CLOCK_StartTimer(FIRST_DELAY, yd717_callback);
}

intptr_t YD717_Cmds(enum ProtoCmds cmd) {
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
    case PROTOCMD_RADIO_BUILT:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 9;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 5;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)yd717_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
