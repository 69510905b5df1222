/*
 * Drives the DSM2 and DSMX transmitter code over a simulated CYRF6936 bus and checks what it puts
 * on air and what it makes of received telemetry. The tests start a protocol, advance simulated
 * time and read the bus log, from which Air rebuilds the packets with the channel, CRC seed and
 * codes in force when each was sent. Expected packets come from the tables and DataPacket, or are
 * written out as bytes. For telemetry, Receive plants answers to the bus reads, and the tests then
 * look at the global Telemetry. The log and Model are shared, so a test that starts the protocol
 * repeatedly stops it and clears the log first.
 */
#include "sim_fixture.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "datalog.h"
#include "inputs.h"
#include "main.h"
#include "misc.h"
#include "telemetry.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// A packet that went on air with the chip settings it went with, read back from the bus log.
struct Sent {
    // Counted in microseconds: the tests expect a difference of 22000 between packets 22 ms apart.
    u32 ms;
    u8 channel;
    u16 crc;
    Bytes sop;
    Bytes code; // the 16-byte data code
    Bytes data;
};

// The transmitter identity README.md documents.
const u8 kId[6] = {0x5E, 0x72, 0xAE, 0x14, 0xC3, 0x3B};
const u16 kCrc = 0xA18D; // ~(0x5E << 8 + 0x72)
// SOP column (0x5E + 0x72 + 0xAE + 2) & 7 = 0; data code columns 7 - 0 = 7 and 8.
const u8 kPn[5][3][8] = {
    {{0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
     {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
     {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86}},
    {{0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
     {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
     {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97}},
    {{0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
     {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
     {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E}},
    {{0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
     {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
     {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93}},
    {{0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
     {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
     {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8}},
};
// The second half of the row-3, column-7 data code for OrangeRx receivers.
const u8 kOrangeRx[8] = {0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40};
const Bytes kBindCode = {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86,
                         0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86};

// Entry 0 of a row in kPn is the SOP code; entries 1 and 2 are the two halves of the data code.
Bytes Sop(int row) {
    return Bytes(kPn[row][0], kPn[row][0] + 8);
}
Bytes Code(int row) {
    Bytes code(16);
    // The halves are put end to end: i = 9 takes byte 1 of entry 2.
    for (int i = 0; i < 16; i++)
        code[i] = kPn[row][1 + i / 8][i % 8];
    return code;
}

// Channel values and their numbers on air, worked out by hand: DSM2 512 + v * 437 / 10000
// within 0..1023, DSMX 1024 + v * 875 / 10000 within 0..2047.
const s32 kValue[12] = {10000, -10000, 0, 15000, -15000, 5000, -2500, 7, 10000, -10000, 15000, 0};
// The division truncates toward zero: -2500 * 437 / 10000 is -109.25 and counts as -109, hence
// 403, and a value of 7 vanishes altogether. 15000 would give 512 + 655 = 1167 and is held at
// 1023.
const u16 kDsm2[12] = {949, 75, 512, 1023, 0, 730, 403, 512, 949, 75, 1023, 512};
const u16 kDsmx[12] = {1899, 149, 1024, 2047, 0, 1461, 806, 1024, 1899, 149, 2047, 1024};

const u8 kMap7[7] = {1, 5, 2, 3, 0, 4, 6};
// The maps name the channel carried by each of a packet's seven words. Twelve channels are split
// into two packets of six, and 255 marks the word left over.
const u8 kMap12[2][7] = {{1, 5, 2, 4, 6, 10, 255}, {0, 7, 3, 8, 9, 11, 255}};
// The high-speed layout repeats channels 1, 5, 2 and 3 in both halves, so these are sent twice as
// often as the other six.
const u8 kMap14[2][7] = {{1, 5, 2, 3, 4, 6, 8}, {1, 5, 2, 3, 0, 7, 9}};

// A data packet of the identity above carrying the kValue channels.
Bytes DataPacket(bool dsmx, int nch, bool highspeed, int upper) {
    Bytes p(16, 0);
    p[0] = dsmx ? 0xAE : 0x51; // id byte 2, or its complement
    p[1] = dsmx ? 0x14 : 0xEB; // id byte 3, or its complement, plus model 0
    // Up to seven channels fit one packet, so upper plays no part in choosing the map. The
    // high-speed flag counts for 8 to 10 channels only; beyond that the twelve-channel layout is
    // used regardless.
    const u8 *map = nch <= 7 ? kMap7 : nch <= 10 && highspeed ? kMap14[upper] : kMap12[upper];
    for (int i = 0; i < 7; i++) {
        int c = map[i];
        // A word without a channel goes out as 0xFFFF. With 8 channels the first half leaves out
        // channel 10, and the second leaves out 8, 9 and 11. Up to seven channels nothing is left
        // out: a packet for six still carries channel index 6.
        u16 w = 0xFFFF;
        if (c != 255 && !(nch > 7 && c >= nch)) {
            // The channel number sits above the value, which takes 11 bits in DSMX and 10 in DSM2.
            // Channel 5 in DSM2 is 730 | 5 << 10 = 0x16DA.
            w = dsmx ? (u16)(kDsmx[c] | c << 11) : (u16)(kDsm2[c] | c << 10);
            // The top bit of the first word marks the second half. Channel numbers up to 11 leave
            // that bit free in both formats.
            if (upper && i == 0) w |= 0x8000;
        }
        p[2 + 2 * i] = w >> 8;
        p[3 + 2 * i] = w & 0xFF;
    }
    return p;
}

// DSMX hop lists worked out from the rule with a calculator: candidates from the generator
// t = t * 1664525 + 1013904223 started at the inverted id, channel (t >> 8) % 73 + 3 of the
// other parity than the inverted id, no repeats, at most 8, 7 and 8 in the three bands.
const std::vector<int> kHopsOfId = {48, 26, 30, 4,  36, 50, 70, 24, 56, 38, 40, 14,
                                    12, 54, 16, 60, 8,  64, 34, 68, 20, 62, 72};
struct HopCase {
    u8 id[4];
    std::vector<int> hops;
};
// The last identity byte decides the parity: 0x14 and 0x00 give even channels and 0x79 gives odd
// ones, so both cases are covered.
const HopCase kHopCases[3] = {
    {{0x5E, 0x72, 0xAE, 0x14}, kHopsOfId},
    {{0x00, 0x00, 0x00, 0x00},
     {48, 20, 36, 68, 6, 66, 74, 70, 56, 16, 38, 60, 26, 22, 50, 10, 24, 4, 42, 58, 54, 30, 44}},
    {{0x12, 0x34, 0x56, 0x79},
     {61, 11, 23, 43, 67, 53, 7, 41, 69, 35, 59, 71, 3, 17, 75, 9, 25, 15, 37, 39, 51, 57, 47}},
};

class Dsm : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
        Model.protocol = PROTOCOL_DSMX;
        Model.num_channels = 7;
        Model.tx_power = TXPOWER_10mW;
        // The outputs are written directly, without a mixer run. NUM_OUT_CHANNELS must not exceed
        // the twelve entries of kValue.
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = kValue[i];
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        SimTest::TearDown();
    }

    static std::vector<sim::BusTransaction> Periods() { return sim::BusTransactions(CYRF6936); }

    // Replays the log from its start: writes update a picture of the chip's settings, and a send
    // command copies that picture into a Sent. The log must therefore include the protocol's
    // start; after clearing it in mid-run, channel and seed would read as 0 until written again.
    static std::vector<Sent> Air() {
        std::vector<Sent> sent;
        u8 reg[64] = {};
        Bytes sop(8, 0), code(16, 0), buffer;
        for (const sim::BusTransaction &t : Periods()) {
            const Bytes &out = t.out;
            // Bit 7 of the first byte marks a write and the low six bits name the register, so
            // 0x83 writes register 3. Reads are skipped because the picture holds only what was
            // written.
            if (out.size() < 2 || !(out[0] & 0x80)) continue;
            u8 r = out[0] & 0x3F;
            if (r == CYRF_20_TX_BUFFER) {
                buffer.assign(out.begin() + 1, out.end());
            } else if (r == CYRF_22_SOP_CODE) {
                sop.assign(out.begin() + 1, out.end());
            } else if (r == CYRF_23_DATA_CODE) {
                code.assign(out.begin() + 1, out.end());
            } else if (r == CYRF_02_TX_CTRL && (out[1] & CYRF_TX_GO)) {
                sent.push_back({t.ms, reg[CYRF_00_CHANNEL],
                                (u16)(reg[CYRF_16_CRC_SEED_MSB] << 8 | reg[CYRF_15_CRC_SEED_LSB]),
                                sop, code, buffer});
            } else {
                reg[r] = out.back();
            }
        }
        return sent;
    }

    // The count n runs from the start of the log, not from this call, and more than n packets may
    // come back. Time moves in at most 400 steps of 1000 microseconds, so a protocol that stops
    // sending fails the check instead of hanging the test.
    static std::vector<Sent> RunPackets(size_t n) {
        std::vector<Sent> sent = Air();
        for (int guard = 0; sent.size() < n && guard < 400; guard++) {
            sim::Advance(1000);
            sent = Air();
        }
        EXPECT_GE(sent.size(), n);
        return sent;
    }
};

TEST_F(Dsm, StartWritesTheSetUpThenTheTransferRegistersBeforeTheFirstPacket) {
    PROTOCOL_Init(0);
    std::vector<Bytes> out;
    for (const sim::BusTransaction &t : Periods())
        out.push_back(t.out);
    // Each entry is one bus transaction, the register with bit 7 set followed by its data: 0x83,
    // 0x3F writes 0x3F to register 3. Whole lists are compared, so the order counts as well.
    std::vector<Bytes> start = {
        {0x83, 0x3F}, {0x86, 0x4A},
        {0x92, 0x0A}, {0x9B, 0x55},
        {0x9C, 0x05}, {0xB2, 0x3C},
        {0xB5, 0x14}, {0x81, 0x10},
        {0xA8, 0x02}, {0xA4, 0x04, 0x33, 0x33}, // preamble
        {0x8F, 0x28}, {0x8E, 0x80},             // transmit
    };
    EXPECT_EQ(out, start); // nothing else before the first timer step
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    sim::Advance(10500);
    out.clear();
    for (const sim::BusTransaction &t : Periods())
        out.push_back(t.out);
    const std::vector<int> &hops = kHopsOfId;
    int row = (hops[0] - 2) % 5;
    std::vector<Bytes> chansel = {
        {0x83, 0x2F}, {0x90, 0xEA},        {0x9E, 0x00},        {0x9F, 0x00},      {0x8F, 0x28},
        {0x8E, 0x80}, {0x80, (u8)hops[0]}, {0x95, kCrc & 0xFF}, {0x96, kCrc >> 8},
    };
    Bytes sop = {0xA2}, s = Sop(row);
    sop.insert(sop.end(), s.begin(), s.end());
    chansel.push_back(sop);
    Bytes code = {0xA3};
    Bytes c = Code(row);
    code.insert(code.end(), c.begin(), c.end());
    chansel.push_back(code);
    // The log still begins with the start-up entries, so the new ones are what lies behind them.
    // The size is asserted first because the slice below relies on it.
    ASSERT_EQ(out.size(), start.size() + chansel.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin() + (long)start.size(), out.end()), chansel);
}

TEST_F(Dsm, DataPacketsOnAirForEveryChannelCountWithAndWithoutFixedId) {
    struct Case {
        enum Protocols protocol;
        u8 model_channels;
        u8 nch; // what goes on air
        bool highspeed;
    } cases[] = {
        {PROTOCOL_DSMX, 4, 6, false},   {PROTOCOL_DSMX, 7, 7, false},
        {PROTOCOL_DSMX, 8, 8, false},   {PROTOCOL_DSMX, 9, 9, false},
        {PROTOCOL_DSMX, 10, 10, true},  {PROTOCOL_DSMX, 12, 12, false},
        {PROTOCOL_DSM2, 4, 6, false},   {PROTOCOL_DSM2, 7, 7, false},
        {PROTOCOL_DSM2, 8, 8, true},    {PROTOCOL_DSM2, 10, 10, false},
        {PROTOCOL_DSM2, 12, 12, false}, {PROTOCOL_DSM2, 14, 12, false},
    };
    for (const Case &c : cases) {
        for (u32 fixed_id : {0u, 0x12345678u}) {
            SCOPED_TRACE(testing::Message()
                         << ProtocolNames[c.protocol] << " " << int(c.model_channels)
                         << " channels, id " << fixed_id);
            PROTOCOL_DeInit();
            sim::ClearBusLog();
            // DSM2 draws its channels from this seed, and the copy s below repeats the draws. The
            // prediction holds only while the driver takes numbers from the generator in the same
            // order and number as that loop.
            rand_seed = 777;
            Model.protocol = c.protocol;
            Model.num_channels = c.model_channels;
            Model.fixed_id = fixed_id;
            Model.proto_opts[2] = c.highspeed;
            PROTOCOL_Init(0);
            EXPECT_EQ(PROTOCOL_CurrentID(), fixed_id); // reported only; nothing on air uses it
            bool dsmx = c.protocol == PROTOCOL_DSMX;
            std::vector<int> hops;
            if (dsmx) {
                hops = kHopsOfId;
            } else {
                // The survey hears nothing, so the ten quietest are 4, 9, ... 49; two
                // different ones of them are drawn.
                u32 s = 777;
                int first = 4 + 5 * (int)(rand32_r(&s, 0) % 10), second;
                do
                    second = 4 + 5 * (int)(rand32_r(&s, 0) % 10);
                while (second == first);
                hops = {first, second};
            }
            std::vector<Sent> sent = RunPackets(8);
            bool two = c.nch > 7;
            for (size_t k = 0; k < 8; k++) {
                SCOPED_TRACE(k);
                // Packets go out in pairs with the same data. With more than seven channels,
                // packets 0 and 1 carry the first half, 2 and 3 the second, and 4 and 5 the first
                // again.
                int upper = two && (k / 2) % 2 == 1;
                EXPECT_EQ(sent[k].data, DataPacket(dsmx, c.nch, c.highspeed, upper));
                int ch = hops[k % hops.size()];
                EXPECT_EQ(sent[k].channel, ch);
                // The second packet of a pair uses the complemented seed, 0x5E72 instead of
                // 0xA18D.
                EXPECT_EQ(sent[k].crc, k % 2 ? (u16)~kCrc : kCrc);
                // The DSM2 channels possible here end in 4 or 9, so their row is always 4. DSMX
                // moves through the rows, starting with channel 48 and (48 - 2) % 5 = 1.
                int row = dsmx ? (ch - 2) % 5 : ch % 5;
                EXPECT_EQ(sent[k].sop, Sop(row));
                EXPECT_EQ(sent[k].code, Code(row));
                if (k % 2) {
                    EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 4010u); // 1550 + 2460
                } else if (k) {
                    // Pairs start every 22 ms, or every 11 ms when two of them are needed to carry
                    // all channels.
                    EXPECT_EQ(sent[k].ms - sent[k - 2].ms, two ? 11000u : 22000u);
                }
            }
        }
    }
}

// The packet is spelled out in bytes, so that a mistake shared by the driver and DataPacket would
// still show. Channel 5 is 1461 | 5 << 11 = 0x2DB5, and channel 6 is 806 | 6 << 11 = 0x3326.
TEST_F(Dsm, AHandWorkedDsmxPacket) {
    PROTOCOL_Init(0);
    std::vector<Sent> sent = RunPackets(1);
    // Words in the order 1, 5, 2, 3, 0, 4, 6: value | channel << 11.
    Bytes expected = {0xAE, 0x14, 0x08, 0x95, 0x2D, 0xB5, 0x14, 0x00,
                      0x1F, 0xFF, 0x07, 0x6B, 0x20, 0x00, 0x33, 0x26};
    EXPECT_EQ(sent[0].data, expected);
}

TEST_F(Dsm, BindSendsOnePacketOnChannel13ThenFailsafesUntilTheSticksMove) {
    struct Case {
        enum Protocols protocol;
        u8 nch;
        bool telemetry;
        // The complemented identity A1 8D 51 EB stands twice, followed by a 16-bit sum. The sum at
        // the end carries on from it, including its own two bytes: 0x0644 + 0x06 + 0x44 + 0x01 +
        // 0x07 + 0xA2 = 0x0738. For DSMX the byte 0xA2 turns into 0xB2 with telemetry or with 12
        // channels.
        Bytes packet;
    } cases[] = {
        {PROTOCOL_DSMX,
         7,
         false,
         {0xA1, 0x8D, 0x51, 0xEB, 0xA1, 0x8D, 0x51, 0xEB, 0x06, 0x44, 0x01, 0x07, 0xA2, 0x00, 0x07,
          0x38}},
        {PROTOCOL_DSMX,
         7,
         true,
         {0xA1, 0x8D, 0x51, 0xEB, 0xA1, 0x8D, 0x51, 0xEB, 0x06, 0x44, 0x01, 0x07, 0xB2, 0x00, 0x07,
          0x48}},
        {PROTOCOL_DSMX,
         12,
         false,
         {0xA1, 0x8D, 0x51, 0xEB, 0xA1, 0x8D, 0x51, 0xEB, 0x06, 0x44, 0x01, 0x0C, 0xB2, 0x00, 0x07,
          0x4D}},
        {PROTOCOL_DSM2,
         12,
         false,
         {0xA1, 0x8D, 0x51, 0xEB, 0xA1, 0x8D, 0x51, 0xEB, 0x06, 0x44, 0x01, 0x0C, 0x02, 0x00, 0x06,
          0x9D}},
        {PROTOCOL_DSM2,
         6,
         false,
         {0xA1, 0x8D, 0x51, 0xEB, 0xA1, 0x8D, 0x51, 0xEB, 0x06, 0x44, 0x01, 0x06, 0x01, 0x00, 0x06,
          0x96}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << ProtocolNames[c.protocol] << " " << int(c.nch));
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        for (int input = 1; input <= 4; input++)
            sim::SetInput(input, 0);
        Model.protocol = c.protocol;
        Model.num_channels = c.nch == 6 ? 4 : c.nch; // 4 go on air as 6
        Model.proto_opts[0] = c.telemetry;
        // Just channels 0 and 2 get a failsafe, so the packets sent while binding have to mix
        // failsafe values with live ones.
        memset(Model.limits, 0, sizeof(Model.limits));
        Model.limits[0] = {};
        Model.limits[0].flags = CH_FAILSAFE_EN;
        Model.limits[0].failsafe = -100;
        Model.limits[2].flags = CH_FAILSAFE_EN;
        Model.limits[2].failsafe = 50;
        PROTOCOL_Bind();
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        std::vector<Bytes> out;
        for (const sim::BusTransaction &t : Periods())
            out.push_back(t.out);
        std::vector<Bytes> bind_setup = {{0x83, 0x3F}, {0x90, 0x4A}, {0x9E, 0x14},
                                         {0x9F, 0x04}, {0x94, 0x02}, {0x80, 13}};
        Bytes code = {0xA3};
        code.insert(code.end(), kBindCode.begin(), kBindCode.end());
        bind_setup.push_back(code);
        // The bind set-up comes last, before the switch to transmit.
        ASSERT_GE(out.size(), bind_setup.size() + 2);
        EXPECT_EQ(std::vector<Bytes>(out.end() - 2 - (long)bind_setup.size(), out.end() - 2),
                  bind_setup);

        std::vector<Sent> sent = RunPackets(3);
        EXPECT_EQ(sent[0].data, c.packet);
        EXPECT_EQ(sent[0].channel, 13);
        EXPECT_EQ(sent[0].code, kBindCode);
        // 10000 to the bind packet, 8500 + 1500 + 10000 to the first data packet.
        EXPECT_EQ(sent[1].ms - sent[0].ms, 20000u);

        // Channels with a failsafe send it while binding: -100 % and +50 %.
        bool dsmx = c.protocol == PROTOCOL_DSMX;
        Bytes expected = DataPacket(dsmx, c.nch, false, 0);
        // For DSMX, -100 % is 1024 - 875 = 149 and +50 % is 1024 + 437 = 1461; for DSM2 the two
        // are 75 and 730.
        u16 fs0 = dsmx ? 1024 - 875 : 512 - 437, fs2 = dsmx ? 1024 + 437 : 512 + 218;
        int bits = dsmx ? 11 : 10;
        const u8 *map = c.nch <= 7 ? kMap7 : kMap12[0];
        for (int i = 0; i < 7; i++) {
            // Here 0 means that the word has no failsafe and keeps its live value. No real
            // failsafe word can be 0, as the smallest is 75. The first half of a 12-channel packet
            // carries channel 2 but not channel 0, so there just one word changes.
            u16 w = map[i] == 0 ? fs0 : map[i] == 2 ? (u16)(fs2 | 2 << bits) : 0;
            if (!w) continue;
            expected[2 + 2 * i] = w >> 8;
            expected[3 + 2 * i] = w & 0xFF;
        }
        EXPECT_EQ(sent[1].data, expected);
        EXPECT_EQ(sent[2].data, expected);
        sim::Advance(30000);
        EXPECT_NE(PROTOCOL_Binding(), 0u); // the bind period ends only with the sticks

        for (int input = 1; input <= 4; input++)
            sim::SetInput(input, 5000); // the sticks move
        sent = Air();
        // The current size is the index of the next packet. Two more are skipped, because a pair
        // under way may still hold data from before the move.
        size_t k = sent.size() + 2; // a packet built after the move (the bind packet is 0)
        sent = RunPackets(k + 1);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // The bind packet shifts the pairs by one, so data starts at index 1: k = 3 gives (3 - 1)
        // / 2 = 1, the second half, and k = 5 gives 2, the first.
        int upper = c.nch > 7 && ((k - 1) / 2) % 2 == 1;
        EXPECT_EQ(sent[k].data, DataPacket(dsmx, c.nch, false, upper));
        for (int input = 1; input <= 4; input++)
            sim::ClearInput(input);
    }
}

TEST_F(Dsm, DsmxHopListsOfThreeIdentities) {
    for (const HopCase &c : kHopCases) {
        SCOPED_TRACE(testing::Message() << int(c.id[0]) << " " << int(c.id[3]));
        u8 hops[23];
        DSM_HopChannels(c.id, hops);
        std::set<int> distinct;
        int band[3] = {};
        for (int i = 0; i < 23; i++) {
            EXPECT_EQ(hops[i], c.hops[i]) << i;
            EXPECT_NE(hops[i] & 1, ~c.id[3] & 1); // the other parity than the inverted id
            EXPECT_GE(hops[i], 3);
            EXPECT_LE(hops[i], 75);
            distinct.insert(hops[i]);
            band[hops[i] < 28 ? 0 : hops[i] < 52 ? 1 : 2]++;
        }
        EXPECT_EQ(distinct.size(), 23u);
        // The three limits 8 + 7 + 8 add up to 23, so 23 different channels can meet them only by
        // filling each band completely.
        EXPECT_LE(band[0], 8);
        EXPECT_LE(band[1], 7);
        EXPECT_LE(band[2], 8);
    }
}

TEST_F(Dsm, OrangeRxReplacesTheSecondHalfOfTheRow3DataCode) {
    for (int orangerx : {0, 1}) {
        SCOPED_TRACE(orangerx);
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        Model.proto_opts[1] = (s16)orangerx;
        PROTOCOL_Init(0);
        // Four packets are enough: channels 48, 26, 30 and 4 lie in rows 1, 4, 3 and 2, so the
        // option may change the third packet and no other.
        std::vector<Sent> sent = RunPackets(4);
        for (int k = 0; k < 4; k++) {
            int row = (kHopsOfId[k] - 2) % 5;
            Bytes code = Code(row);
            if (row == 3 && orangerx) std::copy(kOrangeRx, kOrangeRx + 8, code.begin() + 8);
            EXPECT_EQ(sent[k].code, code) << k;
        }
        EXPECT_EQ((kHopsOfId[2] - 2) % 5, 3); // channel 30 is the one
    }
}

TEST_F(Dsm, AnswersTheManagersQuestions) {
    EXPECT_EQ(PROTOCOL_HasRadio(PROTOCOL_DSM2), 1);
    EXPECT_EQ(PROTOCOL_HasRadio(PROTOCOL_DSMX), 1);
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 7);
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_DSM);
    Model.fixed_id = 4242;
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_CURRENT_ID), 4242);
    Model.proto_opts[0] = 1;
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_ON);
    Model.proto_opts[0] = 0;
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_OFF);
    // The command returns the option table as an integer, which is cast back to a pointer. A
    // label's position is also its index in Model.proto_opts, and other tests rely on that order,
    // for instance on 0 for telemetry and 3 for the flight log filter.
    const char *const *opts = (const char *const *)DSM2_Cmds(PROTOCMD_GETOPTIONS);
    const char *labels[4] = {"Telemetry", "OrangeRx", "HighSpeed", "F.Log filter"};
    const char *first[4] = {"Off", "No", "Off", "Off"};
    for (int i = 0; i < 4; i++) {
        struct ProtoOption opt;
        ASSERT_EQ(PROTOCOL_GetOption(opts, i, &opt), 1);
        EXPECT_STREQ(opt.label, labels[i]);
        EXPECT_EQ(opt.num_values, 2);
        EXPECT_STREQ(opt.values[0], first[i]);
    }
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_RESET), 1);
    sim::SetChipPresent(CYRF6936, false);
    EXPECT_EQ(DSM2_Cmds(PROTOCMD_DEINIT), -1);
}

