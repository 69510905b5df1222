#ifndef PROTOCOL_SPI_NRF24L01_H
#define PROTOCOL_SPI_NRF24L01_H

// The Nordic nRF24L01 2.4 GHz transceiver (or a compatible BK2421) on the protocol bus, and the
// XN297 transceiver's on-air format made on it in software: address and payload whitening, bit
// order and CRC. Every chip operation returns the status byte the chip sends during the
// command byte.
//
//   NRF24L01_WriteReg / WriteRegisterMulti / ReadReg / ReadRegisterMulti   registers
//   NRF24L01_WritePayload / ReadPayload / GetDynamicPayloadSize            FIFOs
//   NRF24L01_FlushTx / FlushRx / GetStatus / Activate                      commands
//   NRF24L01_Initialize, SetBitrate, SetPower, SetTxRxMode, Reset          chip set-up
//   CE_lo / CE_hi                   the chip-enable line behind the multi-module switch
//   XN297_SetScrambledMode, Configure, SetTXAddr, SetRXAddr, WritePayload, ReadPayload
//   bit_reverse, crc16_update       the XN297 bit order and CRC step

#include "common.h"
#include "protocol/spi/txrx_state.h"

enum {
    NRF24L01_00_CONFIG = 0x00,
    NRF24L01_01_EN_AA = 0x01,
    NRF24L01_02_EN_RXADDR = 0x02,
    NRF24L01_03_SETUP_AW = 0x03,
    NRF24L01_04_SETUP_RETR = 0x04,
    NRF24L01_05_RF_CH = 0x05,
    NRF24L01_06_RF_SETUP = 0x06,
    NRF24L01_07_STATUS = 0x07,
    NRF24L01_08_OBSERVE_TX = 0x08,
    NRF24L01_09_CD = 0x09,
    NRF24L01_0A_RX_ADDR_P0 = 0x0A,
    NRF24L01_0B_RX_ADDR_P1 = 0x0B,
    NRF24L01_0C_RX_ADDR_P2 = 0x0C,
    NRF24L01_0D_RX_ADDR_P3 = 0x0D,
    NRF24L01_0E_RX_ADDR_P4 = 0x0E,
    NRF24L01_0F_RX_ADDR_P5 = 0x0F,
    NRF24L01_10_TX_ADDR = 0x10,
    NRF24L01_11_RX_PW_P0 = 0x11,
    NRF24L01_12_RX_PW_P1 = 0x12,
    NRF24L01_13_RX_PW_P2 = 0x13,
    NRF24L01_14_RX_PW_P3 = 0x14,
    NRF24L01_15_RX_PW_P4 = 0x15,
    NRF24L01_16_RX_PW_P5 = 0x16,
    NRF24L01_17_FIFO_STATUS = 0x17,
    NRF24L01_1C_DYNPD = 0x1C,
    NRF24L01_1D_FEATURE = 0x1D,

    // Commands
    NRF24L01_20_WRITE_REG = 0x20, // | register
    NRF24L01_61_RX_PAYLOAD = 0x61,
    NRF24L01_A0_TX_PAYLOAD = 0xA0,
    NRF24L01_E1_FLUSH_TX = 0xE1,
    NRF24L01_E2_FLUSH_RX = 0xE2,
    NRF24L01_E3_REUSE_TX_PL = 0xE3,
    NRF24L01_50_ACTIVATE = 0x50,
    NRF24L01_60_R_RX_PL_WID = 0x60,
    NRF24L01_B0_TX_PYLD_NOACK = 0xB0,
    NRF24L01_FF_NOP = 0xFF,
    NRF24L01_A8_W_ACK_PAYLOAD0 = 0xA8,
    NRF24L01_A9_W_ACK_PAYLOAD1 = 0xA9,
    NRF24L01_AA_W_ACK_PAYLOAD2 = 0xAA,
    NRF24L01_AB_W_ACK_PAYLOAD3 = 0xAB,
    NRF24L01_AC_W_ACK_PAYLOAD4 = 0xAC,
    NRF24L01_AD_W_ACK_PAYLOAD5 = 0xAD,
};

