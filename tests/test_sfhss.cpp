/*
 * Rebuilds what the SFHSS protocol has to send and compares it with the packets and register
 * writes recorded from a simulated CC2500. TxId, Value and Packet form a separate model of the
 * transmitter id, the channel scaling and the 13-byte layout, while SeedForCode finds a generator
 * state that makes the hop code known beforehand. Protocol and tests share the globals Model,
 * Channels and rand_seed, so a test that needs a given id or hop code sets them before
 * PROTOCOL_Init.
 */
#include "cc2500_air.h"
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"

namespace {

// The id: 16 bits of the generator (seed A with serial number and fixed id), lowest first,
// shifted in after the complement of bit 0, a seventh equal bit in a row inverted.
Bytes TxId(u32 fixed_id) {
    u32 lfsr = FRSKY_TX_ID_SEED;
    u8 serial[12];
    MCU_SerialNumber(serial, 12);
    for (u8 b : serial)
        rand32_r(&lfsr, b);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (u8)(fixed_id >> (8 * i)));
    u32 r = rand32_r(&lfsr, 0);
    int bits[16];
    // Starting from the complement makes bit 0 open a run of 1, and an inverted bit opens a new
    // run itself. With sixteen zero bits, bits 6 and 13 turn to 1; as bit 0 ends up highest, the
    // id is 0x0204.
    int prev = !(r & 1), run = 0;
    for (int i = 0; i < 16; i++) {
        int bit = (r >> i) & 1;
        run = bit == prev ? run + 1 : 1;
        if (run == 7) {
            bit = !bit;
            run = 1;
        }
        bits[i] = bit;
        prev = bit;
    }
    u16 id = 0;
    for (int i = 0; i < 16; i++)
        id = (u16)(id << 1 | bits[i]);
    return {(u8)(id >> 8), (u8)id};
}

u16 Value(s32 v) {
    // The scale runs backwards: 10000 gives 86, 0 gives 496 and -10000 gives 906, so the clamp
    // keeps the result inside the ten bits that Packet splits up.
    if (v > 10000) v = 10000;
    if (v < -10000) v = -10000;
    return (u16)(496 - v * 410 / 10000);
}

// Packs 10-bit values across byte borders: a takes bit 0 of byte 5, byte 6 and bit 7 of byte 7, c
// likewise from byte 8 on; b and d are split five and five. The hop code straddles bytes 11 and
// 12: code 13 puts 3 in the first and 1 in the top two bits of the second.
Bytes Packet(const Bytes &id, int chan, int code, int half, const s32 *ch) {
    u16 a = Value(ch[0]), b = Value(ch[1]), c = Value(ch[2]), d = Value(ch[3]);
    return {0x81,
            id[0],
            id[1],
            0,
            0,
            (u8)(((a >> 9) & 1) | 2 | (chan << 3)),
            (u8)(a >> 1),
            (u8)(((b >> 5) & 0x1F) | 0x20 | ((a & 1) << 7)),
            (u8)(((c >> 9) & 1) | 2 | ((b & 0x1F) << 3)),
            (u8)(c >> 1),
            (u8)(((d >> 5) & 0x1F) | 0x20 | ((c & 1) << 7)),
            (u8)(((d & 0x1F) << 3) | ((code >> 2) & 7)),
            (u8)(((code & 3) << 6) | (half ? 0x0B : 0x02))};
}

// A default-generator state whose next draw gives the hop code.
u32 SeedForCode(int code) {
    for (u32 s = 1;; s++) {
        // The draw advances the state it is given, so it works on a copy and s stays the state
        // before the draw.
        u32 copy = s;
        if (rand32_r(&copy, 0) % 28 == (u32)code) return s;
    }
}

class Sfhss : public CC2500Test {
  protected:
    void SetUp() override {
        CC2500Test::SetUp();
        Model.protocol = PROTOCOL_SFHSS;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_1mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        CC2500Test::TearDown();
    }
};

