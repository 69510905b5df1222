/*
 * Runs the ZARN protocol on a simulated CYRF6936 and checks it through the bus log alone. Start
 * queues the chip's answers and initialises the protocol, RunPackets advances the clock, and Air
 * replays the logged register writes to recover what went on air with which settings. Expected
 * packets are built in the clear and then scrambled for comparison, while After exposes the bus
 * traffic between two packets. For telemetry the path is reversed: Receive queues a scrambled
 * frame and the tests read the global Telemetry. Packet numbers count from the last clearing of
 * the log, so cases that loop clear it before starting again.
 */
#include "sim_fixture.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "telemetry.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// A packet that went on air, with the chip settings it went with, read back from the bus log.
struct Sent {
    // Time of the transmit-go transaction; differences between packets give the packet period.
    u32 ms;
    u8 channel;
    // The low three bits of the TX configuration register.
    u8 power;
    // Seed with the MSB register in the high byte; once bound, both bytes hold the same value.
    u16 crc;
    Bytes sop;
    Bytes data;
    size_t period; // index of its transmit-go period in the chip's transactions
};

// Ten rows, because the bound row is a value % 10. Row 0 is also the code in use while binding.
const u8 kSop[10][8] = {
    {0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58},
    {0x7D, 0xD0, 0xF0, 0x8D, 0xBF, 0x88, 0xF3, 0x2C},
    {0xBB, 0x91, 0xA1, 0x0E, 0xB0, 0x1A, 0xD6, 0x3D},
    {0x34, 0xDE, 0x8B, 0x42, 0xEF, 0x05, 0x6F, 0x06},
    {0x1B, 0xA5, 0xA5, 0x63, 0xCC, 0x73, 0xD7, 0x68},
    {0x6B, 0xBE, 0xDC, 0x27, 0xE7, 0x82, 0xEA, 0x57},
    {0xB7, 0x05, 0xAD, 0x5B, 0x0D, 0x30, 0xFA, 0x1E},
    {0xE0, 0x3D, 0x57, 0x22, 0x1D, 0x16, 0x36, 0x58},
    {0xBA, 0xD3, 0xD9, 0x75, 0x03, 0xBD, 0xF4, 0x92},
    {0x31, 0xC6, 0x89, 0x44, 0x0E, 0x4C, 0x23, 0x95},
};
// Copies one row of eight bytes; row must be 0 to 9.
Bytes SopRow(int row) {
    return Bytes(kSop[row], kSop[row] + 8);
}

// The survey on a bus that reads every level as 0 picks 4, 8 and 12.
const u8 kHops[3] = {4, 8, 12};
// Bytes 0-3 scramble the packets and bytes 0-2 give the bound codes: the seed is 0x12 + (0xC5 >>
// 6) + 0x40 = 0x55, and the row is (0x48 + 0xC5 + 0x40) & 0xFF = 77, % 10 = 7.
const Bytes kMfg = {0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02};
const u32 kFixedId = 0x5AABCD35; // the low 24 bits go on air: 35 CD AB

// Bytes 1-15 XORed with the first four manufacturing-id bytes in turn.
Bytes Scrambled(Bytes p, const Bytes &mfg) {
    // Byte 0, the packet type, stays readable. XOR undoes itself, so the tests call this function
    // both to scramble and to unscramble. It needs a packet of at least 16 bytes and an id of at
    // least four.
    for (int k = 1; k < 16; k++)
        p[k] ^= mfg[(k - 1) % 4];
    return p;
}

// A channel value and how it goes on air: magnitude of value * 1600 / 10000, and its sign.
struct Wire {
    s32 value;
    u16 magnitude;
    bool negative;
};
// The product is cut toward zero: 6249 gives 999 (0x03E7), and -6 gives 0. A value cut to 0 loses
// its sign, so -5 is not negative on air while -7 becomes 1 with the sign set. 15000 goes out as
// 2400 (0x0960), so values beyond full travel are not clamped to it.
const Wire kWire[12] = {
    {10000, 0x0640, false}, {-10000, 0x0640, true}, {5000, 0x0320, false}, {-5, 0, false},
    {-7, 1, true},          {6249, 0x03E7, false},  {-3125, 0x01F4, true}, {0, 0, false},
    {15000, 0x0960, false}, {-15000, 0x0960, true}, {7, 1, false},         {-6, 0, false},
};

// Bytes 10-15 of every packet: flags and count-down, the next two hops, the id.
void PutSuffix(Bytes &p, u8 byte10, u8 next1, u8 next2, u32 id) {
    // Writes in the clear, so it has to run before Scrambled. Bits of id above the low 24 are
    // dropped.
    p[10] = byte10;
    p[11] = next1;
    p[12] = next2;
    p[13] = id & 0xFF;
    p[14] = (id >> 8) & 0xFF;
    p[15] = (id >> 16) & 0xFF;
}

// A data packet before scrambling, carrying channels 4*group .. 4*group+3 of wire.
Bytes DataPacket(u8 nch, int group, const Wire *wire, u8 byte10, u8 next1, u8 next2, u32 id) {
    Bytes p(16, 0);
    // The high nibble is the announced channel count, the low nibble the group: 8 channels and
    // group 1 give 0x8C.
    p[0] = (u8)(nch << 4 | (0x0B + group));
    u8 signs = 0;
    for (int i = 0; i < 4; i++) {
        const Wire &w = wire[group * 4 + i];
        p[1 + 2 * i] = w.magnitude & 0xFF;
        p[2 + 2 * i] = w.magnitude >> 8;
        // The first channel of the group takes the top bit. In group 0 of kWire only the second
        // value is negative, so byte 9 becomes 0x40 | 0x0B = 0x4B.
        if (w.negative) signs |= 0x80 >> i;
    }
    p[9] = 0x0B | signs;
    PutSuffix(p, byte10, next1, next2, id);
    return p;
}

