/*
 * Drives the CYRF6936 through single and burst register accesses, with the top address bit marking
 * a write. Mode changes set both the chip's end state and the pins of whichever RF front end the
 * module configuration names. Sending loads the transmit buffer and starts it; receiving is
 * started separately and the packet is read from the receive buffer. The channel survey uses the
 * same building blocks to measure signal levels, then picks quiet channels from its own table.
 */
#include "protocol/spi/cyrf6936.h"
#include "protocol/protocol.h"
#include "mixer.h"

#define WRITE_BIT        0x80
#define SWITCH_PORT      0xFFFFFFFFu // enable port of a module behind the multi-module switch
#define MFG_ID_UNLOCK    0xFF
#define MFG_ID_LOCK      0x00
#define XACT_END         0x20 // force end of transaction, then the end state:
#define XACT_END_IDLE    0x04
#define XACT_END_TX      0x08 // transmit synthesizer
#define XACT_END_RX      0x0C // receive synthesizer
#define PA_BITS          0x07
#define RSSI_SOP_LATCHED 0x80
#define RSSI_LEVEL       0x1F
#define LEVEL_TAKEN      255
#define MIN_SURVEY_CH    4
#define SURVEY_SETTLE_US 1000
#define SURVEY_TUNE_US   270
#define SURVEY_RX_US     10
#define SURVEY_RSSI_US   15

#define CS_LO() PROTO_CS_LO(CYRF6936)
#define CS_HI() PROTO_CS_HI(CYRF6936)

// RF front ends: which pins switch the amplifier and the antenna between sending and receiving.
enum { FRONTEND_STANDARD, FRONTEND_AWA24S, FRONTEND_BUYCHINA };

void CYRF_WriteRegister(u8 address, u8 data) {
    CS_LO();
    PROTOSPI_xfer(address | WRITE_BIT);
    PROTOSPI_xfer(data);
    CS_HI();
}

u8 CYRF_ReadRegister(u8 address) {
    CS_LO();
    PROTOSPI_xfer(address);
    u8 data = PROTOSPI_xfer(0);
    CS_HI();
    return data;
}

// All bytes go to one address under a single chip select; the chip advances inside the addressed
// buffer itself, so the transfer must not be split.
static void WriteRegisterMulti(u8 address, const u8 *data, u8 length) {
    CS_LO();
    PROTOSPI_xfer(address | WRITE_BIT);
    for (u8 i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    CS_HI();
}

static void ReadRegisterMulti(u8 address, u8 *data, u8 length) {
    CS_LO();
    PROTOSPI_xfer(address);
    for (u8 i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(0);
    CS_HI();
}

void CYRF_WriteRegisterTable(const struct CYRF_RegValue *table, unsigned count) {
    for (unsigned i = 0; i < count; i++)
        CYRF_WriteRegister(table[i].reg, table[i].value);
}

// data must have room for CYRF_MFG_ID_LEN bytes. A nonzero txid in the transmitter settings
// selects the processor's serial number and leaves the radio unread.
void CYRF_GetMfgData(u8 *data) {
    if (Transmitter.txid) {
        MCU_SerialNumber(data, CYRF_MFG_ID_LEN);
        return;
    }
    // The id can be read only between the unlock and the lock write.
    CYRF_WriteRegister(CYRF_25_MFG_ID, MFG_ID_UNLOCK);
    ReadRegisterMulti(CYRF_25_MFG_ID, data, CYRF_MFG_ID_LEN);
    CYRF_WriteRegister(CYRF_25_MFG_ID, MFG_ID_LOCK);
}

// A module behind the multi-module switch names its front end in the high byte of its pin.
static int frontend(void) {
    const struct mcu_pin *enable = &Transmitter.module_enable[CYRF6936];
    if (enable->port != SWITCH_PORT) return FRONTEND_STANDARD;
    // A pin value of 0x0203 gives 2 and so FRONTEND_BUYCHINA; an unknown number falls back to the
    // standard front end.
    switch (enable->pin >> 8) {
    case 1:
        return FRONTEND_AWA24S;
    case 2:
        return FRONTEND_BUYCHINA;
    default:
        return FRONTEND_STANDARD;
    }
}

static void AWA24S_SetTxRxMode(enum TXRX_State mode) {
    // The amplifier of this module is switched through the multi-module switch.
    if (mode == TX_EN) {
        CYRF_WriteRegister(CYRF_0D_IO_CFG, 0x40);
        SPI_ConfigSwitch(0x8F, 0x8E);
    } else {
        CYRF_WriteRegister(CYRF_0D_IO_CFG, 0x00);
        SPI_ConfigSwitch(0x0F, 0x0E);
    }
}

static void BUYCHINA_SetTxRxMode(enum TXRX_State mode) {
    // The same two pin bits as in the standard front end, with the roles for sending and receiving
    // swapped.
    u8 gpio = mode == TX_EN ? 0x20 : mode == RX_EN ? 0x80 : 0x00;
    CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio);
}

static void standard_SetTxRxMode(enum TXRX_State mode) {
    u8 gpio = mode == TX_EN ? 0x80 : mode == RX_EN ? 0x20 : 0x00;
    CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio);
}

