#ifndef PROTOCOL_SPI_TXRX_STATE_H
#define PROTOCOL_SPI_TXRX_STATE_H

// Transmit, receive or off: the mode every transceiver driver switches its chip and its RF
// front end into.

#ifndef TXRX_STATE_DEFINED
#define TXRX_STATE_DEFINED
enum TXRX_State {
    TXRX_OFF,
    TX_EN,
    RX_EN,
};
#endif

#endif
