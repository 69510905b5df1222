/*
 * Drives three emulated radio chips through driver calls and checks the registers, status bytes
 * and buffers that come back. The emulated radios have no partner: a transmission completes at
 * once, nothing is ever received and no acknowledgement arrives. Many expected values count on a
 * chip at its power-on state at the start of the test, so a register that a test leaves unwritten
 * is still part of its setup. Tests that judge the raw SPI answers first empty the bus log,
 * because earlier traffic would be found there too.
 */
#include "chip_fixture.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/nrf24l01.h"

namespace {

class EmulatedChips : public ChipTest {};

// --- A7105 -----------------------------------------------------------------------------------

TEST_F(EmulatedChips, A7105RegistersReadBackAndResetClearsThem) {
    A7105_WriteReg(A7105_0F_PLL_I, 0x8C);
    A7105_WriteReg(A7105_10_PLL_II, 0x11);
    EXPECT_EQ(A7105_ReadReg(A7105_0F_PLL_I), 0x8C);
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x11);
    // Reset restores defaults, which need not be zero: 0x8C becomes 0x00, but 0x11 becomes 0x9E.
    // The values written above differ from both defaults, so a reset that did nothing would show.
    EXPECT_EQ(A7105_Reset(), 1);
    EXPECT_EQ(A7105_ReadReg(A7105_0F_PLL_I), 0x00);
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x9E);
}

TEST_F(EmulatedChips, A7105SendsAtOnceAndWaitsForeverToReceive) {
    const u8 kBusy = 0x01, kCrcError = 0x20;
    u8 packet[16] = {};
    A7105_WriteData(packet, 16, 0x30);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), kCrcError); // sent: not busy
    A7105_Strobe(A7105_RX);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), kBusy | kCrcError); // nothing arrives
    A7105_Strobe(A7105_STANDBY);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & kBusy, 0);
    // Filled with nonzero bytes so that the zeros expected below can only come from the read.
    u8 received[4] = {1, 2, 3, 4};
    A7105_ReadData(received, 4);
    EXPECT_EQ(Bytes(received, received + 4), Bytes(4, 0));
}

TEST_F(EmulatedChips, A7105CalibrationsFinishAtOnceAndPass) {
    A7105_WriteReg(A7105_22_IF_CALIB_I, 0x13);
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x0F);
    // Writing a bit here starts a calibration, and the register reads 0 again once it has
    // finished. The driver's wait loops can end only if that happens.
    A7105_WriteReg(A7105_02_CALC, 0x01);
    EXPECT_EQ(A7105_ReadReg(A7105_02_CALC), 0);
    EXPECT_EQ(A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF, 0);
    A7105_WriteReg(A7105_02_CALC, 0x02);
    EXPECT_EQ(A7105_ReadReg(A7105_02_CALC), 0);
    // 0x0F was written and 0x07 comes back: bit 3, the failure flag, is down, and the low three
    // bits hold the bank.
    EXPECT_EQ(A7105_ReadReg(A7105_25_VCO_SBCAL_I), 0x07);
}

TEST_F(EmulatedChips, A7105IdReadsBackByteByByte) {
    A7105_WriteID(0x5475C52A);
    // The four ID bytes sit behind one register address, most significant first, so the first read
    // gives 0x54 of 0x5475C52A.
    EXPECT_EQ(A7105_ReadReg(A7105_06_ID_DATA), 0x54);
}

// --- CC2500 ----------------------------------------------------------------------------------

TEST_F(EmulatedChips, CC2500StartsAtItsPowerOnValuesAndNamesItself) {
    EXPECT_EQ(CC2500_ReadReg(CC2500_0D_FREQ2), 0x5E);
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0xC4);
    EXPECT_EQ(CC2500_ReadReg(CC2500_06_PKTLEN), 0xFF);
    EXPECT_EQ(CC2500_ReadReg(CC2500_30_PARTNUM), 0x80);
    EXPECT_EQ(CC2500_ReadReg(CC2500_31_VERSION), 0x03);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x01); // idle
}