class Zarn : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
        Model.protocol = PROTOCOL_ZARN;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        // With loop-back on, the protocol makes up telemetry frames of its own, which would
        // disturb tests that queue their own answers.
        sim::SetLoopback(false);
    }
    // Stops the protocol while Model still selects it, and turns loop-back off again because one
    // test switches it on.
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        sim::SetLoopback(false);
        SimTest::TearDown();
    }

    // Starts the protocol with the chip reporting mfg (none: the loop-back's zeros). With
    // tx_done the chip reports every packet sent at the first look.
    static void Start(const Bytes &mfg, bool telemetry, bool tx_done) {
        // The answers must be queued before PROTOCOL_Init, which reads the manufacturing id during
        // set-up.
        if (!mfg.empty()) sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, mfg);
        // The option's first value, 0, means telemetry on.
        Model.proto_opts[0] = telemetry ? 0 : 1;
        if (tx_done) sim::AnswerCommand(CYRF6936, CYRF_04_TX_IRQ_STATUS, {CYRF_TX_DONE}, -1);
        PROTOCOL_Init(0);
    }

    static std::vector<sim::BusTransaction> Periods() { return sim::BusTransactions(CYRF6936); }

    // Rebuilds the packets by replaying the log from its start. The shadow registers begin at
    // zero, so after the log is cleared in mid-run a setting reads as 0 until the protocol writes
    // it again.
    static std::vector<Sent> Air() {
        std::vector<Sent> sent;
        u8 reg[64] = {};
        Bytes sop(8, 0), buffer;
        std::vector<sim::BusTransaction> periods = Periods();
        for (size_t i = 0; i < periods.size(); i++) {
            const Bytes &out = periods[i].out;
            // A set top bit in the command byte marks a write and the low six bits are the
            // register address, so {0x83, 0x0F} writes 0x0F to register 3. Reads change no setting
            // and are skipped.
            if (out.size() < 2 || !(out[0] & 0x80)) continue;
            u8 r = out[0] & 0x3F;
            if (r == CYRF_20_TX_BUFFER) {
                buffer.assign(out.begin() + 1, out.end());
            } else if (r == CYRF_22_SOP_CODE) {
                sop.assign(out.begin() + 1, out.end());
            } else if (r == CYRF_02_TX_CTRL && (out[1] & CYRF_TX_GO)) {
                // The settings are captured at the moment of transmit-go, so later writes do not
                // alter a packet already recorded.
                sent.push_back({periods[i].ms, reg[CYRF_00_CHANNEL], (u8)(reg[CYRF_03_TX_CFG] & 7),
                                (u16)(reg[CYRF_16_CRC_SEED_MSB] << 8 | reg[CYRF_15_CRC_SEED_LSB]),
                                sop, buffer, i});
            } else {
                reg[r] = out.back();
            }
        }
        return sent;
    }

    // Runs until n packets have gone on air.
    static std::vector<Sent> RunPackets(size_t n) {
        std::vector<Sent> sent = Air();
        for (int guard = 0; sent.size() < n && guard < 1000; guard++) {
            sim::Advance(600);
            sent = Air();
        }
        EXPECT_GE(sent.size(), n);
        return sent;
    }

    // The periods between the transmit-go of packet k (0-based) and the next packet.
    static std::vector<sim::BusTransaction> After(const std::vector<Sent> &sent, size_t k) {
        std::vector<sim::BusTransaction> periods = Periods();
        // The three transactions just before the next transmit-go count as part of the next packet
        // and are left out. For the last packet in the log the range runs to the log's end.
        size_t end = k + 1 < sent.size() ? sent[k + 1].period - 3 : periods.size();
        return std::vector<sim::BusTransaction>(periods.begin() + (long)sent[k].period + 1,
                                                periods.begin() + (long)end);
    }

    // The packet whose transmission is checked next: the last one sent, unless that was.
    static size_t NextChecked() {
        std::vector<Sent> sent = Air();
        size_t last = sent.size() - 1;
        return Periods().size() > sent[last].period + 1 ? last + 1 : last;
    }

    // The hop entry packet i (1-based) is sent on, four packets per hop.
    static int Entry(int i) { return ((i - 1) / 4) % 3; }
    // For packet 5, on entry 1, the next hop is 12 and the one after it wraps round to 4.
    static u8 Next(int i, int ahead) { return kHops[(Entry(i) + ahead) % 3]; }
};

TEST_F(Zarn, SetUpWritesTheChipThenSurveysAndTunesToTheFirstChannel) {
    Model.fixed_id = kFixedId;
    Start(kMfg, false, false);
    std::vector<Bytes> out;
    for (const sim::BusTransaction &t : Periods())
        out.push_back(t.out);
    // Commands with the top bit set are writes, so 0x9D addresses register 0x1D. The entry
    // starting with 0x25 is the read of the manufacturing id, logged as the command and six zero
    // bytes clocked out.
    std::vector<Bytes> head = {
        {0x9D, 0x38},
        {0x83, 0x0F},
        {0x86, 0x4A},
        {0x8B, 0x00},
        {0x90, 0xA4},
        {0x91, 0x05},
        {0x92, 0x0E},
        {0x9B, 0x55},
        {0x9C, 0x05},
        {0xB2, 0x3C},
        {0xB5, 0x14},
        {0xB9, 0x01},
        {0x9E, 0x10},
        {0x9F, 0x00},
        {0x81, 0x10},
        {0xA7, 0x02},
        {0xA8, 0x02}, // set-up
        {0xA5, 0xFF},
        {0x25, 0, 0, 0, 0, 0, 0},
        {0xA5, 0x00}, // id
        {0x8F, 0x28},
        {0x8E, 0x80},
        {0x95, 0x00},
        {0x96, 0x00},                                           // tx, seed 0
        {0xA2, 0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58}, // sop row 0
        {0x95, 0x00},
        {0x96, 0x00},
        {0x8F, 0x2C},
        {0x8E, 0x20}, // survey
    };
    // The range below takes head.size() entries from out, so a shorter log has to stop the test
    // here. What the survey does between head and tail is not compared.
    ASSERT_GT(out.size(), head.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin(), out.begin() + (long)head.size()), head);
    // The bound codes of this id: seed 0x55 in both bytes, sop row 7, then the power.
    std::vector<Bytes> tail = {
        {0x8F, 0x28},
        {0x8E, 0x80},
        {0x80, 4}, // survey over, first hop
        {0x8F, 0x28},
        {0x8E, 0x80},
        {0x95, 0x55},
        {0x96, 0x55},
        {0xA2, 0xE0, 0x3D, 0x57, 0x22, 0x1D, 0x16, 0x36, 0x58},
        {0x03, 0x00},
        {0x83, TXPOWER_10mW},
    };
    // In the tail, the power is a read of register 3 followed by a write, and it comes after the
    // codes.
    EXPECT_EQ(std::vector<Bytes>(out.end() - (long)tail.size(), out.end()), tail);
    EXPECT_TRUE(Air().empty()); // nothing sent before the first timer step
}