void CYRF_SetTxRxMode(enum TXRX_State mode) {
    u8 end_state = mode == TX_EN ? XACT_END_TX : mode == RX_EN ? XACT_END_RX : XACT_END_IDLE;
    // The value is 0x28 for sending, 0x2C for receiving and 0x24 for off. Forcing the end of the
    // transaction makes the chip leave its current state instead of waiting for a packet to
    // finish.
    CYRF_WriteRegister(CYRF_0F_XACT_CFG, XACT_END | end_state);
    switch (frontend()) {
    case FRONTEND_AWA24S:
        AWA24S_SetTxRxMode(mode);
        break;
    case FRONTEND_BUYCHINA:
        BUYCHINA_SetTxRxMode(mode);
        break;
    default:
        standard_SetTxRxMode(mode);
        break;
    }
}

void CYRF_ConfigRFChannel(u8 ch) {
    CYRF_WriteRegister(CYRF_00_CHANNEL, ch);
}

void CYRF_SetPower(u8 power) {
    // Read first so that the other TX_CFG bits, which protocols set up themselves, survive. Only
    // three bits of power are used, so 8 would act as 0.
    u8 cfg = CYRF_ReadRegister(CYRF_03_TX_CFG) & (u8)~PA_BITS;
    CYRF_WriteRegister(CYRF_03_TX_CFG, cfg | (power & PA_BITS));
}

void CYRF_ConfigCRCSeed(u16 crc) {
    CYRF_WriteRegister(CYRF_15_CRC_SEED_LSB, crc & 0xFF);
    CYRF_WriteRegister(CYRF_16_CRC_SEED_MSB, crc >> 8);
}

void CYRF_ConfigSOPCode(const u8 *sopcodes) {
    WriteRegisterMulti(CYRF_22_SOP_CODE, sopcodes, CYRF_SOP_CODE_LEN);
}

void CYRF_ConfigDataCode(const u8 *datacodes, u8 len) {
    WriteRegisterMulti(CYRF_23_DATA_CODE, datacodes, len);
}

void CYRF_WritePreamble(u32 preamble) {
    CS_LO();
    PROTOSPI_xfer(CYRF_24_PREAMBLE | WRITE_BIT);
    // The low byte goes first: 0x333302 is sent as 0x02, 0x33, 0x33. The top byte of the argument
    // is ignored.
    PROTOSPI_xfer(preamble & 0xFF);
    PROTOSPI_xfer((preamble >> 8) & 0xFF);
    PROTOSPI_xfer((preamble >> 16) & 0xFF);
    CS_HI();
}

void CYRF_StartReceive(void) {
    CYRF_WriteRegister(CYRF_05_RX_CTRL, CYRF_RX_GO);
}

