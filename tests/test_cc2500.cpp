/*
 * Checks the CC2500 radio driver by the bytes it puts on the simulated SPI bus and by what it
 * returns. Most tests clear the bus log, call one driver operation and compare the logged periods
 * with a table, so both the bytes and their order count. The reset test instead works through the
 * simulated chip's registers and its presence.
 */
#include "chip_fixture.h"
#include "protocol/spi/cc2500.h"

#include <functional>

namespace {

class CC2500Driver : public ChipTest {};

u8 kPacket[4] = {0x11, 0x22, 0x33, 0x44};

TEST_F(CC2500Driver, EveryOperationPutsItsBytesOnTheBus) {
    const CC2500_RegValue table[] = {{CC2500_17_MCSM1, 0x0C}, {CC2500_18_MCSM0, 0x18}};
    // Expected headers are the register address plus 0x80 for a read and 0x40 for a burst, so
    // reading 0x0E sends 0x8E. Status registers need both bits: 0x3B becomes 0xFB, since 0x3B
    // alone is a strobe. Reads clock out a 0 for each byte fetched.
    struct Case {
        const char *name;
        std::function<void()> op;
        std::vector<Bytes> periods;
    } cases[] = {
        {"write", [] { CC2500_WriteReg(CC2500_0A_CHANNR, 0x21); }, {{0x0A, 0x21}}},
        {"read", [] { CC2500_ReadReg(CC2500_0E_FREQ1); }, {{0x8E, 0x00}}},
        {"read status register", [] { CC2500_ReadReg(CC2500_3B_RXBYTES); }, {{0xFB, 0x00}}},
        {"burst read",
         [] {
             u8 buf[3];
             CC2500_ReadRegisterMulti(CC2500_23_FSCAL3, buf, 3);
         },
         {{0xE3, 0x00, 0x00, 0x00}}},
        {"burst write",
         [] { CC2500_WriteRegisterMulti(CC2500_04_SYNC1, kPacket, 2); },
         {{0x44, 0x11, 0x22}}},
        {"table", [&] { CC2500_WriteRegisterTable(table, 2); }, {{0x17, 0x0C}, {0x18, 0x18}}},
        {"strobe", [] { CC2500_Strobe(CC2500_SIDLE); }, {{0x36}}},
        {"read data",
         [] {
             u8 buf[2];
             CC2500_ReadData(buf, 2);
         },
         {{0xFF, 0x00, 0x00}}},
        {"write data",
         [] { CC2500_WriteData(kPacket, 4); },
         {{0x3B}, {0x7F, 0x11, 0x22, 0x33, 0x44}, {0x35}}},
        {"tx mode", [] { CC2500_SetTxRxMode(TX_EN); }, {{0x00, 0x2F}, {0x02, 0x6F}}},
        {"rx mode", [] { CC2500_SetTxRxMode(RX_EN); }, {{0x02, 0x2F}, {0x00, 0x6F}}},
        {"off", [] { CC2500_SetTxRxMode(TXRX_OFF); }, {{0x02, 0x2F}, {0x00, 0x2F}}},
        {"reset", [] { CC2500_Reset(); }, {{0x30}, {0x02, 0x2F}, {0x00, 0x2F}, {0x8E, 0x00}}},
        {"write beyond the registers", [] { CC2500_WriteReg(0x40, 1); }, {}},
        {"read beyond the status registers", [] { CC2500_ReadReg(0x80); }, {}},
        {"burst longer than a FIFO",
         [] {
             // One byte more than the 64-byte FIFO. Both directions must refuse it, as well as a
             // negative length, without touching the bus.
             u8 big[65] = {};
             CC2500_WriteData(big, 65);
             CC2500_ReadData(big, 65);
             CC2500_ReadData(big, -1);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the bytes of the previous case out of this comparison.
        sim::ClearBusLog();
        c.op();
        EXPECT_EQ(Periods(CC2500), c.periods);
        EXPECT_TRUE(AllTo(CC2500));
    }
}

TEST_F(CC2500Driver, ReversedFrontEndSwapsTheTwoPins) {
    Transmitter.module_config[CC2500] = CC2500_REVERSE_GD02;
    // Same values as in the normal wiring with registers 0x00 and 0x02 exchanged. For transmit and
    // receive, the pin that gets 0x2F is written before the other gets 0x6F, so the two are not
    // both switched on in between.
    const struct {
        TXRX_State mode;
        std::vector<Bytes> periods;
    } cases[] = {
        {TX_EN, {{0x02, 0x2F}, {0x00, 0x6F}}},
        {RX_EN, {{0x00, 0x2F}, {0x02, 0x6F}}},
        {TXRX_OFF, {{0x00, 0x2F}, {0x02, 0x2F}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        sim::ClearBusLog();
        CC2500_SetTxRxMode(c.mode);
        EXPECT_EQ(Periods(CC2500), c.periods);
    }
}

TEST_F(CC2500Driver, PowerComesFromThePowerTable) {
    // Out-of-range powers take the nearest end of the table: 12 gives the value of 7 and -3 that
    // of 0. Masking to three bits would give 0xA9 and 0xBB instead.
    const struct {
        int power;
        u8 value;
    } cases[] = {{0, 0xC6}, {1, 0x97}, {2, 0x6E}, {3, 0x7F},  {4, 0xA9},
                 {5, 0xBB}, {6, 0xFE}, {7, 0xFF}, {12, 0xFF}, {-3, 0xC6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        sim::ClearBusLog();
        CC2500_SetPower(c.power);
        EXPECT_EQ(Periods(CC2500), (std::vector<Bytes>{{0x3E, c.value}}));
    }
}

TEST_F(CC2500Driver, ResetSucceedsOnlyWhenTheChipAnswersItsResetValue) {
    // Moves the register off its reset value, so that reading 0xC4 afterwards proves the reset
    // took effect.
    CC2500_WriteReg(CC2500_0E_FREQ1, 0x76);
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0x76);
    EXPECT_EQ(CC2500_Reset(), 1);
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0xC4);
    sim::SetChipPresent(CC2500, false);
    EXPECT_EQ(CC2500_Reset(), 0);
    sim::SetChipPresent(CC2500, true);
    sim::SetPlainEcho(true); // the bare loop-back reads back the 0 clocked out
    EXPECT_EQ(CC2500_Reset(), 0);
}

} // namespace
