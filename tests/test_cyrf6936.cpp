/*
 * Checks the CYRF6936 radio driver by the traffic it causes on a simulated bus and by the values
 * it returns. The simulation logs each chip-select period with the bytes sent and received, and a
 * test can script the chip's answers; otherwise reads return the loop-back's zeros. A typical case
 * clears the log, scripts answers, calls one driver function and compares the logged periods with
 * the expected bytes. The log and the scripted answers persist between cases, so both must be set
 * up before the call under test. The channel survey is checked against the levels found in the
 * log.
 */
#include "sim_fixture.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/protocol.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Fixture with the helpers that turn the bus log into comparable values. Each test starts with the
// chip on a direct port and pin, which the driver treats as the standard front end.
class Cyrf : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Wire(0x1000, 0x0001);
    }
    // Replaces the chip's port and pin. Tests use it to choose the wiring the driver sees on its
    // next call.
    static void Wire(u32 port, u16 pin) { Transmitter.module_enable[CYRF6936] = {port, pin}; }

    // The bytes clocked out in each chip-select period of the chip.
    static std::vector<Bytes> Periods() {
        std::vector<Bytes> periods;
        for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
            periods.push_back(t.out);
        return periods;
    }
    // Writes of the multi-module switch: {lines concerned, low pattern}.
    static std::vector<std::pair<u8, u8>> SwitchWrites() {
        std::vector<std::pair<u8, u8>> writes;
        for (const sim::BusEvent &e : sim::BusLog())
            if (e.kind == sim::BUS_SWITCH) writes.push_back({e.in, e.out});
        return writes;
    }
    // The RSSI level each channel was measured at during a survey: the last RSSI reading of
    // the periods after each channel write.
    static std::vector<int> SurveyedLevels() {
        // A level of -1 marks a channel that was never measured, which no reading can produce.
        std::vector<int> level(CYRF_NUM_CHANNELS, -1);
        int ch = -1;
        for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936)) {
            // A channel write has the write bit 0x80 set in its command byte; the second byte is
            // the channel.
            if (t.out.size() == 2 && t.out[0] == (0x80 | CYRF_00_CHANNEL)) ch = t.out[1];
            // Later readings overwrite earlier ones, so a discarded first reading does not count.
            // The byte is kept raw, including the bits that are not part of the level.
            if (t.out.size() == 2 && t.out[0] == CYRF_13_RSSI && ch >= 0) level[ch] = t.in[1];
        }
        return level;
    }
};

const u8 kSop[8] = {0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58};
// No byte occurs twice, so a burst that is shifted or out of order cannot match.
const u8 kData[16] = {0x8A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xF0};