TEST_F(Zarn, BindsWithFourPacketsThenSwitchesToTheBoundCodes) {
    const Bytes mfg = {0xFB, 0x12, 0x37, 0x00, 0x56, 0x78};
    const u32 id = 731203; // 0xFF4C43 reduced below 1000000
    for (int i = 0; i < 8; i++)
        Channels[i] = kWire[i].value;
    // With no fixed id the protocol derives one from mfg and starts by binding.
    Start(mfg, false, true);
    EXPECT_EQ(PROTOCOL_CurrentID(), id);
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    std::vector<Sent> sent = RunPackets(4);
    // A bind packet holds the bind packets' count-down in byte 1, the three hops in bytes 3-5 and
    // four manufacturing-id bytes in bytes 6-9. These go out in the clear, and only the id in
    // bytes 13-15 is XORed, with mfg[0] to mfg[2].
    Bytes bind1 = {0x8A, 3, 0, 4, 8, 12, 0xFB, 0x12, 0x37, 0x00};
    bind1.resize(16);
    PutSuffix(bind1, 0x03, 8, 12, id);
    for (int k = 13; k < 16; k++)
        bind1[k] ^= mfg[k - 13];
    Bytes bind3 = bind1;
    // Bind and data packets take turns, so the second bind packet is packet 3. Its count is 1, as
    // is the count-down to the hop in byte 10.
    bind3[1] = 1;
    bind3[10] = 0x01;
    EXPECT_EQ(sent[0].data, bind1);
    EXPECT_EQ(sent[1].data, Scrambled(DataPacket(8, 0, kWire, 0x02, 8, 12, id), mfg));
    EXPECT_EQ(sent[2].data, bind3);
    EXPECT_EQ(sent[3].data, Scrambled(DataPacket(8, 1, kWire, 0x00, 8, 12, id), mfg));
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].channel, 4);
        EXPECT_EQ(sent[k].crc, 0);
        EXPECT_EQ(sent[k].sop, SopRow(0));
        EXPECT_EQ(sent[k].power, 7); // from the set-up
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u); // ended by the last bind-phase packet

    // Bound: seed (0xFB + 0 + 0x37) & 0xFF = 0x32, row (0x3EC + 0x12 + 0x37) & 0xFF % 10 = 3.
    // Data packets go on alternating groups; the tenth state is the beacon (packet 12).
    const u8 kType[] = {0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x87, 0x8C};
    sent = RunPackets(13);
    // Packet 5 is the first on the second hop, 8, so it announces 12 and then 4, and its
    // count-down is back at 3.
    EXPECT_EQ(sent[4].data, Scrambled(DataPacket(8, 0, kWire, 0x03, 12, 4, id), mfg));
    for (int k = 4; k < 13; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].crc, 0x3232);
        EXPECT_EQ(sent[k].sop, SopRow(3));
        EXPECT_EQ(sent[k].power, TXPOWER_10mW);
        EXPECT_EQ(sent[k].channel, kHops[Entry(k + 1)]);
        EXPECT_EQ(sent[k].data[0], kType[k - 4]);
    }
}

TEST_F(Zarn, DerivedIdIsBelowAMillionAndIsTheIdOnAir) {
    struct Case {
        Bytes mfg;
        u32 id;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, (4 << 16) | (8 << 8) | 12},
        {{0xFB, 0x12, 0x34, 0x00, 0x56, 0x78}, 0xFF4C40 % 1000000},
        {{0x00, 0x00, 0x00, 0xF0, 0x00, 0x00}, 0xF4080C % 1000000},
        {{0x0B, 0x4A, 0x33, 0x00, 0x00, 0x00}, 999999},
        {{0x0B, 0x4A, 0x4D, 0x00, 0x00, 0x00}, 1}, // 1000001
    };
    // Each expected id is built from three bytes, mfg[k] ^ mfg[k + 3] ^ kHops[k] with the first
    // one highest, and reduced modulo 1000000. For {0x0B, 0x4A, 0x4D} this gives 0x0F4241 =
    // 1000001, hence 1, while one with 0x33 as its third byte gives 0x0F423F = 999999 and stays.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        sim::ClearBusLog();
        Start(c.mfg, false, true);
        u32 id = PROTOCOL_CurrentID();
        EXPECT_EQ(id, c.id);
        EXPECT_LT(id, 1000000u);
        std::vector<Sent> sent = RunPackets(2);
        // Packet 2 is used because it is a data packet, scrambled throughout bytes 1-15. Packet 1
        // is a bind packet with most of its bytes in the clear.
        Bytes plain = Scrambled(sent[1].data, c.mfg);
        EXPECT_EQ(plain[13] | plain[14] << 8 | plain[15] << 16, (int)c.id);
        PROTOCOL_DeInit();
    }
}

