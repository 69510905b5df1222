/*
 * Checks the WK2801, WK2601 and WK2401 variants of one transmit protocol by running it against a
 * simulated CYRF6936 and comparing what it sends byte for byte. Start queues the chip's id reply
 * and starts the protocol, RunPackets moves the simulated clock, and Air rebuilds the
 * transmissions by replaying the logged register writes. Tail closes an expected packet with id,
 * packet number and checksums, so the other bytes must be filled in first. Model, Channels and the
 * bus log are shared global state; a test that starts the protocol again first shuts it down and
 * clears the log.
 */
#include "sim_fixture.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"

#include <vector>

namespace {

using Bytes = std::vector<u8>;

// One transmission as seen on the bus: channel and power are the register values in force when it
// was started, data is the buffer loaded before it.
struct Sent {
    u32 ms;
    u8 channel;
    u8 power;
    Bytes data;
};

// The survey hears nothing on this bus and picks 4, 8 and 12.
const u8 kHops[3] = {4, 8, 12};
// Reply to the manufacturing id read. Without a fixed id, the protocol folds these six bytes and
// the three hop channels into its own id.
const Bytes kMfg = {0x12, 0xC5, 0x40, 0x9E, 0x01, 0x02};
const u32 kDerivedId = 0x88CC4E; // 4^12^9E, 8^C5^01, 0C^40^02
const u32 kFixed = 0xABCDEF;
// 0xABCDEF keeps EF as its low byte. Bits 8-17 are 0x3CD and bits 18-19 are 2, so the next twelve
// bits become (0x3CD << 2) + 2 = 0xF36; bits 20-23 are not sent.
const u32 kFixedOnAir = 0xF36EF; // bits 8-17 moved up by 2, bits 18-19 down to 8-9

// Bytes 10-15 as the rule gives them: id, packet number, XOR and sum from start.
void Tail(Bytes &p, u32 id, int pkt_num, u8 start, int byte10 = -1) {
    // A byte10 of 0 or more replaces the low id byte, which the WK2401 sends in altered form.
    p[10] = byte10 < 0 ? id & 0xFF : (u8)byte10;
    p[11] = (id >> 8) & 0xFF;
    // The shift binds tighter than the OR: the packet number fills the low nibble and id bits
    // 16-19 the high one, so kFixedOnAir with packet 7 gives 0xF7. pkt_num must stay below 16 or
    // it would run into the id.
    p[12] = (u8)(pkt_num | ((id >> 16) & 0x0F) << 4);
    // Both checksums start from the same value and cover bytes 0-13, so byte 13 must already be
    // final when Tail is called.
    u8 x = start, sum = start;
    for (int i = 0; i < 14; i++) {
        x ^= p[i];
        sum = (u8)(sum + p[i]);
    }
    p[14] = x;
    p[15] = sum;
}

class Wk : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
        Model.protocol = PROTOCOL_WK2801;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        SimTest::TearDown();
    }
    // The reply has to be queued before PROTOCOL_Init, because the id is read during the start.
    static void Start() {
        sim::AnswerCommand(CYRF6936, CYRF_25_MFG_ID, kMfg);
        PROTOCOL_Init(0);
    }
    // Replays the log from its beginning, so a call returns all transmissions since the log was
    // cleared. Register values are remembered as they pass, and the start of a transmission takes
    // a snapshot of them.
    static std::vector<Sent> Air() {
        std::vector<Sent> sent;
        u8 reg[64] = {};
        Bytes buffer;
        for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936)) {
            const Bytes &out = t.out;
            // Bit 7 of the first byte marks a write; reads and one-byte transfers have no register
            // value to remember.
            if (out.size() < 2 || !(out[0] & 0x80)) continue;
            // The mask drops the write bit and bit 6, leaving an index below 64 that always fits
            // reg.
            u8 r = out[0] & 0x3F;
            if (r == CYRF_20_TX_BUFFER)
                buffer.assign(out.begin() + 1, out.end());
            else if (r == CYRF_02_TX_CTRL && (out[1] & CYRF_TX_GO))
                sent.push_back({t.ms, reg[CYRF_00_CHANNEL], reg[CYRF_03_TX_CFG], buffer});
            else
                reg[r] = out.back();
        }
        return sent;
    }
    // n is the total since the log was cleared, including packets already there. The clock moves
    // in steps of 700, a quarter of the 2800 between packets, and the guard ends the wait after
    // 2000 steps.
    static std::vector<Sent> RunPackets(size_t n) {
        std::vector<Sent> sent = Air();
        for (int guard = 0; sent.size() < n && guard < 2000; guard++) {
            sim::Advance(700);
            sent = Air();
        }
        EXPECT_GE(sent.size(), n);
        return sent;
    }
};