// A register write sends the address with 0x80 added, so 0x0B becomes 0x8B, and a read sends it
// unchanged. Values of several bytes go out lowest first: seed 0x1234 is 0x34 and then 0x12. A
// packet needs its fixed order of length, 0x40 to register 0x02, data, and finally 0x80 to the
// same register, so that the buffer is filled before sending starts.
TEST_F(Cyrf, EveryOperationIsItsOwnSelectPeriodsWithTheWriteBitOnWrites) {
    const CYRF_RegValue table[] = {{CYRF_1D_MODE_OVERRIDE, 0x38}, {CYRF_03_TX_CFG, 0x0F}};
    struct Case {
        const char *name;
        // Kept as a function so that the operation runs inside the loop, after the log has been
        // cleared.
        std::function<void()> op;
        std::vector<Bytes> periods;
    } cases[] = {
        {"write register", [] { CYRF_WriteRegister(CYRF_0B_PWR_CTRL, 0x5A); }, {{0x8B, 0x5A}}},
        {"read register", [] { CYRF_ReadRegister(CYRF_13_RSSI); }, {{0x13, 0x00}}},
        {"register table",
         [&] { CYRF_WriteRegisterTable(table, 2); },
         {{0x9D, 0x38}, {0x83, 0x0F}}},
        {"channel", [] { CYRF_ConfigRFChannel(23); }, {{0x80, 23}}},
        {"crc seed", [] { CYRF_ConfigCRCSeed(0x1234); }, {{0x95, 0x34}, {0x96, 0x12}}},
        {"sop code",
         [] { CYRF_ConfigSOPCode(kSop); },
         {{0xA2, 0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58}}},
        {"data code 8",
         [] { CYRF_ConfigDataCode(kData, 8); },
         {{0xA3, 0x8A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}}},
        {"preamble", [] { CYRF_WritePreamble(0x333304); }, {{0xA4, 0x04, 0x33, 0x33}}},
        {"start receive", [] { CYRF_StartReceive(); }, {{0x85, 0x80}}},
        {"read packet",
         [] {
             // The contents do not matter here; only the zeros clocked out while reading are
             // compared.
             u8 buf[3];
             CYRF_ReadDataPacketLen(buf, 3);
         },
         {{0x21, 0x00, 0x00, 0x00}}},
        {"packet of 3",
         [] { CYRF_WriteDataPacketLen(kData, 3); },
         {{0x81, 3}, {0x82, 0x40}, {0xA0, 0x8A, 0x01, 0x02}, {0x82, 0x80}}},
        {"packet",
         [] { CYRF_WriteDataPacket(kData); },
         {{0x81, 16},
          {0x82, 0x40},
          {0xA0, 0x8A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
           0x0E, 0xF0},
          {0x82, 0x80}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearBusLog();
        c.op();
        EXPECT_EQ(Periods(), c.periods);
        // Every byte went to the chip while it was selected.
        for (const sim::BusEvent &e : sim::BusLog()) {
            if (e.kind == sim::BUS_XFER) {
                EXPECT_EQ(e.module, CYRF6936);
            }
        }
    }
}

TEST_F(Cyrf, ReadsReturnWhatTheChipAnswers) {
    // The scripted bytes are returned after the command byte, in the positions where the driver
    // reads data.
    sim::AnswerCommand(CYRF6936, CYRF_08_RX_STATUS, {0xA7});
    EXPECT_EQ(CYRF_ReadRegister(CYRF_08_RX_STATUS), 0xA7);
    sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, {0x30, 0x31, 0x32, 0x33});
    // The fifth byte is a guard: it must still be 0xEE after a read of four.
    u8 buf[5] = {0, 0, 0, 0, 0xEE};
    CYRF_ReadDataPacketLen(buf, 4);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{0x30, 0x31, 0x32, 0x33, 0xEE}));
}

// The register is read first and written back with only its low three bits replaced: 0xE8 with
// power 9 keeps 0xE8 and adds 9 & 7 = 1, giving 0xE9.
TEST_F(Cyrf, SetPowerChangesOnlyTheAmplifierBits) {
    struct Case {
        u8 old_cfg, power, written;
    } cases[] = {
        {0xE8, 9, 0xE9}, // only the low three bits of the power count
        {0x2F, 2, 0x2A},
        {0x00, 7, 0x07},
        {0xFF, 0, 0xF8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "old " << int(c.old_cfg) << " power " << int(c.power));
        sim::ClearBusLog();
        sim::AnswerCommand(CYRF6936, CYRF_03_TX_CFG, {c.old_cfg});
        CYRF_SetPower(c.power);
        EXPECT_EQ(Periods(), (std::vector<Bytes>{{0x03, 0x00}, {0x83, c.written}}));
    }
}

// Bit 7 of a reading marks it as latched and calls for exactly one more read, whose bit 7 is then
// ignored. The level is the low five bits, so 0x7F gives 31.
TEST_F(Cyrf, RssiSkipsAReadingLatchedAtAStartOfPacket) {
    // answered_reads is how many reads get the scripted answer before the bus falls back to zeros;
    // reads is how many the driver is expected to make.
    struct Case {
        u32 dummy;
        u8 answer;
        int answered_reads;
        int reads;
        u8 level;
    } cases[] = {
        {0, 0x05, 1, 1, 5},  {0, 0x7F, 1, 1, 31}, // bits 5 and 6 are not part of the level
        {0, 0x85, 1, 2, 0},                       // latched: the second reading (the echo) is used
        {0, 0x8C, 2, 2, 12}, // latched: the second reading counts, whatever its bit 7
        {1, 0x0A, 2, 2, 10}, // the dummy read is discarded
        {1, 0x8A, 2, 3, 0},  // dummy, latched, then the fresh reading
        {1, 0x13, 1, 2, 0},  // only the dummy read sees the answer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << int(c.answer) << " dummy " << c.dummy);
        sim::ClearBusLog();
        sim::AnswerCommand(CYRF6936, CYRF_13_RSSI, {c.answer}, c.answered_reads);
        u8 level = CYRF_ReadRSSI(c.dummy);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(Periods(), std::vector<Bytes>((size_t)c.reads, Bytes{0x13, 0x00}));
        // Ends the scripted answer, so the next case does not start with a leftover one.
        sim::AnswerCommand(CYRF6936, CYRF_13_RSSI, {}, 0);
    }
}