TEST_F(Zarn, DataPacketsCarryGroupsOfFourWithSignBits) {
    struct Case {
        u8 model_channels;
        u8 nch; // as announced: rounded up to a multiple of four, at most 12
    } cases[] = {{4, 4}, {5, 8}, {8, 8}, {12, 12}, {16, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.model_channels) << " channels");
        sim::ClearBusLog();
        Model.num_channels = c.model_channels;
        Model.fixed_id = kFixedId;
        // kWire has twelve entries, so this loop depends on NUM_OUT_CHANNELS being at most 12.
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = kWire[i].value;
        Start(kMfg, false, true);
        std::vector<Sent> sent = RunPackets(19);
        int data = 0;
        for (int i = 1; i <= 19; i++) {
            SCOPED_TRACE(i);
            if (i % 10 == 0) continue; // the beacon
            // The index advances on data packets alone, so the group order runs on across the
            // beacon. With 12 channels the groups go 0, 1, 2, 0; with 4 channels it is group 0
            // every time.
            int group = data++ % (c.nch / 4);
            // The low bits count down to the hop: 3 for the first packet on a channel, 0 for the
            // fourth. 0x80 is set because the id is a fixed one.
            Bytes expected = DataPacket(c.nch, group, kWire, (u8)(0x80 | (3 - (i - 1) % 4)),
                                        Next(i, 1), Next(i, 2), kFixedId);
            EXPECT_EQ(sent[i - 1].data, Scrambled(expected, kMfg));
            EXPECT_EQ(sent[i - 1].channel, kHops[Entry(i)]);
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Zarn, BoundCodesComeFromTheManufacturingId) {
    struct Case {
        Bytes mfg;
        u16 crc;
        int row;
    } cases[] = {
        // seed = (id0 + (id1 >> 6) + id2) & 0xFF, or 1; row = ((id0*4 + id1 + id2) & 0xFF) % 10
        {{0x12, 0xC5, 0x40, 0, 0, 0}, 0x5555, 7}, {{0x00, 0x00, 0x00, 0, 0, 0}, 0x0101, 0},
        {{0xFF, 0x40, 0x00, 0, 0, 0}, 0x0101, 0}, // 0xFF + 1 wraps to 0
        {{0x01, 0x80, 0xFD, 0, 0, 0}, 0x0101, 9}, {{0x30, 0x3F, 0x21, 0, 0, 0}, 0x5151, 2},
    };
    // A fixed id skips binding, so the very first packet already carries the bound codes. A seed
    // that adds up to 0 is replaced by 1: 0x01 + (0x80 >> 6) + 0xFD = 0x100, cut to 0, gives
    // 0x0101.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "id0 " << int(c.mfg[0]));
        sim::ClearBusLog();
        Model.fixed_id = kFixedId;
        Start(c.mfg, false, true);
        std::vector<Sent> sent = RunPackets(1);
        EXPECT_EQ(sent[0].crc, c.crc);
        EXPECT_EQ(sent[0].sop, SopRow(c.row));
        EXPECT_EQ(sent[0].power, TXPOWER_10mW);
        PROTOCOL_DeInit();
    }
}

TEST_F(Zarn, BeaconsCarryTheFailsafeValuesAndAlternateHalvesWithTwelveChannels) {
    // Failsafe values where the limit enables them; channel 2 has a value but no flag, and
    // channel 7 counts only while the model has that many channels.
    struct Failsafe {
        int ch;
        s8 value;
        bool enabled;
    } failsafe[] = {{0, -100, true}, {1, 50, false}, {2, 25, true}, {6, 99, true},
                    {8, 77, true},   {9, 60, false}, {11, -1, true}};
    struct Case {
        u8 model_channels;
        u8 nch;
        // Byte 9 has one bit per channel with a failsafe, the first channel highest: channels 1, 3
        // and 7 give 0x80 + 0x20 + 0x02 = 0xA2. Values are signed bytes, so -100 is 0x9C.
        Bytes lower; // bytes 1-9 of the lower beacon
        Bytes upper; // bytes 1-4 and 9 of the upper beacon; empty: every beacon is lower
    } cases[] = {
        {12, 12, {0x9C, 0, 25, 0, 0, 0, 99, 0, 0xA2}, {77, 0, 0, 0xFF, 0x90}},
        {8, 8, {0x9C, 0, 25, 0, 0, 0, 99, 0, 0xA2}, {}},
        {5, 8, {0x9C, 0, 25, 0, 0, 0, 0, 0, 0xA0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.model_channels) << " channels");
        sim::ClearBusLog();
        // Clears the limits of channels the failsafe table does not list, which the expected
        // packets show as 0.
        memset(Model.limits, 0, sizeof(Model.limits));
        for (const Failsafe &f : failsafe) {
            Model.limits[f.ch].failsafe = f.value;
            Model.limits[f.ch].flags = f.enabled ? CH_FAILSAFE_EN : 0;
        }
        Model.num_channels = c.model_channels;
        Model.fixed_id = kFixedId;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = kWire[i].value;
        Start(kMfg, false, true);
        std::vector<Sent> sent = RunPackets(40);
        // Forty packets hold four beacons, so with 12 channels both halves are seen twice: lower
        // at 10 and 30, upper at 20 and 40.
        for (int i = 10; i <= 40; i += 10) {
            SCOPED_TRACE(i);
            bool upper = !c.upper.empty() && i % 20 == 0;
            const Bytes &air = sent[i - 1].data;
            Bytes expected(16, 0);
            expected[0] = (u8)(c.nch << 4 | (upper ? 0x08 : 0x07));
            if (upper) {
                for (int k = 0; k < 4; k++)
                    expected[1 + k] = c.upper[k];
                // Bytes 5-8 keep what the buffer held: the packet before, as it went on air.
                Bytes before = sent[i - 2].data;
                // These bytes are already scrambled once, and the Scrambled call below XORs them
                // with the same id bytes again. On air they therefore equal the unscrambled bytes
                // 5-8 of the previous packet.
                for (int k = 5; k <= 8; k++)
                    expected[k] = before[k];
                expected[9] = c.upper[4];
            } else {
                for (int k = 0; k < 9; k++)
                    expected[1 + k] = c.lower[k];
            }
            PutSuffix(expected, (u8)(0x80 | (3 - (i - 1) % 4)), Next(i, 1), Next(i, 2), kFixedId);
            EXPECT_EQ(air, Scrambled(expected, kMfg));
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Zarn, FlagsTellTheReceiverWhereTheIdComesFromAndWhenToBind) {
    Model.fixed_id = kFixedId;
    Start(kMfg, false, true);
    EXPECT_EQ(PROTOCOL_Binding(), 0u); // a fixed id starts bound
    EXPECT_EQ(PROTOCOL_CurrentID(), kFixedId);
    std::vector<Sent> sent = RunPackets(6);
    PROTOCOL_Bind();
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    sent = RunPackets(13);
    for (int i = 1; i <= 13; i++) {
        SCOPED_TRACE(i);
        // Four data packets after the request carry the bind flag; the beacon between them
        // does too without counting.
        u8 flags = i >= 7 && i <= 11 ? 0xC0 : 0x80;
        // Data packets and beacons alike have byte 10 scrambled. Packet 7 is expected as 0xC0 | 1:
        // fixed id, bind request, one more packet before the hop.
        u8 byte10 = Scrambled(sent[i - 1].data, kMfg)[10];
        EXPECT_EQ(byte10, flags | (3 - (i - 1) % 4));
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // Without a fixed id nothing is flagged, neither while binding nor after.
    PROTOCOL_DeInit();
    sim::ClearBusLog();
    Model.fixed_id = 0;
    Start(kMfg, false, true);
    sent = RunPackets(8);
    for (int i = 1; i <= 8; i++) {
        SCOPED_TRACE(i);
        const Bytes &air = sent[i - 1].data;
        // Type 0x0A is a bind packet, whose byte 10 is already in the clear; unscrambling it would
        // corrupt the value.
        u8 byte10 = (air[0] & 0x0F) == 0x0A ? air[10] : Scrambled(air, kMfg)[10];
        EXPECT_EQ(byte10, 3 - (i - 1) % 4);
    }
}

TEST_F(Zarn, AFixedIdGoesOnAirWithItsLow24Bits) {
    Model.fixed_id = 0x12345678;
    Start(kMfg, false, true);
    // The whole 32-bit id is reported although only 0x345678 is sent. Unlike a derived id, a fixed
    // one is not reduced below a million.
    EXPECT_EQ(PROTOCOL_CurrentID(), 0x12345678u);
    Bytes plain = Scrambled(RunPackets(1)[0].data, kMfg);
    EXPECT_EQ(Bytes(plain.begin() + 13, plain.end()), (Bytes{0x78, 0x56, 0x34}));
}

TEST_F(Zarn, UnconfirmedTransmissionsNeitherHopNorLeaveTheBindCodes) {
    Start(kMfg, false, false); // the status register never reports a packet sent
    std::vector<Sent> sent = RunPackets(9);
    for (size_t k = 0; k < 9; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].channel, 4);
        EXPECT_EQ(sent[k].crc, 0);
        // Counts the reads of the transmit status register after packet k. The ninth packet may
        // not have been checked when the run ends, so its count is not compared.
        int polls = 0;
        for (const sim::BusTransaction &t : After(sent, k))
            polls += t.out == Bytes{CYRF_04_TX_IRQ_STATUS, 0x00};
        if (k + 1 < 9) {
            EXPECT_EQ(polls, 21);
        }
    }
    // Each packet every 2400 time units: sent, and checked 1200 later.
    for (size_t k = 1; k < 9; k++)
        EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 2400u);
}

