/*
 * Checks the V202 transmit protocol from outside: Model and Channels are set, the simulated clock
 * runs, and the bus log or the packets recovered from it are compared with bytes worked out here.
 * Expected repeats the id and hop arithmetic, and BindPacket and DataPacket turn an id into whole
 * payloads that WithSum closes. Model, Channels, the bus log and the console are shared global
 * state. A test that starts the protocol more than once calls PROTOCOL_DeInit and sim::ClearBusLog
 * between runs, because packets are counted from the start of the log.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

#include <algorithm>

namespace {

// The low two bits of the id sum pick a row; its 16 entries are base channels, to which an
// increment of 0 to 7 is added.
const u8 kRows[4][16] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D,
     0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34,
     0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C,
     0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20,
     0x1F},
};
const Bytes kAddr = {0x66, 0x88, 0x68, 0x68, 0x68};

// What a fixed id decides on air: the three id bytes, sent in payload bytes 7-9, and the 16
// channels in the order they are used.
struct Id {
    u8 id[3];
    u8 hops[16];
};

// The id bytes (bits 16-23, 8-15, 0-7 of the generator after four zero steps) and the hopping
// channels: row sum & 3 of the table, plus (sum & 0x1E) >> 2, minus 3 on a low nibble of 0.
Id Expected(u32 fixed_id) {
    u32 s = IdState(TOY_SEED_B, fixed_id, 4);
    Id r;
    r.id[0] = (s >> 16) & 0xFF;
    r.id[1] = (s >> 8) & 0xFF;
    r.id[2] = s & 0xFF;
    // The sum wraps at 8 bits. Bits 0-1 choose the row and bits 2-4 the increment; bit 1 passes
    // the 0x1E mask but is lost in the shift. So 0x13 gives row 3 and 0x12 >> 2 = 4.
    u8 sum = (u8)(r.id[0] + r.id[1] + r.id[2]);
    for (int i = 0; i < 16; i++) {
        u8 ch = (u8)(kRows[sum & 3][i] + ((sum & 0x1E) >> 2));
        r.hops[i] = (ch & 0x0F) ? ch : (u8)(ch - 3);
    }
    return r;
}

// Takes the packet by value, so a caller can go on editing its own copy and close it again. Byte
// 15 is left out of the sum and overwritten, so an old checksum there does not affect the result.
Bytes WithSum(Bytes p) {
    u8 sum = 0;
    for (int i = 0; i < 15; i++)
        sum += p[i];
    p[15] = sum;
    return p;
}

// A bind payload has no stick values: the id sits where data packets have it too, and 0xC0 takes
// the place of the low flag byte.
Bytes BindPacket(const Id &id) {
    Bytes p(16, 0);
    for (int i = 0; i < 3; i++)
        p[7 + i] = id.id[i];
    p[14] = 0xC0;
    return WithSum(p);
}

// Stick bytes go out throttle first and aileron last, unlike Channels, where aileron is index 0
// and throttle index 2. The flags are split: 0x2000 puts 0x20 in byte 10, while 0x0010 puts 0x10
// in byte 14. Bytes 11-13 stay 0; the tests for format 1 fill them in and call WithSum again.
Bytes DataPacket(const Id &id, u8 thr, u8 rud, u8 ele, u8 ail, u16 flags) {
    Bytes p = {thr,
               rud,
               ele,
               ail,
               0x40,
               0x40,
               0x40,
               id.id[0],
               id.id[1],
               id.id[2],
               (u8)(flags >> 8),
               0,
               0,
               0,
               (u8)(flags & 0xFF),
               0};
    return WithSum(p);
}

class V202 : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_V202;
        // Six channels end at Channels[5], so switch channels above that are ignored until a test
        // raises the number.
        Model.num_channels = 6;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        Channels[4] = -10000; // LED on
    }
    void TearDown() override {
        // The protocol is shut down while Model still names it; only then is the model set to no
        // protocol and loaded, before the base fixture is torn down.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
    // n is the total since the bus log was cleared, not the number to add: Run(2) after Run(1)
    // waits for one more packet, and index 0 stays the first.
    static std::vector<NrfPacket> Run(size_t n) { return NrfRunPackets(n, 1000); }
};

TEST_F(V202, SetsUpTheChipThenTransmitsFromItsFirstStep) {
    Model.proto_opts[2] = 1; // 250 kbit/s
    PROTOCOL_Init(0);
    std::vector<Bytes> out = Periods(NRF24L01);
    // 0x20 is the register write command, so 0x26 writes register 6. It is written twice because
    // rate and power are set in separate steps; the second write keeps the rate bit 0x20 and
    // changes only the power bits, 0x27 to 0x23.
    std::vector<Bytes> head = {
        {0x20, 0x0C},
        {0x21, 0x00},
        {0x22, 0x3F},
        {0x23, 0x03},
        {0x24, 0xFF},
        {0x25, 0x08},
        {0x26, 0x27}, // 250 kbit/s on 0x0F
        {0x26, 0x23}, // 10 mW: level 1
        {0x27, 0x70},
        {0x2C, 0xC3},
        {0x2D, 0xC4},
        {0x2E, 0xC5},
        {0x2F, 0xC6},
        {0x31, 16},
        {0x32, 16},
        {0x33, 16},
        {0x34, 16},
        {0x35, 16},
        {0x36, 16},
        {0x37, 0x00},
        {0x2A, 0x66, 0x88, 0x68, 0x68, 0x68},
        {0x2B, 0x88, 0x66, 0x86, 0x86, 0x86},
        {0x30, 0x66, 0x88, 0x68, 0x68, 0x68},
        {0x50, 0x53},
        {0x07, 0xFF},
        {0x50, 0x53}, // bank probe: an nRF24L01
    };
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin(), out.begin() + (long)head.size()), head);
    EXPECT_NE(sim::Console().find("Trying to switch banks\nnRF24L01 detected\n"),
              std::string::npos);
    EXPECT_TRUE(NrfAir().empty());
    // The wait is split around 50000 to show that init itself sends nothing: one tick earlier the
    // log has not grown, the last tick brings the CONFIG write, and 150 later exactly one packet
    // is out.
    sim::Advance(49999);
    EXPECT_EQ(Periods(NRF24L01).size(), out.size()); // the first step comes at 50000
    sim::Advance(1);
    EXPECT_EQ(NrfLastWrite(NRF24L01_00_CONFIG), 0x0E);
    sim::Advance(150);
    ASSERT_EQ(NrfAir().size(), 1u);
    EXPECT_EQ(NrfAir()[0].Rate(), 2);
}

TEST_F(V202, BindsWithFivePacketsThenSendsData) {
    // The ids share one test, so the log is cleared at the top and the protocol shut down at the
    // bottom; otherwise sent[0] would still be the first packet of the previous id.
    for (u32 fixed : {0u, 1234u, 0xDEADBEEFu}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        Channels[2] = 10000; // throttle full
        Channels[0] = -10000;
        PROTOCOL_Bind();
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        Id id = Expected(fixed);
        std::vector<NrfPacket> sent = Run(8);
        ASSERT_GE(sent.size(), 8u);
        for (int k = 0; k < 8; k++) {
            SCOPED_TRACE(k);
            // Bind and data packets share one hop sequence that does not restart between them: k =
            // 4 is the last bind packet and k = 5 the first data packet, both on hops[2].
            EXPECT_EQ(sent[k].channel, id.hops[k / 2]); // two packets per channel
            EXPECT_EQ(sent[k].tx_addr, kAddr);
            EXPECT_EQ(sent[k].Rate(), 0);
            // Data: aileron -100 % gives 0, mirrored to 127; the others centred at 128. The LED
            // count starts at 512 (blinking); CH5 at -100 % makes it 513 (on) from the second
            // data packet.
            if (k < 5)
                EXPECT_EQ(sent[k].payload, BindPacket(id));
            else
                EXPECT_EQ(sent[k].payload, DataPacket(id, 255, 128, 128, 127, k == 5 ? 0 : 0x10));
            if (k > 0) {
                EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 4000u);
            }
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(V202, HopsOverSixteenChannelsTwiceEachAndChangesPowerOnlyAtTheCycleStart) {
    Model.fixed_id = 77;
    Id id = Expected(77);
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = Run(3);
    // Power is raised after three packets, in mid-cycle. Packets up to k = 31 must keep level 1; k
    // = 32, back on hops[0], is the first with level 3.
    Model.tx_power = TXPOWER_150mW;
    sent = Run(34);
    ASSERT_GE(sent.size(), 34u);
    for (int k = 0; k < 34; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].channel, id.hops[(k % 32) / 2]);
        EXPECT_EQ(sent[k].Power(), k < 32 ? 1 : 3);
    }
}

TEST_F(V202, ChannelConversionAtTheEdges) {
    // Below 128 the mirrored byte is 127 minus the throttle byte, from 128 up it is the same, so
    // it falls from 127 to 0 and then jumps to 128. Inputs beyond 10000 either way give the same
    // bytes as the ends.
    struct Case {
        s32 value;
        u8 throttle; // as is
        u8 mirrored; // rudder, elevator, aileron
    } cases[] = {
        {-10000, 0, 127}, {-15000, 0, 127}, {0, 128, 128},  {10000, 255, 255}, {20000, 255, 255},
        {-9999, 1, 126},  {-40, 127, 0},    {39, 128, 128}, {79, 129, 129},
    };
    // (v * 255 / 10000 + 256) >> 1: -9999 -> 2 >> 1 = 1, -40 -> 255 >> 1 = 127, 79 -> 258 >> 1.
    PROTOCOL_Init(0);
    Id id = Expected(0);
    // The first packet is used up here because its LED flag is still 0; the 0x0010 expected below
    // holds from the second packet on.
    std::vector<NrfPacket> sent = Run(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        // Channel values take effect when a packet is built, so one more packet is awaited after
        // the change and only the newest is compared.
        sent = Run(sent.size() + 1);
        EXPECT_EQ(sent.back().payload,
                  DataPacket(id, c.throttle, c.mirrored, c.mirrored, c.mirrored, 0x0010));
    }
}

TEST_F(V202, SwitchChannelsSetFlagsOnlyWhenTheModelHasThem) {
    // A channel the model does not have must be ignored even at full throw: index 6 gives no flag
    // with 6 channels and 0x0001 with 7. Format 1 moves the flag of index 10 from 0x2000 to
    // 0x8000.
    struct Case {
        int format;
        u8 num_channels;
        int channel; // 0-based, set to +100 %
        u16 flag;
    } cases[] = {
        {0, 6, 5, 0x0004},   {0, 6, 6, 0},       {0, 7, 6, 0x0001},   {0, 8, 7, 0x0002},
        {0, 9, 8, 0x0200},   {0, 10, 9, 0x0800}, {0, 11, 10, 0x2000}, {0, 10, 10, 0},
        {1, 11, 10, 0x8000}, {1, 10, 9, 0},
    };
    Id id = Expected(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format << " " << (int)c.num_channels << " " << c.channel);
        sim::ClearBusLog();
        Channels[4] = 10000; // LED off
        Model.proto_opts[0] = c.format;
        Model.num_channels = c.num_channels;
        // Index 11 is held at -10000 too. In format 1 that would mean camera down, but these
        // models have at most 11 channels, so byte 11 is expected without it.
        for (int i = 5; i < 12; i++)
            Channels[i] = -10000;
        Channels[c.channel] = 10000;
        PROTOCOL_Init(0);
        std::vector<NrfPacket> sent = Run(1);
        Bytes expect = DataPacket(id, 128, 128, 128, 128, c.flag);
        if (c.format == 1) {
            expect[11] = c.channel == 9 ? 0x40 : 0; // CH10 is start/stop there, not a flag
            expect[12] = expect[13] = 0x40;
            expect = WithSum(expect);
        }
        EXPECT_EQ(sent[0].payload, expect);
        PROTOCOL_DeInit();
    }
}

TEST_F(V202, Jxd506StartStopAndCameraByte) {
    Model.proto_opts[0] = 1;
    Model.num_channels = 12;
    Channels[9] = 10000;  // start/stop
    Channels[11] = -5000; // camera down
    Channels[4] = 10000;  // LED off
    Id id = Expected(0);
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = Run(1);
    Bytes expect = DataPacket(id, 128, 128, 128, 128, 0);
    // Byte 11 joins two controls: 0x40 for start/stop and 0x02 or 0x01 for camera down or up, so
    // start with camera down is 0x42. A camera value of 5000 either way already counts.
    expect[11] = 0x42;
    expect[12] = expect[13] = 0x40;
    EXPECT_EQ(sent[0].payload, WithSum(expect));
    Channels[11] = 5000; // up
    sent = Run(2);
    expect[11] = 0x41;
    EXPECT_EQ(sent[1].payload, WithSum(expect));
    Channels[11] = 4999; // neither
    Channels[9] = 0;     // not above 0
    sent = Run(3);
    expect[11] = 0x00;
    EXPECT_EQ(sent[2].payload, WithSum(expect));
}

TEST_F(V202, HopRowThreeWithIncrementFourAndTheLowNibbleRule) {
    // An id whose byte sum is 0x13 uses row 3 plus 4 (no entry lands on a low nibble of 0);
    // one with sum 0x12 uses row 2 plus 4, where 0x2C and 0x1C become 0x30 and 0x20 and are
    // lowered to 0x2D and 0x1D.
    u32 f13 = 0, f12 = 0;
    // 0 stands for "not found yet", so the search starts at 1. The upper bound ends it if a sum
    // never turns up, and the assertion then stops the test.
    for (u32 f = 1; (!f13 || !f12) && f < 100000; f++) {
        Id e = Expected(f);
        u8 sum = (u8)(e.id[0] + e.id[1] + e.id[2]);
        if (sum == 0x13 && !f13) f13 = f;
        if (sum == 0x12 && !f12) f12 = f;
    }
    ASSERT_TRUE(f13 && f12);
    Model.fixed_id = f13;
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = Run(32);
    // The literal list checks the hops without relying on the formula in Expected, which only
    // supplied the id. Entry 0 is 0x22 + 4 = 0x26, and 32 packets cover the whole cycle.
    const u8 row3[16] = {0x26, 0x2B, 0x1B, 0x3D, 0x38, 0x2C, 0x2F, 0x21,
                         0x1C, 0x2E, 0x25, 0x3C, 0x14, 0x2A, 0x24, 0x23};
    for (int k = 0; k < 32; k++)
        EXPECT_EQ(sent[k].channel, row3[k / 2]) << k;
    PROTOCOL_DeInit();
    sim::ClearBusLog();
    Model.fixed_id = f12;
    PROTOCOL_Init(0);
    sent = Run(32);
    const u8 row2[16] = {0x15, 0x1E, 0x39, 0x28, 0x2C, 0x1C, 0x29, 0x2E,
                         0x36, 0x2D, 0x18, 0x2B, 0x3A, 0x38, 0x1D, 0x1B};
    for (int k = 0; k < 32; k++)
        EXPECT_EQ(sent[k].channel, row2[k / 2]) << k;
}

TEST_F(V202, AnUnsentPacketDelaysTheNextByOneHundred) {
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = Run(1);
    sim::ClearConsole();
    u32 t = sent[0].ms;
    // The next status read says neither sent nor given up.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x0E});
    sent = Run(2);
    EXPECT_EQ(sent[1].ms - t, 4100u);
    EXPECT_NE(sim::Console().find("Packet not sent yet\n"), std::string::npos);
}

TEST_F(V202, LedBlinkRateFromChannelFive) {
    // CH5 at +100 % gives the count 63: LED off. The first packet still runs the start count
    // of 512 (blinking, counter 250 - 1), then the new count lowers the counter to 63.
    Channels[4] = 10000;
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = Run(2);
    EXPECT_EQ(sent[1].payload[14] & 0x10, 0);
    // 288 - 9000 * 448 / 20000 = 87, read while packet 3 is built; the counter (63) is not
    // above it and runs down from packet 4: the LED comes on with packet 66 and goes off 87
    // packets later.
    Channels[4] = 9000;
    sent = Run(160);
    ASSERT_GE(sent.size(), 160u);
    // k counts from 0, so packet 66 is k = 65 and the LED goes off at 65 + 87 = 152. Running to
    // 160 covers both changes.
    for (size_t k = 1; k < 160; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].payload[14] & 0x10, (k >= 65 && k < 152) ? 0x10 : 0);
    }
}

TEST_F(V202, AnswersTheManager) {
    EXPECT_EQ(V202_Cmds(PROTOCMD_RESET), 1);
    EXPECT_EQ(V202_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(V202_Cmds(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(V202_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 6);
    EXPECT_EQ(V202_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(V202_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
    Model.fixed_id = 4321;
    EXPECT_EQ(V202_Cmds(PROTOCMD_CURRENT_ID), 4321);
    // Re-bind "Yes" binds at INIT.
    Model.proto_opts[1] = 1;
    // With this option at 0, PROTOCOL_Init goes straight to data packets, which the tests above
    // rely on. Set to 1, it opens a bind period even though a fixed id is present.
    PROTOCOL_Init(0);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
}

} // namespace

namespace {

TEST_F(V202, TheSecondPacketOfEach256ShowsTheChannelsOnTheConsole) {
    Channels[0] = 2500; // (2500 * 255 / 10000 + 256) >> 1 = 159
    PROTOCOL_Init(0);
    // The first packet is built with the counter at 0 and must print nothing, which ties the
    // output to the second. The blink count is 513 because SetUp leaves CH5 at -10000.
    std::vector<NrfPacket> sent = Run(1);
    EXPECT_EQ(sim::Console().find("Raw channels"), std::string::npos);
    sent = Run(2); // built with the packet counter at 1
    EXPECT_NE(sim::Console().find("Raw channels: 2500, 0, 0, 0, -10000, 0, 0, 0\n"
                                  "Aileron 159, elevator 128, throttle 128, rudder 128, "
                                  "led_blink_count 513\n"),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(V202, ABk2421GetsItsBankOneRegisters) {
    // The top bit of this status reply is what makes the probe report a BK2421. In the setup test,
    // without such a reply, the chip counts as an nRF24L01 and the second {0x50, 0x53} follows at
    // once.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x8E}); // bank 1 after the switch
    PROTOCOL_Init(0);
    std::vector<Bytes> out = Periods(NRF24L01);
    // Bank-one writes use the same command bytes as the ordinary registers, so they must lie
    // between the two {0x50, 0x53} switches; outside them they would overwrite the normal setup.
    std::vector<Bytes> bank1 = {
        {0x50, 0x53},
        {0x07, 0xFF},
        {0x20, 0x40, 0x4B, 0x01, 0xE2},
        {0x21, 0xC0, 0x4B, 0x00, 0x00},
        {0x22, 0xD0, 0xFC, 0x8C, 0x02},
        {0x23, 0xF9, 0x00, 0x39, 0x21},
        {0x24, 0xC1, 0x96, 0x9A, 0x1B},
        {0x25, 0x24, 0x06, 0x7F, 0xA6},
        {0x26, 0, 0, 0, 0},
        {0x27, 0, 0, 0, 0},
        {0x28, 0, 0, 0, 0},
        {0x29, 0, 0, 0, 0},
        {0x2A, 0, 0, 0, 0},
        {0x2B, 0, 0, 0, 0},
        {0x2C, 0x00, 0x12, 0x73, 0x00},
        {0x2D, 0x46, 0xB4, 0x80, 0x00},
        {0x2E, 0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF},
        {0x24, 0xC7, 0x96, 0x9A, 0x1B},
        {0x24, 0xC1, 0x96, 0x9A, 0x1B},
        {0x50, 0x53},
    };
    auto at = std::search(out.begin(), out.end(), bank1.begin(), bank1.end());
    EXPECT_NE(at, out.end());
    EXPECT_NE(sim::Console().find("Trying to switch banks\nBK2421 detected\n"), std::string::npos);
}

} // namespace