TEST_F(Cyrf, ManufacturingIdIsReadUnlockedFromTheChip) {
    sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    // The seventh byte is a guard behind the six bytes of the ID.
    u8 id[7] = {0, 0, 0, 0, 0, 0, 0xEE};
    CYRF_GetMfgData(id);
    EXPECT_EQ(Bytes(id, id + 7), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE}));
    // The two writes to the ID register must enclose the read: 0xFF opens it and 0x00 closes it
    // again.
    EXPECT_EQ(Periods(),
              (std::vector<Bytes>{{0xA5, 0xFF}, {0x25, 0, 0, 0, 0, 0, 0}, {0xA5, 0x00}}));
}

TEST_F(Cyrf, ManufacturingIdOnTheLoopBackIsAllZero) {
    // Starts nonzero, so the zeros expected below must have been written by the call.
    u8 id[6] = {1, 2, 3, 4, 5, 6};
    CYRF_GetMfgData(id);
    EXPECT_EQ(Bytes(id, id + 6), Bytes(6, 0x00));
}

// A nonzero txid replaces the chip's ID completely, so the bus log must stay empty.
TEST_F(Cyrf, ManufacturingIdWithATransmitterIdIsTheSerialAndLeavesTheChipAlone) {
    for (u32 txid : {1u, 0x12345678u}) {
        SCOPED_TRACE(txid);
        Transmitter.txid = txid;
        sim::ClearBusLog();
        u8 id[6], serial[6];
        CYRF_GetMfgData(id);
        EXPECT_TRUE(sim::BusLog().empty());
        MCU_SerialNumber(serial, 6);
        EXPECT_EQ(Bytes(id, id + 6), Bytes(serial, serial + 6));
    }
    // The comparison with the serial number would also pass if both ignored the txid, so two
    // values must give different IDs.
    u8 one[6], other[6];
    Transmitter.txid = 1;
    CYRF_GetMfgData(one);
    Transmitter.txid = 2;
    CYRF_GetMfgData(other);
    EXPECT_NE(Bytes(one, one + 6), Bytes(other, other + 6));
}

// On a switched wiring the high byte of the pin selects the variant: 1 for awa24s, 2 for buychina,
// and 0 or 3 for standard. The awa24s variant uses register 0x0D instead of 0x0E and also writes
// the switch lines; buychina swaps the transmit and receive values of register 0x0E. The first
// period, to register 0x0F, is the same for every wiring.
TEST_F(Cyrf, TxRxModeEndsTheTransactionAndSetsTheFrontEndOfItsWiring) {
    // This port value marks a chip behind the multi-module switch; with any other port the pin's
    // high byte has no such meaning.
    const u32 kSwitch = 0xFFFFFFFF;
    using Switch = std::vector<std::pair<u8, u8>>;
    struct Case {
        const char *wiring;
        u32 port;
        u16 pin;
        enum TXRX_State mode;
        std::vector<Bytes> periods;
        Switch switch_writes;
    } cases[] = {
        {"standard", 0x1000, 0x0001, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}, {}},
        {"standard", 0x1000, 0x0001, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x20}}, {}},
        {"standard", 0x1000, 0x0001, TXRX_OFF, {{0x8F, 0x24}, {0x8E, 0x00}}, {}},
        // A direct wiring whose pin happens to have the high byte 1 is still standard.
        {"direct 0x0100", 0x1000, 0x0100, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}, {}},
        {"switch 0x0003", kSwitch, 0x0003, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}, {}},
        {"switch 0x0305", kSwitch, 0x0305, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x20}}, {}},
        {"awa24s", kSwitch, 0x0100, TX_EN, {{0x8F, 0x28}, {0x8D, 0x40}}, {{0x8F, 0x8E}}},
        {"awa24s", kSwitch, 0x0104, RX_EN, {{0x8F, 0x2C}, {0x8D, 0x00}}, {{0x0F, 0x0E}}},
        {"awa24s", kSwitch, 0x0100, TXRX_OFF, {{0x8F, 0x24}, {0x8D, 0x00}}, {{0x0F, 0x0E}}},
        {"buychina", kSwitch, 0x0200, TX_EN, {{0x8F, 0x28}, {0x8E, 0x20}}, {}},
        {"buychina", kSwitch, 0x0201, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x80}}, {}},
        {"buychina", kSwitch, 0x0200, TXRX_OFF, {{0x8F, 0x24}, {0x8E, 0x00}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wiring << " mode " << c.mode);
        Wire(c.port, c.pin);
        sim::ClearBusLog();
        CYRF_SetTxRxMode(c.mode);
        EXPECT_EQ(Periods(), c.periods);
        EXPECT_EQ(SwitchWrites(), c.switch_writes);
    }
}