TEST_F(Dsm, WithTelemetryTheFrameListensAndStays22ms) {
    for (u8 nch : {7, 12}) {
        SCOPED_TRACE(int(nch));
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        Model.num_channels = nch;
        Model.proto_opts[0] = 1;
        PROTOCOL_Init(0);
        std::vector<Sent> sent = RunPackets(9);
        // The spacing is the same as without telemetry, so all listening has to fit into the time
        // left between the pairs.
        for (size_t k = 2; k < 9; k += 2)
            EXPECT_EQ(sent[k].ms - sent[k - 2].ms, nch > 7 ? 11000u : 22000u);
        int windows = 0, restarts = 0;
        for (const sim::BusTransaction &t : Periods()) {
            windows += t.out == Bytes{0x85, 0x80};
            restarts += t.out.size() == 2 && t.out[0] == CYRF_0F_XACT_CFG; // read to force an end
        }
        // One window per packet; with one packet a frame it is restarted once.
        EXPECT_GE(windows, 4);
        EXPECT_EQ(restarts > 0, nch <= 7);
        // The receiver hears nothing on this bus: no value changes.
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            EXPECT_EQ(Telemetry.updated[i], 0u);
    }
}

TEST_F(Dsm, WithTelemetryAFailedOrStuckSendResetsTheChip) {
    struct Case {
        const char *name;
        bool telemetry;
        // This is what the transmit status register answers, while stuck says whether the go bit
        // still reads as set. A reset is expected with telemetry on, no done bit, and either the
        // error bit or a stuck go bit. A send that is merely unconfirmed is left alone.
        u8 status;
        bool stuck;
        bool reset;
    } cases[] = {
        {"error", true, CYRF_TX_ERROR, false, true},
        {"error, but sent", true, CYRF_TX_ERROR | CYRF_TX_DONE, false, false},
        {"stuck", true, 0x00, true, true},
        {"not confirmed", true, 0x00, false, false},
        {"error without telemetry", false, CYRF_TX_ERROR, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        Model.proto_opts[0] = c.telemetry;
        // Planted before the start, so that the very first send meets these answers. The count -1
        // keeps an answer in place for the whole case, and the 0 at the end of the loop takes it
        // away.
        sim::AnswerCommand(CYRF6936, CYRF_04_TX_IRQ_STATUS, {c.status}, -1);
        sim::AnswerCommand(CYRF6936, CYRF_02_TX_CTRL, {(u8)(c.stuck ? CYRF_TX_GO : 0)}, -1);
        PROTOCOL_Init(0);
        RunPackets(2);
        // Between the first sending and its repeat.
        std::vector<Bytes> between;
        bool after_first = false;
        for (const sim::BusTransaction &t : Periods()) {
            // Writing 0x80 to register 2 starts a send. Collecting begins after the first one and
            // stops at the second, so the list holds just the wait and what follows it.
            if (t.out == Bytes{0x82, 0x80}) {
                if (after_first) break;
                after_first = true;
                continue;
            }
            if (after_first) between.push_back(t.out);
        }
        int polls = 0;
        for (const Bytes &b : between)
            polls += b == Bytes{0x04, 0x00};
        // With the done bit the first poll settles it; without it the status is read 20 times
        // before the driver moves on.
        EXPECT_EQ(polls, c.status & CYRF_TX_DONE ? 1 : 20);
        std::vector<Bytes> reset = {
            {0x83, 0x3F}, {0x86, 0x4A}, {0x92, 0x0A}, {0x9B, 0x55}, {0x9C, 0x05},
            {0xB2, 0x3C}, {0xB5, 0x14}, {0x81, 0x10}, {0xA8, 0x02}, {0xA4, 0x04, 0x33, 0x33},
            {0x83, 0x2F}, {0x90, 0xEA}, {0x9E, 0x00}, {0x9F, 0x00}, {0x8F, 0x28},
            {0x8E, 0x80}};
        // The reset is the start-up list without its final switch to transmit, followed by the
        // transfer registers. The search accepts it only as one unbroken run.
        auto found = std::search(between.begin(), between.end(), reset.begin(), reset.end());
        EXPECT_EQ(found != between.end(), c.reset);
        sim::AnswerCommand(CYRF6936, CYRF_04_TX_IRQ_STATUS, {}, 0);
        sim::AnswerCommand(CYRF6936, CYRF_02_TX_CTRL, {}, 0);
    }
}

class DsmTelemetry : public Dsm {
  protected:
    void SetUp() override {
        Dsm::SetUp();
        Model.proto_opts[0] = 1;
        PROTOCOL_Init(0);
        RunPackets(1);
    }
    static int StatusReads() {
        int n = 0;
        for (const sim::BusTransaction &t : Periods())
            n += t.out == Bytes{CYRF_07_RX_IRQ_STATUS, 0x00};
        return n;
    }
    // Plays one reception: it plants status, count and buffer contents, advances time until the
    // status register has been read again, and then withdraws the answers so that a later window
    // does not pick up the same frame. The defaults describe a complete frame of 16 bytes, with
    // bit 1 of the status set and bits 0 and 2 clear.
    static void Receive(const Bytes &frame, u8 count = 16, u8 status = 0x02) {
        sim::AnswerCommand(CYRF6936, CYRF_07_RX_IRQ_STATUS, {status}, 2);
        sim::AnswerCommand(CYRF6936, CYRF_09_RX_COUNT, {count});
        sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, frame);
        int before = StatusReads();
        for (int guard = 0; StatusReads() == before && guard < 100; guard++)
            sim::Advance(1000);
        for (u8 cmd : {CYRF_07_RX_IRQ_STATUS, CYRF_09_RX_COUNT, CYRF_21_RX_BUFFER})
            sim::AnswerCommand(CYRF6936, cmd, {}, 0);
    }
    // One bit per value in 32-bit words: index 40 is bit 8 of word 1.
    static bool Updated(int idx) { return (Telemetry.updated[idx / 32] >> (idx % 32)) & 1; }
    // Puts recognisable numbers where a decoder could write, so that Untouched can tell a stored 0
    // from nothing stored. The gps initialiser depends on the order of the members, which
    // Untouched reads back by name.
    static void Mark() {
        for (int i = 1; i < TELEM_NUM_VALUES; i++)
            Telemetry.value[i] = -7;
        Telemetry.gps = {111, 222, 333, 444, 555, 66, 7};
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
               g.time == 555 && g.heading == 66 && g.satcount == 7;
    }
};

