/*
 * Runs the Flysky protocol and its variants against a simulated A7105 and checks the set-up
 * traffic, the id, the channel hopping and the bytes of each packet. Start puts the id and variant
 * into the model and initialises the protocol, Run advances the clock, and A7105Air::Read turns
 * the logged bus traffic into packets. Hops and Plain work out the expected channels and bytes on
 * their own from the id and Channels, and the variant tests then patch the bytes in which their
 * variant differs.
 */
#include "a7105_air.h"
#include "protocol/interface.h"
#include "misc.h"

#include <string>

namespace {

// Registers 0x00-0x32 of the set-up; -1 is not written.
const int kRegs[0x33] = {
    -1,   0x42, 0x00, 0x14, 0x00, -1,   -1,   0x00, 0x00, 0x00, 0x00, 0x01, 0x21,
    0x05, 0x00, 0x50, 0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80,
    0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F, 0x13, 0xC3, 0x00, -1,   0x00, 0x00, 0x3B,
    0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F, -1,
};
// Bits 1-3 of the id pick a row. Each byte yields four hop channels, from its high and low digit
// times ten, without and with 80 added: 0x12 gives 10, 90, 20 and 100 before the offset is taken
// off.
const u8 kTxChannels[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57},
    {0x84, 0x13, 0x65, 0x72}, {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52},
    {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};
// These values go into Model.proto_opts[0] as they are, so their order must match the protocol's
// option.
enum { OFF, V9X9, V6X6, V912, CX20 };

std::vector<u8> Hops(u32 id, bool cx20) {
    std::vector<u8> hops(16);
    int offset = (id >> 4) & 0x0F;
    for (int i = 0; i < 16; i++) {
        u8 c = kTxChannels[(id >> 1) & 7][i / 4];
        int temp = ((i & 2) ? (c & 0x0F) : (c >> 4)) * 10 + ((i & 1) ? 80 : 0);
        if (cx20 && temp == 10) temp = 65;
        // For id 0x2B, entry 5 comes from the 8 in 0x84: 8 * 10 + 80 = 160 is replaced by 55, and
        // the offset of 2 makes it 53.
        if (cx20 && temp == 160) temp = offset <= 3 ? 55 : offset > 8 ? 41 : 45;
        // An odd id fills the list from the end, so the same row is hopped through backwards.
        hops[(id & 1) ? 15 - i : i] = (u8)(temp - offset);
    }
    return hops;
}

// Bytes 0-20 before the variant's flags: header, id, eight slots.
Bytes Plain(bool bind, u32 id, int num_channels, bool cx20 = false) {
    Bytes p(21, 0);
    p[0] = bind ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++)
        p[1 + i] = id >> (8 * i);
    for (int i = 0; i < 8; i++) {
        s32 v = 0;
        // The comparison includes num_channels itself, so a model with six channels fills slots
        // 0-6; later slots stay zero.
        if (i <= num_channels) {
            v = Channels[i] * 497 / 10000 + 1497;
            // The CX20 turns slot 1 round before the lower limit is applied: 1994 becomes 1006.
            if (cx20 && i == 1) v = 3000 - v;
            if (v < 0) v = 0;
        }
        p[5 + 2 * i] = v & 0xFF;
        p[6 + 2 * i] = v >> 8;
    }
    return p;
}

class Flysky : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_FLYSKY;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        ChipTest::TearDown();
    }
    // Both settings must be in the model before PROTOCOL_Init, which starts without a bind
    // request; a test that wants one calls PROTOCOL_Bind afterwards.
    static void Start(u32 fixed_id, int variant = OFF) {
        Model.fixed_id = fixed_id;
        Model.proto_opts[0] = variant;
        PROTOCOL_Init(0);
    }
    // The packets of n periods after the first delay.
    static std::vector<AirPacket> Run(int n, int period = 1510) {
        // The first packet needs 2400 and each further one a period, so Run(17) advances by 2400 +
        // 16 * 1510 = 26560. The log is not cleared here: packets of an earlier run are returned
        // as well unless the test clears it.
        sim::Advance(2400 + (n - 1) * period);
        return A7105Air::Read().packets;
    }
};