TEST_F(EmulatedChips, CC2500StatusByteCountsTheFreeTransmitFifo) {
    u8 data[60] = {};
    CC2500_WriteRegisterMulti(CC2500_3F_TXFIFO, data, 60);
    EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 60);
    // The next check compares the whole log with a single one-byte transaction, so the FIFO write
    // and register read above must be gone.
    sim::ClearBusLog();
    CC2500_Strobe(CC2500_SNOP);
    // The low four bits count free bytes: the FIFO holds 64, and 64 - 60 = 4.
    EXPECT_EQ(Answers(CC2500), (std::vector<Bytes>{{0x04}})); // idle, 4 bytes free
    CC2500_Strobe(CC2500_SFTX);
    sim::ClearBusLog();
    CC2500_Strobe(CC2500_SNOP);
    EXPECT_EQ(Answers(CC2500), (std::vector<Bytes>{{0x0F}})); // 15 stands for 15 or more
    EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 0);
}

TEST_F(EmulatedChips, CC2500TransmitEndsAtOnceWhereMcsm1Says) {
    u8 packet[8] = {};
    const struct {
        u8 mcsm1;
        // The low two bits of MCSM1 choose the state after a packet: 0 idle (0x01), 1 synthesizer
        // on (0x12), 2 stay in transmit (0x13), 3 receive (0x0D).
        u8 marcstate;
    } cases[] = {{0x30, 0x01}, {0x31, 0x12}, {0x32, 0x13}, {0x33, 0x0D}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mcsm1));
        // The previous case may have left the chip transmitting or receiving, so each one starts
        // from idle.
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_17_MCSM1, c.mcsm1);
        CC2500_WriteData(packet, 8);
        EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 0);
        EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), c.marcstate);
    }
}

TEST_F(EmulatedChips, CC2500ReceivesNothing) {
    CC2500_Strobe(CC2500_SRX);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x0D);
    EXPECT_EQ(CC2500_ReadReg(CC2500_3B_RXBYTES), 0);
    EXPECT_EQ(CC2500_ReadReg(CC2500_33_LQI), 0);
    sim::ClearBusLog();
    // Which register is read does not matter. In the status byte of a read, the low four bits
    // count received bytes, where a write or plain strobe gives free transmit space.
    CC2500_ReadReg(CC2500_00_IOCFG2);
    EXPECT_EQ(Answers(CC2500)[0][0], 0x10); // receiving, nothing in the receive FIFO
}

TEST_F(EmulatedChips, CC2500TransmitWithAnEmptyFifoUnderflows) {
    CC2500_Strobe(CC2500_STX);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x16);
    // Bit 7 flags the underflow and the lower bits count 0 bytes. The chip stays in this state
    // until the transmit FIFO is flushed.
    EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 0x80);
    CC2500_Strobe(CC2500_SFTX);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x01);
}

TEST_F(EmulatedChips, CC2500BurstsRunThroughTheRegistersAndThePowerTable) {
    const u8 sync[3] = {0xAB, 0xCD, 0x12};
    // The address advances with each byte, so the three land in 0x04, 0x05 and 0x06, the last
    // being PKTLEN.
    CC2500_WriteRegisterMulti(CC2500_04_SYNC1, sync, 3);
    u8 back[3];
    CC2500_ReadRegisterMulti(CC2500_04_SYNC1, back, 3);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(sync, sync + 3));
    const u8 pa[2] = {0x11, 0xFE};
    CC2500_WriteRegisterMulti(CC2500_3E_PATABLE, pa, 2);
    // The power table has one address and an internal index. The read gets the first entry again
    // because the index starts over with a new transaction.
    CC2500_ReadRegisterMulti(CC2500_3E_PATABLE, back, 2);
    EXPECT_EQ(Bytes(back, back + 2), Bytes(pa, pa + 2));
}

// --- nRF24L01 --------------------------------------------------------------------------------

class EmulatedNrf : public ChipTest {
  protected:
    u8 payload[16] = {};
    static u8 Status() { return NRF24L01_GetStatus(); }
    static void PayloadWithoutAck() {
        // The command and its data must share one chip select period; raising the line ends the
        // payload, here one byte long.
        PROTO_CS_LO(NRF24L01);
        PROTOSPI_xfer(NRF24L01_B0_TX_PYLD_NOACK);
        PROTOSPI_xfer(0x42);
        PROTO_CS_HI(NRF24L01);
    }
};

