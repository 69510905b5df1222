/*
 * Runs the SymaX protocol on a simulated radio and compares the captured packets with values
 * worked out here independently. AddrOf and DataChans rebuild the address and data channels that
 * follow from the model's id, and XorSum fills in the checksum byte. A test sets Model and
 * Channels, calls PROTOCOL_Init and lets NrfRunPackets collect packets. Packet 0 is a start
 * packet, 1 to 5 are bind packets and data begins at 6, so channel indexes count from 1 or from 6.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

// The data address: the generator after four zero steps, lowest byte first, and the low byte
// of one step more.
Bytes AddrOf(u32 fixed) {
    u32 s = IdState(TOY_SEED_B, fixed, 4);
    Bytes a = {(u8)s, (u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24)};
    a.push_back(rand32_r(&s, 0) & 0xFF);
    return a;
}

// Only the low five bits of the address byte count. For 22, b is 6 and up is 1, which gives 42+6+1
// = 49, 10+6+1 = 17, 66+6 = 72 and 34+6 = 40; up leaves the last two alone.
Bytes DataChans(u8 first) {
    int a = first & 0x1F;
    if (a < 16) {
        if (a == 6) a = 7;
        return {(u8)(10 + a), (u8)(26 + a), (u8)(42 + a), (u8)(58 + a)};
    }
    if (a < 24) {
        int b = a & 7, up = a == 22;
        return {(u8)(42 + b + up), (u8)(10 + b + up), (u8)(66 + b), (u8)(34 + b)};
    }
    if (a < 30) {
        int b = a & 7;
        return {(u8)(26 + b), (u8)(58 + b), (u8)(18 + b), (u8)(50 + b)};
    }
    if (a == 30) return {0x21, 0x41, 0x18, 0x38};
    return {0x21, 0x41, 0x19, 0x39};
}

// Works on a copy, so a caller can reuse its bytes. The input needs at least ten bytes, and
// whatever stands in the tenth is overwritten. For FF FF BF 7F C0 C0 0 0 0 the XOR is C0, and C0 +
// 55 = 115 is cut to 0x15.
Bytes XorSum(Bytes p) {
    u8 x = 0;
    for (int i = 0; i < 9; i++)
        x ^= p[i];
    p[9] = (u8)(x + 0x55);
    return p;
}

class SymaX : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_SymaX;
        Model.num_channels = 9;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        // The running protocol is stopped while Model still names it; only then is the empty
        // choice loaded.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

TEST_F(SymaX, WakesBindsThenSendsTwoPacketsPerDataChannel) {
    // The 20000 lies beyond full stick and must be held at throttle 255. For -5000, 5000 * 127 /
    // 10000 is cut to 63, and the sign bit makes it 0xBF.
    const s32 in[9] = {10000, -10000, 20000, -5000, 0, 1, 1, 1, 1};
    for (int i = 0; i < 9; i++)
        Channels[i] = in[i];
    for (u32 fixed : {0u, 3u, 0x12345678u}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        PROTOCOL_Init(0);
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        Bytes addr = AddrOf(fixed), chans = DataChans(addr[0]);
        std::vector<NrfPacket> sent = NrfRunPackets(16, 1000);
        ASSERT_GE(sent.size(), 16u);
        EXPECT_EQ(sent[0].payload, (Bytes{0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2, 0x7D,
                                          0xEF, 0xFF, 0, 0, 0, 0}));
        EXPECT_EQ(sent[0].channel, 8);
        const Bytes bind_chans = {0x4B, 0x30, 0x40, 0x20};
        // The bind payload carries the five address bytes that the data packets are later sent to.
        Bytes bind = {addr[0], addr[1], addr[2], addr[3], addr[4], 0xAA, 0, 0, 0, 0};
        for (int k = 1; k <= 5; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].payload, XorSum(bind));
            // Two packets go out per channel, so k = 1 to 5 covers 0x4B, 0x30 and the first packet
            // on 0x40.
            EXPECT_EQ(sent[k].channel, bind_chans[((k - 1) / 2) % 4]);
            EXPECT_EQ(sent[k].tx_addr, (Bytes{0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
            EXPECT_EQ(sent[k].Rate(), 2);
        }
        // throttle 255, elevator -127 (0xFF), rudder -63 (0xBF), aileron 127; picture and
        // video in byte 4, flip and headless in byte 5
        Bytes data = XorSum({0xFF, 0xFF, 0xBF, 0x7F, 0xC0, 0xC0, 0, 0, 0, 0});
        for (int k = 6; k < 16; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].channel, chans[((k - 6) / 2) % 4]);
            EXPECT_EQ(sent[k].tx_addr, addr);
            // At k = 6 this compares with the last bind packet, so the change from bind to data
            // must keep the same spacing.
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 4000u);
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        EXPECT_NE(sim::Console().find("pkt 0: chan 0x4b, bind 1, data "), std::string::npos);
        PROTOCOL_DeInit();
    }
}

TEST_F(SymaX, DataChannelsFromTheFirstAddressByte) {
    // Hand-worked rows of the rule, then ids that land on the special cases.
    EXPECT_EQ(DataChans(6), (Bytes{17, 33, 49, 65})); // 6 counts as 7
    EXPECT_EQ(DataChans(7), (Bytes{17, 33, 49, 65}));
    EXPECT_EQ(DataChans(22), (Bytes{49, 17, 72, 40})); // the first two one higher
    EXPECT_EQ(DataChans(21), (Bytes{47, 15, 71, 39}));
    EXPECT_EQ(DataChans(0xFB), (Bytes{29, 61, 21, 53})); // 27
    for (int want : {6, 22, 30, 31, 17, 25}) {
        SCOPED_TRACE(want);
        u32 fixed = 1;
        // Tries ids from 1 upwards until the first address byte falls on the wanted case.
        while ((AddrOf(fixed)[0] & 0x1F) != want)
            fixed++;
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        PROTOCOL_Init(0);
        std::vector<NrfPacket> sent = NrfRunPackets(14, 1000);
        Bytes chans = DataChans(AddrOf(fixed)[0]);
        for (int k = 6; k < 14; k++)
            EXPECT_EQ(sent[k].channel, chans[((k - 6) / 2) % 4]) << k;
        PROTOCOL_DeInit();
    }
}

TEST_F(SymaX, X5cUsesItsFixedAddressChannelListsAndSixteenBytes) {
    Model.proto_opts[0] = 1;
    Channels[2] = -10000; // throttle 0
    Channels[3] = 10000;  // rudder 127
    Channels[5] = 10000;  // flip
    Channels[7] = 10000;  // video
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(40, 1000);
    const Bytes addr = {0x6D, 0x6A, 0x73, 0x73, 0x73};
    const Bytes bind_chans = {0x27, 0x1B, 0x39};
    const Bytes data_chans = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                              0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
    Bytes bind(16, 0);
    bind[14] = 0xC0;
    bind[15] = 0xC0;
    Bytes data(16, 0);
    data[1] = 0x7F;
    data[13] = 0x01 | 0x10;
    // This variant closes with a plain sum of the bytes before it, not an XOR: 0x7F + 0x11 = 0x90.
    data[15] = (u8)(0x7F + 0x11);
    for (int k = 1; k < 40; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].tx_addr, addr);
        EXPECT_EQ(sent[k].Rate(), 0);
        if (k <= 5) {
            EXPECT_EQ(sent[k].payload, bind);
            EXPECT_EQ(sent[k].channel, bind_chans[(k - 1) / 2]);
        } else {
            EXPECT_EQ(sent[k].payload, data);
            // The 34 data packets cover all 15 channels twice each, then wrap to the first two
            // entries.
            EXPECT_EQ(sent[k].channel, data_chans[((k - 6) / 2) % 15]);
        }
    }
}

TEST_F(SymaX, StickEdges) {
    // magnitude |v| * 127 / 10000 with the sign in bit 7; throttle (v + 10000) * 255 / 20000
    struct Case {
        s32 v;
        u8 stick;
        u8 thr;
    } cases[] = {{0, 0x00, 127},  {-1, 0x80, 127},   {79, 0x01, 128},   {-79, 0x81, 126},
                 {78, 0x00, 128}, {-10000, 0xFF, 0}, {15000, 0x7F, 255}};
    PROTOCOL_Init(0);
    // Six packets use up the start packet and the five binds, so each later one carries stick
    // data.
    std::vector<NrfPacket> sent = NrfRunPackets(6, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        for (int i = 0; i < 4; i++)
            Channels[i] = c.v;
        // Asks for one packet more than already captured, so the last one was built after the
        // sticks changed.
        sent = NrfRunPackets(sent.size() + 1, 1000);
        EXPECT_EQ(sent.back().payload,
                  XorSum({c.thr, c.stick, c.stick, c.stick, 0, 0, 0, 0, 0, 0}));
    }
}

} // namespace
