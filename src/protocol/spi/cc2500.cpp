/*
 * Wraps CC2500 register, burst and strobe transfers in chip select and builds packet sending,
 * front-end switching, reset and power setting on them. Lengths and register addresses are checked
 * before the bus is used. Sending flushes the transmit FIFO, loads it in one burst and then
 * strobes transmit, so nothing of an earlier packet is sent along.
 */
#include "protocol/spi/cc2500.h"
#include "protocol/protocol.h"
#include "mixer.h"

#define RESET_WAIT_US 1000
#define GDO_HIGH      0x6F // the pin's output inverted: drives its switch on
#define GDO_LOW       0x2F

#define CS_LO() PROTO_CS_LO(CC2500)
#define CS_HI() PROTO_CS_HI(CC2500)

static int valid_read(u8 address) {
    // The limit is 0x3F | 0x40 = 0x7F, which admits the status registers, whose values carry the
    // burst bit.
    return address <= (CC2500_LAST_REG | CC2500_WRITE_BURST);
}

void CC2500_WriteReg(u8 address, u8 data) {
    if (address > CC2500_LAST_REG) return;
    CS_LO();
    PROTOSPI_xfer(address);
    PROTOSPI_xfer(data);
    CS_HI();
}

u8 CC2500_ReadReg(u8 address) {
    if (!valid_read(address)) return 0;
    CS_LO();
    // CC2500_30_PARTNUM, 0x70, goes out as 0xF0; without its burst bit the chip would take the
    // address for a command strobe.
    PROTOSPI_xfer(address | CC2500_READ_SINGLE);
    u8 data = PROTOSPI_xfer(0);
    CS_HI();
    return data;
}

void CC2500_ReadRegisterMulti(u8 address, u8 *data, u8 length) {
    if (!valid_read(address) || length > CC2500_FIFO_LEN) return;
    CS_LO();
    PROTOSPI_xfer(address | CC2500_READ_BURST);
    for (u8 i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(0);
    CS_HI();
}

void CC2500_WriteRegisterMulti(u8 address, const u8 *data, u8 length) {
    if (address > CC2500_LAST_REG || length > CC2500_FIFO_LEN) return;
    CS_LO();
    PROTOSPI_xfer(address | CC2500_WRITE_BURST);
    for (u8 i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    CS_HI();
}

void CC2500_WriteRegisterTable(const struct CC2500_RegValue *table, unsigned count) {
    for (unsigned i = 0; i < count; i++)
        CC2500_WriteReg(table[i].reg, table[i].value);
}

void CC2500_Strobe(u8 state) {
    CS_LO();
    PROTOSPI_xfer(state);
    CS_HI();
}

void CC2500_ReadData(u8 *dpbuffer, int len) {
    // Checked before the cast to u8, which would turn 260 into 4 and let it pass.
    if (len < 0 || len > CC2500_FIFO_LEN) return;
    CC2500_ReadRegisterMulti(CC2500_3F_RXFIFO, dpbuffer, (u8)len);
}

void CC2500_WriteData(u8 *dpbuffer, u8 len) {
    if (len > CC2500_FIFO_LEN) return;
    CC2500_Strobe(CC2500_SFTX);
    CC2500_WriteRegisterMulti(CC2500_3F_TXFIFO, dpbuffer, len);
    CC2500_Strobe(CC2500_STX);
}

void CC2500_SetTxRxMode(enum TXRX_State mode) {
    // The two GDO pins switch the front end; some modules have them the other way round.
    u8 rx_pin = CC2500_02_IOCFG0, tx_pin = CC2500_00_IOCFG2;
    if (Transmitter.module_config[CC2500] == CC2500_REVERSE_GD02) {
        rx_pin = CC2500_00_IOCFG2;
        tx_pin = CC2500_02_IOCFG0;
    }
    if (mode == TX_EN) {
        // The low pin is written first, so a change between TX_EN and RX_EN passes through both
        // pins low.
        CC2500_WriteReg(tx_pin, GDO_LOW);
        CC2500_WriteReg(rx_pin, GDO_HIGH);
    } else if (mode == RX_EN) {
        CC2500_WriteReg(rx_pin, GDO_LOW);
        CC2500_WriteReg(tx_pin, GDO_HIGH);
    } else {
        CC2500_WriteReg(rx_pin, GDO_LOW);
        CC2500_WriteReg(tx_pin, GDO_LOW);
    }
}

int CC2500_Reset(void) {
    CC2500_Strobe(CC2500_SRES);
    _usleep(RESET_WAIT_US);
    CC2500_SetTxRxMode(TXRX_OFF);
    return CC2500_ReadReg(CC2500_0E_FREQ1) == CC2500_RESET_FREQ1;
}

void CC2500_SetPower(int power) {
    // By enum TxPower, 100 uW to 150 mW.
    static const u8 patable[8] = {0xC6, 0x97, 0x6E, 0x7F, 0xA9, 0xBB, 0xFE, 0xFF};
    // Out-of-range powers are clamped to the nearest end: -1 uses entry 0, 9 uses entry 7.
    if (power < 0) power = 0;
    if (power > 7) power = 7;
    CC2500_WriteReg(CC2500_3E_PATABLE, patable[power]);
}
