#ifndef PROTOCOL_SPI_CYRF6936_H
#define PROTOCOL_SPI_CYRF6936_H

// The CYRF6936 2.4 GHz transceiver on the protocol bus. The driver keeps no state: every
// setting lives in the chip.
//
//   CYRF_WriteRegister / ReadRegister / WriteRegisterTable   register access
//   CYRF_Reset (a platform service, target.h)                software reset and presence check
//   CYRF_GetMfgData                 the 6-byte manufacturing id (or the transmitter's serial)
//   CYRF_SetTxRxMode                transmit / receive / off, with the RF front-end pins
//   CYRF_ConfigRFChannel, SetPower, ConfigCRCSeed, ConfigSOPCode, ConfigDataCode, WritePreamble
//   CYRF_WriteDataPacket(Len)       load the transmit buffer and start sending
//   CYRF_StartReceive, ReadDataPacketLen, ReadRSSI
//   CYRF_FindBestChannels           survey of the band for its quietest channels
//   CYRF_MaxPower                   whether the transmitter is a high-power variant

#include "common.h"
#include "protocol/spi/txrx_state.h"

enum {
    CYRF_00_CHANNEL = 0x00,
    CYRF_01_TX_LENGTH = 0x01,
    CYRF_02_TX_CTRL = 0x02,
    CYRF_03_TX_CFG = 0x03,
    CYRF_04_TX_IRQ_STATUS = 0x04,
    CYRF_05_RX_CTRL = 0x05,
    CYRF_06_RX_CFG = 0x06,
    CYRF_07_RX_IRQ_STATUS = 0x07,
    CYRF_08_RX_STATUS = 0x08,
    CYRF_09_RX_COUNT = 0x09,
    CYRF_0A_RX_LENGTH = 0x0A,
    CYRF_0B_PWR_CTRL = 0x0B,
    CYRF_0C_XTAL_CTRL = 0x0C,
    CYRF_0D_IO_CFG = 0x0D,
    CYRF_0E_GPIO_CTRL = 0x0E,
    CYRF_0F_XACT_CFG = 0x0F,
    CYRF_10_FRAMING_CFG = 0x10,
    CYRF_11_DATA32_THOLD = 0x11,
    CYRF_12_DATA64_THOLD = 0x12,
    CYRF_13_RSSI = 0x13,
    CYRF_14_EOP_CTRL = 0x14,
    CYRF_15_CRC_SEED_LSB = 0x15,
    CYRF_16_CRC_SEED_MSB = 0x16,
    CYRF_17_TX_CRC_LSB = 0x17,
    CYRF_18_TX_CRC_MSB = 0x18,
    CYRF_19_RX_CRC_LSB = 0x19,
    CYRF_1A_RX_CRC_MSB = 0x1A,
    CYRF_1B_TX_OFFSET_LSB = 0x1B,
    CYRF_1C_TX_OFFSET_MSB = 0x1C,
    CYRF_1D_MODE_OVERRIDE = 0x1D,
    CYRF_1E_RX_OVERRIDE = 0x1E,
    CYRF_1F_TX_OVERRIDE = 0x1F,
    CYRF_20_TX_BUFFER = 0x20,
    CYRF_21_RX_BUFFER = 0x21,
    CYRF_22_SOP_CODE = 0x22,
    CYRF_23_DATA_CODE = 0x23,
    CYRF_24_PREAMBLE = 0x24,
    CYRF_25_MFG_ID = 0x25,
    CYRF_26_XTAL_CFG = 0x26,
    CYRF_27_CLK_OVERRIDE = 0x27,
    CYRF_28_CLK_EN = 0x28,
    CYRF_29_RX_ABORT = 0x29,
    CYRF_32_AUTO_CAL_TIME = 0x32,
    CYRF_35_AUTOCAL_OFFSET = 0x35,
    CYRF_39_ANALOG_CTRL = 0x39,
};

// Bits of the status and control registers the protocols look at.
#define CYRF_TX_GO        0x80 // CYRF_02_TX_CTRL: start sending / still sending
#define CYRF_TX_CLR       0x40 // CYRF_02_TX_CTRL: empty the transmit buffer
#define CYRF_TX_DONE      0x02 // CYRF_04_TX_IRQ_STATUS: transmission complete
#define CYRF_TX_ERROR     0x20 // CYRF_04_TX_IRQ_STATUS: transmission failed
#define CYRF_RX_GO        0x80 // CYRF_05_RX_CTRL: start receiving / receiver running
#define CYRF_PACKET_LEN   16   // the transmit buffer and CYRF_WriteDataPacket
#define CYRF_MFG_ID_LEN   6
#define CYRF_SOP_CODE_LEN 8
#define CYRF_NUM_CHANNELS 80 // RF channels 0-79 that the survey measures

struct CYRF_RegValue {
    u8 reg;
    u8 value;
};

void CYRF_WriteRegister(u8 address, u8 data);
u8 CYRF_ReadRegister(u8 address);
// Writes a set-up sequence in table order.
void CYRF_WriteRegisterTable(const struct CYRF_RegValue *table, unsigned count);

void CYRF_GetMfgData(u8 *data);
void CYRF_SetTxRxMode(enum TXRX_State mode);
void CYRF_ConfigRFChannel(u8 ch);
// power: enum TxPower, used as the chip's 3-bit amplifier setting.
void CYRF_SetPower(u8 power);
void CYRF_ConfigCRCSeed(u16 crc);
void CYRF_ConfigSOPCode(const u8 *sopcodes);
void CYRF_ConfigDataCode(const u8 *datacodes, u8 len);
void CYRF_WritePreamble(u32 preamble);

void CYRF_StartReceive(void);
void CYRF_ReadDataPacketLen(u8 *dpbuffer, u8 length);
// Returns at once; CYRF_04_TX_IRQ_STATUS tells when the packet has gone.
void CYRF_WriteDataPacketLen(const u8 *dpbuffer, u8 len);
void CYRF_WriteDataPacket(const u8 *dpbuffer);
// The received signal level, 0-31.
u8 CYRF_ReadRSSI(u32 dodummyread);

u8 CYRF_MaxPower(void);

// Fills channels[0..len-1] with the quietest channels in min..max-1 (min at least 4, max at
// most 80), quietest first, each at least minspace away from the ones chosen before it.
// Blocks for about 25 ms; leaves the chip in transmit mode.
void CYRF_FindBestChannels(u8 *channels, u8 len, u8 minspace, u8 min, u8 max);

#endif