// Pads a frame with zeros to the full 16 bytes, so a case lists only its start: the type in byte 0
// and the data from byte 2.
Bytes F(std::initializer_list<u8> head) {
    Bytes f(head);
    f.resize(16, 0);
    return f;
}

TEST_F(DsmTelemetry, WordFramesFillTheirValuesAndSkipMissingReadings) {
    struct Case {
        const char *name;
        Bytes frame;
        // Words come high byte first, 0x01 0x2C being 300, except in the two pack frames, where
        // 0x34 0x12 is 0x1234.
        std::vector<std::pair<int, s32>> values; // stored values
        // A word of 0xFFFF is stored but not marked, as it means no reading: in the altitude case
        // only the altitude is fresh, not its maximum. 0x8000 in the g-force frame is an ordinary
        // reading.
        std::vector<int> fresh;                  // marked updated
    } cases[] = {
        {"current", F({0x03, 0, 0x01, 0x2C}), {{TELEM_DSM_AMPS1, 300}}, {TELEM_DSM_AMPS1}},
        {"airspeed", F({0x11, 0, 0x00, 0x64}), {{TELEM_DSM_AIRSPEED, 100}}, {TELEM_DSM_AIRSPEED}},
        {"altitude, no maximum",
         F({0x12, 0, 0x04, 0xD2, 0xFF, 0xFF}),
         {{TELEM_DSM_ALTITUDE, 1234}, {TELEM_DSM_ALTITUDE_MAX, 0xFFFF}},
         {TELEM_DSM_ALTITUDE}},
        {"g-force",
         F({0x14, 0, 0xFF, 0x9C, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0x80, 0}),
         {{TELEM_DSM_GFORCE_X, 0xFF9C},
          {TELEM_DSM_GFORCE_Y, 1},
          {TELEM_DSM_GFORCE_Z, 2},
          {TELEM_DSM_GFORCE_XMAX, 3},
          {TELEM_DSM_GFORCE_YMAX, 4},
          {TELEM_DSM_GFORCE_ZMAX, 5},
          {TELEM_DSM_GFORCE_ZMIN, 0x8000}},
         {TELEM_DSM_GFORCE_X, TELEM_DSM_GFORCE_Y, TELEM_DSM_GFORCE_Z, TELEM_DSM_GFORCE_XMAX,
          TELEM_DSM_GFORCE_YMAX, TELEM_DSM_GFORCE_ZMAX, TELEM_DSM_GFORCE_ZMIN}},
        {"receiver pack, little-endian",
         F({0x18, 0, 0x34, 0x12, 0xFF, 0xFF, 0xF4, 0x01}),
         {{TELEM_DSM_RXPCAP_AMPS, 0x1234},
          {TELEM_DSM_RXPCAP_CAPACITY, 0xFFFF},
          {TELEM_DSM_RXPCAP_VOLT, 500}},
         {TELEM_DSM_RXPCAP_AMPS, TELEM_DSM_RXPCAP_VOLT}},
        {"flight pack, little-endian",
         F({0x34, 0, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00}),
         {{TELEM_DSM_FPCAP_AMPS, 16}, {TELEM_DSM_FPCAP_CAPACITY, 32}, {TELEM_DSM_FPCAP_TEMP, 48}},
         {TELEM_DSM_FPCAP_AMPS, TELEM_DSM_FPCAP_CAPACITY, TELEM_DSM_FPCAP_TEMP}},
        {"vario",
         F({0x40, 0, 0x01, 0x00, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xFF, 0xFF}),
         {{TELEM_DSM_VARIO_ALTITUDE, 256},
          {TELEM_DSM_VARIO_CLIMBRATE1, 1},
          {TELEM_DSM_VARIO_CLIMBRATE5, 5},
          {TELEM_DSM_VARIO_CLIMBRATE6, 0xFFFF}},
         {TELEM_DSM_VARIO_ALTITUDE, TELEM_DSM_VARIO_CLIMBRATE1, TELEM_DSM_VARIO_CLIMBRATE2,
          TELEM_DSM_VARIO_CLIMBRATE3, TELEM_DSM_VARIO_CLIMBRATE4, TELEM_DSM_VARIO_CLIMBRATE5}},
        {"flight log: fades, losses, holds, receiver volts",
         F({0x7F, 0, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0, 5, 0, 0, 0x01, 0xF4}),
         {{TELEM_DSM_FLOG_FADESA, 1},
          {TELEM_DSM_FLOG_FADESB, 2},
          {TELEM_DSM_FLOG_FADESL, 3},
          {TELEM_DSM_FLOG_FADESR, 0xFFFF},
          {TELEM_DSM_FLOG_FRAMELOSS, 5},
          {TELEM_DSM_FLOG_HOLDS, 0},
          {TELEM_DSM_FLOG_VOLT1, 500}},
         {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL,
          TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS, TELEM_DSM_FLOG_VOLT1}},
        {"flight log, other type",
         F({0xFF, 0, 0, 9, 0, 8, 0, 7, 0, 6, 0, 5, 0, 4, 0x02, 0x00}),
         {{TELEM_DSM_FLOG_FADESA, 9}, {TELEM_DSM_FLOG_HOLDS, 4}, {TELEM_DSM_FLOG_VOLT1, 512}},
         {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL,
          TELEM_DSM_FLOG_FADESR, TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS,
          TELEM_DSM_FLOG_VOLT1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        Receive(c.frame);
        for (auto &v : c.values)
            EXPECT_EQ(Telemetry.value[v.first], v.second) << "id " << v.first;
        for (int id = 1; id < TELEM_GPS_LAST; id++)
            EXPECT_EQ(Updated(id), std::find(c.fresh.begin(), c.fresh.end(), id) != c.fresh.end())
                << "id " << id;
    }
    // The stored word stays unsigned, 0xFF9C = 65436. The sign appears when TELEMETRY_GetValue
    // reads it: 65436 - 65536 = -100.
    Receive(cases[3].frame);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_GFORCE_X), -100); // read as signed 16-bit
}