TEST_F(EmulatedNrf, StartsAtItsPowerOnValues) {
    const struct {
        u8 reg, value;
    } cases[] = {{0x00, 0x08}, {0x01, 0x3F}, {0x02, 0x03}, {0x03, 0x03}, {0x04, 0x03},
                 {0x05, 0x02}, {0x06, 0x0F}, {0x07, 0x0E}, {0x08, 0x00}, {0x17, 0x11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.reg));
        EXPECT_EQ(NRF24L01_ReadReg(c.reg), c.value);
    }
    u8 addr[5];
    NRF24L01_ReadRegisterMulti(NRF24L01_0A_RX_ADDR_P0, addr, 5);
    EXPECT_EQ(Bytes(addr, addr + 5), Bytes(5, 0xE7));
    NRF24L01_ReadRegisterMulti(NRF24L01_0B_RX_ADDR_P1, addr, 5);
    EXPECT_EQ(Bytes(addr, addr + 5), Bytes(5, 0xC2));
}

TEST_F(EmulatedNrf, WithoutAutoAckAPayloadIsSentAndReportedDone) {
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_SetTxRxMode(TX_EN);
    EXPECT_EQ(NRF24L01_WritePayload(payload, 16), 0x0E); // the status before the payload
    EXPECT_EQ(Status(), 0x2E);                           // TX_DS
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x11);
    // Status flags are cleared by writing ones: 0x70 covers bits 4 to 6, which takes 0x2E back to
    // 0x0E.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    EXPECT_EQ(Status(), 0x0E);
}

TEST_F(EmulatedNrf, WithAutoAckNoAcknowledgementComes) {
    // Auto-acknowledge is not switched on here because it is on at power-on (EN_AA is 0x3F).
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x1A); // 10 retries
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WritePayload(payload, 16);
    EXPECT_EQ(Status(), 0x1E); // MAX_RT
    // The high four bits count lost packets and the low four the retries of the last one: 1 lost,
    // 10 retries.
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX), 0x1A);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x01); // the payload stays
    // Nothing more goes out while MAX_RT stands: the FIFO fills up.
    NRF24L01_WritePayload(payload, 16);
    NRF24L01_WritePayload(payload, 16);
    // Three payloads fill the FIFO, which adds bit 0 to 0x1E.
    EXPECT_EQ(Status(), 0x1F);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x21);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    // Clearing the flags drops MAX_RT, but the three payloads stay until flushed; 0x1F needs both
    // steps to return to 0x0E.
    NRF24L01_FlushTx();
    EXPECT_EQ(Status(), 0x0E);
    NRF24L01_WritePayload(payload, 16);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX), 0x2A); // two packets lost
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 40);                  // a new channel counts afresh
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX), 0x0A);
}

TEST_F(EmulatedNrf, NoAckPayloadIsDoneEvenWithAutoAck) {
    NRF24L01_SetTxRxMode(TX_EN);
    PayloadWithoutAck();
    EXPECT_EQ(Status(), 0x2E);
}

TEST_F(EmulatedNrf, NothingIsSentWhilePoweredDownOrReceiving) {
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    // The payload is accepted but stays in the FIFO, so TX_DS is not set, neither now nor in
    // receive mode.
    NRF24L01_WritePayload(payload, 16);
    EXPECT_EQ(Status(), 0x0E);
    NRF24L01_SetTxRxMode(RX_EN);
    EXPECT_EQ(Status(), 0x0E);
    NRF24L01_SetTxRxMode(TX_EN); // the waiting payload goes now
    EXPECT_EQ(Status(), 0x2E);
}

TEST_F(EmulatedNrf, ReceivesNothing) {
    NRF24L01_SetTxRxMode(RX_EN);
    EXPECT_EQ(NRF24L01_GetDynamicPayloadSize(), 0);
    u8 buf[4] = {1, 2, 3, 4};
    NRF24L01_ReadPayload(buf, 4);
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_09_CD), 0);
    // The mask keeps bit 6 (RX_DR) and bits 1 to 3 (the pipe number), leaving the transmit flags
    // out of the check.
    EXPECT_EQ(Status() & 0x4E, 0x0E); // no RX_DR, receive pipe 7: empty
}

TEST_F(EmulatedNrf, IsAnNrf24l01NotABk2421) {
    // On a BK2421 this command switches register banks and bit 7 of STATUS shows the bank; on an
    // nRF24L01 that bit stays 0.
    NRF24L01_Activate(0x53);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_07_STATUS) & 0x80, 0);
}

TEST_F(EmulatedChips, PlainEchoAnswersWhatWasSent) {
    // From here the chips' registers no longer answer. Otherwise these reads would give 0xC4, 0x0E
    // and 0x9E, so each expected value differs from the register's own.
    sim::SetPlainEcho(true);
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0x00); // the byte clocked out to read it
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_07_STATUS), 0xFF);
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0);
}

} // namespace