TEST_F(Wk, StartWritesTheChipSurveysAndPrintsTheChannels) {
    Model.fixed_id = kFixed;
    Start();
    std::vector<Bytes> out;
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        out.push_back(t.out);
    // Write commands are 0x80 plus the register number, so 0x83 sets TX_CFG with the power in its
    // low bits. The list is only a prefix, as the survey goes on after it; the last write of the
    // start must tune to the first hop, 4.
    std::vector<Bytes> head = {
        {0x83, 0x28 | TXPOWER_10mW},
        {0x86, 0x4A},
        {0x8B, 0x00},
        {0x8C, 0xC0},
        {0x8D, 0x04},
        {0x8F, 0x2C},
        {0x90, 0xEE},
        {0x9B, 0x55},
        {0x9C, 0x05},
        {0x9D, 0x18},
        {0xB2, 0x3C},
        {0xB5, 0x14},
        {0x9E, 0x90},
        {0x9F, 0x00},
        {0x81, 0x10},
        {0x8F, 0x2C},
        {0xA8, 0x02},
        {0xA7, 0x02},
        {0xA2, 0xBA, 0xD3, 0xD9, 0x75, 0x03, 0xBD, 0xF4, 0x92},
        {0x8F, 0x28},
        {0x9E, 0x10},
        {0x8E, 0x20},
        {0x8F, 0x2C},
        {0x8F, 0x28},
        {0x8E, 0x80}, // transmit
        {0x95, 0x00},
        {0x96, 0x00}, // the survey
    };
    ASSERT_GT(out.size(), head.size());
    EXPECT_EQ(std::vector<Bytes>(out.begin(), out.begin() + (long)head.size()), head);
    EXPECT_EQ(out.back(), (Bytes{0x80, 4})); // a fixed id reads no manufacturing id
    EXPECT_NE(sim::Console().find("Radio Channels: 04 08 0c\n"), std::string::npos);
    EXPECT_EQ(PROTOCOL_Binding(), 0u); // a WK2801 with a fixed id starts bound
    EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
}