TEST_F(DsmTelemetry, ComputedFramesFillEveryValueTheyCarry) {
    struct Case {
        // In the powerbox case the last byte, 0x05, is split into alarm bits that keep their
        // place, so bit 2 gives 4 and not 1. Jetcat numbers are BCD with the low byte first: 0x34
        // 0x12 is 1234, and of 0x89 0x67 just three digits count, giving 789.
        const char *name;
        // The fields of the esc frame have different steps: the word 0x04D2 = 1234 is multiplied
        // by 10, the byte 0x10 stays 16, and 0x20, 0x30 and 0x40 are multiplied by 5.
        Bytes frame;
        // The rpm word is a period: 60000000 / 1000 = 60000. By the same rule 150 would be 400000,
        // which is not accepted and gives 0, as does 0xFFFF. Temperature arrives in Fahrenheit:
        // (212 - 32) * 5 / 9 = 100, and -40 is the same on both scales.
        std::vector<std::pair<int, s32>> values;
    } cases[] = {
        {"powerbox",
         F({0x0A, 0, 0x01, 0xF4, 0x02, 0x58, 0x03, 0xE8, 0x07, 0xD0, 0, 0, 0, 0, 0, 0x05}),
         {{TELEM_DSM_PBOX_VOLT1, 500},
          {TELEM_DSM_PBOX_VOLT2, 600},
          {TELEM_DSM_PBOX_CAPACITY1, 1000},
          {TELEM_DSM_PBOX_CAPACITY2, 2000},
          {TELEM_DSM_PBOX_ALARMV1, 1},
          {TELEM_DSM_PBOX_ALARMV2, 0},
          {TELEM_DSM_PBOX_ALARMC1, 4},
          {TELEM_DSM_PBOX_ALARMC2, 0}}},
        {"jetcat",
         F({0x15, 0, 0x0B, 0x45, 0x34, 0x12, 0x50, 0x06, 0x89, 0x67, 0, 0, 0x21, 0x04, 0, 0x02}),
         {{TELEM_DSM_JETCAT_STATUS, 11},
          {TELEM_DSM_JETCAT_THROTTLE, 45},
          {TELEM_DSM_JETCAT_PACKVOLT, 1234},
          {TELEM_DSM_JETCAT_PUMPVOLT, 650},
          {TELEM_DSM_JETCAT_RPM, 789},
          {TELEM_DSM_JETCAT_TEMPEGT, 421},
          {TELEM_DSM_JETCAT_OFFCOND, 2}}},
        {"esc",
         F({0x20, 0, 0x04, 0xD2, 0x09, 0x60, 0x01, 0xF4, 0x0B, 0xB8, 0x00, 0xC8, 0x10, 0x20, 0x30,
            0x40}),
         {{TELEM_DSM_ESC_RPM, 12340},
          {TELEM_DSM_ESC_VOLT1, 2400},
          {TELEM_DSM_ESC_TEMP1, 500},
          {TELEM_DSM_ESC_AMPS1, 3000},
          {TELEM_DSM_ESC_TEMP2, 200},
          {TELEM_DSM_ESC_AMPS2, 16},
          {TELEM_DSM_ESC_VOLT2, 160},
          {TELEM_DSM_ESC_THROTTLE, 240},
          {TELEM_DSM_ESC_OUTPUT, 320}}},
        {"rpm, volts, temperature",
         F({0x7E, 0, 0x03, 0xE8, 0x04, 0xB0, 0x00, 0xD4}),
         {{TELEM_DSM_FLOG_RPM1, 60000}, {TELEM_DSM_FLOG_VOLT2, 1200}, {TELEM_DSM_FLOG_TEMP1, 100}}},
        {"slow rpm, cold",
         F({0xFE, 0, 0x00, 0x96, 0, 0, 0xFF, 0xD8}),
         {{TELEM_DSM_FLOG_RPM1, 0}, {TELEM_DSM_FLOG_TEMP1, -40}}},
        {"no rpm, no temperature",
         F({0x7E, 0, 0xFF, 0xFF, 0, 0, 0x7F, 0xFF}),
         {{TELEM_DSM_FLOG_RPM1, 0}, {TELEM_DSM_FLOG_TEMP1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        Receive(c.frame);
        for (auto &v : c.values) {
            EXPECT_EQ(Telemetry.value[v.first], v.second) << "id " << v.first;
            EXPECT_TRUE(Updated(v.first)) << "id " << v.first;
        }
    }
}

TEST_F(DsmTelemetry, GpsFramesFillTheFix) {
    Mark();
    // Status: 25.0 knots, 12:34:56, 9 satellites, altitude high digits 00.
    Receive(F({0x17, 0, 0x50, 0x02, 0, 0x56, 0x34, 0x12, 0x09, 0x00}));
    // 250 tenths of a knot become millimetres per second: 250 * 5556 >> 2 is 347250, and a 27th of
    // that is 12861.
    EXPECT_EQ(Telemetry.gps.velocity, 12861u); // (250 * 5556 >> 2) / 27
    EXPECT_EQ(Telemetry.gps.time, 12u << 12 | 34u << 6 | 56u);
    EXPECT_EQ(Telemetry.gps.satcount, 9);
    EXPECT_TRUE(Updated(TELEM_GPS_SPEED));
    EXPECT_TRUE(Updated(TELEM_GPS_TIME));
    EXPECT_TRUE(Updated(TELEM_GPS_SATCOUNT));
    EXPECT_FALSE(Updated(TELEM_GPS_LAT));

    // Position: altitude 1234 tenths of a metre, 47 deg 30.5000 min south, 179 deg 59.5999
    // min east (79 plus the 100 flag), heading 125.0.
    Mark();
    // The last byte holds flags: bit 0 for north, bit 1 for east, bit 2 to add 100 degrees of
    // longitude and bit 7 for below sea level. 0x06 is thus south and east with 100 added.
    Receive(F({0x16, 0, 0x34, 0x12, 0x00, 0x50, 0x30, 0x47, 0x99, 0x59, 0x59, 0x79, 0x50, 0x12, 0,
               0x06}));
    EXPECT_EQ(Telemetry.gps.altitude, 123400);
    // The unit is a thousandth of an arc second: 47 * 3600000 + 30.5 * 60000 = 171030000, negative
    // for south.
    EXPECT_EQ(Telemetry.gps.latitude, -171030000);
    EXPECT_EQ(Telemetry.gps.longitude, 179 * 3600000 + 595999 * 6);
    EXPECT_EQ(Telemetry.gps.heading, 1250);
    for (int id : {TELEM_GPS_ALT, TELEM_GPS_LAT, TELEM_GPS_LONG, TELEM_GPS_HEADING})
        EXPECT_TRUE(Updated(id)) << id;
    EXPECT_FALSE(Updated(TELEM_GPS_SPEED));

    // High altitude digits 95 from a status frame; the top bit set must not stall the
    // conversion. North, west, below sea level.
    Receive(F({0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0x95}));
    Receive(
        F({0x16, 0, 0x34, 0x12, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0x81}));
    // The digits 95 and 1234 join to 951234 tenths of a metre. The status frame has to come first,
    // because its high digits are kept for the position frame that follows.
    EXPECT_EQ(Telemetry.gps.altitude, -95123400);
    EXPECT_EQ(Telemetry.gps.latitude, 5 * 3600000);
    EXPECT_EQ(Telemetry.gps.longitude, -8 * 3600000);
}

TEST_F(DsmTelemetry, FlightLogFilterDropsImplausibleFrames) {
    Model.proto_opts[3] = 1;
    auto flog = [](u16 a, u16 loss, u16 holds) {
        return F({0x7F, 0, (u8)(a >> 8), (u8)a, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, (u8)(loss >> 8),
                  (u8)loss, (u8)(holds >> 8), (u8)holds, 0x01, 0xF4});
    };
    // Each frame is compared with the last one accepted, not the last one received: a loss of 610
    // passes further down because 611 was dropped and 100 is still the stored value. A rejected
    // frame is dropped whole, so its plausible fields are not taken over either.
    Receive(flog(10, 100, 2));
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 100);
    Receive(flog(10, 100 + 511, 2)); // loss jumps by 511 without a new hold
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 100);
    Receive(flog(10 + 511, 100, 2)); // so does fade A
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESA], 10);
    Receive(flog(10, 100 + 510, 2)); // 510 is still plausible
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 610);
    Receive(flog(10, 610 + 900, 3)); // a new hold explains any jump
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 1510);
    Receive(flog(10, 1510, 16)); // more holds than a receiver counts
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], 3);

    Model.proto_opts[3] = 0; // without the filter every frame counts
    Receive(flog(10, 5000, 16));
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 5000);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], 16);
}