TEST_F(Zarn, HopsAfterEveryGroupOfFourAndSetsThePowerAgain) {
    Model.fixed_id = kFixedId;
    Start(kMfg, false, true);
    RunPackets(6);
    // The power follows the model at the next hop, as the range test needs.
    size_t from = NextChecked() < 8 ? 8 : 12;
    // The hop happens when the packet with index 7 is checked. While that check is still ahead,
    // the new power shows from index 8; once it is past, from the following group at index 12.
    Model.tx_power = TXPOWER_150mW;
    std::vector<Sent> sent = RunPackets(25);
    for (size_t k = 0; k < 25; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].channel, kHops[Entry((int)k + 1)]);
        EXPECT_EQ(sent[k].power, k < from ? TXPOWER_10mW : TXPOWER_150mW);
    }
}

TEST_F(Zarn, WithTelemetryItListensAfterThreePacketsOfEveryFour) {
    Model.fixed_id = kFixedId;
    Start(kMfg, true, true);
    // Nine packets are needed so that the eighth, which ends the second group, has a successor to
    // bound its traffic.
    std::vector<Sent> sent = RunPackets(9);
    for (size_t k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        std::vector<Bytes> between;
        for (const sim::BusTransaction &t : After(sent, k))
            between.push_back(t.out);
        std::vector<Bytes> expected = {{0x04, 0x00}, {0x02, 0x00}}; // sent, not stuck
        // After the first three packets of a group the chip turns to receive, reads the receive
        // status once and turns back to transmit. After the fourth the power is set and the
        // channel changed instead, for example to kHops[1] = 8 after packet 4.
        if ((k + 1) % 4 != 0) {
            for (const Bytes &b : std::vector<Bytes>{{0x8F, 0x2C},
                                                     {0x8E, 0x20},
                                                     {0x85, 0x80},
                                                     {0x07, 0x00},
                                                     {0x8F, 0x28},
                                                     {0x8E, 0x80}})
                expected.push_back(b);
        } else {
            for (const Bytes &b :
                 std::vector<Bytes>{{0x03, 0x00}, {0x83, TXPOWER_10mW}, {0x80, kHops[(k + 1) / 4]}})
                expected.push_back(b);
        }
        EXPECT_EQ(between, expected);
        EXPECT_EQ(sent[k + 1].ms - sent[k].ms, 2400u); // 900 + 1500, or 900 + 1300 + 200
    }
}

TEST_F(Zarn, NoReceiveWindowWhileBindPacketsAreCounted) {
    Start(kMfg, true, true);
    std::vector<Sent> sent = RunPackets(6);
    int windows = 0;
    // Covers the traffic after packets 1 to 5. Packets 1-4 belong to the bind phase, so the one
    // window found must follow packet 5.
    for (size_t k = 0; k < 5; k++)
        for (const sim::BusTransaction &t : After(sent, k))
            windows += t.out == Bytes{0x85, 0x80};
    EXPECT_EQ(windows, 1); // only after packet 5, the first after binding
}

