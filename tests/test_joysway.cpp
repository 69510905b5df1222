/*
 * Checks the Joysway protocol on a simulated A7105, from the first register write to 260 packets
 * in a row. ExpectedId and Packet work out the id and the frame independently of the protocol, and
 * A7105Air::Read turns the bus log back into packets to compare with them. Run depends on the
 * timing of a fresh start, so each test calls PROTOCOL_Init before it and clears the log wherever
 * older traffic would count.
 */
#include "a7105_air.h"
#include "protocol/interface.h"
#include "misc.h"

#include <string>

namespace {

const u32 kSeedB = 0x04C11DB7;
const u32 kCommonId = 0x5475C52A;

// Mixes the base into the generator, lowest byte first, then runs it four more times with 0. The
// shift clears the top byte of the state and the OR sets it to 0xF8, so ids differ only in their
// lower 24 bits.
u32 ExpectedId(u32 base) {
    u32 s = kSeedB;
    for (int i = 0; i < 4; i++)
        rand32_r(&s, (u8)(base >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    return (s >> 8) | 0xF8000000;
}

// The id goes out highest byte first. Channels 1 and 2 sit in bytes 6 and 7, channels 3 and 4 in
// bytes 10 and 11, with 100 in the four places beside them. The last byte is the sum of the first
// 15, modulo 256.
Bytes Packet(bool first, u32 id, const u8 ch[4]) {
    Bytes p(16, 0);
    p[0] = first ? 0xDD : 0xFF;
    p[1] = id >> 24;
    p[2] = id >> 16;
    p[3] = id >> 8;
    p[4] = id;
    p[6] = ch[0];
    p[7] = ch[1];
    p[10] = ch[2];
    p[11] = ch[3];
    p[8] = p[9] = p[12] = p[13] = 100;
    p[14] = first ? 0x30 : 0xAA;
    u8 sum = 0;
    for (int i = 0; i < 15; i++)
        sum = (u8)(sum + p[i]);
    p[15] = sum;
    return p;
}

class Joysway : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_JOYSWAY;
        Model.num_channels = 4;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        ChipTest::TearDown();
    }
    // The first packet is due 2400 after the start and the others follow every 6000, so this
    // advances just far enough for packet n.
    static std::vector<AirPacket> Run(int n) {
        sim::Advance(2400 + (n - 1) * 6000);
        return A7105Air::Read().packets;
    }
};

TEST_F(Joysway, ChipSetUpTraffic) {
    Model.fixed_id = 0x12345678;
    u32 id = ExpectedId(0x12345678);
    PROTOCOL_Load(0);
    sim::ClearBusLog();
    PROTOCOL_Init(0);
    // The value for each register in rising order; -1 marks a register this pass leaves out. 0x02,
    // 0x06, 0x24 and 0x25 are written later in the sequence.
    const int regs[0x33] = {
        0x00, 0x62, -1,   0x0F, 0x00, -1,   -1,   0x00, 0x00, 0x05, 0x00, 0x01, 0x00,
        0xF5, 0x00, 0x15, 0x9E, 0x4B, 0x00, 0x03, 0x56, 0x2B, 0x12, 0x4A, 0x02, 0x80,
        0x80, 0x00, 0x0E, 0x91, 0x03, 0x0F, 0x16, 0x2A, 0x00, -1,   -1,   -1,   0x3A,
        0x06, 0x1F, 0x47, 0x80, 0x01, 0x05, 0x45, 0x18, 0x00, 0x01, 0x0F, 0x00,
    };
    std::vector<Bytes> expected = {{0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0}, {0xA0},
                                   {0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0}, {0xA0}};
    for (int r = 0; r < 0x33; r++)
        if (regs[r] >= 0) expected.push_back({(u8)r, (u8)regs[r]});
    // Loads a radio id into register 0x06 and calibrates. It runs for the common id first and for
    // the transmitter's own id second, so the chip is left with its own id.
    auto calibration = [&](u32 radio) {
        expected.push_back(
            {0x06, (u8)(radio >> 24), (u8)(radio >> 16), (u8)(radio >> 8), (u8)radio});
        const std::vector<Bytes> steps = {{0xB0},    {0x02, 0x01}, {0x42, 0},
                                          {0x42, 0}, {0xA0},       {0x62, 0}};
        expected.insert(expected.end(), steps.begin(), steps.end());
    };
    calibration(kCommonId);
    expected.push_back({0x24, 0x13});
    expected.push_back({0x25, 0x09});
    calibration(id);
    const std::vector<Bytes> tail = {{0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D}, {0xA0}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Periods(A7105), expected);
}

TEST_F(Joysway, IdsChannelsAndTheCommonPacket) {
    // Without a fixed id the records' CRCs at start are the base, and the id made from them
    // is the one sent.
    for (u32 fixed : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(fixed);
        Model.fixed_id = fixed;
        // Worked out after fixed_id is set and before the name changes, since both belong to the
        // record that goes into the CRC.
        u32 base =
            fixed ? fixed : Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
        u32 id = ExpectedId(base);
        sim::ClearBusLog();
        PROTOCOL_Init(0);
        Model.name[0] = 'J'; // changes the records, not the id on air
        std::vector<AirPacket> sent = Run(260);
        ASSERT_EQ(sent.size(), 260u);
        const u8 centred[4] = {102, 102, 102, 102};
        u8 next = 0x30;
        int counter = 0;
        for (int k = 0; k < 260; k++) {
            u8 ch;
            u32 radio = k < 254 ? id : kCommonId;
            if (counter == 254) {
                counter = 0;
                ch = 10;
            } else {
                // Odd counters and counter 2 use channel 0x30, other even ones the moving channel.
                // Since next also advances at counter 0 and 2, the channels run 48, 48, 48, 48,
                // 50, 48, 51.
                ch = (counter & 1) || counter == 2 ? 0x30 : next;
            }
            if (k >= 256) radio = id; // from counter 2 on, the transmitter's id again
            // The moving channel covers 48 to 68 and then starts again at 48.
            if (!(counter & 1) && ++next == 69) next = 48;
            EXPECT_EQ(sent[k].channel, ch) << k;
            EXPECT_EQ(sent[k].id, radio) << k;
            EXPECT_EQ(sent[k].data, Packet(counter == 0, id, centred)) << k;
            counter++;
        }
        EXPECT_EQ(sent[254].channel, 10);
        EXPECT_EQ(sent[254].data[0], 0xDD);
        EXPECT_EQ(PROTOCOL_CurrentID(), fixed);
        PROTOCOL_DeInit();
    }
}

TEST_F(Joysway, ChannelValuesAtTheEdges) {
    Model.fixed_id = 7;
    Model.num_channels = 3;
    Channels[0] = -10000;
    Channels[1] = 10000;
    Channels[2] = 32767;
    Channels[3] = 10000; // beyond the model's channels
    PROTOCOL_Init(0);
    std::vector<AirPacket> sent = Run(2);
    ASSERT_EQ(sent.size(), 2u);
    // -10000 gives 0 and 10000 gives 204, with 102 in the middle; 32767 is capped at 255. Channel
    // 4 lies outside the model's three channels and gets 100, whatever its value.
    const u8 values[4] = {0, 204, 255, 100};
    EXPECT_EQ(sent[1].data, Packet(false, ExpectedId(7), values));
    Channels[0] = -10099; // -100.99: just below 0 on air
    sim::ClearBusLog();
    sim::Advance(6000);
    EXPECT_EQ(A7105Air::Read().packets.at(0).data[6], 0);
}

TEST_F(Joysway, ChipThatNeverAnswersIsReportedMissing) {
    sim::SetChipPresent(A7105, false);
    sim::ClearConsole();
    PROTOCOL_Init(0);
    EXPECT_NE(sim::Console().find("Joysway needs the A7105 module, which is missing"),
              std::string::npos);
    sim::Advance(30000);
    EXPECT_TRUE(A7105Air::Read().packets.empty());
    EXPECT_EQ(JOYSWAY_Cmds(PROTOCMD_DEINIT), -1);
}

} // namespace