TEST_F(DsmTelemetry, FramesThatAreShortUnknownOrImpossibleChangeNothing) {
    // Rejection is all or nothing: an hour of 24 discards the valid speed in the same frame too.
    // Limits apply to the finished number, as with longitude 0x81, which the 100 flag turns into
    // 181 degrees.
    struct Case {
        const char *name;
        Bytes frame;
        u8 count;
        u8 status;
    } cases[] = {
        {"short", F({0x03, 0, 0x01, 0x2C}), 15, 0x02},
        {"one byte", F({0x03, 0, 0x01, 0x2C}), 1, 0x02},
        {"empty", F({0x03, 0, 0x01, 0x2C}), 0, 0x02},
        {"receive error", F({0x03, 0, 0x01, 0x2C}), 16, 0x03},
        {"receive error bit", F({0x03, 0, 0x01, 0x2C}), 16, 0x06},
        {"unknown type", F({0x55, 0, 0x01, 0x2C}), 16, 0x02},
        {"type 0", F({0x00, 0, 0x01, 0x2C}), 16, 0x02},
        {"latitude not BCD", F({0x16, 0, 0, 0, 0x00, 0x5A, 0x30, 0x47, 0, 0, 0, 0x08}), 16, 0x02},
        {"latitude past 90", F({0x16, 0, 0, 0, 0x00, 0x00, 0x00, 0x91, 0, 0, 0, 0x08}), 16, 0x02},
        {"longitude past 180",
         F({0x16, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0x00, 0x00, 0x81, 0, 0, 0, 0x04}), 16, 0x02},
        {"minutes past 60", F({0x16, 0, 0, 0, 0x00, 0x00, 0x60, 0x47, 0, 0, 0, 0x08}), 16, 0x02},
        {"time not BCD", F({0x17, 0, 0x50, 0x02, 0, 0x5F, 0x34, 0x12, 0x09}), 16, 0x02},
        {"minutes 61", F({0x17, 0, 0x50, 0x02, 0, 0x56, 0x61, 0x12, 0x09}), 16, 0x02},
        {"hour 24", F({0x17, 0, 0x50, 0x02, 0, 0x56, 0x34, 0x24, 0x09}), 16, 0x02},
        {"jetcat throttle", F({0x15, 0, 0x0B, 0xAB}), 16, 0x02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        size_t periods = Periods().size();
        Receive(c.frame, c.count, c.status);
        EXPECT_TRUE(Untouched());
        std::vector<sim::BusTransaction> all = Periods();
        size_t read = 0;
        for (size_t i = periods; i < all.size(); i++)
            if (all[i].out[0] == CYRF_21_RX_BUFFER) read = all[i].out.size() - 1;
        // A reception with an error bit is not read out at all. A short frame is read at its own
        // length and then ignored.
        bool complete = (c.status & 7) == 2;
        EXPECT_EQ(read, complete ? c.count : 0u);
    }
}

TEST_F(DsmTelemetry, RandomFramesNeverReadPastTheBufferAndUnknownTypesChangeNothing) {
    const std::set<int> known = {0x03, 0x0A, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x20, 0x34, 0x40, 0x7E, 0x7F, 0xFE, 0xFF};
    u32 seed = 12345;
    int decoded = 0;
    // The assignment comes first and the comma then returns bits 16 to 23 of the new state. The
    // fixed seed repeats the same frames on each run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (u8)(seed >> 16); };
    for (int n = 0; n < 300; n++) {
        SCOPED_TRACE(n);
        Bytes frame(16);
        for (u8 &b : frame)
            b = next();
        // By chance just one frame in 16 would have a known type, so every second one is given one
        // to reach the decoders often. The std:: is needed here because the lambda is also called
        // next.
        if (n % 2) frame[0] = (u8)*std::next(known.begin(), next() % known.size());
        u8 count = (u8)(next() % 40);
        Mark();
        sim::ClearBusLog();
        Receive(frame, count);
        for (const sim::BusTransaction &t : Periods()) {
            if (t.out[0] == CYRF_21_RX_BUFFER) {
                EXPECT_LE(t.out.size() - 1, 16u);
            }
        }
        // The reverse is not demanded: a whole frame of a known type may still be refused, for
        // example for digits that are not BCD.
        if (count < 16 || !known.count(frame[0])) {
            EXPECT_TRUE(Untouched());
        }
        decoded += !Untouched();
    }
    EXPECT_GT(decoded, 20); // the known types of whole frames did get through
}

TEST_F(DsmTelemetry, AReceiveCountAboveTheBufferReadsOnlyTheBuffer) {
    Mark();
    size_t periods = Periods().size();
    Receive(F({0x03, 0, 0x01, 0x2C}), 200);
    std::vector<sim::BusTransaction> all = Periods();
    size_t read = 0;
    for (size_t i = periods; i < all.size(); i++)
        if (all[i].out[0] == CYRF_21_RX_BUFFER) read = all[i].out.size() - 1;
    // The chip claims 200 bytes, but the read stops at the 16 of the buffer and the frame is still
    // decoded, 0x012C being 300.
    EXPECT_EQ(read, 16u);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_AMPS1], 300);
}