TEST_F(Zarn, TransmitErrorsOrAStuckTransmitterReinitialiseTheChip) {
    struct Case {
        const char *name;
        u8 status;
        int status_reads;
        bool stuck;
        bool reinit;
    } cases[] = {
        {"error", CYRF_TX_ERROR, 20, false, true},
        {"error and done", CYRF_TX_ERROR | CYRF_TX_DONE, 1, false, false},
        {"stuck", 0x00, 20, true, true},
        {"not done, not stuck", 0x00, 20, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearBusLog();
        Model.fixed_id = kFixedId;
        Start(kMfg, true, true);
        RunPackets(2);
        // The status queued below is meant for packet k, whose check is still to come.
        size_t k = NextChecked();
        sim::AnswerCommand(CYRF6936, CYRF_04_TX_IRQ_STATUS, {c.status}, -1);
        if (c.stuck) sim::AnswerCommand(CYRF6936, CYRF_02_TX_CTRL, {CYRF_TX_GO});
        std::vector<Sent> sent = RunPackets(k + 2);
        // Packet k has been checked by now, so the normal answer returns before the run continues,
        // and a single failure is tested.
        sim::AnswerCommand(CYRF6936, CYRF_04_TX_IRQ_STATUS, {CYRF_TX_DONE}, -1);
        sent = RunPackets(k + 3);
        ASSERT_EQ((k + 1) % 4, 2u); // the second packet of a group: no hop either way

        std::vector<Bytes> between;
        for (const sim::BusTransaction &t : After(sent, k))
            between.push_back(t.out);
        std::vector<Bytes> expected((size_t)c.status_reads, Bytes{0x04, 0x00});
        // The transmit control register is read in all cases except an error without done, where
        // the status alone leads to the new set-up.
        if (c.status != (CYRF_TX_ERROR | CYRF_TX_DONE) && !(c.status & CYRF_TX_ERROR))
            expected.push_back({0x02, 0x00});
        if (c.status == (CYRF_TX_ERROR | CYRF_TX_DONE)) expected.push_back({0x02, 0x00});
        if (c.reinit) {
            // The same register writes as at the start, but without the id read and the survey:
            // the bound codes, power and current channel 4 are restored from what is already
            // known.
            for (const Bytes &b : std::vector<Bytes>{
                     {0x9D, 0x38}, {0x83, 0x0F},
                     {0x86, 0x4A}, {0x8B, 0x00},
                     {0x90, 0xA4}, {0x91, 0x05},
                     {0x92, 0x0E}, {0x9B, 0x55},
                     {0x9C, 0x05}, {0xB2, 0x3C},
                     {0xB5, 0x14}, {0xB9, 0x01},
                     {0x9E, 0x10}, {0x9F, 0x00},
                     {0x81, 0x10}, {0xA7, 0x02},
                     {0xA8, 0x02}, {0x8F, 0x28},
                     {0x8E, 0x80}, {0x95, 0x55},
                     {0x96, 0x55}, {0xA2, 0xE0, 0x3D, 0x57, 0x22, 0x1D, 0x16, 0x36, 0x58},
                     {0x03, 0x00}, {0x83, TXPOWER_10mW},
                     {0x80, 4}})
                expected.push_back(b);
        } else {
            // A receive window follows.
            for (const Bytes &b : std::vector<Bytes>{{0x8F, 0x2C},
                                                     {0x8E, 0x20},
                                                     {0x85, 0x80},
                                                     {0x07, 0x00},
                                                     {0x8F, 0x28},
                                                     {0x8E, 0x80}})
                expected.push_back(b);
        }
        EXPECT_EQ(between, expected);
        // The packets go on where they were.
        EXPECT_EQ(sent[k + 1].data[0], sent[k].data[0] == 0x8B ? 0x8C : 0x8B);
        PROTOCOL_DeInit();
    }
}

// Telemetry frames as a receiver sends them: type digit, content, the id in bytes 13-15; on
// air bytes 1-15 are scrambled like the transmitter's packets.
Bytes Frame(char type, const std::string &text, int at = 1, u32 id = kFixedId) {
    // Text starts at byte at and is cut before byte 13, so it cannot overwrite the id. Unused
    // bytes stay 0, which ends a shorter text.
    Bytes f(16, 0);
    f[0] = (u8)type;
    for (size_t i = 0; i < text.size() && at + i < 13; i++)
        f[at + i] = (u8)text[i];
    f[13] = id & 0xFF;
    f[14] = (id >> 8) & 0xFF;
    f[15] = (id >> 16) & 0xFF;
    return f;
}

// Places raw bytes in a frame that already carries the right id; positions must be below 16.
Bytes FrameBytes(char type, std::vector<std::pair<int, u8>> bytes) {
    Bytes f = Frame(type, "");
    for (auto &b : bytes)
        f[b.first] = b.second;
    return f;
}

// Starts each test with a fixed id and telemetry on, one packet into the run, so receive windows
// are already taking place.
class ZarnTelemetry : public Zarn {
  protected:
    void SetUp() override {
        Zarn::SetUp();
        Model.fixed_id = kFixedId;
        Start(kMfg, true, true);
        RunPackets(1);
    }
    // Counts the reads of the receive status register, which Receive uses to notice that a window
    // has looked at its frame.
    static int StatusReads() {
        int n = 0;
        for (const sim::BusTransaction &t : Periods())
            n += t.out == Bytes{CYRF_07_RX_IRQ_STATUS, 0x00};
        return n;
    }
    // The chip holds frame (count bytes received, status as given) at the next receive window.
    static void Receive(const Bytes &frame, u8 count = 16, u8 status = 0x02) {
        sim::AnswerCommand(CYRF6936, CYRF_07_RX_IRQ_STATUS, {status}, 2);
        sim::AnswerCommand(CYRF6936, CYRF_09_RX_COUNT, {count});
        sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, Scrambled(frame, kMfg));
        // Time moves in steps of 100 until the receive status has been read. The limit of 10000
        // spans more than four packets of 2400, enough to meet a window even when a hop comes
        // first.
        int before = StatusReads();
        for (int guard = 0; StatusReads() == before && guard < 100; guard++)
            sim::Advance(100);
        // A rejected frame may leave its count or buffer unread; the answers are withdrawn so that
        // they cannot reach the next frame.
        for (u8 cmd : {CYRF_07_RX_IRQ_STATUS, CYRF_09_RX_COUNT, CYRF_21_RX_BUFFER})
            sim::AnswerCommand(CYRF6936, cmd, {}, 0);
    }
    // One bit per value, 32 to a word: value 35 is bit 3 of word 1.
    static bool Updated(int idx) { return (Telemetry.updated[idx / 32] >> (idx % 32)) & 1; }
    // Fills Telemetry with marker values, so that a stored 0 can be told from a value left alone.
    // Untouched compares with the same numbers, so the two must change together.
    static void Mark() {
        for (int i = 1; i < TELEM_NUM_VALUES; i++)
            Telemetry.value[i] = -7;
        Telemetry.gps = {111, 222, 333, 444, 555, 0, 0};
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            Telemetry.updated[i] = 0;
    }
    static bool Untouched() {
        for (int i = 1; i < TELEM_NUM_VALUES; i++)
            if (Telemetry.value[i] != -7) return false;
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            if (Telemetry.updated[i]) return false;
        const struct gps &g = Telemetry.gps;
        return g.latitude == 111 && g.longitude == 222 && g.altitude == 333 && g.velocity == 444 &&
               g.time == 555;
    }
};

