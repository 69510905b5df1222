/*
 * Runs the YD717 protocol on a simulated NRF24L01 and compares the packets it puts on air with
 * payloads built by hand. A test sets Model and Channels, calls PROTOCOL_Init, and lets
 * NrfRunPackets advance the clock until the log holds enough packets. The log keeps growing
 * between calls, so packet indexes count from its last clearing. The first five packets of a run
 * are bind packets, and data packets follow them.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

// The data address is the four state bytes, lowest first, followed by a constant fifth byte.
Bytes AddrOf(u32 fixed) {
    u32 s = IdState(TOY_SEED_B, fixed, 4);
    return {(u8)s, (u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24), 0xC1};
}

// Formats other than YD717 add the complement of the byte sum.
Bytes WithCheck(Bytes p, bool check) {
    if (!check) return p;
    u8 sum = 0;
    for (u8 b : p)
        sum += b;
    // The data payload below sums to 1050, which is 0x1A in eight bits, so 0xE5 is appended.
    p.push_back((u8)~sum);
    return p;
}

class Yd717 : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_YD717;
        Model.num_channels = 9;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    // The protocol is stopped while Model still names it; after that the empty protocol is loaded
    // for the next test.
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

TEST_F(Yd717, BindsThenSendsDataWithoutAutoAck) {
    struct Case {
        int format;
        u8 bind_byte;
        u8 bind6;
        u32 fixed;
    } cases[] = {{0, 0x65, 0x32, 0}, {1, 0x60, 0x32, 17}, {2, 0x64, 0x00, 0xDEAD0001u}};
    // ail 255, ele 0, thr 127, rud 191; trims half of each; CH5-CH9 on
    const s32 in[9] = {10000, -10000, 0, 5000, 1, 1, 1, 1, 1};
    for (int i = 0; i < 9; i++)
        Channels[i] = in[i];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        sim::ClearBusLog();
        Model.proto_opts[0] = c.format;
        Model.fixed_id = c.fixed;
        PROTOCOL_Init(0);
        Bytes addr = AddrOf(c.fixed);
        std::vector<NrfPacket> sent = NrfRunPackets(10, 100);
        ASSERT_GE(sent.size(), 10u);
        bool check = c.format != 0;
        Bytes bind = WithCheck({addr[0], addr[1], addr[2], addr[3], 0x56, 0xAA, c.bind6, 0}, check);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(sent[k].payload, bind) << k;
            EXPECT_EQ(sent[k].tx_addr, Bytes(5, c.bind_byte));
            EXPECT_EQ(sent[k].channel, 60);
            EXPECT_EQ(sent[k].en_aa, 0);
        }
        // Order on air: throttle, rudder, rudder trim, elevator, aileron, elevator trim, aileron
        // trim, flags. Rudder 5000 gives 15000 * 255 / 20000 = 191, and its trim is 191 / 2 = 95.
        Bytes data = WithCheck({127, 191, 95, 0, 255, 0, 127, 0xFF}, check);
        for (int k = 5; k < 10; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].tx_addr, addr);
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 1000u);
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        EXPECT_NE(
            sim::Console().find("ail 255+127, ele   0+  0, thr 127, rud 191+ 95, flags 0xff\n"),
            std::string::npos);
        PROTOCOL_DeInit();
    }
}

TEST_F(Yd717, FlagBitsOneByOne) {
    const u8 bits[5] = {0x0F, 0x80, 0x40, 0x20, 0x10};
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(5, 100);
    for (int i = 0; i < 5; i++) {
        for (int ch = 4; ch < 9; ch++)
            Channels[ch] = ch == 4 + i ? 10000 : 0;
        // Asking for one packet more than the log holds yields a packet built after the channels
        // changed.
        sent = NrfRunPackets(sent.size() + 1, 100);
        EXPECT_EQ(sent.back().payload[7], bits[i]) << i;
    }
}

TEST_F(Yd717, WithAutoAckAMissedAcknowledgementStartsABind) {
    Model.proto_opts[1] = 1; // USE A.ACK
    PROTOCOL_Init(0);
    Bytes addr = AddrOf(0);
    // Bind packets go out without waiting for acknowledgements; the first data packet is not
    // acknowledged (no receiver), so five bind packets follow it.
    std::vector<NrfPacket> sent = NrfRunPackets(12, 100);
    ASSERT_GE(sent.size(), 12u);
    for (int k = 0; k < 12; k++) {
        // Five bind packets (0-4), one data packet (5), five bind packets again (6-10), then data
        // (11).
        bool data = k == 5 || k == 11;
        EXPECT_EQ(sent[k].tx_addr, data ? addr : Bytes(5, 0x65)) << k;
        EXPECT_EQ(sent[k].en_aa, 0x3F);
    }
    // An acknowledged data packet is followed by data.
    sent = NrfRunPackets(12, 100);
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x2E}, 2);
    sent = NrfRunPackets(14, 100);
    EXPECT_EQ(sent[12].tx_addr, addr);
    EXPECT_EQ(sent[13].tx_addr, addr);
}

TEST_F(Yd717, DynamicPayloadSetUp) {
    PROTOCOL_Init(0);
    std::vector<Bytes> out = Periods(NRF24L01);
    // Looks for an exact transaction anywhere in the log, so the order of the set-up writes is not
    // checked.
    auto has = [&](const Bytes &b) {
        for (const Bytes &o : out)
            if (o == b) return true;
        return false;
    };
    EXPECT_TRUE(has({0x50, 0x73}));
    EXPECT_TRUE(has({0x3C, 0x3F})); // dynamic payload on every pipe
    EXPECT_TRUE(has({0x3D, 0x07}));
    EXPECT_EQ(YD717_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    EXPECT_EQ(YD717_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 5);
}

} // namespace

namespace {

TEST_F(Yd717, SticksAndTrimsAtTheEdges) {
    // sticks (v + 10000) * 255 / 20000, each trim half its stick
    struct Case {
        s32 v;
        u8 stick;
    } cases[] = {{-10000, 0}, {-20000, 0},  {-9921, 1},  {0, 127},
                 {79, 128},   {10000, 255}, {30000, 255}};
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(5, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        for (int i = 0; i < 4; i++)
            Channels[i] = c.v;
        // All four sticks share one value, so s fills the four stick bytes and t the three trim
        // bytes. Inputs beyond 10000 either way are held at 0 or 255; 79 gives 10079 * 255 / 20000
        // = 128.
        sent = NrfRunPackets(sent.size() + 1, 100);
        u8 s = c.stick, t = (u8)(c.stick >> 1);
        EXPECT_EQ(sent.back().payload, (Bytes{s, s, t, s, s, t, t, 0}));
    }
}

} // namespace