TEST_F(Wk, Wk2801DataBeaconsAndHopsWithAFixedId) {
    Model.fixed_id = kFixed;
    // Magnitudes are value * 400 / 10000 with the fraction dropped: 15000 gives 600 and 7 gives 0.
    const s32 values[8] = {10000, -10000, 15000, -15000, 0, 5000, -2500, 7};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    // Cleared so that only the three failsafes set below show up in the beacons.
    memset(Model.limits, 0, sizeof(Model.limits));
    Model.limits[4].flags = CH_FAILSAFE_EN;
    Model.limits[4].failsafe = -100;
    Model.limits[7].flags = CH_FAILSAFE_EN;
    Model.limits[7].failsafe = 100;
    Model.limits[2].flags = CH_FAILSAFE_EN;
    Model.limits[2].failsafe = 0;
    Start();
    std::vector<Sent> sent = RunPackets(16);
    // Magnitudes 400 400 600 600 0 200 100 0; high bits 01 01 10 10 00 00 00 00; signs of
    // channels 2, 4 and 7.
    Bytes data = {0x90, 0x90, 0x58, 0x58, 0x5A, 0x00, 0xC8, 0x64, 0x00, 0x00, 0, 0, 0, 0x4A, 0, 0};
    // Four packets share a channel and three channels make a cycle, so the packet number wraps at
    // 12. A beacon takes the place of every eighth packet, uses up a number like the others and
    // has its own checksum start, 0x1C.
    for (int k = 0; k < 16; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].channel, kHops[(k / 4) % 3]);
        if (k % 8 == 7) continue; // beacons
        // 600 is 0x258: 0x58 goes into byte 2 and the high bits 10 into byte 4, where 0x5A reads
        // 01 01 10 10 for channels 1-4. Byte 13 holds the signs: 0x4A has bits 1, 3 and 6 set for
        // channels 2, 4 and 7.
        Bytes expected = data;
        Tail(expected, kFixedOnAir, k % 12, 0x25);
        EXPECT_EQ(sent[k].data, expected);
        if (k) {
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 2800u);
        }
    }
    // First beacon: channels 5-8 (fail_map 4, 5, 6, 7); the second 3, 2, 1, 4.
    Bytes beacon1 = {0x09, 0x1C, 0, 0, 0x40, 0xE4, 4, 8, 12, 0x1B, 0, 0, 0, 0, 0, 0};
    // Byte 0 has one bit per entry of the map: 0x09 marks channels 5 and 8. A failsafe is sent
    // plus 128, so -100 gives 0x1C in byte 1 and 100 gives 0xE4 in byte 5. Byte 4 tells the halves
    // apart, 0x40 here and 0 in the other.
    Tail(beacon1, kFixedOnAir, 7, 0x1C);
    EXPECT_EQ(sent[7].data, beacon1);
    Bytes beacon2 = {0x01, 0x80, 0, 0, 0x00, 0, 4, 8, 12, 0x1B, 0, 0, 0, 0, 0, 0};
    // Channel 3 is the first entry of this half. Its failsafe of 0 still counts as set: bit 0 is
    // on and the value is 0 + 128 = 0x80.
    Tail(beacon2, kFixedOnAir, 15 % 12, 0x1C);
    EXPECT_EQ(sent[15].data, beacon2);

    // A bind request: one beacon carries it, then the bind period ends.
    PROTOCOL_Bind();
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // The log is not cleared, so k keeps the rhythm of eight and the next 16 packets hold two
    // beacons. Only one may have 0xE4 in byte 9, where a normal beacon has 0x1B.
    size_t before = Air().size();
    sent = RunPackets(before + 16);
    int binding_beacons = 0;
    for (size_t k = before; k < before + 16; k++)
        if (k % 8 == 7) binding_beacons += sent[k].data[9] == 0xE4;
    EXPECT_EQ(binding_beacons, 1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Wk, BindPacketsAtStartThenDataForEveryVariant) {
    struct Case {
        enum Protocols protocol;
        Bytes header; // bytes 0, 1, 4, 13 and the checksum start
        u32 id;
        int bind_byte10; // -1: the id's low byte
        u8 data_start;
    } cases[] = {
        {PROTOCOL_WK2801, {0xC5, 0x34, 0x60, 0x00, 0x25}, kDerivedId, -1, 0x25},
        {PROTOCOL_WK2601, {0xB9, 0x45, 0xB0, 0xF1, 0x3A}, kDerivedId, -1, 0x3A},
        // The WK2401 sets bit 0 of its id and sends bits 1-3 of the low byte only.
        {PROTOCOL_WK2401, {0xA5, 0x23, 0xD0, 0xF0, 0x00}, kDerivedId | 1, 0x0E | 0x10, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ProtocolNames[c.protocol]);
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        Model.protocol = c.protocol;
        // Without a fixed id all three variants bind at the start, and the id comes from kMfg.
        Model.fixed_id = 0;
        Start();
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        std::vector<Sent> sent = RunPackets(5);
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            // The bind packet announces the hop channels in bytes 2, 3 and 5; header[2] lands in
            // byte 4, between them.
            Bytes expected = {c.header[0], c.header[1], 4, 8, c.header[2], 12,          0xFF, 0,
                              0,           0x32,        0, 0, 0,           c.header[3], 0,    0};
            Tail(expected, c.id, k, c.header[4], c.bind_byte10);
            EXPECT_EQ(sent[k].data, expected);
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u); // three bind packets
        // All channels centred from here.
        Bytes data(16, 0);
        int byte10 = -1;
        if (c.protocol == PROTOCOL_WK2601) {
            // Byte 9 of the first of three frames: f + 4; CH7 centred gives v1 = 512.
            data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4 + 2 * 16, 0, 0, 0, 0xFF, 0, 0};
        } else if (c.protocol == PROTOCOL_WK2401) {
            // Every field 512: bits 8-9 = 2 in both halves of each nibble.
            data = {0, 0, 0, 0, 0xAA, 0, 0, 0, 0, 0xAA, 0, 0, 0, 0xF0, 0, 0};
            // The low nibble is still 0x4F & 0x0E = 0x0E, as in the bind packets; the high nibble
            // changes from 1 to 0xE once data starts.
            byte10 = 0x0E | 0xE0;
        }
        // Numbering runs on from the bind packets, so the first data packet is number 3. As 3 % 3
        // = 0, it is also the first WK2601 frame.
        Tail(data, c.id, 3, c.data_start, byte10);
        EXPECT_EQ(sent[3].data, data);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    }
}