TEST_F(ZarnTelemetry, VoltagesAndRpmAreMarkedWhenNonZero) {
    Mark();
    // Voltages sit in bytes 1, 3 and 5 and rpm in bytes 7 and 9, in units of 120: 50 gives 6000.
    // The 0x55 in byte 2 must have no effect. A zero is stored but not marked as updated.
    Receive(FrameBytes('0', {{1, 120}, {2, 0x55}, {3, 0}, {5, 37}, {7, 50}, {9, 0}}));
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT1], 120);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT2], 0);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT3], 37);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_RPM1], 6000);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_RPM2], 0);
    EXPECT_TRUE(Updated(TELEM_ZARN_VOLT1));
    EXPECT_FALSE(Updated(TELEM_ZARN_VOLT2));
    EXPECT_TRUE(Updated(TELEM_ZARN_VOLT3));
    EXPECT_TRUE(Updated(TELEM_ZARN_RPM1));
    EXPECT_FALSE(Updated(TELEM_ZARN_RPM2));
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_TEMP1], -7);

    // A status with other bits above the three that count is still a good frame.
    Receive(FrameBytes('0', {{9, 255}}), 16, 0x0A);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_RPM2], 255 * 120);
}

TEST_F(ZarnTelemetry, TemperaturesAreMarkedUnlessNoReading) {
    Mark();
    // 0xFF stands for no reading: it is stored as 255 but not marked. Unlike the voltages, a
    // temperature of 0 is a real reading and is marked.
    Receive(FrameBytes('1', {{1, 45}, {2, 0xFF}, {3, 0}, {4, 200}}));
    const int expected[4] = {45, 255, 0, 200};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Telemetry.value[TELEM_ZARN_TEMP1 + i], expected[i]);
        EXPECT_EQ(Updated(TELEM_ZARN_TEMP1 + i), i != 1);
    }
}

TEST_F(ZarnTelemetry, GpsFramesFillTheFix) {
    struct Case {
        const char *name;
        Bytes frame;
        // Reads the field when called, after the frame has been received, so that one loop can
        // check different fields.
        std::function<s32()> field;
        s32 value;
        int id; // marked updated; 0: nothing marked
    } cases[] = {
        {"longitude west", Frame('2', "00830.5000W"), [] { return Telemetry.gps.longitude; },
         -(8 * 3600000 + 30 * 60000 + 5000 * 6), TELEM_GPS_LONG},
        {"longitude east", Frame('2', "17959.9999E"), [] { return Telemetry.gps.longitude; },
         647999994, TELEM_GPS_LONG},
        {"latitude south", Frame('3', "4730.5000S"), [] { return Telemetry.gps.latitude; },
         -171030000, TELEM_GPS_LAT},
        {"latitude north", Frame('3', "0001.0001N"), [] { return Telemetry.gps.latitude; }, 60006,
         TELEM_GPS_LAT},
        {"altitude", Frame('4', "12.3456"), [] { return Telemetry.gps.altitude; }, 12345,
         TELEM_GPS_ALT},
        {"altitude integer", Frame('4', "7"), [] { return Telemetry.gps.altitude; }, 7,
         TELEM_GPS_ALT},
        {"altitude one decimal", Frame('4', "305.5"), [] { return Telemetry.gps.altitude; }, 305500,
         TELEM_GPS_ALT},
        {"altitude below sea level", Frame('4', "-3.5"), [] { return Telemetry.gps.altitude; },
         -3500, TELEM_GPS_ALT},
        {"altitude empty", Frame('4', ""), [] { return Telemetry.gps.altitude; }, 0, 0},
        {"speed", Frame('5', "36.1", 7), [] { return (s32)Telemetry.gps.velocity; }, 36100,
         TELEM_GPS_SPEED},
        // Six digits fill the text up to the id, whose first byte (0x35) reads as a digit.
        {"speed up to the id", Frame('5', "123456", 7), [] { return (s32)Telemetry.gps.velocity; },
         123456, TELEM_GPS_SPEED},
        {"time", Frame('6', "123456211224"), [] { return (s32)Telemetry.gps.time; },
         (s32)(24u << 26 | 12u << 22 | 21u << 17 | 12u << 12 | 34u << 6 | 56u), TELEM_GPS_TIME},
    };
    // Positions are in thousandths of an arc second, south and west negative: a degree is 3600000,
    // a minute 60000 and the fourth decimal of a minute 6. 0001.0001N is 60000 + 6 = 60006. The
    // time text is hour, minute, second, day, month, year, two digits each, and is packed with the
    // year highest. Altitude decimals beyond the third are cut, so 12.3456 gives 12345.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        Receive(c.frame);
        EXPECT_EQ(c.field(), c.value);
        // Goes through all the GPS ids, so a frame that marks a second value fails as well.
        for (int id = TELEM_GPS_LAT; id <= TELEM_GPS_TIME; id++)
            EXPECT_EQ(Updated(id), id == c.id) << "id " << id;
    }
}