// Bit numbers
enum {
    NRF24L01_00_MASK_RX_DR = 6,
    NRF24L01_00_MASK_TX_DS = 5,
    NRF24L01_00_MASK_MAX_RT = 4,
    NRF24L01_00_EN_CRC = 3,
    NRF24L01_00_CRCO = 2,
    NRF24L01_00_PWR_UP = 1,
    NRF24L01_00_PRIM_RX = 0,

    NRF24L01_01_ENAA_P0 = 0,
    NRF24L01_01_ENAA_P1 = 1,
    NRF24L01_02_ERX_P0 = 0,
    NRF24L01_02_ERX_P1 = 1,

    NRF24L01_07_RX_DR = 6,
    NRF24L01_07_TX_DS = 5,
    NRF24L01_07_MAX_RT = 4,

    NRF24L01_17_TX_FULL = 5,
    NRF24L01_17_TX_EMPTY = 4,
    NRF24L01_17_RX_FULL = 1,
    NRF24L01_17_RX_EMPTY = 0,

    NRF24L01_1C_DYNPD_P0 = 0,
    NRF24L01_1C_DYNPD_P1 = 1,

    NRF2401_1D_EN_DYN_ACK = 0,
    NRF2401_1D_EN_ACK_PAY = 1,
    NRF2401_1D_EN_DPL = 2,
};

// Bit rates
enum {
    NRF24L01_BR_1M = 0,
    NRF24L01_BR_2M,
    NRF24L01_BR_250K,
    NRF24L01_BR_RSVD,
};

// XN297 whitening
enum {
    XN297_UNSCRAMBLED = 0,
    XN297_SCRAMBLED,
};

#define NRF24L01_MAX_PAYLOAD 32 // bytes of one FIFO entry
#define NRF24L01_ADDR_LEN    5  // the longest address
#define XN297_SCRAMBLE_LEN   35
#define XN297_XOROUT_LEN     28

// The XN297 on-air format: the whitening sequence and the CRC's final xor by frame size
// (address length - 3 + payload length), with and without whitening.
extern const u8 xn297_scramble[XN297_SCRAMBLE_LEN];
extern const u16 xn297_crc_xorout_scrambled[XN297_XOROUT_LEN];
extern const u16 xn297_crc_xorout[XN297_XOROUT_LEN];
#define XN297_CRC_POLY    0x1021
#define XN297_CRC_INITIAL 0xB5D2

// Register numbers are taken modulo 32; lengths beyond 32 bytes are refused (nothing on the
// bus, 0 returned).
u8 NRF24L01_WriteReg(u8 reg, u8 data);
u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8 *data, u8 length);
u8 NRF24L01_WritePayload(u8 *data, u8 length);
u8 NRF24L01_ReadReg(u8 reg); // returns the register, not the status
u8 NRF24L01_ReadRegisterMulti(u8 reg, u8 *data, u8 length);
u8 NRF24L01_ReadPayload(u8 *data, u8 length);
u8 NRF24L01_FlushTx(void);
u8 NRF24L01_FlushRx(void);
u8 NRF24L01_GetStatus(void);
u8 NRF24L01_GetDynamicPayloadSize(void); // returns the width
u8 NRF24L01_Activate(u8 code);

void NRF24L01_Initialize(void);
u8 NRF24L01_SetBitrate(u8 bitrate);
// power: enum TxPower
u8 NRF24L01_SetPower(u8 power);
void NRF24L01_SetTxRxMode(enum TXRX_State mode);
// Always 1: the chip has no identity to check.
int NRF24L01_Reset(void);
void CE_lo(void);
void CE_hi(void);

void XN297_SetScrambledMode(const u8 mode);
// flags: the CONFIG value; its CRC bit switches the software CRC, the chip's own CRC stays off.
void XN297_Configure(u8 flags);
// Lengths are taken as 3-5.
void XN297_SetTXAddr(const u8 *addr, int len);
void XN297_SetRXAddr(const u8 *addr, int len);
// A payload whose frame (address, payload, CRC) would not fit one FIFO entry is refused.
u8 XN297_WritePayload(u8 *msg, int len);
u8 XN297_ReadPayload(u8 *msg, int len);

uint8_t bit_reverse(uint8_t b_in);
uint16_t crc16_update(uint16_t crc, unsigned char a);

#endif