TEST_F(Flysky, ChipSetUpTraffic) {
    for (int variant : {OFF, CX20}) {
        SCOPED_TRACE(variant);
        // Loading before the log is cleared keeps any traffic it causes out of the exact
        // comparison below.
        PROTOCOL_Load(0);
        sim::ClearBusLog();
        Start(0x1234, variant);
        // One inner list is one chip-select period. On this chip 0x40 in the first byte marks a
        // read, so 0x50 reads register 0x10 and the 0 behind it is only a filler.
        std::vector<Bytes> expected = {{0x00, 0x00},
                                       {0x0B, 0x33},
                                       {0x0C, 0x33},
                                       {0x50, 0},
                                       {0xA0},
                                       {0x00, 0x00},
                                       {0x0B, 0x33},
                                       {0x0C, 0x33},
                                       {0x50, 0},
                                       {0xA0},
                                       {0x06, 0x54, 0x75, 0xC5, 0x2A}};
        for (int r = 0; r < 0x33; r++) {
            int v = kRegs[r];
            if (variant == CX20 && r == 0x0E) v = 0x01;
            if (variant == CX20 && r == 0x1F) v = 0x1F;
            if (variant == CX20 && r == 0x20) v = 0x1E;
            // Registers are written in ascending order and a -1 leaves no trace on the bus; the
            // order matters because whole lists are compared.
            if (v >= 0) expected.push_back({(u8)r, (u8)v});
        }
        const std::vector<Bytes> rest = {
            {0xA0},       {0x02, 0x01}, {0x42, 0},    {0x42, 0},    {0x62, 0}, // IF
            {0x24, 0x13}, {0x26, 0x3B},                                        //
            {0x0F, 0x00}, {0x02, 0x02}, {0x42, 0},    {0x42, 0},    {0x65, 0}, // VCO low
            {0x0F, 0xA0}, {0x02, 0x02}, {0x42, 0},    {0x42, 0},    {0x65, 0}, // VCO high
            {0x25, 0x08}, {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D}, {0xA0},    // transmit
            {0x28, 0x0D},                                                      // power
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(Periods(A7105), expected);
        PROTOCOL_DeInit();
    }
}

TEST_F(Flysky, IdAndHopChannelsForThreeIds) {
    struct Case {
        u32 fixed, id;
    } cases[] = {
        {0x00012345, 0x00012345}, // even: the table forwards
        {0x001234B7, 0x00123447}, // bits 4-7 of 0xB0 are lowered by 0x70
        {0x00ABCDE9, 0x00ABCD79}, // odd: the table backwards
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        sim::ClearBusLog();
        Start(c.fixed);
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id);
        EXPECT_EQ(PROTOCOL_Binding(), 0u); // a fixed id does not bind at start
        // Seventeen packets pass through all sixteen hops and return once to the first.
        std::vector<AirPacket> sent = Run(17);
        ASSERT_EQ(sent.size(), 17u);
        std::vector<u8> hops = Hops(c.id, false);
        for (int k = 0; k < 17; k++) {
            EXPECT_EQ(sent[k].channel, hops[k & 15]) << k;
            EXPECT_EQ(sent[k].data, Plain(false, c.id, 8)) << k;
            EXPECT_EQ(sent[k].id, 0x5475C52Au);
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Flysky, WithoutFixedIdBindsOnAnIdFromTheRecordsTakenAtStart) {
    u32 id = (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % 999999;
    // Lowering the digits A-F to 3-8 keeps the hop offset at 9 or less, so even the smallest table
    // value, 10, stays above zero.
    if ((id & 0xF0) >= 0xA0) id -= 0x70;
    Start(0);
    EXPECT_EQ(PROTOCOL_Binding(), 1510u * 160 / 64);
    std::vector<AirPacket> sent = Run(3);
    ASSERT_EQ(sent.size(), 3u);
    for (const AirPacket &p : sent) {
        EXPECT_EQ(p.channel, 1);
        EXPECT_EQ(p.data, Plain(true, id, 8));
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // A setting changed in flight changes the records, not the id on air.
    Model.name[0] = 'Q';
    Transmitter.contrast = 3;
    sim::ClearBusLog();
    sim::Advance(1510);
    sent = A7105Air::Read().packets;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, Plain(false, id, 8));
    // The three bind packets stayed on channel 1 but moved the hop counter on, so the first data
    // packet uses entry 3.
    EXPECT_EQ(sent[0].channel, Hops(id, false)[3]);
    EXPECT_EQ(PROTOCOL_CurrentID(), id);
}

TEST_F(Flysky, ChannelSlotsAtTheEdges) {
    // Division truncates toward zero: 5000 gives 248 + 1497 = 1745 and -5000 gives -248 + 1497 =
    // 1249. -32768 would end at -131 and is sent as 0. The bytes are written out below so that
    // this test does not lean on Plain.
    const s32 values[8] = {-10000, 10000, 0, -32768, 5000, -5000, 10000, 10000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    Model.num_channels = 6;
    Start(0x2222);
    std::vector<AirPacket> sent = Run(1);
    ASSERT_EQ(sent.size(), 1u);
    // 1000, 1994, 1497, below 0 sent as 0, 1745, 1249, slot 6 still carried, slot 7 empty.
    const Bytes expected = {0x55, 0x22, 0x22, 0x00, 0x00, 0xE8, 0x03, 0xCA, 0x07, 0xD9, 0x05,
                            0x00, 0x00, 0xD1, 0x06, 0xE1, 0x04, 0xCA, 0x07, 0x00, 0x00};
    EXPECT_EQ(sent[0].data, expected);
}

TEST_F(Flysky, V9x9AndV6x6Flags) {
    for (int i = 4; i < 12; i++)
        Channels[i] = 1;
    Model.num_channels = 12;
    Start(0x3333, V9X9);
    Bytes v9 = Plain(false, 0x3333, 12);
    // A slot of 1497 is 0x05D9, which leaves the upper four bits of its high byte free for flags.
    // Bytes 10 and 12 are the high bytes of slots 2 and 3.
    v9[12] |= 0x20 | 0x10; // LED, unknown
    v9[10] |= 0x40 | 0x80; // video, camera
    std::vector<AirPacket> sent = Run(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, v9);
    PROTOCOL_DeInit();

    sim::ClearBusLog();
    Start(0x3333, V6X6);
    sent = Run(1);
    ASSERT_EQ(sent.size(), 1u);
    Bytes v6 = Plain(false, 0x3333, 12);
    // This variant replaces slots 4-7, bytes 13-20, with its own flags and constants.
    v6[13] = 0x03 | 0x80; // headless 1
    v6[14] = 0xFF;        // every switch
    const u8 tail[6] = {0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02};
    for (int i = 0; i < 6; i++)
        v6[15 + i] = tail[i];
    EXPECT_EQ(sent[0].data, v6);
    PROTOCOL_DeInit();

    // Channels 9-12 count only when the model has them.
    sim::ClearBusLog();
    Model.num_channels = 8;
    Start(0x3333, V6X6);
    sent = Run(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[13], 0x03);
    EXPECT_EQ(sent[0].data[14], 0x40 | 0x80 | 0x10 | 0x01);
}

TEST_F(Flysky, V912SequenceStartsAtOneAndMarksItsWrap) {
    Channels[4] = 1;  // bottom button
    Channels[5] = -1; // top button off
    Start(0x4444, V912);
    std::vector<AirPacket> sent = Run(12);
    ASSERT_EQ(sent.size(), 12u);
    const u8 seq17[10] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};
    for (int k = 0; k < 12; k++) {
        // The sequence starts at 1 and reaches 0 with the tenth packet, k = 9, the only one here
        // with 0x02 in byte 18; the next packet has 1 again.
        int seq = (k + 1) % 10;
        Bytes p = Plain(false, 0x4444, 8);
        p[12] |= 0x20;
        p[13] = 0;
        p[14] = 0x80;
        p[15] = 0x27;
        p[16] = 0x03;
        p[17] = seq17[seq];
        p[18] = seq == 0 ? 0x02 : 0;
        p[19] = p[20] = 0;
        EXPECT_EQ(sent[k].data, p) << k;
    }
}

TEST_F(Flysky, Cx20PeriodInvertedSlotAndHopCounter) {
    Channels[1] = 10000;
    Start(0x0000002B, CX20); // offset 2 and an odd id
    // Drops the traffic of the plain start, so the packets read later begin with the first bind
    // packet.
    sim::ClearBusLog();
    PROTOCOL_Bind(); // a fixed id binds on request
    EXPECT_EQ(PROTOCOL_Binding(), 3984u * 160 / 64);
    std::vector<AirPacket> sent = Run(20, 3984);
    ASSERT_EQ(sent.size(), 20u);
    std::vector<u8> hops = Hops(0x2B, true);
    for (int k = 0; k < 20; k++) {
        Bytes p = Plain(k < 3, 0x2B, 8, true);
        EXPECT_EQ(p[7] | p[8] << 8, 3000 - 1994);
        p[19] = 0;
        // The upper digit counts packets modulo 16, bind packets included, in step with the hop
        // index: k = 1 gives 0x1A and k = 16 gives 0x0A again.
        p[20] = (u8)(k << 4 | 0x0A);
        EXPECT_EQ(sent[k].data, p) << k;
        EXPECT_EQ(sent[k].channel, k < 3 ? 1 : hops[k & 15]) << k;
        if (k) {
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 3984u);
        }
    }
    // Of row (0x2B >> 1) & 7 = 5 the nibble 1 (10 -> 65) appears; 160 never does.
    EXPECT_NE(std::find(hops.begin(), hops.end(), 65 - 2), hops.end());
}

TEST_F(Flysky, PowerChangesAreFollowed) {
    Start(0x5555);
    // The packet sent here stays in the log and is sent[0] below; the two periods after the change
    // add the other two.
    Run(1);
    Model.tx_power = TXPOWER_150mW;
    sim::Advance(1510 * 2);
    std::vector<AirPacket> sent = A7105Air::Read().packets;
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].power, 0x0D);
    EXPECT_EQ(sent[1].power, 0x0D); // set after this packet went out
    EXPECT_EQ(sent[2].power, 0x1F);
}

TEST_F(Flysky, ChipThatNeverAnswersIsReportedMissing) {
    sim::SetChipPresent(A7105, false);
    sim::ClearConsole();
    u32 before = sim::Now();
    Start(0);
    // The start must give up on a silent chip quickly instead of waiting for an answer.
    EXPECT_LT(sim::Now() - before, 100u);
    EXPECT_NE(sim::Console().find("Flysky needs the A7105 module, which is missing"),
              std::string::npos);
    // Far longer than the first delay of 2400, so a protocol that had started anyway would have
    // sent packets by now.
    sim::Advance(20000);
    EXPECT_TRUE(A7105Air::Read().packets.empty());
    EXPECT_EQ(FLYSKY_Cmds(PROTOCMD_RESET), -1);
}

} // namespace
