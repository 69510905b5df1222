/*
 * Frames register accesses and one-byte commands between CS_LO and CS_HI, and builds the packet,
 * GPIO, reset and power operations from them. WriteReg and ReadReg check the address before
 * touching the bus, so a refused access leaves the chip as it was. A packet goes out by filling
 * the FIFO, setting the channel and strobing transmit, in that order.
 */
#include "protocol/spi/a7105.h"
#include "protocol/protocol.h"

#define RESET_COMMAND 0x00 // written to A7105_00_MODE
#define RESET_WAIT_US 1000
#define GPIO_ON       0x33 // pin drives its amplifier or receiver switch on
#define GPIO_OFF      0x31

#define CS_LO() PROTO_CS_LO(A7105)
#define CS_HI() PROTO_CS_HI(A7105)

static int valid_address(u8 address) {
    return address <= A7105_LAST_REG;
}

void A7105_WriteReg(u8 address, u8 data) {
    if (!valid_address(address)) return;
    CS_LO();
    PROTOSPI_xfer(address);
    PROTOSPI_xfer(data);
    CS_HI();
}

u8 A7105_ReadReg(u8 address) {
    if (!valid_address(address)) return 0;
    CS_LO();
    PROTOSPI_xfer(address | A7105_READ_BIT);
    // The answer comes back on the line that just carried the address, so a plain transfer would
    // not do here.
    u8 data = PROTOSPI_read3wire();
    CS_HI();
    return data;
}

void A7105_Strobe(enum A7105_State state) {
    CS_LO();
    PROTOSPI_xfer((u8)state);
    CS_HI();
}

void A7105_WriteRegisterTable(const struct A7105_RegValue *table, unsigned count) {
    for (unsigned i = 0; i < count; i++)
        A7105_WriteReg(table[i].reg, table[i].value);
}

void A7105_WriteID(u32 id) {
    CS_LO();
    PROTOSPI_xfer(A7105_06_ID_DATA);
    for (int shift = 24; shift >= 0; shift -= 8)
        PROTOSPI_xfer((u8)(id >> shift));
    CS_HI();
}

void A7105_WriteData(u8 *dpbuffer, u8 len, u8 channel) {
    if (len > A7105_FIFO_LEN) return;
    CS_LO();
    // Without this rewind the packet would be appended at the old write position in the FIFO.
    PROTOSPI_xfer(A7105_RST_WRPTR);
    PROTOSPI_xfer(A7105_05_FIFO_DATA);
    for (u8 i = 0; i < len; i++)
        PROTOSPI_xfer(dpbuffer[i]);
    CS_HI();
    A7105_WriteReg(A7105_0F_PLL_I, channel);
    A7105_Strobe(A7105_TX);
}

void A7105_ReadData(u8 *dpbuffer, u8 len) {
    A7105_Strobe(A7105_RST_RDPTR);
    for (u8 i = 0; i < len; i++)
        dpbuffer[i] = A7105_ReadReg(A7105_05_FIFO_DATA);
}

void A7105_SetTxRxMode(enum TXRX_State mode) {
    // GPIO1 drives the transmit amplifier, GPIO2 the receive switch.
    u8 gpio1 = mode == TX_EN ? GPIO_ON : mode == RX_EN ? GPIO_OFF : GPIO_ON;
    // A mode other than TX_EN and RX_EN sets both pins to GPIO_ON.
    u8 gpio2 = mode == TX_EN ? GPIO_OFF : GPIO_ON;
    A7105_WriteReg(A7105_0B_GPIO1_PIN1, gpio1);
    A7105_WriteReg(A7105_0C_GPIO2_PIN_II, gpio2);
}

int A7105_Reset(void) {
    A7105_WriteReg(A7105_00_MODE, RESET_COMMAND);
    _usleep(RESET_WAIT_US);
    A7105_SetTxRxMode(TXRX_OFF);
    u8 pll = A7105_ReadReg(A7105_10_PLL_II);
    A7105_Strobe(A7105_STANDBY);
    return pll == A7105_RESET_PLL2;
}

void A7105_SetPower(int power) {
    // Amplifier current (PAC) and transmit buffer gain (TBG) by enum TxPower.
    static const u8 pac[8] = {0, 0, 0, 0, 1, 2, 3, 3};
    static const u8 tbg[8] = {0, 1, 2, 4, 5, 7, 7, 7};
    u8 value = 0;
    // Power 5 gives 2 << 3 | 7 = 0x17; a power outside 0 to 7 writes 0, the same as power 0.
    if (power >= 0 && power < 8) value = (u8)(pac[power] << 3 | tbg[power]);
    A7105_WriteReg(A7105_28_TX_TEST, value);
}
