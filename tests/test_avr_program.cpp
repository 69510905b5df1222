/*
 * Checks the AVR programming calls by the bytes they put on the simulated SPI bus. No chip answers
 * there: replies read as 0x00, so each call takes its failure path, and the tests pin both its
 * return value and the exact instructions it sent before giving up.
 */
#include "sim_fixture.h"
#include "protocol/spi/avr_program.h"

#include <vector>

namespace {

using Bytes = std::vector<u8>;

class AvrProgram : public SimTest {};

// The programming instructions go out without a chip select.
Bytes Sent() {
    // Keeps only the transfer events of the bus log, in order, as one flat byte string; four bytes
    // make one instruction.
    Bytes out;
    for (const sim::BusEvent &e : sim::BusLog())
        if (e.kind == sim::BUS_XFER) out.push_back(e.out);
    return out;
}

TEST_F(AvrProgram, ProgrammingEnableIsTriedFiveTimesWhenNothingEchoesIt) {
    u32 start = sim::Now();
    EXPECT_EQ(AVR_StartProgram(), 0u);
    Bytes expected;
    for (int i = 0; i < 5; i++)
        expected.insert(expected.end(), {0xAC, 0x53, 0x00, 0x00});
    EXPECT_EQ(Sent(), expected);
    EXPECT_GE(sim::Now() - start, 200u); // 40 ms before each attempt
}

TEST_F(AvrProgram, EraseIsCheckedOnTheFirstThirtyTwoWords) {
    EXPECT_EQ(AVR_Erase(), 0); // the loop-back reads 0x00, not erased
    Bytes sent = Sent();
    // Four bytes of erase, then 32 words of two bytes, each read by a four-byte instruction: 260
    // bytes.
    ASSERT_EQ(sent.size(), 4u + 64 * 4);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), (Bytes{0xAC, 0x80, 0x00, 0x00}));
    // Word 31, high byte: 28 00 1F 00.
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{0x28, 0x00, 0x1F, 0x00}));
}

TEST_F(AvrProgram, PageIsLoadedLowByteFirstWrittenAndReadBack) {
    u8 page[4] = {0x12, 0x34, 0x56, 0x78};
    sim::ClearConsole();
    EXPECT_EQ(AVR_Program(0x0040, page, 4), 0); // the read-back sees the echoed 0x00
    Bytes sent = Sent();
    // The single read (0x20) at the end shows that checking stops at the first mismatch.
    Bytes expected = {0x40, 0x00, 0x00, 0x12, 0x48, 0x00, 0x00, 0x34, 0x40, 0x00, 0x01, 0x56,
                      0x48, 0x00, 0x01, 0x78, 0x4C, 0x00, 0x40, 0x00, 0x20, 0x00, 0x40, 0x00};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(sim::Console(), "@0040.0: 00 != 12\n");
}

TEST_F(AvrProgram, FusesAreLeftAloneUnlessTheyReadAsShipped) {
    EXPECT_EQ(AVR_SetFuses(), 0); // reads 0x00: neither shipped nor programmed
    EXPECT_EQ(Sent(), (Bytes{0x50, 0x00, 0x00, 0x00}));
    // The log accumulates, so the next comparison needs it emptied.
    sim::ClearBusLog();
    EXPECT_EQ(AVR_ResetFuses(), 0);
    EXPECT_EQ(Sent(), (Bytes{0xAC, 0xA0, 0x00, 0x62, 0x50, 0x00, 0x00, 0x00}));
    EXPECT_EQ(AVR_VerifyFuses(), 0);
}

} // namespace
