/*
 * Drives the nRF24L01 and, on top of it, imitates the XN297 radio in software. Register and
 * payload calls go through write_command and read_command, which return the status byte the chip
 * sends while it receives the command, or 0 if the length is refused. The XN297 part builds
 * address, scrambling and CRC into an ordinary payload, using the address length, CRC flag and
 * scrambling mode kept in static variables. Set the scrambling mode and the transmit address
 * before the receive address, and configure the CRC before writing payloads.
 */
#include "protocol/spi/nrf24l01.h"
#include "protocol/protocol.h"
#include "mixer.h"

#include <string.h>

#define REG_MASK          0x1F
#define READ_CLOCK        0xFF // clocked out while a read answers
#define STATUS_CLEAR_IRQS 0x70
#define CONFIG_TX         0x0E // CRC on, 2 bytes, powered up, transmitter
#define CONFIG_RX         0x0F // the same, receiver
#define CONFIG_OFF        0x08 // CRC on, powered down
#define CONFIG_NO_CRC     0xF3 // the XN297 frame carries its own CRC
#define MODE_SETTLE_US    130
#define RF_SETUP_DEFAULT  0x0F
#define RF_DR_LOW         0x20 // RF_SETUP: 250 kbit/s
#define RF_DR_HIGH        0x08 // RF_SETUP: 2 Mbit/s
#define RF_PWR_BITS       0x06
#define SWITCH_ALL_LINES  0x0F
#define XN297_PREAMBLE    0x55
#define XN297_MIN_ADDR    3
#define XN297_MAX_ADDR    5
#define XN297_CRC_LEN     2

#define CS_LO() PROTO_CS_LO(NRF24L01)
#define CS_HI() PROTO_CS_HI(NRF24L01)

// XORed over the frame from the first address byte on: the address uses the first xn297_addr_len
// entries and the payload continues right after them.
const u8 xn297_scramble[XN297_SCRAMBLE_LEN] = {0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D,
                                               0xAE, 0x8C, 0x88, 0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62,
                                               0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC, 0x1B, 0x5D, 0x19,
                                               0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F};

// Final XOR values for the CRC, indexed by address length - 3 + payload length. This table belongs
// to scrambled frames, the next one to plain frames.
const u16 xn297_crc_xorout_scrambled[XN297_XOROUT_LEN] = {
    0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E, 0x18E6, 0x6B24, 0xE7AB,
    0x3828, 0x814B, 0xD461, 0xF494, 0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920,
    0x8B5F, 0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988};

const u16 xn297_crc_xorout[XN297_XOROUT_LEN] = {
    0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2, 0xE0EB, 0x0821, 0xBE07,
    0x5F1A, 0xAF15, 0x4F0A, 0xAD24, 0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36,
    0x129D, 0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E};

// Copy of the RF_SETUP register, so that bitrate and power can be changed independently without
// reading the chip.
static u8 rf_setup = RF_SETUP_DEFAULT;
static u8 xn297_scramble_enabled = XN297_SCRAMBLED;
static u8 xn297_crc;
// Set by XN297_SetTXAddr alone, yet also used for receive addresses and payloads.
static u8 xn297_addr_len = XN297_MIN_ADDR;
static u8 xn297_tx_addr[XN297_MAX_ADDR];
static u8 xn297_rx_addr[XN297_MAX_ADDR];

u8 NRF24L01_WriteReg(u8 reg, u8 data) {
    CS_LO();
    u8 status = PROTOSPI_xfer(NRF24L01_20_WRITE_REG | (reg & REG_MASK));
    PROTOSPI_xfer(data);
    CS_HI();
    return status;
}

