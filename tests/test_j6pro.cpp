/*
 * Runs the J6Pro protocol against a simulated CYRF6936 and checks the frames it puts on air. The
 * tests script the chip's answers with AnswerCommand, start the protocol with PROTOCOL_Init or
 * PROTOCOL_Bind, and let RunPackets advance the time until enough frames are logged. Air rebuilds
 * each frame from the logged register writes, so channel, power, CRC seed, SOP code and data are
 * compared as the chip would have used them. The answers must be in place before the protocol
 * reads them, and the bus log must be cleared before a new start, because Air reads the whole log
 * from its beginning.
 */
#include "sim_fixture.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"

#include <vector>

namespace {

using Bytes = std::vector<u8>;

struct Sent {
    u32 ms;
    u8 channel;
    u8 power;
    u16 crc;
    Bytes sop;
    Bytes data;
};

const Bytes kMfg = {0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02};
// The survey hears nothing on this bus: 8, 13, 18, and the first again.
const u8 kHops[4] = {8, 13, 18, 8};
const Bytes kBindSop = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};

// The values cover both ends, the middle, overflow on both sides and rounding: 15000 gives 1280
// and is capped at 1023, 7 gives 512 because the fraction is dropped, and -9999 gives 1.
const s32 kValue[12] = {10000, -10000, 0, 15000, -15000, 5000, -2500, 7, 2000, -2000, 9999, -9999};
// 512 + v * 512 / 10000 within 0..1023, worked out by hand:
// 1023 0 512 1023 0 768 384 512 | 614 410 1023 1
const Bytes kFirst8 = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x80, 0x00};
// The top two bits of each 10-bit value, channel 1 lowest: 384 is 0x180, so channel 7 has 0x80 in
// its own byte and 1 at bit 12. All eight together make 0x9CE3.
const u32 kHigh8 = 3 | 0 << 2 | 2 << 4 | 3 << 6 | 0 << 8 | 3 << 10 | 1 << 12 | 2 << 14;
const Bytes kLast4 = {0x66, 0x9A, 0xFF, 0x01};
const u32 kHigh12 = kHigh8 | 2 << 16 | 1 << 18 | 3 << 20 | 0 << 22;

// Layout of a data frame: the type byte 0xAA, twelve low bytes, then the high bits in three bytes,
// lowest first. With eight channels the four spare low bytes are 0xFF and the last byte is 0; with
// twelve the last three bytes are E3 9C 36.
Bytes DataPacket(bool twelve) {
    Bytes p(16);
    p[0] = 0xAA;
    for (int i = 0; i < 8; i++)
        p[1 + i] = kFirst8[i];
    for (int i = 0; i < 4; i++)
        p[9 + i] = twelve ? kLast4[i] : 0xFF;
    u32 high = twelve ? kHigh12 : kHigh8;
    p[13] = high & 0xFF;
    p[14] = (high >> 8) & 0xFF;
    p[15] = (high >> 16) & 0xFF;
    return p;
}

class J6Pro : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
        Model.protocol = PROTOCOL_J6PRO;
        Model.num_channels = 6;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = kValue[i];
        sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, kMfg, -1);
    }
    void TearDown() override {
        // The protocol is shut down and unloaded while the simulation still exists;
        // SimTest::TearDown comes last for that reason.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        SimTest::TearDown();
    }
    // Replays the bus log into a copy of the chip's registers. Bit 7 of the first byte marks a
    // write and the low six bits name the register; reads and single-byte transfers are skipped.
    // The data buffer and the SOP code are kept whole, other registers as their last byte. A write
    // of TX_CTRL with the TX_GO bit takes a snapshot of all this as one sent frame, so settings
    // written later do not change it.
    static std::vector<Sent> Air() {
        std::vector<Sent> sent;
        u8 reg[64] = {};
        Bytes sop(8, 0), buffer;
        for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936)) {
            const Bytes &out = t.out;
            if (out.size() < 2 || !(out[0] & 0x80)) continue;
            u8 r = out[0] & 0x3F;
            if (r == CYRF_20_TX_BUFFER)
                buffer.assign(out.begin() + 1, out.end());
            else if (r == CYRF_22_SOP_CODE)
                sop.assign(out.begin() + 1, out.end());
            else if (r == CYRF_02_TX_CTRL && (out[1] & CYRF_TX_GO))
                sent.push_back({t.ms, reg[CYRF_00_CHANNEL], (u8)(reg[CYRF_03_TX_CFG] & 7),
                                (u16)(reg[CYRF_16_CRC_SEED_MSB] << 8 | reg[CYRF_15_CRC_SEED_LSB]),
                                sop, buffer});
            else
                reg[r] = out.back();
        }
        return sent;
    }
    // n is the total number of frames since the log was last cleared, not the number of new ones.
    // The guard ends the loop after 1000 steps of 500, so a protocol that stops sending fails the
    // test instead of hanging it.
    static std::vector<Sent> RunPackets(size_t n) {
        std::vector<Sent> sent = Air();
        for (int guard = 0; sent.size() < n && guard < 1000; guard++) {
            sim::Advance(500);
            sent = Air();
        }
        EXPECT_GE(sent.size(), n);
        return sent;
    }
};