TEST_F(Cyrf, SurveyMeasuresEveryChannelStartingTheReceiverWhereItIsNotRunning) {
    u8 channels[3];
    CYRF_FindBestChannels(channels, 3, 4, 4, 80);
    std::vector<Bytes> periods = Periods();
    // The survey begins with a CRC seed of 0 and a switch to receive mode.
    std::vector<Bytes> expected = {{0x95, 0x00}, {0x96, 0x00}, {0x8F, 0x2C}, {0x8E, 0x20}};
    for (u8 ch = 0; ch < CYRF_NUM_CHANNELS; ch++) {
        expected.push_back({0x80, ch});
        expected.push_back({0x05, 0x00}); // the echo: receiver not running
        expected.push_back({0x85, 0x80});
        expected.push_back({0x13, 0x00}); // discarded
        expected.push_back({0x13, 0x00});
    }
    // Ends in transmit mode, so a caller need not switch back itself.
    expected.push_back({0x8F, 0x28});
    expected.push_back({0x8E, 0x80});
    EXPECT_EQ(periods, expected);

    // A receiver that is already running is only read.
    sim::ClearBusLog();
    // A count of -1 keeps the answer in force for all reads, so the receiver looks active on each
    // channel.
    sim::AnswerCommand(CYRF6936, CYRF_05_RX_CTRL, {0x80}, -1);
    CYRF_FindBestChannels(channels, 3, 4, 4, 80);
    periods = Periods();
    // An ASSERT, because the loop below indexes into the list: four opening periods, three per
    // channel and two closing ones.
    ASSERT_EQ(periods.size(), 4u + 3 * CYRF_NUM_CHANNELS + 2);
    for (u8 ch = 0; ch < CYRF_NUM_CHANNELS; ch++) {
        EXPECT_EQ(periods[4 + 3 * ch], (Bytes{0x80, ch}));
        EXPECT_EQ(periods[5 + 3 * ch], (Bytes{0x05, 0x00}));
        EXPECT_EQ(periods[6 + 3 * ch], (Bytes{0x13, 0x00}));
    }
}