TEST_F(Sfhss, CalibratesThirtyChannelsThenSendsBothHalvesWithIdAndHopCode) {
    const s32 ch[8] = {10000, -10000, 15000, -15000, 0, 5000, 1234, -1};
    for (int i = 0; i < 8; i++)
        Channels[i] = ch[i];
    Model.fixed_id = 777;
    Bytes id = TxId(777);
    rand_seed = SeedForCode(13);
    sim::ClearBusLog();
    PROTOCOL_Init(1);
    std::vector<Bytes> w = WritesAfterReset();
    // Idle, then registers 0x00-0x26 in order.
    size_t at = 0;
    while (at < w.size() && w[at] != Bytes{CC2500_SIDLE})
        at++;
    const u8 init[] = {0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0x0D, 0x04, 0x0C, 0x29,
                       0x10, 0x06, 0x00, 0x5C, 0x4E, 0xC4, 0x7C, 0x43, 0x83, 0x23,
                       0x3B, 0x44, 0x07, 0x0C, 0x08, 0x1D, 0x1C, 0x43, 0x40, 0x91,
                       0x57, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x11, 0x11};
    ASSERT_LT(at + 39, w.size());
    for (u8 r = 0; r < 39; r++)
        EXPECT_EQ(w[at + 1 + r], (Bytes{r, init[r]})) << (int)r;

    // 30 calibrations, 2 ms apart from 10 ms on; then the first packet.
    sim::Advance(10000 + 30 * 2000 + 1999);
    EXPECT_TRUE(Air().empty());
    std::vector<u8> calibrated;
    w = WritesAfterReset();
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i].size() == 2 && w[i][0] == CC2500_0A_CHANNR && w[i + 1] == Bytes{CC2500_SCAL})
            calibrated.push_back(w[i][1]);
    ASSERT_EQ(calibrated.size(), 30u);
    for (int c = 0; c < 30; c++)
        EXPECT_EQ(calibrated[c], c * 6 + 16);

    std::vector<CC2500Sent> sent = RunPackets(6, 100);
    // The step is the hop code plus 2, here 15, modulo 31, and index 30, which was not calibrated,
    // is stepped over. The pairs use 0, 15 and 14: 15 + 15 = 30, one more step gives 45, less 31.
    int chan = 0;
    for (int k = 0; k < 6; k += 2) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].data, Packet(id, chan, 13, 0, ch));
        EXPECT_EQ(sent[k + 1].data, Packet(id, chan, 13, 1, ch + 4));
        EXPECT_EQ(sent[k].channel, chan * 6 + 16);
        EXPECT_EQ(sent[k + 1].ms - sent[k].ms, 1650u);
        if (k) {
            EXPECT_EQ(sent[k].ms - sent[k - 2].ms, 6800u);
        }
        chan += 15;
        if (chan == 30) chan += 15;
        if (chan >= 31) chan -= 31;
    }
}

TEST_F(Sfhss, HopCodeZeroWalksTheEvenChannelsThenTheOdd) {
    rand_seed = SeedForCode(0);
    PROTOCOL_Init(1);
    std::vector<CC2500Sent> sent = RunPackets(64, 1000);
    // With a step of 2, 28 leads to 30, which is passed over to 32 and wraps to 1; 29 leads to 31
    // and wraps to 0.
    const int expected[] = {0, 2, 4, 6, 8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 1,
                            3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 0,  2};
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(sent[2 * k].data[5] >> 3, expected[k]) << k;
        EXPECT_EQ(sent[2 * k + 1].channel, expected[k] * 6 + 16) << k;
        EXPECT_EQ(sent[2 * k].data[12] >> 6, 0);
    }
}

TEST_F(Sfhss, AnswersAsAnAutobindingProtocolWithoutTelemetry) {
    EXPECT_EQ(SFHSS_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(SFHSS_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    EXPECT_EQ(SFHSS_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
    Model.fixed_id = 4242;
    EXPECT_EQ(SFHSS_Cmds(PROTOCMD_CURRENT_ID), 4242);
}

TEST_F(Sfhss, FrequencyTrimsAndPowerAreTakenInTheTuneStep) {
    PROTOCOL_Init(1);
    sim::Advance(10000 + 31 * 2000 + 100);
    Model.proto_opts[0] = -5;
    Model.proto_opts[1] = 70;
    Model.tx_power = TXPOWER_150mW;
    std::vector<CC2500Sent> sent = RunPackets(4, 500);
    // -5 goes out as its two's complement byte 0xFB. 70 is added to the start value 0xC4 of
    // register 0x0F: 196 + 70 = 266, which wraps to 10 in a byte.
    EXPECT_EQ(sent[2].fsctrl0, (u8)-5);
    EXPECT_EQ(sent[2].freq0, 10);
    EXPECT_EQ(sent[2].power, 0xFF);
}

} // namespace