TEST_F(J6Pro, StartSetsUpTheChipAndSurveysBeforeTheTimerRuns) {
    PROTOCOL_Init(0);
    std::vector<Bytes> out;
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        out.push_back(t.out);
    // The bytes as they cross the bus, write bit included: 0xA8 writes register 0x28. The entry
    // that starts with 0x25 has no write bit; it reads the six id bytes, and the writes of 0xFF
    // and 0x00 to the same register must surround it.
    std::vector<Bytes> head = {
        {0xA8, 0x02},
        {0xB2, 0x3C},
        {0xB5, 0x14},
        {0x9C, 0x05},
        {0x9B, 0x55},
        {0x86, 0x4A},
        {0x83, 0x2F},
        {0x92, 0x0E},
        {0x90, 0xEE},
        {0x9F, 0x00},
        {0x9E, 0x00},
        {0xA3, 0x02, 0xF9, 0x93, 0x97, 0x02, 0xFA, 0x5C, 0xE3, 0x01, 0x2B, 0xF1, 0xDB, 0x01, 0x32,
         0xBE, 0x6F},
        {0xA4, 0x02, 0x33, 0x33},
        {0xA5, 0xFF},
        {0x25, 0, 0, 0, 0, 0, 0},
        {0xA5, 0x00},
    };
    ASSERT_GT(out.size(), head.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin(), out.begin() + (long)head.size()), head);
    EXPECT_EQ(out.back(), (Bytes{0x8E, 0x80})); // the survey ends in transmit mode

    // No step of the timer surveys: nothing reads the signal level once it runs.
    sim::ClearBusLog();
    RunPackets(8);
    // A read sends the bare register number, so comparing the first byte with CYRF_13_RSSI catches
    // each read of the signal level. Eight frames cover the four slots twice.
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        EXPECT_NE(t.out[0], CYRF_13_RSSI);
}

TEST_F(J6Pro, DataFramesHopOverFourSlots) {
    struct Case {
        u8 model_channels;
        bool twelve;
        u32 fixed_id;
        int sop_row;
        u16 crc;
    } cases[] = {
        // row (12 + C5 + 40 + 9E - 02) & FF = 179, mod 19 = 8; seed DF << 8 | C6
        {6, false, 0, 8, 0xDFC6},
        {8, false, 0, 8, 0xDFC6},
        {12, true, 0, 8, 0xDFC6},
        {16, true, 0, 8, 0xDFC6},
        // The fixed id 01020304 changes the id to 16 C6 42 9F 01 02: row 187 % 19 = 16,
        // seed E2 << 8 | C7.
        {6, false, 0x01020304, 16, 0xE2C7},
    };
    const Bytes rows[2] = {{0xBA, 0xD3, 0xD9, 0x75, 0x03, 0xBD, 0xF4, 0x92},
                           {0xB6, 0x31, 0xAE, 0x46, 0x5A, 0xCC, 0xAE, 0x46}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.model_channels) << " channels, id " << c.fixed_id);
        PROTOCOL_DeInit();
        // Cleared before the start, so that the register copy in Air includes this case's own
        // set-up and no frame of the case before.
        sim::ClearBusLog();
        sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, kMfg, -1);
        Model.num_channels = c.model_channels;
        // The fixed id is XORed into the first four id bytes, its lowest byte first: 12 ^ 04 = 16,
        // C5 ^ 03 = C6, 40 ^ 02 = 42 and 9E ^ 01 = 9F.
        Model.fixed_id = c.fixed_id;
        PROTOCOL_Init(0);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        std::vector<Sent> sent = RunPackets(9);
        // Entry i is the pause after slot i, hence the index (k - 1) % 4 below. A full round takes
        // 3 * 3550 + 13900 = 24550, and nine frames show two rounds and the start of a third.
        const u32 gap[4] = {3550, 3550, 3550, 13900};
        for (int k = 0; k < 9; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].data, DataPacket(c.twelve));
            EXPECT_EQ(sent[k].channel, kHops[k % 4]);
            EXPECT_EQ(sent[k].sop, rows[c.sop_row == 8 ? 0 : 1]);
            EXPECT_EQ(sent[k].crc, c.crc);
            EXPECT_EQ(sent[k].power, TXPOWER_10mW);
            if (k) {
                EXPECT_EQ(sent[k].ms - sent[k - 1].ms, gap[(k - 1) % 4]);
            }
        }
    }
}