// The quietest channel is taken first, and the lowest one on a tie; then the channels within
// minspace of it are ruled out. A minspace of 0 rules out nothing, so 4 is picked three times. In
// the case with max 40, channel 40 is quiet but must not be chosen, because the upper bound is
// exclusive.
TEST_F(Cyrf, SurveyPicksTheQuietestChannelsKeepingTheirDistance) {
    struct Case {
        const char *name;
        int loud_reads; // the first channels read this level, the others 0
        u8 loud_level;
        u8 len, minspace, min, max;
        Bytes channels;
    } cases[] = {
        {"all equal", 0, 0, 3, 4, 4, 80, {4, 8, 12}},
        {"min 0 scans from 4", 0, 0, 3, 4, 0, 80, {4, 8, 12}},
        {"min 10", 0, 0, 3, 4, 10, 80, {10, 14, 18}},
        {"no distance", 0, 0, 3, 0, 4, 80, {4, 4, 4}},
        {"distance 1", 0, 0, 3, 1, 4, 80, {4, 5, 6}},
        {"loud below 30", 30, 0x1F, 3, 4, 4, 80, {30, 34, 38}},
        {"only the level bits count", 30, 0xE0, 3, 4, 4, 80, {4, 8, 12}},
        {"upper bound excluded", 40, 0x1F, 3, 4, 4, 40, {4, 8, 12}},
        // Quietest first: 78 and 79 are quiet, 78 wins; its window 74..81 is clipped at 79.
        {"max 90 scans below 80", 78, 0x10, 3, 4, 4, 90, {78, 4, 8}},
        {"every channel loud", 80, 0x10, 3, 4, 4, 90, {4, 8, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearBusLog();
        sim::AnswerCommand(CYRF6936, CYRF_05_RX_CTRL, {0x80}, -1); // one reading per channel
        // With one reading per channel, the number of answered reads equals the number of loud
        // channels, counted from 0.
        sim::AnswerCommand(CYRF6936, CYRF_13_RSSI, {c.loud_level}, c.loud_reads);
        u8 channels[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        CYRF_FindBestChannels(channels, c.len, c.minspace, c.min, c.max);
        EXPECT_EQ(Bytes(channels, channels + c.len), c.channels);
        EXPECT_EQ(channels[3], 0xEE); // only len entries are written
        std::vector<int> level = SurveyedLevels();
        // Confirms that the levels fell on the intended channels, without which the expected
        // choice would mean nothing.
        for (int ch = 0; ch < CYRF_NUM_CHANNELS; ch++)
            ASSERT_EQ(level[ch], ch < c.loud_reads ? c.loud_level : 0) << "channel " << ch;
    }
}

// A survey where the level changes every millisecond while it runs (every three or four
// channels), with the choice worked out from the levels the chip actually reported: the
// quietest three at least four apart, the lowest channel on a tie.
u8 survey_level[24];
// Index of the level in force. The test must reset it before scheduling, since it outlives a
// single run.
int survey_ms;
// Runs as a scheduled event while the survey is in progress. It may be called at most 23 times
// after a reset, or it would index past the 24 levels.
void next_survey_level() {
    survey_ms++;
    sim::AnswerCommand(CYRF6936, CYRF_13_RSSI, {survey_level[survey_ms]}, -1);
}

TEST_F(Cyrf, SurveyOrderFollowsQuietnessNotFrequency) {
    for (int ms = 0; ms < 24; ms++)
        survey_level[ms] = 20;
    survey_level[15] = 1; // quietest late in the band,
    survey_level[5] = 2;  // the next low,
    survey_level[10] = 3; // then in between
    survey_ms = 0;
    sim::AnswerCommand(CYRF6936, CYRF_05_RX_CTRL, {0x80}, -1);
    sim::AnswerCommand(CYRF6936, CYRF_13_RSSI, {survey_level[0]}, -1);
    // Scheduled before the survey starts, one step for each of the levels 1 to 23; level 0 is
    // already in force.
    for (u32 ms = 1; ms < 24; ms++)
        sim::Schedule(sim::Now() + ms, next_survey_level);
    u8 channels[3];
    CYRF_FindBestChannels(channels, 3, 4, 4, 80);

    std::vector<int> left = SurveyedLevels();
    Bytes expected;
    for (int k = 0; k < 3; k++) {
        int best = 4;
        // The strict comparison keeps the lowest channel when levels are equal.
        for (int j = 4; j < 80; j++)
            if (left[j] < left[best]) best = j;
        expected.push_back((u8)best);
        // The window runs from best - 4 to best + 3, so a channel exactly four away stays
        // available. The mark of 1000 is above any byte the chip can report.
        for (int j = best - 4; j < best + 4; j++)
            if (j >= 0 && j < 80) left[j] = 1000;
    }
    EXPECT_EQ(Bytes(channels, channels + 3), expected);
    // Makes sure the scenario itself holds: had the quiet spots come out in rising order, a driver
    // that sorted by frequency would pass as well.
    EXPECT_GT(expected[0], expected[1]); // quietness, not frequency
    EXPECT_LT(expected[1], expected[2]);
}

// The answer must come without any bus traffic, so asking for the limit cannot disturb the radio.
TEST_F(Cyrf, MaxPowerReportsTheStandardVariantWithoutAFactoryByte) {
    EXPECT_EQ(CYRF_MaxPower(), 0);
    EXPECT_TRUE(sim::BusLog().empty());
}

} // namespace
