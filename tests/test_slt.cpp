#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

// The id: the generator after four zero steps, lowest byte first.
Bytes IdOf(u32 fixed_id) {
    u32 s = IdState(TOY_SEED_B, fixed_id, 4);
    return {(u8)s, (u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24)};
}

// Four channels per id byte (three for the last): base + low six bits, base + byte / 4, and
// two mixed with the next byte; a taken channel moves up by 7, wrapping from 80 by 77, for at
// most one round of 11 moves.
Bytes Hops(const Bytes &id) {
    Bytes hops;
    for (int i = 0; i < 4; i++) {
        int b = id[i], next = id[(i + 1) % 4], base = i < 2 ? 3 : 16;
        int ch[4] = {base + (b & 0x3F), base + b / 4, base + (((next << 4) & 0x3F) | (b >> 4)),
                     base + (((next << 2) & 0x3F) | (b >> 6))};
        for (int k = 0; k < (i <= 2 ? 4 : 3); k++) {
            int c = ch[k];
            for (int moves = 0; moves < 11; moves++) {
                bool taken = false;
                for (u8 h : hops)
                    taken |= h == c;
                if (!taken) break;
                c += 7;
                if (c >= 80) c -= 77;
            }
            hops.push_back((u8)c);
        }
    }
    return hops;
}

// 0..1023 and 0..255 across -100..+100 %.
class Slt : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_SLT;
        Model.num_channels = 6;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

TEST_F(Slt, FramesOfThreeOnTheNextHopsAndABindPacketEveryHundredFrames) {
    for (u32 fixed : {0u, 99u, 0x01020304u}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        const s32 values[6] = {10000, -10000, 0, 5000, -20000, 20000};
        for (int i = 0; i < 6; i++)
            Channels[i] = values[i];
        PROTOCOL_Init(0);
        Bytes id = IdOf(fixed), hops = Hops(id);
        // 10-bit: (v + 10000) * 1023 / 20000 = 1023, 0, 511, 767 (high parts 3, 0, 1, 2);
        // CH5 and CH6 clamped to 0 and 255
        Bytes data = {0xFF, 0x00, 0xFF, 0xFF, 0x03 | 0x00 | 0x10 | 0x80, 0x00, 0xFF};
        std::vector<NrfPacket> sent = NrfRunPackets(4 + 3 * 99 + 4, 1000);
        ASSERT_GE(sent.size(), 305u);
        size_t k = 0;
        int hop = 0;
        size_t frame_start = 0;
        for (int frame = 0; frame <= 100; frame++) {
            SCOPED_TRACE(frame);
            if (frame > 0) { // 22 ms from frame to frame
                EXPECT_EQ(sent[k].ms - sent[frame_start].ms, 22000u);
            }
            frame_start = k;
            for (int i = 0; i < 3; i++, k++) {
                EXPECT_EQ(sent[k].payload, data);
                EXPECT_EQ(sent[k].channel, hops[hop++ % 15]);
                EXPECT_EQ(sent[k].tx_addr, id);
                EXPECT_EQ(sent[k].aw, 2); // 4-byte addresses
                EXPECT_EQ(sent[k].Rate(), 2);
                EXPECT_EQ(sent[k].Power(), 3);
                if (i > 0) {
                    EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 1000u);
                }
            }
            if (frame % 100 == 0) {
                EXPECT_EQ(sent[k].payload, id);
                EXPECT_EQ(sent[k].channel, 80);
                EXPECT_EQ(sent[k].tx_addr, (Bytes{0x7E, 0xB8, 0x63, 0xA9}));
                EXPECT_EQ(sent[k].Power(), 0);
                EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 1000u);
                k++;
            }
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Slt, HopTableMovesDuplicatesUpBySeven) {
    // An id of all zeros: 3 four times, 3 again four times, then 16 seven times.
    Bytes hops = Hops({0, 0, 0, 0});
    EXPECT_EQ(hops, (Bytes{3, 10, 17, 24, 31, 38, 45, 52, 16, 23, 30, 37, 44, 51, 58}));
}

TEST_F(Slt, AnIdWhoseMovesNeverFindAFreeChannelStillStarts) {
    // This fixed id gives the id 0D 1B 55 55, whose channels fill one whole round of moves;
    // the rule as first written never ends for it.
    Model.fixed_id = 0x95392A74;
    Bytes id = IdOf(Model.fixed_id);
    ASSERT_EQ(id, (Bytes{0x0D, 0x1B, 0x55, 0x55}));
    PROTOCOL_Init(0);
    Bytes hops = Hops(id);
    std::vector<NrfPacket> sent = NrfRunPackets(15, 1000);
    ASSERT_GE(sent.size(), 15u);
    for (int k = 0, hop = 0; k < 15; k++) {
        if (sent[k].channel == 80) continue; // the bind packet
        EXPECT_EQ(sent[k].channel, hops[hop]) << k;
        hop++;
    }
    // A duplicate is left in: the round was full.
    int duplicates = 0;
    for (int i = 0; i < 15; i++)
        for (int j = 0; j < i; j++)
            duplicates += hops[i] == hops[j];
    EXPECT_GT(duplicates, 0);
    std::string line = "Using id:0D1B5555 fh: ";
    for (u8 h : hops)
        line += std::to_string(h) + " ";
    EXPECT_NE(sim::Console().find(line + "\n"), std::string::npos);
}

TEST_F(Slt, ChipSetUp) {
    PROTOCOL_Init(0);
    std::vector<Bytes> out = Periods(NRF24L01);
    std::vector<Bytes> head = {
        {0x20, 0x0C}, {0x21, 0x00}, {0x22, 0x01}, {0x23, 0x02},
        {0x24, 0x00}, {0x31, 0x04}, {0x27, 0x70}, {0x2A, 0xC3, 0xC3, 0xAA, 0x55},
        {0x26, 0x27}, {0x26, 0x27}, // 250 kbit/s, then level 3
    };
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin(), out.begin() + (long)head.size()), head);
    EXPECT_EQ(SLT_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    EXPECT_EQ(SLT_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(SLT_Cmds(PROTOCMD_NUMCHAN), 6);
}

} // namespace

namespace {

TEST_F(Slt, TenBitSticksAndTheirHighBitsAtTheEdges) {
    // (v + 10000) * 1023 / 20000; its bits 8-9 go to bits 2i of byte 4
    struct Case {
        s32 v;
        u16 ten;
    } cases[] = {{-10000, 0}, {-9980, 1},    {0, 511},     {9, 511},
                 {10, 512},   {10000, 1023}, {12000, 1023}};
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(4, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        for (int i = 0; i < 6; i++)
            Channels[i] = c.v;
        // the next frame's first packet
        size_t n = sent.size() + 3;
        sent = NrfRunPackets(n, 1000);
        const Bytes &p = sent[n - 3].payload;
        u8 low = c.ten & 0xFF, high = (u8)(c.ten >> 8);
        EXPECT_EQ(p, (Bytes{low, low, low, low, (u8)(high | high << 2 | high << 4 | high << 6),
                            (u8)((c.v + 10000 > 20000 ? 20000 : c.v + 10000) * 255 / 20000),
                            (u8)((c.v + 10000 > 20000 ? 20000 : c.v + 10000) * 255 / 20000)}));
    }
}

} // namespace