void CYRF_ReadDataPacketLen(u8 *dpbuffer, u8 length) {
    ReadRegisterMulti(CYRF_21_RX_BUFFER, dpbuffer, length);
}

void CYRF_WriteDataPacketLen(const u8 *dpbuffer, u8 len) {
    CYRF_WriteRegister(CYRF_01_TX_LENGTH, len);
    // The buffer has to be cleared before it is loaded, or bytes of the previous packet could
    // remain; the length must be in place before CYRF_TX_GO starts sending.
    CYRF_WriteRegister(CYRF_02_TX_CTRL, CYRF_TX_CLR);
    WriteRegisterMulti(CYRF_20_TX_BUFFER, dpbuffer, len);
    CYRF_WriteRegister(CYRF_02_TX_CTRL, CYRF_TX_GO);
}

void CYRF_WriteDataPacket(const u8 *dpbuffer) {
    CYRF_WriteDataPacketLen(dpbuffer, CYRF_PACKET_LEN);
}

u8 CYRF_ReadRSSI(u32 dodummyread) {
    // The result is thrown away; the read itself makes the next one fresh.
    if (dodummyread) CYRF_ReadRegister(CYRF_13_RSSI);
    u8 rssi = CYRF_ReadRegister(CYRF_13_RSSI);
    // A level latched at a start of packet is stale; the next reading is current.
    if (rssi & RSSI_SOP_LATCHED) rssi = CYRF_ReadRegister(CYRF_13_RSSI);
    // Drops the flag bits: a reading of 0x34 gives level 0x14, which is 20.
    return rssi & RSSI_LEVEL;
}

// The factory configuration byte that marks a high-power transmitter is not part of the
// platform services; without it the transmitter counts as the standard variant.
u8 CYRF_MaxPower(void) {
    return 0;
}

// Measures every channel once, then makes len choices from the stored levels, blocking out the
// neighbourhood of each choice. With minspace 0 nothing is blocked, so the same channel is
// returned each time. If min is not below max, each entry is the raised min. The CRC seed is left
// at 0, so the caller must set its own seed again afterwards.
void CYRF_FindBestChannels(u8 *channels, u8 len, u8 minspace, u8 min, u8 max) {
    u8 level[CYRF_NUM_CHANNELS];
    if (min < MIN_SURVEY_CH) min = MIN_SURVEY_CH;
    if (max > CYRF_NUM_CHANNELS) max = CYRF_NUM_CHANNELS;
    for (u8 k = 0; k < len; k++)
        channels[k] = 0;

    CYRF_ConfigCRCSeed(0);
    CYRF_SetTxRxMode(RX_EN);
    _usleep(SURVEY_SETTLE_US);
    for (u8 i = 0; i < CYRF_NUM_CHANNELS; i++) {
        CYRF_ConfigRFChannel(i);
        _usleep(SURVEY_TUNE_US);
        // The receiver may still be running from the previous channel; it is started again only
        // when it has stopped, and the first level after a start is discarded.
        if (!(CYRF_ReadRegister(CYRF_05_RX_CTRL) & CYRF_RX_GO)) {
            CYRF_StartReceive();
            _usleep(SURVEY_RX_US);
            CYRF_ReadRegister(CYRF_13_RSSI);
            _usleep(SURVEY_RSSI_US);
        }
        level[i] = CYRF_ReadRegister(CYRF_13_RSSI) & RSSI_LEVEL;
    }

    for (u8 k = 0; k < len; k++) {
        u8 best = min;
        for (u8 j = min; j < max; j++)
            if (level[j] < level[best]) best = j;
        channels[k] = best;
        // Keep the later choices minspace below and minspace - 1 above this one away.
        int from = best - minspace, to = best + minspace;
        for (int j = from < 0 ? 0 : from; j < to && j < CYRF_NUM_CHANNELS; j++)
            level[j] = LEVEL_TAKEN;
    }
    CYRF_SetTxRxMode(TX_EN);
}