static u8 write_command(u8 command, const u8 *data, u8 length) {
    if (length > NRF24L01_MAX_PAYLOAD) return 0;
    CS_LO();
    u8 status = PROTOSPI_xfer(command);
    for (u8 i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    CS_HI();
    return status;
}

static u8 read_command(u8 command, u8 *data, u8 length) {
    if (length > NRF24L01_MAX_PAYLOAD) return 0;
    CS_LO();
    u8 status = PROTOSPI_xfer(command);
    for (u8 i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(READ_CLOCK);
    CS_HI();
    return status;
}

u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8 *data, u8 length) {
    return write_command(NRF24L01_20_WRITE_REG | (reg & REG_MASK), data, length);
}

u8 NRF24L01_WritePayload(u8 *data, u8 length) {
    return write_command(NRF24L01_A0_TX_PAYLOAD, data, length);
}

u8 NRF24L01_ReadReg(u8 reg) {
    u8 data;
    // A length of 1 is never refused, so data is always filled in.
    read_command(reg & REG_MASK, &data, 1);
    return data;
}

u8 NRF24L01_ReadRegisterMulti(u8 reg, u8 *data, u8 length) {
    return read_command(reg & REG_MASK, data, length);
}

u8 NRF24L01_ReadPayload(u8 *data, u8 length) {
    return read_command(NRF24L01_61_RX_PAYLOAD, data, length);
}

static u8 Strobe(u8 state) {
    return write_command(state, NULL, 0);
}

u8 NRF24L01_FlushTx(void) {
    return Strobe(NRF24L01_E1_FLUSH_TX);
}

u8 NRF24L01_FlushRx(void) {
    return Strobe(NRF24L01_E2_FLUSH_RX);
}

u8 NRF24L01_GetStatus(void) {
    return Strobe(NRF24L01_FF_NOP);
}

u8 NRF24L01_GetDynamicPayloadSize(void) {
    u8 width;
    read_command(NRF24L01_60_R_RX_PL_WID, &width, 1);
    return width;
}

u8 NRF24L01_Activate(u8 code) {
    return write_command(NRF24L01_50_ACTIVATE, &code, 1);
}

// Changes driver variables only; the chip receives rf_setup with the next SetBitrate or SetPower
// call.
void NRF24L01_Initialize(void) {
    rf_setup = RF_SETUP_DEFAULT;
    XN297_SetScrambledMode(XN297_SCRAMBLED);
}

u8 NRF24L01_SetBitrate(u8 bitrate) {
    // Both rate bits are cleared first, which by itself means 1 Mbit/s. From 0x0F, bitrate 1 gives
    // 0x0F and bitrate 2 gives 0x27.
    rf_setup = (u8)(rf_setup & ~(RF_DR_LOW | RF_DR_HIGH));
    if (bitrate & 0x02) rf_setup |= RF_DR_LOW;
    if (bitrate & 0x01) rf_setup |= RF_DR_HIGH;
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

u8 NRF24L01_SetPower(u8 power) {
    // The chip's four amplifier levels by enum TxPower.
    static const u8 level[8] = {0, 0, 0, 1, 1, 2, 3, 3};
    // Powers above 7 take the highest level. Power 5 maps to level 2, which turns an rf_setup of
    // 0x0F into 0x0D.
    u8 chip_level = power < 8 ? level[power] : 3;
    rf_setup = (u8)((rf_setup & ~RF_PWR_BITS) | chip_level << 1);
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

static int switch_configured(void) {
    return Transmitter.module_enable[MULTIMOD].port != 0;
}

void CE_lo(void) {
    PROTOCOL_SetSwitch(NRF24L01);
}

void CE_hi(void) {
    if (!switch_configured()) return; // without the switch the line is not ours to drive
    unsigned enable = (unsigned)SPI_ProtoGetPinConfig(NRF24L01, ENABLED_PIN);
    unsigned csn = (unsigned)SPI_ProtoGetPinConfig(NRF24L01, CSN_PIN);
    // With enable 0x10 and csn 0x02 the arguments are 0x1F and 0x1D: the exclusive or inverts the
    // low four lines of csn.
    SPI_ConfigSwitch(SWITCH_ALL_LINES | enable, (csn ^ SWITCH_ALL_LINES) | enable);
}

// Each mode writes the whole CONFIG register with the chip's CRC switched on. Call XN297_Configure
// after a mode change, or its setting without the chip CRC is lost.
void NRF24L01_SetTxRxMode(enum TXRX_State mode) {
    if (mode == TX_EN) {
        // CE stays low while the mode is changed and until the radio has settled, since raising it
        // starts the radio.
        CE_lo();
        NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_TX);
        _usleep(MODE_SETTLE_US);
        CE_hi();
    } else if (mode == RX_EN) {
        CE_lo();
        for (int i = 0; i < 2; i++) {
            NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
            NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_RX);
        }
        _usleep(MODE_SETTLE_US);
        CE_hi();
    } else {
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_OFF);
        CE_lo();
    }
}

int NRF24L01_Reset(void) {
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    Strobe(NRF24L01_FF_NOP);
    NRF24L01_ReadReg(NRF24L01_07_STATUS);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    return 1;
}

// Mirrors the bit order, so 0x12 becomes 0x48. The XN297 sends payload bits in the opposite order
// to this chip.
uint8_t bit_reverse(uint8_t b_in) {
    uint8_t b_out = 0;
    for (int i = 0; i < 8; i++) {
        b_out = (uint8_t)(b_out << 1 | (b_in & 1));
        b_in >>= 1;
    }
    return b_out;
}

// Adds one byte to the CRC, highest bit first; the cast drops the bit shifted out of the 16.
uint16_t crc16_update(uint16_t crc, unsigned char a) {
    crc ^= (uint16_t)(a << 8);
    for (int i = 0; i < 8; i++)
        crc = (uint16_t)(crc & 0x8000 ? crc << 1 ^ XN297_CRC_POLY : crc << 1);
    return crc;
}