TEST_F(J6Pro, BindCallsUntilTheReceiverAnswersWithOurId) {
    // A first reply with another id is refused; the second is ours.
    Bytes wrong = {3, 0, 0, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x03, 9, 9, 9, 9, 9, 9};
    // A reply counts when its type byte is 3 and bytes 3 to 8 repeat the chip's id. The other
    // bytes are free, and the confirmation must return them unchanged.
    Bytes reply = {3, 0x44, 0x55, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02, 1, 2, 3, 4, 5, 6};
    sim::AnswerCommand(CYRF6936, CYRF_07_RX_IRQ_STATUS, {0x1A}, 2);
    sim::AnswerCommand(CYRF6936, CYRF_0A_RX_LENGTH, {15}, 2);
    sim::AnswerCommand(CYRF6936, CYRF_09_RX_COUNT, {15}, 2);
    sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, wrong);
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    std::vector<Sent> sent = RunPackets(2); // the second call follows the refused reply
    // Set only after the second call is on air, so that this reply answers the second call and the
    // wrong one has been used up by the first.
    sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, reply);
    // Two calls, six confirmations and the first data frame; the log still holds the two calls
    // from before.
    sent = RunPackets(2 + 6 + 1);

    Bytes bind = {0x01, 0x01, 0x56, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].data, bind);
        EXPECT_EQ(sent[k].channel, 82);
        EXPECT_EQ(sent[k].sop, kBindSop);
        EXPECT_EQ(sent[k].crc, 0);
        EXPECT_EQ(sent[k].power, 7);
    }
    EXPECT_EQ(sent[1].ms - sent[0].ms, 3000u + 30000u + 500u); // listened, refused, called again
    Bytes confirm = reply;
    // The confirmation is the receiver's own reply with the type changed from 3 to 5.
    confirm[0] = 5;
    for (int k = 2; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].data, confirm);
        EXPECT_EQ(sent[k].channel, 84);
        EXPECT_EQ(sent[k].ms - sent[k - 1].ms, k == 2 ? 3000u + 30000u + 2000u : 4600u);
    }
    EXPECT_EQ(sent[8].data, DataPacket(false));
    EXPECT_EQ(sent[8].channel, kHops[0]);
    EXPECT_EQ(sent[8].ms - sent[7].ms, 4600u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(J6Pro, RepliesThatAreNotWholeOrNotOursKeepCalling) {
    // Each case differs from an acceptable reply in one respect, so a failure names the check that
    // is missing. The acceptable one has status 0x1A, length and count 15, type 3 and the chip's
    // own id.
    struct Case {
        const char *name;
        u8 status, length, count;
        Bytes frame;
    } cases[] = {
        {"incomplete",
         0x12,
         15,
         15,
         {3, 0, 0, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02, 0, 0, 0, 0, 0, 0}},
        {"short", 0x1A, 14, 14, {3, 0, 0, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02, 0, 0, 0, 0, 0, 0}},
        {"length only",
         0x1A,
         15,
         16,
         {3, 0, 0, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02, 0, 0, 0, 0, 0, 0}},
        {"wrong type",
         0x1A,
         15,
         15,
         {4, 0, 0, 0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02, 0, 0, 0, 0, 0, 0}},
        {"first id byte",
         0x1A,
         15,
         15,
         {3, 0, 0, 0x13, 0xC5, 0x40, 0x9E, 0x01, 0x02, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, kMfg, -1);
        sim::AnswerCommand(CYRF6936, CYRF_07_RX_IRQ_STATUS, {c.status});
        sim::AnswerCommand(CYRF6936, CYRF_0A_RX_LENGTH, {c.length});
        sim::AnswerCommand(CYRF6936, CYRF_09_RX_COUNT, {c.count});
        sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, c.frame);
        PROTOCOL_Bind();
        std::vector<Sent> sent = RunPackets(2);
        EXPECT_EQ(sent[1].channel, 82); // called again, nothing confirmed
        // A call has 9 bytes and a confirmation 15, so the size also tells that the second frame
        // is a call.
        EXPECT_EQ(sent[1].data.size(), 9u);
        EXPECT_NE(PROTOCOL_Binding(), 0u);
    }
}

TEST_F(J6Pro, AnswersTheManagersQuestions) {
    EXPECT_EQ(PROTOCOL_HasRadio(PROTOCOL_J6PRO), 1);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 6);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_GETOPTIONS), 0);
    Model.fixed_id = 77;
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_CURRENT_ID), 0);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_RESET), 1);
    // Done last, because the chip stays absent from here on; without it the DEINIT command returns
    // -1.
    sim::SetChipPresent(CYRF6936, false);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_DEINIT), -1);
}

} // namespace
