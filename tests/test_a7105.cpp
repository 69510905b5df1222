/*
 * Calls the A7105 driver's functions one by one against a simulated chip and compares what reaches
 * the bus with literal bytes. The log is cleared before an operation, so the periods read back
 * afterwards belong to that operation alone. Further cases cover the value a register read
 * returns, the power table and the result of a reset, where the chip's presence and the bus echo
 * are switched to make the reset fail.
 */
#include "chip_fixture.h"
#include "protocol/spi/a7105.h"

#include <functional>

namespace {

class A7105Driver : public ChipTest {};

u8 kPacket[16] = {0x55, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                  0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xAA};

TEST_F(A7105Driver, EveryOperationPutsItsBytesOnTheBus) {
    const A7105_RegValue table[] = {{A7105_01_MODE_CONTROL, 0x42}, {A7105_0D_CLOCK, 0x05}};
    struct Case {
        const char *name;
        std::function<void()> op;
        // One inner list per period on the bus. A read sends the register number with 0x40 added
        // and then a 0x00 byte, so reading 0x10 appears as {0x50, 0x00}. An empty outer list means
        // that the driver must refuse the call without touching the bus.
        std::vector<Bytes> periods;
    } cases[] = {
        {"write", [] { A7105_WriteReg(A7105_0F_PLL_I, 0x8C); }, {{0x0F, 0x8C}}},
        {"read", [] { A7105_ReadReg(A7105_10_PLL_II); }, {{0x50, 0x00}}},
        {"strobe", [] { A7105_Strobe(A7105_STANDBY); }, {{0xA0}}},
        {"table", [&] { A7105_WriteRegisterTable(table, 2); }, {{0x01, 0x42}, {0x0D, 0x05}}},
        {"id", [] { A7105_WriteID(0x5475C52A); }, {{0x06, 0x54, 0x75, 0xC5, 0x2A}}},
        {"data",
         [] { A7105_WriteData(kPacket, 4, 0x8C); },
         {{0xE0, 0x05, 0x55, 0x01, 0x02, 0x03}, {0x0F, 0x8C}, {0xD0}}},
        {"read data",
         [] {
             u8 buf[2];
             A7105_ReadData(buf, 2);
         },
         {{0xF0}, {0x45, 0x00}, {0x45, 0x00}}},
        {"tx mode", [] { A7105_SetTxRxMode(TX_EN); }, {{0x0B, 0x33}, {0x0C, 0x31}}},
        {"rx mode", [] { A7105_SetTxRxMode(RX_EN); }, {{0x0B, 0x31}, {0x0C, 0x33}}},
        {"off", [] { A7105_SetTxRxMode(TXRX_OFF); }, {{0x0B, 0x33}, {0x0C, 0x33}}},
        {"reset",
         [] { A7105_Reset(); },
         {{0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0x00}, {0xA0}}},
        {"address beyond the last register", [] { A7105_WriteReg(0x33, 1); }, {}},
        {"read beyond the last register", [] { A7105_ReadReg(0x40); }, {}},
        {"packet longer than the FIFO",
         [] {
             u8 big[65] = {};
             A7105_WriteData(big, 65, 1);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearBusLog();
        c.op();
        EXPECT_EQ(Periods(A7105), c.periods);
        EXPECT_TRUE(AllTo(A7105));
    }
}

TEST_F(A7105Driver, ReadsComeThroughTheTurnedAroundDataLine) {
    sim::ClearBusLog();
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x9E);
    int three_wire = 0;
    // The right value alone would not show how it was read, so the log must also hold exactly one
    // three-wire read.
    for (const sim::BusEvent &e : sim::BusLog())
        if (e.kind == sim::BUS_READ3WIRE) three_wire++;
    EXPECT_EQ(three_wire, 1);
}

TEST_F(A7105Driver, PowerMapsOntoAmplifierCurrentAndBufferGain) {
    // (PAC << 3) | TBG
    const struct {
        int power;
        // Power 5 gives (2 << 3) | 7 = 0x17. Steps 6 and 7 share the top value 0x1F, and numbers
        // outside 0 to 7 fall back to 0x00.
        u8 value;
    } cases[] = {{0, 0x00}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x0D}, {5, 0x17},
                 {6, 0x1F}, {7, 0x1F}, {8, 0x00}, {9, 0x00}, {-1, 0x00}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        sim::ClearBusLog();
        A7105_SetPower(c.power);
        EXPECT_EQ(Periods(A7105), (std::vector<Bytes>{{0x28, c.value}}));
    }
}

TEST_F(A7105Driver, ResetSucceedsOnlyWhenTheChipAnswersItsResetValue) {
    EXPECT_EQ(A7105_Reset(), 1);
    A7105_WriteReg(A7105_10_PLL_II, 0x12); // a reset puts it back
    EXPECT_EQ(A7105_Reset(), 1);
    sim::SetChipPresent(A7105, false);
    EXPECT_EQ(A7105_Reset(), 0);
    // The chip is put back first, so that the next failure comes from the echo alone.
    sim::SetChipPresent(A7105, true);
    sim::SetPlainEcho(true); // the bare loop-back reads 0 on the turned-around line
    EXPECT_EQ(A7105_Reset(), 0);
}

} // namespace