TEST_F(DsmTelemetry, FlightLogCountersGoIntoTheDataLog) {
    sim::MakeFileSystem();
    ASSERT_TRUE(FS_Mount(NULL, NULL));
    sim::WriteFile(DATALOG_FILE, std::string(64, '\0'));
    Transmitter.mode = MODE_1;
    Model.mixer_mode = MIXER_ADVANCED;
    for (auto &limit : Model.limits)
        MIXER_SetDefaultLimit(&limit);
    MIXER_Init();
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5); // the mixer runs in the tick
    Model.datalog.enable = INP_GEAR1;
    sim::SetInput(INP_GEAR1, 10000);
    memset(Model.datalog.source, 0, DATALOG_BYTES);
    for (int id : {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS})
        DATALOG_ApplyMask(DLOG_TELEMETRY + id - 1, 1);
    // Fades A 0x0102, frame losses 0x0304, holds 7.
    Receive(F({0x7F, 0, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x04, 0x00, 0x07,
               0x01, 0xF4}));
    DATALOG_Init();
    sim::Advance(100);
    DATALOG_Update();
    std::string file = sim::ReadFile(DATALOG_FILE);
    ASSERT_EQ(file.size(), 64u);
    // Header: 2, 8, the rate, then the item bits: items 4, 8 and 9 in bytes 0 and 1.
    Bytes expected = {2, 8, 0, 0x10, 0x03, 0,    0,    0,    0,    0,    0,    0,   0,
                      0, 0, 0, 0,    0,    0xFF, 0x02, 0x01, 0x04, 0x03, 0x07, 0x00};
    // Item 4 is bit 4 of the first mask byte, 0x10, and items 8 and 9 are bits 0 and 1 of the
    // next, 0x03. Behind the 0xFF the values follow with the low byte first, 0x0102 as 0x02 0x01.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + (long)expected.size()), expected);
    remove(DATALOG_FILE);
    DATALOG_Init(); // without the file: closes it before the file system goes
}

} // namespace