TEST_F(ZarnTelemetry, FramesThatAreNotOursOrNotWholeChangeNothing) {
    struct Case {
        const char *name;
        Bytes frame;
        u8 count;
        u8 status;
    } cases[] = {
        {"type nibble", FrameBytes('A', {{1, 120}}), 16, 0x02},
        {"type 0x2", FrameBytes(0x20, {{1, 120}}), 16, 0x02},
        {"another transmitter", Frame('0', "x", 1, kFixedId ^ 0x010000), 16, 0x02},
        {"receive error", FrameBytes('0', {{1, 120}}), 16, 0x06},
        {"receive not complete", FrameBytes('0', {{1, 120}}), 16, 0x01},
        {"short", FrameBytes('0', {{1, 120}}), 10, 0x02},
        {"one byte", FrameBytes('0', {{1, 120}}), 1, 0x02},
        {"empty", FrameBytes('0', {{1, 120}}), 0, 0x02},
        {"longer than a frame", FrameBytes('0', {{1, 120}}), 200, 0x02},
        {"nothing carried", FrameBytes('9', {{1, 120}}), 16, 0x02},
        {"longitude not digits", Frame('2', "0x830.5000W"), 16, 0x02},
        {"longitude past 180", Frame('2', "99930.5000W"), 16, 0x02},
        {"latitude past 90", Frame('3', "9130.5000S"), 16, 0x02},
        {"latitude fraction", Frame('3', "4730.50 0S"), 16, 0x02},
        {"time not digits", Frame('6', "12:4562112"), 16, 0x02},
        {"negative speed", Frame('5', "-3.5", 7), 16, 0x02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        // Remembers where the log stood, so that only the traffic caused by this frame is searched
        // for buffer reads.
        size_t periods = Periods().size();
        Receive(c.frame, c.count, c.status);
        EXPECT_TRUE(Untouched());
        // A frame is read only when complete, and never past the 16-byte buffer.
        std::vector<sim::BusTransaction> all = Periods();
        size_t read = 0;
        for (size_t i = periods; i < all.size(); i++)
            if (all[i].out[0] == CYRF_21_RX_BUFFER) read = all[i].out.size() - 1;
        // The low three status bits must be exactly 2: 0x06 adds an error bit, and 0x01 lacks
        // completion. A complete but short frame is still read, 10 bytes for a count of 10, and
        // then rejected; a count of 200 is limited to 16.
        bool complete = (c.status & 7) == 2;
        EXPECT_EQ(read, complete ? (c.count < 16 ? c.count : 16u) : 0u);
    }
}

} // namespace

namespace {

TEST_F(Zarn, OnALoopBackBusMadeUpFramesFeedTheTelemetry) {
    // The frame the generator will give first: a type digit from "0" to "6", then 12 bytes.
    u32 seed = 1;
    // Repeats the protocol's first draw for each seed until it picks type "0", the voltage and rpm
    // frame checked below. The draw works on a copy, because rand32_r advances the state it is
    // given.
    for (;; seed++) {
        u32 s = seed;
        if (rand32_r(&s, 0) % 7 == 0) break;
    }
    rand_seed = seed;
    u32 s = seed;
    rand32_r(&s, 0);
    u8 b[13];
    // Continues from the state after the type draw, one draw per byte in order, as the made-up
    // frame is filled.
    for (int i = 1; i <= 12; i++)
        b[i] = rand32_r(&s, 0) & 0xFF;

    sim::SetLoopback(true);
    Model.fixed_id = kFixedId;
    Start({}, true, true); // the loop-back's id: all zero, so nothing to unscramble
    // Stops at the first frame, before another one could overwrite the values compared below.
    for (int guard = 0; !Telemetry.updated[0] && guard < 100; guard++)
        sim::Advance(100);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT1], b[1]);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT2], b[3]);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT3], b[5]);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_RPM1], b[7] * 120);
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_RPM2], b[9] * 120);
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
        EXPECT_EQ(Telemetry.updated[i], 0xFFFFFFFFu); // every value counts as received
}

TEST_F(Zarn, ABusThatCanAnswerGetsNoMadeUpFrames) {
    Model.fixed_id = kFixedId;
    Start(kMfg, true, true);
    // Twelve packets include several receive windows, so the untouched telemetry is not due to a
    // lack of chances.
    RunPackets(12);
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
        EXPECT_EQ(Telemetry.updated[i], 0u);
    for (int i = 1; i < TELEM_NUM_VALUES; i++)
        EXPECT_EQ(Telemetry.value[i], 0);
}

TEST_F(Zarn, AnswersTheManagersQuestions) {
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 8);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_ZARN);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    Model.fixed_id = 42;
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_CURRENT_ID), 42); // not started: the id it would use

    const char *const *opts = (const char *const *)ZARN_Cmds(PROTOCMD_GETOPTIONS);
    struct ProtoOption opt;
    // GetOption returns 1 and fills opt for an option that exists, and 0 past the last one.
    ASSERT_EQ(PROTOCOL_GetOption(opts, 0, &opt), 1);
    EXPECT_STREQ(opt.label, "Telemetry");
    ASSERT_EQ(opt.num_values, 2);
    EXPECT_STREQ(opt.values[0], "On");
    EXPECT_STREQ(opt.values[1], "Off");
    EXPECT_FALSE(opt.is_range);
    EXPECT_EQ(PROTOCOL_GetOption(opts, 1, &opt), 0);
    Model.proto_opts[0] = 0;
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_ON);
    Model.proto_opts[0] = 1;
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_OFF);

    EXPECT_EQ(ZARN_Cmds(PROTOCMD_RESET), 1);
    // With the chip absent, reset and deinit both report -1.
    sim::SetChipPresent(CYRF6936, false);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_RESET), -1);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_DEINIT), -1);
}

TEST_F(Zarn, ChangingTheTelemetryOptionRestartsWithoutReceiveWindows) {
    Model.fixed_id = kFixedId;
    Start(kMfg, true, true);
    RunPackets(2);
    Model.proto_opts[0] = 1; // "Off"
    PROTOCOL_SetOptions();
    // Cleared after the restart, so windows opened under the old setting are not counted.
    sim::ClearBusLog();
    std::vector<Sent> sent = RunPackets(8);
    int windows = 0;
    for (const sim::BusTransaction &t : Periods())
        windows += t.out == Bytes{0x85, 0x80};
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(sent[1].ms - sent[0].ms, 2400u);
}

TEST_F(Zarn, StoppingEndsThePacketsAndTheReportedIdFollowsTheModel) {
    Start(kMfg, false, true);
    u32 derived = PROTOCOL_CurrentID();
    EXPECT_NE(derived, 0u);
    RunPackets(3);
    PROTOCOL_DeInit();
    size_t count = Air().size();
    // Long enough for four more packets at 2400 each if the timer were still running.
    sim::Advance(10000);
    EXPECT_EQ(Air().size(), count);
    EXPECT_EQ(ZARN_Cmds(PROTOCMD_CURRENT_ID), 0); // no fixed id, not running
}

} // namespace