void XN297_SetScrambledMode(const u8 mode) {
    xn297_scramble_enabled = mode;
}

void XN297_Configure(u8 flags) {
    // The CRC request is remembered for XN297_WritePayload and removed from the chip's CONFIG:
    // flags 0x0E write 0x02.
    xn297_crc = (flags >> NRF24L01_00_EN_CRC) & 1;
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, flags & CONFIG_NO_CRC);
}

static int address_length(int len) {
    return len < XN297_MIN_ADDR ? XN297_MIN_ADDR : len > XN297_MAX_ADDR ? XN297_MAX_ADDR : len;
}

void XN297_SetTXAddr(const u8 *addr, int len) {
    // The chip sends the XN297 preamble as its address; the XN297 address goes in the payload.
    static const u8 preamble[NRF24L01_ADDR_LEN + 1] = {XN297_PREAMBLE, 0x0F, 0x71, 0x0C, 0, 0};
    // Clamping means addr must hold at least 3 bytes, even for a smaller len.
    len = address_length(len);
    // With a 3-byte address the chip address has no room for 0x55, so XN297_WritePayload puts that
    // byte at the head of the payload instead.
    const u8 *chip_addr = len == XN297_MIN_ADDR ? preamble + 1 : preamble;
    // The register codes the width as length - 2: 3 bytes are 1, 5 bytes are 3.
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, (u8)(len - 2));
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, chip_addr, NRF24L01_ADDR_LEN);
    xn297_addr_len = (u8)len;
    memcpy(xn297_tx_addr, addr, (size_t)len);
}

void XN297_SetRXAddr(const u8 *addr, int len) {
    len = address_length(len);
    u8 buf[NRF24L01_ADDR_LEN] = {0, 0, 0, 0, 0};
    memcpy(xn297_rx_addr, addr, (size_t)len);
    memcpy(buf, addr, (size_t)len);
    if (xn297_scramble_enabled)
        for (int i = 0; i < len && i < xn297_addr_len; i++)
            buf[i] ^= xn297_scramble[xn297_addr_len - i - 1];
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, (u8)(len - 2));
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf, NRF24L01_ADDR_LEN);
}

u8 XN297_WritePayload(u8 *msg, int len) {
    u8 frame[NRF24L01_MAX_PAYLOAD];
    int start = xn297_addr_len <= XN297_MIN_ADDR ? 1 : 0;
    // The CRC's xor table ends at 25 bytes of payload behind a 5-byte address.
    int size = start + xn297_addr_len + len + (xn297_crc ? XN297_CRC_LEN : 0);
    if (len < 0 || size > NRF24L01_MAX_PAYLOAD) return 0;

    int last = 0;
    if (start) frame[last++] = XN297_PREAMBLE;
    for (int i = 0; i < xn297_addr_len; i++) {
        u8 b = xn297_tx_addr[xn297_addr_len - i - 1];
        frame[last++] = xn297_scramble_enabled ? b ^ xn297_scramble[i] : b;
    }
    for (int i = 0; i < len; i++) {
        u8 b = bit_reverse(msg[i]);
        frame[last++] = xn297_scramble_enabled ? b ^ xn297_scramble[xn297_addr_len + i] : b;
    }
    if (xn297_crc) {
        u16 crc = XN297_CRC_INITIAL;
        // The CRC covers address and payload as they go on the air, after scrambling, but not the
        // leading preamble byte.
        for (int i = start; i < last; i++)
            crc = crc16_update(crc, frame[i]);
        const u16 *xorout = xn297_scramble_enabled ? xn297_crc_xorout_scrambled : xn297_crc_xorout;
        // A 5-byte address with 10 payload bytes selects entry 5 - 3 + 10 = 12.
        crc ^= xorout[xn297_addr_len - XN297_MIN_ADDR + len];
        frame[last++] = (u8)(crc >> 8);
        frame[last++] = (u8)crc;
    }
    return NRF24L01_WritePayload(frame, (u8)last);
}

u8 XN297_ReadPayload(u8 *msg, int len) {
    // Keeps the scramble index inside its table: a 5-byte address allows at most 30 bytes. A
    // refused call leaves msg untouched.
    if (len < 0 || len > NRF24L01_MAX_PAYLOAD || xn297_addr_len + len > XN297_SCRAMBLE_LEN)
        return 0;
    u8 status = NRF24L01_ReadPayload(msg, (u8)len);
    for (int i = 0; i < len; i++) {
        msg[i] = bit_reverse(msg[i]);
        // The message byte is already mirrored here, so the scramble byte must be mirrored too;
        // this undoes the reverse-then-XOR order used for sending.
        if (xn297_scramble_enabled) msg[i] ^= bit_reverse(xn297_scramble[i + xn297_addr_len]);
    }
    return status;
}
