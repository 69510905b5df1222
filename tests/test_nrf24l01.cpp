/*
 * Checks the nRF24L01 driver, and the XN297 frames it builds in software, by the bytes they put on
 * a simulated SPI bus. A test clears the bus log, calls the driver and compares the recorded chip
 * select periods with bytes worked out beforehand. The driver keeps state between calls: the radio
 * setup value, the whitening mode, the CRC choice and the transmit address with its length. The
 * order of calls therefore matters, and XN297_SetTXAddr has to come before a receive address is
 * set or a payload is written or read.
 */
#include "chip_fixture.h"
#include "protocol/spi/nrf24l01.h"

#include <functional>

namespace {

class Nrf24l01Driver : public ChipTest {
  protected:
    // Brings the driver's remembered settings to a known start, since they would otherwise carry
    // over from one test to the next. The log is cleared last, so the traffic of the setup is not
    // counted.
    void SetUp() override {
        ChipTest::SetUp();
        NRF24L01_Initialize();
        XN297_SetScrambledMode(XN297_SCRAMBLED);
        XN297_Configure(0x0E); // software CRC on
        sim::ClearBusLog();
    }
    // The payload bytes of the last transmit-payload command.
    static Bytes LastPayload() {
        Bytes payload;
        for (const Bytes &p : Periods(NRF24L01))
            if (!p.empty() && p[0] == NRF24L01_A0_TX_PAYLOAD)
                payload.assign(p.begin() + 1, p.end());
        return payload;
    }
};

// Kept outside the test so that the lambdas in the table can use it without a capture.
u8 kData[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

TEST_F(Nrf24l01Driver, EveryOperationPutsItsBytesOnTheBus) {
    // A register write sends 0x20 plus the register number, so register 0x05 becomes 0x25, and
    // 0x25 taken modulo 32 is 5 again and gives the same byte. Reads send the plain number
    // followed by one 0xFF filler for each byte wanted. Configuring the XN297 with 0x7E writes
    // 0x72: the two CRC bits, 0x0C, are taken out because that CRC is computed in software.
    struct Case {
        const char *name;
        std::function<void()> op;
        std::vector<Bytes> periods;
    } cases[] = {
        {"write", [] { NRF24L01_WriteReg(NRF24L01_05_RF_CH, 0x28); }, {{0x25, 0x28}}},
        {"register number taken modulo 32", [] { NRF24L01_WriteReg(0x25, 1); }, {{0x25, 0x01}}},
        {"write multi",
         [] { NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, kData, 5); },
         {{0x30, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}}},
        {"payload", [] { NRF24L01_WritePayload(kData, 3); }, {{0xA0, 0xA1, 0xB2, 0xC3}}},
        {"read", [] { NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS); }, {{0x17, 0xFF}}},
        {"read multi",
         [] {
             u8 buf[5];
             NRF24L01_ReadRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf, 5);
         },
         {{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"read payload",
         [] {
             u8 buf[2];
             NRF24L01_ReadPayload(buf, 2);
         },
         {{0x61, 0xFF, 0xFF}}},
        {"flush tx", [] { NRF24L01_FlushTx(); }, {{0xE1}}},
        {"flush rx", [] { NRF24L01_FlushRx(); }, {{0xE2}}},
        {"status", [] { NRF24L01_GetStatus(); }, {{0xFF}}},
        {"payload width", [] { NRF24L01_GetDynamicPayloadSize(); }, {{0x60, 0xFF}}},
        {"activate", [] { NRF24L01_Activate(0x73); }, {{0x50, 0x73}}},
        {"tx mode", [] { NRF24L01_SetTxRxMode(TX_EN); }, {{0x27, 0x70}, {0x20, 0x0E}}},
        {"rx mode",
         [] { NRF24L01_SetTxRxMode(RX_EN); },
         {{0x27, 0x70}, {0x20, 0x0F}, {0x27, 0x70}, {0x20, 0x0F}}},
        {"off", [] { NRF24L01_SetTxRxMode(TXRX_OFF); }, {{0x20, 0x08}}},
        {"reset", [] { NRF24L01_Reset(); }, {{0xE1}, {0xE2}, {0xFF}, {0x07, 0xFF}, {0x20, 0x08}}},
        {"xn297 configure", [] { XN297_Configure(0x7E); }, {{0x20, 0x72}}},
        {"payload longer than the FIFO",
         [] {
             // The FIFO holds 32 bytes. With 33, all three calls must return before they touch the
             // bus, so the expected list is empty.
             u8 big[33] = {};
             NRF24L01_WritePayload(big, 33);
             NRF24L01_ReadPayload(big, 33);
             NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, big, 33);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearBusLog();
        c.op();
        // The whole list is compared, so an extra transfer or a different order fails as well.
        EXPECT_EQ(Periods(NRF24L01), c.periods);
        EXPECT_TRUE(AllTo(NRF24L01));
    }
}

TEST_F(Nrf24l01Driver, BitrateAndPowerShareTheRfSetupShadow) {
    // Each step starts from the value the one before left behind, so the rows cannot be reordered.
    // Power uses bits 1 and 2: from 0x27, level 0 gives 0x21, levels 3 and 4 both give 0x23, 5
    // gives 0x25 and 6 gives 0x27. Bitrate uses bits 3 and 5 and must leave the power bits as they
    // are: 2M turns 0x27 into 0x0F.
    struct Step {
        std::function<u8()> op;
        u8 rf_setup;
    } steps[] = {
        {[] { return NRF24L01_SetBitrate(NRF24L01_BR_250K); }, 0x27}, // 0x0F: bit 3 off, bit 5 on
        {[] { return NRF24L01_SetPower(0); }, 0x21},
        {[] { return NRF24L01_SetPower(3); }, 0x23},
        {[] { return NRF24L01_SetPower(4); }, 0x23},
        {[] { return NRF24L01_SetPower(5); }, 0x25},
        {[] { return NRF24L01_SetPower(6); }, 0x27},
        {[] { return NRF24L01_SetBitrate(NRF24L01_BR_2M); }, 0x0F},
        {[] { return NRF24L01_SetBitrate(NRF24L01_BR_1M); }, 0x07},
        {[] { return NRF24L01_SetPower(2); }, 0x01},
        {[] { return NRF24L01_SetBitrate(NRF24L01_BR_RSVD); }, 0x29},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(int(s.rf_setup));
        sim::ClearBusLog();
        EXPECT_EQ(s.op(), 0x0E); // the status byte of the chip at rest
        EXPECT_EQ(Periods(NRF24L01), (std::vector<Bytes>{{0x26, s.rf_setup}}));
    }
}

TEST_F(Nrf24l01Driver, ChipEnableGoesThroughTheSwitchOnlyWhenThereIsOne) {
    NRF24L01_SetTxRxMode(TX_EN);
    // No enable pin is set up at this point, so changing the mode must cause no switch traffic.
    for (const sim::BusEvent &e : sim::BusLog())
        EXPECT_NE(e.kind, sim::BUS_SWITCH);
    // Gives the module an enable entry, after which the same call has to go through the switch.
    Transmitter.module_enable[MULTIMOD] = {0xAAAAAAAA, 0x0001};
    sim::ClearBusLog();
    NRF24L01_SetTxRxMode(TX_EN);
    std::vector<std::pair<u8, u8>> writes;
    for (const sim::BusEvent &e : sim::BusLog())
        if (e.kind == sim::BUS_SWITCH) writes.push_back({e.in, e.out});
    // The pin answers are 0 on the simulated host: CE low selects nothing, CE high the same.
    EXPECT_EQ(writes, (std::vector<std::pair<u8, u8>>{{0x0F, 0x0F}, {0x0F, 0x0F}}));
}

TEST_F(Nrf24l01Driver, BitReverseAndCrcStep) {
    EXPECT_EQ(bit_reverse(0x01), 0x80);
    // 1100 0100 read backwards is 0010 0011.
    EXPECT_EQ(bit_reverse(0xC4), 0x23);
    EXPECT_EQ(bit_reverse(0x00), 0x00);
    // By hand: 0x8000 shifted eight times, the polynomial folded in at the first and fifth.
    EXPECT_EQ(crc16_update(0x0000, 0x80), 0x9188);
    // A zero byte still changes the sum, because the start value is not zero.
    EXPECT_EQ(crc16_update(0xFFFF, 0x00), 0xE1F0);
}

TEST_F(Nrf24l01Driver, Xn297TransmitAddressIsThePreambleAndItsLengthIsLimited) {
    const u8 addr[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Lengths below 3 count as 3 and those above 5 as 5, and the width register gets the length
    // minus 2. The bytes of addr do not appear here, since the address itself travels at the front
    // of the payload. With 3 bytes there is no room for the 0x55, which then opens the payload
    // instead.
    const struct {
        int len;
        std::vector<Bytes> periods;
    } cases[] = {
        {2, {{0x23, 0x01}, {0x30, 0x0F, 0x71, 0x0C, 0x00, 0x00}}},
        {3, {{0x23, 0x01}, {0x30, 0x0F, 0x71, 0x0C, 0x00, 0x00}}},
        {4, {{0x23, 0x02}, {0x30, 0x55, 0x0F, 0x71, 0x0C, 0x00}}},
        {5, {{0x23, 0x03}, {0x30, 0x55, 0x0F, 0x71, 0x0C, 0x00}}},
        {6, {{0x23, 0x03}, {0x30, 0x55, 0x0F, 0x71, 0x0C, 0x00}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        sim::ClearBusLog();
        XN297_SetTXAddr(addr, c.len);
        EXPECT_EQ(Periods(NRF24L01), c.periods);
    }
}

TEST_F(Nrf24l01Driver, Xn297ReceiveAddressIsWhitenedByTheTransmitAddressLength) {
    const u8 five[5] = {0x12, 0x34, 0x56, 0x78, 0x9A}, three[3] = {0xA1, 0xB2, 0xC3};
    const u8 four[4] = {0x11, 0x22, 0x33, 0x44};
    XN297_SetTXAddr(five, 5);
    sim::ClearBusLog();
    XN297_SetRXAddr(five, 5);
    // Byte i ^ scramble[4 - i]: 12^85 34^EA 56^4B 78^B1 9A^E3.
    EXPECT_EQ(Periods(NRF24L01),
              (std::vector<Bytes>{{0x23, 0x03}, {0x2A, 0x97, 0xDE, 0x1D, 0xC9, 0x79}}));
    sim::ClearBusLog();
    // The transmit address still has 5 bytes, so the whitening starts from scramble[4] although
    // only 4 bytes are set: 11^85 = 94. Going by the receive length would give other bytes. The
    // unused fifth byte is written as 0.
    XN297_SetRXAddr(four, 4);
    EXPECT_EQ(Periods(NRF24L01),
              (std::vector<Bytes>{{0x23, 0x02}, {0x2A, 0x94, 0xC8, 0x78, 0xF5, 0x00}}));
    XN297_SetTXAddr(three, 3);
    sim::ClearBusLog();
    // With a 3-byte transmit address the table is entered at scramble[2]: A1^4B = EA, B2^B1 = 03,
    // C3^E3 = 20.
    XN297_SetRXAddr(three, 3);
    EXPECT_EQ(Periods(NRF24L01),
              (std::vector<Bytes>{{0x23, 0x01}, {0x2A, 0xEA, 0x03, 0x20, 0x00, 0x00}}));
    // Without whitening the address is written as it stands.
    XN297_SetScrambledMode(XN297_UNSCRAMBLED);
    sim::ClearBusLog();
    XN297_SetRXAddr(three, 3);
    EXPECT_EQ(Periods(NRF24L01),
              (std::vector<Bytes>{{0x23, 0x01}, {0x2A, 0xA1, 0xB2, 0xC3, 0x00, 0x00}}));
}

// Frames worked out by hand from the whitening table, the bit order and the CRC rule.
TEST_F(Nrf24l01Driver, Xn297FramesForEachAddressLength) {
    // A frame is the address in reverse byte order, then the message with the bits of each byte
    // reversed, then the CRC if it is on. Whitening runs on from the address into the message: in
    // the first case C3^E3 = 20 opens the address, and message byte 01 becomes 80, then 80^EA =
    // 6A. In the unwhitened case 0x10 simply becomes 0x08.
    struct Case {
        const char *name;
        Bytes addr, msg;
        u8 scrambled, crc;
        Bytes frame;
    } cases[] = {
        {"3-byte address: leading 0x55 outside the CRC",
         {0xA1, 0xB2, 0xC3},
         {0x01, 0x02, 0x03, 0x04},
         1,
         1,
         {0x55, 0x20, 0x03, 0xEA, 0x6A, 0xC5, 0x7C, 0xC5, 0xC4, 0xD1}},
        {"4-byte address",
         {0x11, 0x22, 0x33, 0x44},
         {0xC4, 0x00, 0xFF, 0x80, 0x7E},
         1,
         1,
         {0xA7, 0x82, 0x69, 0xFB, 0xA6, 0xBC, 0x1A, 0x67, 0x73, 0xD0, 0xC2}},
        {"5-byte address, 16 bytes: xor entry 18",
         {0x12, 0x34, 0x56, 0x78, 0x9A},
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F},
         1,
         1,
         {0x79, 0xC9, 0x1D, 0xDE, 0x97, 0xBC, 0x65, 0x26, 0xCD, 0x8E, 0x2C, 0xE8,
          0xF2, 0x79, 0x7E, 0x4F, 0x17, 0x52, 0x27, 0xA5, 0xFB, 0x1F, 0x01}},
        {"unwhitened with CRC",
         {0x12, 0x34, 0x56, 0x78, 0x9A},
         {0x10, 0x20, 0x30},
         0,
         1,
         {0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x04, 0x0C, 0xA2, 0xFF}},
        {"unwhitened without CRC",
         {0xA1, 0xB2, 0xC3},
         {0x5A, 0xA5},
         0,
         0,
         {0x55, 0xC3, 0xB2, 0xA1, 0x5A, 0xA5}},
        {"whitened without CRC",
         {0x11, 0x22, 0x33, 0x44},
         {0x5A, 0xA5},
         1,
         0,
         {0xA7, 0x82, 0x69, 0xFB, 0xDF, 0x19}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whitening, CRC and address all shape the frame, so they are set before the payload is
        // written.
        XN297_SetScrambledMode(c.scrambled ? XN297_SCRAMBLED : XN297_UNSCRAMBLED);
        XN297_Configure(c.crc ? 0x0E : 0x06);
        XN297_SetTXAddr(c.addr.data(), (int)c.addr.size());
        sim::ClearBusLog();
        XN297_WritePayload(c.msg.data(), (int)c.msg.size());
        EXPECT_EQ(LastPayload(), c.frame);
    }
    // The 16-byte case by hand: the CRC over the 21 frame bytes, xored with entry 18.
    u16 crc = XN297_CRC_INITIAL;
    // 21 is 5 address bytes plus 16 message bytes, taken as they are sent, after whitening.
    for (int i = 0; i < 21; i++)
        crc = crc16_update(crc, cases[2].frame[i]);
    // The CRC goes out with its high byte first.
    EXPECT_EQ(crc ^ 0x8B17, cases[2].frame[21] << 8 | cases[2].frame[22]);
}

TEST_F(Nrf24l01Driver, Xn297PayloadThatWouldOverrunItsTablesIsRefused) {
    const u8 addr5[5] = {1, 2, 3, 4, 5}, addr3[3] = {1, 2, 3};
    u8 msg[40] = {};
    // Address, message and CRC must fit 32 bytes together: 5 + 25 + 2 = 32 passes and 26 is
    // refused; without CRC the limit is 27. A 3-byte address costs one more for the leading 0x55,
    // 1 + 3 + 26 + 2 = 32. An empty message is allowed and sends 5 + 2 = 7 bytes, a negative
    // length is not.
    const struct {
        const u8 *addr;
        int addr_len;
        u8 crc;
        int len;
        int frame; // bytes sent, 0 when refused
    } cases[] = {
        {addr5, 5, 1, 25, 32}, {addr5, 5, 1, 26, 0}, {addr5, 5, 0, 27, 32}, {addr5, 5, 0, 28, 0},
        {addr3, 3, 1, 26, 32}, {addr3, 3, 1, 27, 0}, {addr5, 5, 1, -1, 0},  {addr5, 5, 1, 0, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.addr_len << " " << c.len << " crc " << int(c.crc));
        XN297_Configure(c.crc ? 0x0E : 0x06);
        XN297_SetTXAddr(c.addr, c.addr_len);
        sim::ClearBusLog();
        XN297_WritePayload(msg, c.len);
        EXPECT_EQ(LastPayload().size(), (size_t)c.frame);
        if (!c.frame) {
            // A refusal must come before the first transfer, so that no part of a frame reaches
            // the chip.
            EXPECT_TRUE(sim::BusLog().empty());
        }
    }
}

TEST_F(Nrf24l01Driver, Xn297ReadPayloadUndoesBitOrderAndWhitening) {
    const u8 addr[5] = {1, 2, 3, 4, 5};
    // The length of this address decides where in the whitening table the payload begins, so it is
    // needed for reading too.
    XN297_SetTXAddr(addr, 5);
    // Sets up the bytes the simulated chip returns when the payload is read.
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, {0x00, 0xFF, 0x12});
    u8 msg[3];
    XN297_ReadPayload(msg, 3);
    // reverse(b) ^ reverse(scramble[5 + i]): 00^3D, FF^A7 -> 58, 48^66 -> 2E.
    EXPECT_EQ(Bytes(msg, msg + 3), (Bytes{0x3D, 0x58, 0x2E}));
    sim::ClearBusLog();
    u8 big[40];
    XN297_ReadPayload(big, 31); // 5 + 31 whitening bytes would run off the table
    EXPECT_TRUE(sim::BusLog().empty());
}

} // namespace