TEST_F(Wk, Wk2601ChannelModes) {
    Model.protocol = PROTOCOL_WK2601;
    Model.fixed_id = kFixed;
    // The third value is replaced by ch3 of the case before the protocol starts.
    const s32 values[7] = {10000, -10000, 2500, -5000, 3000, 6000, -10000};
    struct Case {
        const char *name;
        int mode, inv, limit;
        s32 ch3;
        Bytes f[3]; // bytes 2, 4, 5, 6, 7, 8, 9 for frames f = 0, 1, 2
    } cases[] = {
        // Channels 1-4 magnitudes 400 400 100 200, pairs 01 11 00 10; CH7 -100 % gives v1 = 0.
        {"5+1",
         0,
         0,
         0,
         2500,
         {{0x64, 0x72, 0, 0, 0, 1, 4},
          {0x64, 0x72, 0, 0, 0, 1, 5 + 32},
          {0x64, 0x72, 0, 0, 0, 1, 6 + 128 + 32}}},
        // v1 = 6000 * 1024 / 10000 = 614, v2 = 50 * 1024 / 100 + 1024 limited to 1023.
        {"Heli",
         1,
         1,
         50,
         2500,
         {{0x64, 0x72, 0, 0, 4, 3, 4},
          {0x64, 0x72, 0xFF, 0x66, 4, 3, 5 + 192 + 32},
          {0x64, 0x72, 0, 0, 4, 3, 6 + 128 + 32}}},
        // a = 250: t = 218, b = 1023 - 250 * 1023 / 780 = 696.
        {"6+1",
         2,
         0,
         0,
         2500,
         {{0xDA, 0x72, 0, 0, 0, 1, 4},
          {0xDA, 0x72, 0x66, 0, 0, 1, 5 + 128},
          {0xDA, 0x72, 0, 0xB8, 0, 1, 6 + 128 + 32}}},
        // a = 900: t = 218 + 120 * 293 / 220 = 377 (bit 8 into byte 4 bit 2); v2 = 614 - 614 *
        // 16 * 159 / 29300 = 561; b = 0.
        {"6+1 high throttle",
         2,
         0,
         0,
         9000,
         {{0x79, 0x76, 0, 0, 0, 1, 4},
          {0x79, 0x76, 0x31, 0, 0, 1, 5 + 128},
          {0x79, 0x76, 0, 0, 0, 1, 6 + 128}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PROTOCOL_DeInit();
        sim::ClearBusLog();
        for (int i = 0; i < 7; i++)
            Channels[i] = values[i];
        Channels[2] = c.ch3;
        Model.proto_opts[0] = (s16)c.mode;
        Model.proto_opts[1] = (s16)c.inv;
        Model.proto_opts[2] = (s16)c.limit;
        // Unlike the WK2801, this variant sends its bind packets even with a fixed id, so data
        // begins at index 3.
        Start();
        std::vector<Sent> sent = RunPackets(6);
        // Three bind packets (pkt_num 0-2), then frames f = 0, 1, 2.
        for (int k = 3; k < 6; k++) {
            SCOPED_TRACE(k);
            // In Heli frame 1, byte 5 is the low byte of v2 = 1023 (0x3FF) and byte 6 that of v1 =
            // 614 (0x266). Their bits 8-9 go into byte 9: 3 << 6 = 192 and 2 << 4 = 32, added to f
            // + 4 = 5.
            const Bytes &f = c.f[k % 3];
            Bytes expected = {0x90, 0x90, f[0], 0xC8, f[1], f[2], f[3], f[4],
                              f[5], f[6], 0,    0,    0,    0xFF, 0,    0};
            Tail(expected, kFixedOnAir, k, 0x3A);
            EXPECT_EQ(sent[k].data, expected);
        }
    }
}

TEST_F(Wk, Wk2401FullThrowStaysAtTheTopOfItsTenBits) {
    Model.protocol = PROTOCOL_WK2401;
    Model.fixed_id = kFixed;
    Channels[0] = 12500;  // v 2560: low 511, high 512: fields 1023 and 1024, sent as 1023
    Channels[1] = -12500; // fields 1 and 0
    Channels[2] = 5000;   // v 1024: low 256, high 0: fields 768 and 512
    Channels[3] = -7;     // v -1: low 0, high 1: fields 512 and 511
    Start();
    std::vector<Sent> sent = RunPackets(4);
    // The low bytes of the fields for channels 1-2 fill bytes 0-3, and their bits 8-9 fill byte 4:
    // 11 11 00 00 = 0xF0. Channels 3-4 do the same in bytes 5-9, where 768, 512, 512 and 511 give
    // 11 10 10 01 = 0xE9. Without the limit, 1024 would lose its top bit and be sent as 0.
    Bytes expected = {0xFF, 0xFF, 0x01, 0x00, 0xF0, 0x00, 0x00, 0x00,
                      0xFF, 0xE9, 0,    0,    0,    0xF0, 0,    0};
    // Byte 10 works out as (0xEF & 0x0E) | 0xE0 = 0xEE.
    Tail(expected, kFixedOnAir | 1, 3, 0x00, (kFixedOnAir & 0x0E) | 0xE0);
    EXPECT_EQ(sent[3].data, expected);
}

TEST_F(Wk, AnswersTheManagersQuestions) {
    struct Case {
        enum Protocols protocol;
        int max, def;
        bool options;
    } cases[] = {{PROTOCOL_WK2801, 8, 8, false},
                 {PROTOCOL_WK2601, 7, 6, true},
                 {PROTOCOL_WK2401, 4, 4, false}};
    // One handler answers for all three variants and goes by Model.protocol, so no start is needed
    // between cases.
    for (const Case &c : cases) {
        Model.protocol = c.protocol;
        EXPECT_EQ(PROTOCOL_HasRadio(c.protocol), 1);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_NUMCHAN), c.max);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_DEFAULT_NUMCHAN), c.def);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_GETOPTIONS) != 0, c.options);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_RESET), 0);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_DEINIT), 0);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_CURRENT_ID), 0);
        Model.fixed_id = 5;
        // A fixed id spares only the WK2801 the automatic bind; the other two answer 1 with or
        // without one.
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_CHECK_AUTOBIND), c.protocol == PROTOCOL_WK2801 ? 0 : 1);
        Model.fixed_id = 0;
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_CHECK_AUTOBIND), 1);
    }
}

} // namespace
