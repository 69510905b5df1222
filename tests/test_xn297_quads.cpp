/*
 * Checks what seven quadcopter protocols (CX10, CG023, H8-3D, Bayang, MJXq, MT99XX, Q303) send
 * through a simulated NRF24L01. Helper functions rebuild the expected packet from the model id and
 * the stick values, separately from the protocol code. A typical test clears the bus log, sets
 * Channels and Model.proto_opts, calls Start, lets RunAir collect packets and compares bytes,
 * channel and spacing. Xn297 turns an expected packet into its form on the air, while Logical
 * turns a captured one back into plain bytes. Options have to be set before Start, and tests that
 * loop call PROTOCOL_DeInit before the next Start.
 */
#include "quad_air.h"
#include "misc.h"

#include <functional>

using namespace quadair;

namespace {

const u32 kIds[3] = {0, 0x12345678, 0xCAFEBABE};
// XN297 address of the CX10 packets, and of the bind packets of MT99XX and Q303.
const Bytes kCC = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
// What the chip's own address register holds while it imitates an XN297. The real XN297 address
// travels at the front of the payload, so tests find it through Xn297() and not in tx_addr.
const Bytes kPreamble = {0x55, 0x0F, 0x71, 0x0C, 0x00};

// Channels without a given value are set to 0, so nothing from an earlier case leaks into the next
// one.
void SetChannels(const std::vector<s32> &values) {
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = i < (int)values.size() ? values[i] : 0;
}

// Channel numbers count from 1, as in CH1. A switch is on only above 0; exactly 0, or a channel
// missing from the list, is off.
bool On(const std::vector<s32> &ch, int n) {
    return n <= (int)ch.size() && ch[n - 1] > 0;
}
// Value of channel n, counted from 1 and held within -10000 to 10000; a missing channel reads 0.
// The packet models take their sticks through this, so out-of-range input is expected to stop at
// the ends.
s32 Ch(const std::vector<s32> &ch, int n) {
    s32 v = n <= (int)ch.size() ? ch[n - 1] : 0;
    return v > 10000 ? 10000 : v < -10000 ? -10000 : v;
}

// ---- CX10 ----

struct Cx10Ids {
    // The four id bytes sent in bytes 1 to 4 of each packet.
    Bytes txid;
    Bytes channels;
};
// Works out the transmitter id and the four data channels. Formats 3 and 7 use fixed channels; the
// others take them from the nibbles of the first two id bytes.
Cx10Ids Cx10For(u32 fixed_id, int format) {
    u32 s = IdState(fixed_id);
    Cx10Ids r;
    // The remainder keeps the second byte below 48, so its high nibble is 0 to 2 and the last
    // channel computed below stays within 0x40 to 0x42.
    r.txid = {(u8)(s >> 24), (u8)(((s >> 16) & 0xFF) % 48), (u8)(s >> 8), (u8)s};
    if (format == 3)
        r.channels = {0x46, 0x48, 0x4A, 0x4C};
    else if (format == 7)
        r.channels = {0x48, 0x4A, 0x4C, 0x4E};
    else
        r.channels = {(u8)((r.txid[0] & 0x0F) + 3), (u8)((r.txid[0] >> 4) + 0x16),
                      (u8)((r.txid[1] & 0x0F) + 0x2D), (u8)(0x40 | (r.txid[1] >> 4))};
    return r;
}

// Builds the plain CX10 packet for one format. The common part is written first, then the switch
// adds to or overwrites it, so the order of the two matters.
Bytes Cx10Packet(int format, const Bytes &txid, const std::vector<s32> &ch, bool bind) {
    int size = format == 1 ? 19 : (format == 3 || format == 7) ? 21 : 15;
    // Offset of the first stick byte. Format 1 keeps four more bytes in front of the sticks for
    // the receiver's id, which moves everything behind them by four.
    int o = format == 1 ? 9 : 5;
    Bytes p(size, 0);
    p[0] = bind ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++)
        p[1 + i] = txid[i];
    // Maps a stick to 1000-2000 with integer division, which cuts toward zero: 9999 gives 499 +
    // 1500 = 1999 and 1 gives 1500.
    auto v = [&](int n) { return Ch(ch, n) * 500 / 10000 + 1500; };
    s32 a = v(1), e = 3000 - v(2), t = v(3), r = 3000 - v(4);
    // These lines turn a direction round for certain formats. As elevator and rudder already start
    // out as 3000 - v, a second reversal gives the plain value back.
    if (format == 2 || format == 3 || format == 7 || format == 4 || format == 5) a = 3000 - a;
    if (format == 3 || format == 7) r = 3000 - r;
    if (format == 4 || format == 5 || format == 6) e = 3000 - e;
    s32 vals[4] = {a, e, t, r};
    for (int i = 0; i < 4; i++) {
        // Low byte first: 1500 is 0x05DC and goes out as DC 05.
        p[o + 2 * i] = (u8)vals[i];
        p[o + 2 * i + 1] = (u8)(vals[i] >> 8);
    }
    // The rudder value is at most 2000 (0x7D0), so bit 0x10 of its high byte is free to carry a
    // switch.
    if (On(ch, 6)) p[o + 7] |= 0x10;
    // Three steps from CH5: 0 or less gives 0, 1 to 4999 gives 1, and 5000 or more gives 2. This
    // is byte 13, or byte 17 in format 1; formats 3 and 7 overwrite it below.
    p[o + 8] = Ch(ch, 5) >= 5000 ? 2 : Ch(ch, 5) > 0 ? 1 : 0;
    switch (format) {
    case 1:
        if (!On(ch, 7)) p[17] |= 0x10;
        if (On(ch, 8)) p[17] |= 0x08;
        // While binding, the place of the receiver's id is filled with FF and byte 9 is cleared.
        // This overwrites the low aileron byte written above, so it has to come after the sticks.
        if (bind) {
            for (int i = 5; i < 9; i++)
                p[i] = 0xFF;
            p[9] = 0;
        }
        break;
    case 2:
        if (On(ch, 9)) p[13] |= 0x04;
        p[14] = (On(ch, 7) ? 4 : 0) | (On(ch, 8) ? 2 : 0);
        break;
    case 3:
    case 7: {
        bool q282 = format == 3;
        // Plain assignment drops the CH5 step stored above; in these two formats CH5 is a bit of
        // byte 14 instead.
        p[13] = (q282 ? 0x03 : 0x02) | (On(ch, 10) ? 0x80 : 0);
        u8 f = (On(ch, 6) ? 0x80 : 0) | (On(ch, 5) ? 0x40 : 0) |
               (On(ch, 7) ? (q282 ? 0x10 : 0x01) : 0) | (On(ch, 8) ? (q282 ? 0x21 : 0x10) : 0) |
               (On(ch, 9) ? 0x08 : 0) | (On(ch, 11) ? 0x04 : 0) | (On(ch, 12) ? 0x02 : 0);
        p[14] = f;
        Bytes tail = q282 ? Bytes{0x10, 0x10, 0xAA, 0xAA, 0, 0} : Bytes{0x10, 0x10, 0, 0, 0, 0};
        for (int i = 0; i < 6; i++)
            p[15 + i] = tail[i];
        break;
    }
    case 4:
        p[14] = (On(ch, 7) ? 0x08 : 0) | (On(ch, 8) ? 0x10 : 0);
        break;
    case 5:
        p[14] = On(ch, 7) ? 0x08 : 0;
        // CH6 has two levels here. From 1 to 5000 it stays as the bit in byte 12; above 5000 that
        // bit is taken back and one in byte 14 is set in its place.
        if (Ch(ch, 6) > 5000) {
            p[12] &= ~0x10;
            p[14] |= 0x10;
        }
        break;
    case 6:
        if (On(ch, 7)) p[13] |= 0x80;
        if (On(ch, 10)) p[13] |= 0x04;
        p[14] = (On(ch, 8) ? 0x01 : 0) | (On(ch, 9) ? 0x20 : 0);
        break;
    }
    return p;
}

// Adds nothing to NrfProtocol; it gives these tests a suite name of their own.
class Xn297Quads : public NrfProtocol {};

TEST_F(Xn297Quads, Cx10GreenBindsOnChannel2ThenHopsTheIdsFourChannels) {
    const std::vector<s32> ch = {10000, -10000, 5000, 0, 6000, 1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        // Packets are counted from index 0 for each id, so those of the previous run must be gone.
        sim::ClearBusLog();
        SetChannels(ch);
        Start(PROTOCOL_CX10, 12, id);
        EXPECT_EQ(PROTOCOL_Binding(), 1316u * 436 / 100000); // 5 ms
        std::vector<Air> air = RunAir(10);
        ASSERT_GE(air.size(), 10u);
        Cx10Ids ids = Cx10For(id, 0);
        for (size_t k = 0; k < 10; k++) {
            SCOPED_TRACE(k);
            // The first four packets are bind packets. The hop counter for data starts at 0 after
            // them, so packet 4 uses the first channel and packet 8 uses it again.
            bool bind = k < 4;
            Bytes logical = Cx10Packet(0, ids.txid, ch, bind);
            EXPECT_EQ(Logical(air[k].payload), logical);
            EXPECT_EQ(air[k].payload, Xn297(kCC, logical));
            EXPECT_EQ(air[k].channel, bind ? 2 : ids.channels[(k - 4) % 4]);
            EXPECT_EQ(air[k].tx_addr, kPreamble);
            EXPECT_EQ(air[k].config & 0x0B, 0x02); // powered transmitter, chip CRC off
        }
        // The difference is the packet period in microseconds, despite the field's name.
        EXPECT_EQ(air[1].ms - air[0].ms, 1316u);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Xn297Quads, Cx10GreenCentredAndEdgeSticks) {
    // The second and third rows also straddle the CH5 threshold: 4999 must give step 1 and 10000
    // step 2. The last row checks the rounding next to the centre and next to the ends.
    const std::vector<std::vector<s32>> cases = {
        {0, 0, 0, 0},
        {-10000, 10000, -10000, 10000, 4999, 0},
        {25000, -25000, 32767, -32768, 10000, 10000}, // beyond 100 % held at the ends
        {1, -1, 9999, -9999, 1, -1},
    };
    for (const auto &ch : cases) {
        sim::ClearBusLog();
        SetChannels(ch);
        Start(PROTOCOL_CX10, 12, 7);
        std::vector<Air> air = RunAir(5);
        ASSERT_GE(air.size(), 5u);
        EXPECT_EQ(Logical(air[4].payload), Cx10Packet(0, Cx10For(7, 0).txid, ch, false));
        PROTOCOL_DeInit();
    }
    // All centred: 1500 each, elevator and rudder as 3000 - 1500.
    SetChannels({});
    sim::ClearBusLog();
    Start(PROTOCOL_CX10, 12, 7);
    std::vector<Air> air = RunAir(5);
    Bytes p = Logical(air[4].payload);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(p[5 + 2 * i], 0xDC);
        EXPECT_EQ(p[6 + 2 * i], 0x05);
    }
}

TEST_F(Xn297Quads, Cx10EveryFormatHasItsLayout) {
    // CH6 at 6000, 4000 and 1 covers both sides of format 5's 5000 limit, and CH5 at 1, -1 and
    // 5000 covers its three steps.
    const std::vector<std::vector<s32>> switches = {
        {3000, -2000, 100, -100, 1, 6000, 1, 1, 1, 1, 1, 1},
        {3000, -2000, 100, -100, -1, 4000, -1, -1, -1, -1, -1, -1},
        {0, 0, 0, 0, 5000, 1, 1, -1, 1, -1, 1, -1},
    };
    // Format 1 is absent because it does not leave binding after a fixed number of packets; the
    // next test covers it.
    for (int format : {0, 2, 3, 4, 5, 6, 7}) {
        for (const auto &ch : switches) {
            SCOPED_TRACE(format);
            sim::ClearBusLog();
            SetChannels(ch);
            Model.proto_opts[0] = (s16)format;
            Start(PROTOCOL_CX10, 12, 0x0BADCAFE);
            std::vector<Air> air = RunAir(6);
            ASSERT_GE(air.size(), 6u);
            Cx10Ids ids = Cx10For(0x0BADCAFE, format);
            EXPECT_EQ(Logical(air[0].payload), Cx10Packet(format, ids.txid, ch, true));
            EXPECT_EQ(Logical(air[5].payload), Cx10Packet(format, ids.txid, ch, false));
            // Packet 5 is the second data packet, hence the second channel.
            EXPECT_EQ(air[5].channel, ids.channels[1]);
            PROTOCOL_DeInit();
        }
    }
}

TEST_F(Xn297Quads, Cx10BlueAOffersBindPacketsAndListensUntilTheReceiverAnswers) {
    const std::vector<s32> ch = {2000, 0, -3000, 0, 0, 0, 1, 1};
    SetChannels(ch);
    Model.proto_opts[0] = 1;
    Start(PROTOCOL_CX10, 12, 99);
    // The largest value stands for binding without an end: it lasts until a receiver answers.
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    std::vector<Air> air = RunAir(3);
    ASSERT_GE(air.size(), 3u);
    Cx10Ids ids = Cx10For(99, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(air[k].channel, 2);
        EXPECT_EQ(Logical(air[k].payload), Cx10Packet(1, ids.txid, ch, true));
    }
    EXPECT_EQ(air[1].ms - air[0].ms, 6000u);
    // After each offer the chip listens (receiver, chip CRC off).
    bool listened = false;
    for (const Bytes &p : Periods(NRF24L01))
        if (p == Bytes{0x20, 0x03}) listened = true;
    EXPECT_TRUE(listened);

    // The receiver answers with its id in bytes 5-8 and byte 9 = 1: data follow, keeping it.
    Bytes answer = Cx10Packet(1, ids.txid, ch, true);
    answer[5] = 0x11;
    answer[6] = 0x22;
    answer[7] = 0x33;
    answer[8] = 0x44;
    answer[9] = 1;
    // Bytes as the chip would hold them: bit-reversed and whitened.
    Bytes fifo;
    // The whitening index starts at 5 because the five address bytes in front of the payload use
    // up the first five values.
    for (size_t i = 0; i < answer.size(); i++)
        fifo.push_back((u8)(Reverse(answer[i]) ^ kScramble[5 + i]));
    // Status bit 0x40 is the NRF24L01's flag for received data; with it set, the protocol goes on
    // to read the payload prepared in the next line.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, fifo);
    size_t before = RunAir(0).size();
    sim::Advance(20000);
    air = Packets();
    // More than one new packet is required, so that the last one was sent after the answer had
    // been taken in.
    ASSERT_GT(air.size(), before + 1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Bytes data = Logical(air.back().payload);
    Bytes expected = Cx10Packet(1, ids.txid, ch, false);
    // Only the four receiver id bytes are carried over. Byte 9, which was 1 in the answer, holds
    // the low aileron byte again in a data packet.
    for (int i = 5; i < 9; i++)
        expected[i] = answer[i];
    EXPECT_EQ(data, expected);
}

// ---- CG023 ----

Bytes Cg023Packet(int format, bool dyn, const Bytes &txid, const std::vector<s32> &ch, bool bind) {
    Bytes p(15, 0);
    p[0] = bind ? 0xAA : 0x55;
    p[1] = txid[0];
    p[2] = txid[1];
    p[5] = (u8)Scale(Ch(ch, 3), 0, 255);
    // The rudder has two separate ranges: 0 up to 60 for one side and about 128 up to 188 for the
    // other. Centre counts as the first side and gives 0.
    p[6] = Ch(ch, 4) < 1 ? (u8)Scale(Ch(ch, 4), 60, -60) : (u8)Scale(Ch(ch, 4), 68, 188);
    p[7] = (u8)Scale(Ch(ch, 2), 187, 67);
    p[8] = (u8)Scale(Ch(ch, 1), 67, 187);
    p[9] = 0x20;
    if (dyn) {
        p[10] = (u8)Scale(Ch(ch, 4), 16, 48);
        p[11] = (u8)Scale(Ch(ch, 2), 96, 32);
        p[12] = (u8)Scale(Ch(ch, 1), 96, 32);
    } else {
        p[10] = 0x20;
        p[11] = 0x40;
        p[12] = 0x40;
    }
    if (format == 0) {
        p[13] = (On(ch, 5) ? 0x50 : 0x40) | (On(ch, 6) ? 1 : 0) | (On(ch, 7) ? 8 : 0) |
                (On(ch, 8) ? 4 : 0) | (On(ch, 9) ? 2 : 0);
    } else {
        // Mirrors the aileron byte, since -p - 2 in eight bits equals 254 - p: 187 becomes 67, 67
        // becomes 187 and the centre 127 stays.
        p[8] = (u8)(-p[8] - 2);
        p[13] = (On(ch, 6) ? 0x09 : 0x08) | (On(ch, 7) ? 0x80 : 0) | (On(ch, 8) ? 0x40 : 0) |
                (On(ch, 9) ? 0x20 : 0);
    }
    return p;
}

TEST_F(Xn297Quads, Cg023IdFromTheFixedIdsCrcAndItsOneDataChannel) {
    const Bytes addr = {0x26, 0xA8, 0x67, 0x35, 0xCC};
    const std::vector<s32> ch = {5000, -5000, 10000, -10000, 1, 1, -1, 1, 1};
    for (u32 id : {0x00000001u, 0x12345678u, 0xCAFEBABEu}) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Start(PROTOCOL_CG023, 9, id);
        u32 t = Crc(&id, 4);
        // The first id byte lies between 0x80 and 0xBF, and 0xAA is replaced by 0xAB. As the data
        // channel is this byte minus 125, it falls between 3 and 66.
        u8 t0 = (u8)((t & 0x3F) | 0x80);
        if (t0 == 0xAA) t0 = 0xAB;
        Bytes txid = {t0, (u8)(t >> 8)};
        // Twenty bind packets, 8200 microseconds apart, make 164 ms.
        EXPECT_EQ(PROTOCOL_Binding(), 8200u * 20 / 1000);
        std::vector<Air> air = RunAir(22);
        ASSERT_GE(air.size(), 22u);
        for (size_t k = 0; k < 22; k++) {
            bool bind = k < 20;
            Bytes logical = Cg023Packet(0, false, txid, ch, bind);
            EXPECT_EQ(air[k].payload, Xn297(addr, logical));
            EXPECT_EQ(air[k].channel, bind ? 0x2D : (u8)(t0 - 125));
        }
        EXPECT_EQ(air[21].ms - air[20].ms, 8200u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Xn297Quads, Cg023HoldsValuesBeyondFullDeflectionAndHonoursItsOptions) {
    struct Case {
        int format;
        bool dyn;
        std::vector<s32> ch;
        // These values are already within range, so Ch leaves them alone and the expectation does
        // not depend on the model's own limiting.
        std::vector<s32> as; // what the packet must equal
    } cases[] = {
        {0, false, {15000, -15000, 32000, -32000}, {10000, -10000, 10000, -10000}},
        {0, false, {-12000, 12000, -10001, 10001}, {-10000, 10000, -10000, 10000}},
        {0, true, {3000, -7000, 0, 1}, {3000, -7000, 0, 1}},
        {0, true, {20000, 0, 0, -20000}, {10000, 0, 0, -10000}},
        {1, false, {-10000, 0, 0, 0, 0, 1, 1, 1, 1}, {-10000, 0, 0, 0, 0, 1, 1, 1, 1}},
        {1, true, {10000, 200, -300, 400}, {10000, 200, -300, 400}},
    };
    for (const Case &c : cases) {
        sim::ClearBusLog();
        SetChannels(c.ch);
        Model.proto_opts[0] = (s16)c.format;
        Model.proto_opts[1] = c.dyn ? 1 : 0;
        Start(PROTOCOL_CG023, 9, 5);
        std::vector<Air> air = RunAir(22);
        ASSERT_GE(air.size(), 22u);
        u32 id = 5, t = Crc(&id, 4);
        u8 t0 = (u8)((t & 0x3F) | 0x80);
        if (t0 == 0xAA) t0 = 0xAB;
        Bytes logical = Cg023Packet(c.format, c.dyn, {t0, (u8)(t >> 8)}, c.as, false);
        EXPECT_EQ(Logical(air[20].payload), logical);
        // Format 1 sends twice as often as format 0.
        u32 period = c.format == 1 ? 4100 : 8200;
        EXPECT_EQ(air[21].ms - air[20].ms, period);
        // The step after the last bind packet ends binding and sends nothing.
        EXPECT_EQ(air[20].ms - air[19].ms, 2 * period);
        PROTOCOL_DeInit();
    }
}

// ---- H8-3D ----

TEST_F(Xn297Quads, H83dChannelsFromTheIdAndItsRudderDeadbandAndStickCommands) {
    const Bytes addr = {0xC4, 0x57, 0x09, 0x65, 0x21};
    // The first four cases mark the edges of the rudder's dead zone: 166 either way still gives 0,
    // and 167 is the first value to count. Case five has CH5 to CH10 on and CH11 low; case six has
    // CH11 high alone. The last two hold the sticks in corners, which sets a command bit in byte
    // 18 besides moving the stick bytes.
    struct Case {
        std::vector<s32> ch;
        u8 rudder, f17, f18;
    } cases[] = {
        {{0, 0, 0, 166}, 0, 0x04, 0x00},
        {{0, 0, 0, -166}, 0, 0x04, 0x00},
        {{0, 0, 0, 167}, (u8)Scale(167, 68, 188), 0x04, 0x00},
        {{0, 0, 0, -167}, (u8)Scale(-167, 60, -60), 0x04, 0x00},
        {{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, -6000}, 0, 0x0C | 0x01 | 0x10 | 0x20, 0x40 | 0x80 | 0x08},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6000}, 0, 0x04, 0x04},
        // throttle down, rudder and aileron right, elevator down: 0x20
        {{10000, -10000, -10000, 10000}, 188, 0x04, 0x20},
        // throttle down, rudder left, elevator and aileron down-left: 0x10
        {{-10000, -10000, -10000, -10000}, 60, 0x04, 0x10},
    };
    for (u32 id : kIds) {
        u32 s = IdState(id);
        Bytes txid = {(u8)(s >> 24), (u8)(s >> 16), (u8)(s >> 8), (u8)s};
        Bytes chans;
        // The sum of the two nibbles modulo 15 picks a channel inside a band of 15, one band per
        // id byte: 6-20, 21-35, 36-50 and 51-65, so no channel appears twice. An id byte of 0x78
        // gives 15 % 15 = 0, the bottom of its band.
        for (int i = 0; i < 4; i++)
            chans.push_back((u8)(15 * i + ((txid[i] >> 4) + (txid[i] & 0x0F)) % 15 + 6));
        for (const Case &c : cases) {
            SCOPED_TRACE(id);
            sim::ClearBusLog();
            SetChannels(c.ch);
            Start(PROTOCOL_H8_3D, 11, id);
            std::vector<Air> air = RunAir(15);
            ASSERT_GE(air.size(), 15u);
            Bytes bind(20, 0);
            bind[0] = 0x13;
            for (int i = 0; i < 4; i++)
                bind[1 + i] = txid[i];
            bind[7] = 1;
            bind[8] = Sum(txid, 0, 4);
            EXPECT_EQ(air[0].payload, Xn297(addr, bind));
            EXPECT_EQ(air[0].channel, chans[0]);
            for (int k = 10; k < 15; k++) {
                // Data packets share the id and its sum in byte 8 with the bind packet, so the
                // copy keeps bytes 1 to 4 and 8.
                Bytes d = bind;
                // Byte 5 names the position in the channel list that this packet is sent on.
                d[5] = (u8)((k - 10) % 4);
                d[6] = 8;
                d[7] = 3;
                d[9] = (u8)Scale(Ch(c.ch, 3), 0, 255);
                d[10] = c.rudder;
                d[11] = (u8)Scale(Ch(c.ch, 2), 67, 187);
                d[12] = (u8)Scale(Ch(c.ch, 1), 67, 187);
                for (int i = 13; i < 17; i++)
                    d[i] = 0x20;
                d[17] = c.f17;
                d[18] = c.f18;
                // Covers bytes 9 onward, so it has to be taken after the sticks and flags are in
                // place.
                d[19] = Sum(d, 9, 19);
                EXPECT_EQ(Logical(air[k].payload), d);
                EXPECT_EQ(air[k].channel, chans[(k - 10) % 4]);
            }
            EXPECT_EQ(air[11].ms - air[10].ms, 450u);
            PROTOCOL_DeInit();
        }
    }
}

} // namespace

namespace {

// Gives the XN297 layer an address shorter than three bytes and checks the raw bytes written to
// the chip.
TEST_F(Xn297Quads, ATwoByteXn297AddressIsPaddedNotReadPastItsEnd) {
    NRF24L01_Initialize();
    XN297_Configure(0x0E);
    // On the heap, so that the sanitizer sees a read past the two bytes.
    std::vector<u8> two = {0x12, 0x34};
    XN297_SetTXAddr(two.data(), 2);
    sim::ClearBusLog();
    u8 payload[1] = {0x80};
    XN297_WritePayload(payload, 1);
    std::vector<Bytes> periods = Periods(NRF24L01);
    ASSERT_EQ(periods.size(), 1u);
    const Bytes &f = periods[0];
    ASSERT_GE(f.size(), 6u);
    EXPECT_EQ(f[0], NRF24L01_A0_TX_PAYLOAD);
    EXPECT_EQ(f[1], 0x55); // the preamble of a 3-byte address
    // The address goes out last byte first, so the added zero leads: 00 34 12, each byte whitened.
    EXPECT_EQ(f[2], 0x00 ^ kScramble[0]);
    EXPECT_EQ(f[3], 0x34 ^ kScramble[1]);
    EXPECT_EQ(f[4], 0x12 ^ kScramble[2]);
    // Payload bytes are bit-reversed before whitening, so 0x80 becomes 0x01. Three address bytes
    // came first, hence whitening index 3 rather than the 5 of a full address.
    EXPECT_EQ(f[5], 0x01 ^ kScramble[3]);
}

} // namespace

namespace {

// ---- Bayang ----

struct BayangIds {
    Bytes txid, addr, channels;
};
// Derives id, address and channels by stepping one generator. The order and the number of steps
// are part of the result: the id and first address byte come from the start state, the other
// address bytes after four steps, the channels after four more.
BayangIds BayangFor(u32 id) {
    u32 s = IdState(id);
    BayangIds r;
    r.txid = {(u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24)};
    r.addr = {(u8)s};
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    for (int i = 0; i < 4; i++)
        r.addr.push_back((u8)(s >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    // The base lies between 0x10 and 0x2F. With 0x20 and 0x40 added, the three channels stay in
    // separate ranges up to 0x6F, clear of the leading channel 0.
    u8 c = (u8)((s & 0x1F) + 0x10);
    r.channels = {0, c, (u8)(c + 0x20), (u8)(c + 0x40)};
    return r;
}

// Stores a 10-bit value in two bytes. The low two bits of the first byte are the value's top bits;
// its upper six bits repeat the value's six highest bits. 512 gives 0x82 0x00 and 1023 gives 0xFF
// 0xFF.
void Put10(Bytes &p, int at, s32 v) {
    p[at] = (u8)((v >> 8) | ((v >> 2) & 0xFC));
    p[at + 1] = (u8)v;
}

Bytes BayangData(const BayangIds &ids, const std::vector<s32> &ch) {
    Bytes p(15, 0);
    p[0] = 0xA5;
    p[1] = 0xFA;
    p[2] = (On(ch, 7) ? 0x20 : 0) | (On(ch, 8) ? 0x10 : 0) | (On(ch, 6) ? 0x08 : 0) |
           (On(ch, 9) ? 0x02 : 0) | (On(ch, 10) ? 0x01 : 0);
    p[3] = On(ch, 5) ? 0x80 : 0;
    Put10(p, 4, Scale(Ch(ch, 1), 1023, 0));
    Put10(p, 6, Scale(Ch(ch, 2), 0, 1023));
    s32 t = Scale(Ch(ch, 3), 0, 1023);
    // Throttle does not repeat its top bits: the upper part is the constant 0x7C, and the two
    // value bits fit below it. Full throttle gives 0x7F 0xFF.
    p[8] = (u8)((t >> 8) + 0x7C);
    p[9] = (u8)t;
    Put10(p, 10, Scale(Ch(ch, 4), 1023, 0));
    p[12] = ids.txid[2];
    p[13] = 0x0A;
    // The sum covers all the bytes before it, so it is written last.
    p[14] = Sum(p, 0, 14);
    return p;
}

TEST_F(Xn297Quads, BayangHandsItsAddressAndChannelsOverInTheBindPacket) {
    const std::vector<s32> ch = {10000, -10000, 2500, -2500, 1, 1, 1, -1, 1, 1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Model.proto_opts[0] = 0;
        Start(PROTOCOL_BAYANG, 11, id);
        // Ten bind packets at 450 microseconds are 4.5 ms, reported as 4.
        EXPECT_EQ(PROTOCOL_Binding(), 4u);
        std::vector<Air> air = RunAir(16);
        ASSERT_GE(air.size(), 16u);
        BayangIds ids = BayangFor(id);
        Bytes bind(15, 0);
        bind[0] = 0xA4;
        for (int i = 0; i < 5; i++)
            bind[1 + i] = ids.addr[i];
        for (int i = 0; i < 4; i++)
            bind[6 + i] = ids.channels[i];
        for (int i = 0; i < 3; i++)
            bind[10 + i] = ids.txid[i];
        bind[13] = 0x0A;
        bind[14] = Sum(bind, 0, 14);
        // The receiver does not know the address or the channels yet, so binding uses a fixed
        // address and channel 0 and carries both in the packet. Data then use that address, again
        // starting on channel 0.
        for (int k = 0; k < 10; k++) {
            EXPECT_EQ(air[k].payload, Xn297({0, 0, 0, 0, 0}, bind));
            EXPECT_EQ(air[k].channel, 0);
        }
        for (int k = 10; k < 16; k++) {
            EXPECT_EQ(air[k].payload, Xn297(ids.addr, BayangData(ids, ch)));
            EXPECT_EQ(air[k].channel, ids.channels[(k - 10) % 4]);
        }
        EXPECT_EQ(air[11].ms - air[10].ms, 450u);
        PROTOCOL_DeInit();
    }
}

// A receiver packet with a valid sum; the arguments fill bytes 3 to 7, the ones the telemetry test
// looks at.
Bytes BayangTelemetry(u8 b3, u8 b4, u8 b5, u8 b6, u8 b7) {
    Bytes t(15, 0);
    t[0] = 0x85;
    t[3] = b3;
    t[4] = b4;
    t[5] = b5;
    t[6] = b6;
    t[7] = b7;
    t[14] = Sum(t, 0, 14);
    return t;
}

// The bytes the chip holds for an XN297 payload behind a 5-byte address.
Bytes Fifo(const Bytes &logical) {
    Bytes f;
    for (size_t i = 0; i < logical.size(); i++)
        f.push_back((u8)(Reverse(logical[i]) ^ kScramble[5 + i]));
    return f;
}

TEST_F(Xn297Quads, BayangWithTelemetrySendsOneCallInFiveAndReadsTheReceiversVoltages) {
    Model.proto_opts[0] = 1;
    Start(PROTOCOL_BAYANG, 11, 3);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 888);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 888);
    std::vector<Air> air = RunAir(12);
    ASSERT_GE(air.size(), 12u);
    // With telemetry on, bind packets start with 0xA3 instead of 0xA4.
    EXPECT_EQ(Logical(air[0].payload)[0], 0xA3);
    EXPECT_EQ(air[11].ms - air[10].ms, 5 * 450u);

    // A packet with a wrong sum changes nothing; a good one sets the four values.
    Bytes bad = BayangTelemetry(0x0D, 0x34, 0x02, 0x10, 21);
    bad[14] ^= 1;
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, Fifo(bad));
    sim::Advance(5 * 450);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 888);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1));

    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD,
                       Fifo(BayangTelemetry(0x0D, 0x34, 0x02, 0x10, 21)));
    sim::Advance(5 * 450);
    // The high byte 0x0D contributes only 5, so its bit 3 is not part of the voltage. Below, 0x02
    // and 0x10 give 0x210, and byte 7, 21, is reported doubled as 42.
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 0x534);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x210);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], 42);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], 100);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1));
}

// ---- MJXq ----

u8 Mjx(s32 v) {
    u8 m = (u8)((v < 0 ? -v : v) * 127 / 10000);
    return v < 0 ? (u8)(0x80 | m) : m;
}

// Builds the plain 16-byte MJXq packet. The pan argument is used only by formats other than 1 and
// 2, which place it in byte 10.
Bytes MjxPacket(int format, const Bytes &txid, const std::vector<s32> &ch, bool bind, u8 pan = 0) {
    Bytes p(16, 0);
    s32 t = Ch(ch, 3);
    u8 m = (u8)((t < 0 ? -t : t) * 127 / 10000);
    // Throttle runs without a gap through the centre: -10000 gives 0x00, -1 gives 0x7F, 0 gives
    // 0x80 and 10000 gives 0xFF.
    p[0] = t < 0 ? (u8)(0x7F - m) : (u8)(0x80 + m);
    p[1] = Mjx(Ch(ch, 4));
    p[2] = Mjx(Ch(ch, 2)) ^ 0x80;
    p[3] = Mjx(Ch(ch, 1));
    p[4] = 0x40;
    // Turns a sign-and-magnitude byte into a rising 0x00-0x7F scale: 0x7F becomes 0, 0x00 becomes
    // 0x3F, 0x80 becomes 0x40 and 0xFF becomes 0x7F. CH9 holds both trims at 0x40.
    auto trim = [](u8 b) { return b & 0x80 ? (u8)(b >> 1) : (u8)((0x7F - b) >> 1); };
    p[5] = On(ch, 9) ? 0x40 : trim(p[2]);
    p[6] = On(ch, 9) ? 0x40 : trim(p[3]);
    for (int i = 0; i < 3; i++)
        p[7 + i] = txid[i];
    u8 f14 = 0;
    if (format == 1) {
        if (Ch(ch, 5) < 0) p[10] = 0x02;
        if (On(ch, 10)) p[11] = 1;
        f14 = (On(ch, 6) ? 0x06 : 0x02) | (On(ch, 11) ? 0x10 : 0) | (On(ch, 9) ? 0x20 : 0);
    } else if (format == 2) {
        p[10] = (Ch(ch, 5) < 0 ? 0x12 : 0x10) | (On(ch, 11) ? 1 : 0);
        f14 = (On(ch, 6) ? 0x06 : 0x02) | (On(ch, 7) ? 0x08 : 0) | (On(ch, 8) ? 0x10 : 0);
    } else {
        p[10] = (u8)(pan + (On(ch, 9) ? 1 : 0) + (On(ch, 10) ? 2 : 0));
        f14 = 0x04 | (On(ch, 6) ? 0x01 : 0) | (On(ch, 7) ? 0x08 : 0) | (On(ch, 8) ? 0x10 : 0) |
              (Ch(ch, 5) < 0 ? 0x20 : 0);
        // Format 4 starts from the shared flags, then removes 0x04 and the bit for a negative CH5;
        // a positive CH5 sets 0x02 instead.
        if (format == 4) {
            p[10] |= 0x40;
            f14 &= ~0x24;
            if (Ch(ch, 5) > 0) f14 |= 0x02;
        }
    }
    // A bind packet differs from a data packet only in this byte and in the sum that follows from
    // it.
    p[14] = bind ? 0xC0 : f14;
    p[15] = Sum(p, 0, 15);
    return p;
}

TEST_F(Xn297Quads, MjxqWlh08IdFromTheGeneratorTwoPacketsPerChannel) {
    const Bytes addr = {0x6D, 0x6A, 0x77, 0x77, 0x77};
    const Bytes chans = {0x12, 0x22, 0x32, 0x42};
    const std::vector<s32> ch = {-10000, 10000, -3000, 4000, -1, 1, 1, -1, 1, 1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Model.proto_opts[0] = 0;
        Start(PROTOCOL_MJXQ, 12, id);
        EXPECT_EQ(PROTOCOL_Binding(), 3u);
        std::vector<Air> air = RunAir(26);
        ASSERT_GE(air.size(), 26u);
        u32 s = IdState(id);
        // The low three bits of the first id byte are cleared.
        Bytes txid = {(u8)((s >> 16) & 0xF8), (u8)(s >> 8), (u8)s};
        for (int k = 0; k < 26; k++) {
            bool bind = k < 20;
            EXPECT_EQ(air[k].payload, Xn297(addr, MjxPacket(0, txid, ch, bind)));
            // Two packets in a row share a channel, so the pattern repeats every eight. The count
            // runs on from binding into data: packet 20 is at position 4 and uses the third
            // channel.
            EXPECT_EQ(air[k].channel, chans[(k % 8) / 2]);
        }
        EXPECT_EQ(air[1].ms - air[0].ms, 150u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Xn297Quads, MjxqTableFormatsAndThePlainH26) {
    const std::vector<s32> ch = {5000, -5000, 10000, 0, -1, 1, -1, 1, -1, 1, 1, -6000};
    // Ids, addresses and channels are literals here, tied to the fixed_id of each case, instead of
    // being computed from IdState as for format 0.
    struct Case {
        int format;
        u32 fixed_id;
        Bytes txid, addr, data_channels;
        bool xn297;
        u8 rf_setup_rate; // bits 5 and 3
    } cases[] = {
        {1,
         4,
         {0xC8, 0x6E, 0x02},
         {0x6D, 0x6A, 0x73, 0x73, 0x73},
         {0x0A, 0x3C, 0x36, 0x3F},
         true,
         0},
        {2,
         3,
         {0xF8, 0x4F, 0x1C},
         {0x6D, 0x6A, 0x73, 0x73, 0x73},
         {0x0A, 0x46, 0x3A, 0x42},
         true,
         0},
        {5,
         10,
         {0x24, 0x36, 0x00},
         {0x6D, 0x6A, 0x77, 0x77, 0x77},
         {0x32, 0x3E, 0x42, 0x4E},
         true,
         0x20},
        {3,
         5,
         {0x48, 0x6A, 0x40},
         {0x6D, 0x6A, 0x77, 0x77, 0x77},
         {0x32, 0x3E, 0x42, 0x4E},
         false,
         0},
        {4,
         5,
         {0xA4, 0x03, 0x00},
         {0x6D, 0x6A, 0x77, 0x77, 0x77},
         {0x47, 0x42, 0x37, 0x32},
         false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        sim::ClearBusLog();
        SetChannels(ch);
        Model.proto_opts[0] = (s16)c.format;
        Start(PROTOCOL_MJXQ, 12, c.fixed_id);
        std::vector<Air> air = RunAir(28);
        ASSERT_GE(air.size(), 28u);
        // Packet 21 has bit 0x10 of the pan/tilt count set: CH12 below -50 % gives 0x20.
        Bytes bind = MjxPacket(c.format, c.txid, ch, true);
        Bytes data = MjxPacket(c.format, c.txid, ch, false, c.xn297 ? 0 : 0x20);
        if (c.xn297) {
            EXPECT_EQ(air[0].payload, Xn297(c.addr, bind));
            EXPECT_EQ(air[20].payload, Xn297(c.addr, data));
        } else {
            // Without XN297 coding the payload is sent as it is, and the address sits in the
            // chip's own register, so it needs the separate check below.
            EXPECT_EQ(air[0].payload, MjxPacket(c.format, c.txid, ch, true));
            EXPECT_EQ(air[20].payload, data);
            EXPECT_EQ(air[20].tx_addr, c.addr);
        }
        // These are the NRF24L01+ data rate bits: 0x20 selects 250 kbit/s, and both clear selects
        // 1 Mbit/s.
        EXPECT_EQ(air[20].rf_setup & 0x28, c.rf_setup_rate);
        for (int k = 20; k < 28; k++)
            EXPECT_EQ(air[k].channel, c.data_channels[(k % 8) / 2]);
        PROTOCOL_DeInit();
    }
}

} // namespace

namespace {

// ---- MT99XX ----

const Bytes kDataFreq = {0x02, 0x48, 0x0C, 0x3E, 0x16, 0x34, 0x20, 0x2A,
                         0x2A, 0x20, 0x34, 0x16, 0x3E, 0x0C, 0x48, 0x02};
const Bytes kH7Mys = {0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14,
                      0x05, 0x15, 0x06, 0x16, 0x07, 0x17, 0x00, 0x10};

TEST_F(Xn297Quads, Mt99xxIdsFromTheCrcAndTheShiftedHoppingTable) {
    const std::vector<s32> ch = {-5000, 5000, 10000, -10000, 1, 1, 1, -1};
    for (int format : {0, 1}) {
        for (u32 id : {1u, 0x12345678u, 0xCAFEBABEu}) {
            SCOPED_TRACE(id);
            sim::ClearBusLog();
            SetChannels(ch);
            Model.proto_opts[0] = (s16)format;
            Start(PROTOCOL_MT99XX, 9, id);
            EXPECT_EQ(PROTOCOL_Binding(), 2625u * 20 / 1000);
            std::vector<Air> air = RunAir(24);
            ASSERT_GE(air.size(), 24u);
            u16 t = (u16)Crc(&id, 4);
            Bytes txid = {(u8)(t >> 8), (u8)t};
            // The 8-bit sum of the id bytes serves twice: as the start value of the data checksum
            // and, through its nibbles, as the channel shift. 0x9C gives 9 + 12 = 21, and 21 & 7
            // is a shift of 5.
            u8 co = (u8)(txid[0] + txid[1]);
            u8 offset = ((co >> 4) + (co & 0x0F)) & 7;
            Bytes bind = {0x20, 0x14, 0x03, 0x25, txid[0], txid[1], 0x00, co, 0xAA};
            for (int k = 0; k < 20; k++) {
                EXPECT_EQ(air[k].payload, Xn297(kCC, bind));
                // Bind packets use the table without the shift, because the receiver has not
                // learnt the id yet.
                EXPECT_EQ(air[k].channel, kDataFreq[k % 16]);
            }
            Bytes addr = {txid[0], txid[1], 0x00, 0xCC, 0xCC};
            for (int k = 20; k < 24; k++) {
                // The table position carries on from binding, so the first data packet, number 20,
                // uses entry 4. The same index selects the byte from kH7Mys.
                int i = k % 16;
                Bytes d = {(u8)Scale(Ch(ch, 3), 225, 0),
                           (u8)Scale(Ch(ch, 4), 0, 225),
                           (u8)Scale(Ch(ch, 1), 225, 0),
                           (u8)Scale(Ch(ch, 2), 0, 225),
                           0x20,
                           0x20,
                           (u8)(0x80 | (format == 1 ? 0x01 : 0x62)),
                           kH7Mys[i],
                           0};
                // Byte 8 is still 0 at this point; the sum starts from co, which ties it to the
                // id.
                d[8] = (u8)(co + Sum(d, 0, 8));
                EXPECT_EQ(air[k].payload, Xn297(addr, d));
                EXPECT_EQ(air[k].channel, (u8)(kDataFreq[i] + offset));
            }
            EXPECT_EQ(air[21].ms - air[20].ms, 2625u);
            PROTOCOL_DeInit();
        }
    }
}

TEST_F(Xn297Quads, Mt99xxLs114StaysOnOneChannelAndYzI6sIsUnwhitened) {
    const std::vector<s32> ch = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    SetChannels(ch);
    Model.proto_opts[0] = 3;
    Start(PROTOCOL_MT99XX, 9, 77);
    std::vector<Air> air = RunAir(23);
    ASSERT_GE(air.size(), 23u);
    u32 id = 77;
    u16 t = (u16)Crc(&id, 4);
    Bytes txid = {(u8)(t >> 8), (u8)t};
    // Here the id has a leading 0xCC, and that byte counts toward the sum as well.
    u8 co = (u8)(0xCC + txid[0] + txid[1]);
    for (const Air &a : air)
        EXPECT_EQ(a.channel, 0x2D);
    EXPECT_EQ(air[0].payload,
              Xn297(kCC, {0x20, 0x14, 0x05, 0x11, 0xCC, txid[0], txid[1], co, 0xAA}));
    const Bytes ls_mys = {0x05, 0x15, 0x25};
    for (int k = 20; k < 23; k++) {
        Bytes d = {(u8)Scale(0, 225, 0),
                   (u8)Scale(0, 0, 225),
                   (u8)Scale(0, 225, 0),
                   (u8)Scale(0, 0, 225),
                   0x20,
                   0x20,
                   (u8)(0x80 | 0x12 | 0x01 | 0x20 | 0x40),
                   ls_mys[k - 20],
                   0};
        d[8] = (u8)(co + Sum(d, 0, 8));
        EXPECT_EQ(air[k].payload, Xn297({0xCC, txid[0], txid[1], 0xCC, 0xCC}, d));
    }
    PROTOCOL_DeInit();

    sim::ClearBusLog();
    Model.proto_opts[0] = 2;
    Start(PROTOCOL_MT99XX, 9, 77);
    air = RunAir(22);
    ASSERT_GE(air.size(), 22u);
    u8 yco = 0x53;
    EXPECT_EQ(air[0].payload,
              Xn297(kCC, {0x20, 0x15, 0x05, 0x06, 0x53, 0x00, 0x00, yco, 0xAA}, false));
    // This format moves two table entries per packet, so packet 1 is already on entry 2.
    EXPECT_EQ(air[1].channel, kDataFreq[2]);
    Bytes d = {50, 50, 50, 50, 0xA0, (u8)(0x12 | 0x80 | 0x04 | 0x20), 0x80, 0, 0xFF};
    // Unlike the other formats, the sum is in byte 7, does not include the id's sum and leaves out
    // the closing 0xFF.
    d[7] = Sum(d, 0, 7);
    EXPECT_EQ(air[20].payload, Xn297({0x53, 0x00, 0x00, 0xCC, 0xCC}, d, false));
    // The shift happens to be (5 + 3) & 7 = 0, so packet 20 is on entry 40 % 16 = 8 unchanged.
    EXPECT_EQ(air[20].channel, (u8)(kDataFreq[(2 * 20) % 16] + (((0x53 >> 4) + 3) & 7)));
    EXPECT_EQ(air[20].rf_setup & 0x28, 0x20);
    EXPECT_EQ(air[21].ms - air[20].ms, 3125u);
}

// ---- Q303 ----

TEST_F(Xn297Quads, Q303FormatsPackTheirSticksAndUseTheirChannels) {
    const std::vector<s32> ch = {10000, -5000, 2000, -10000, 1, 1, -1, 1, 1, 1, 8000};
    for (u32 id : kIds) {
        u32 s = IdState(id);
        for (int format = 0; format < 4; format++) {
            SCOPED_TRACE(format);
            sim::ClearBusLog();
            SetChannels(ch);
            Model.proto_opts[0] = (s16)format;
            Start(PROTOCOL_Q303, 11, id);
            u16 period = format == 0 ? 1500 : 3000;
            // Four bind packets of one period each, in milliseconds: period * 4 / 1000.
            EXPECT_EQ(PROTOCOL_Binding(), period / 250u);
            std::vector<Air> air = RunAir(8);
            ASSERT_GE(air.size(), 8u);
            Bytes txid = {(u8)s, (u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24)};
            Bytes chans;
            if (format == 1 || format == 2) {
                txid[0] &= 7;
                // The step is 6 to 27, and the two corrections keep the list within 20 to 65. With
                // step 6, 62 leads to 68, which drops to 17 and is lifted to 23.
                u8 step = (u8)(txid[0] * 3 + 6);
                Bytes list = {20};
                for (int i = 1; i < 16; i++) {
                    int next = list.back() + step;
                    if (next > 65) next -= 51;
                    if (next < 20) next += step;
                    list.push_back((u8)next);
                }
                // Format 1 hops over every third entry of the first ten, while format 2 has the
                // whole list.
                chans = format == 1 ? Bytes{list[0], list[3], list[6], list[9]} : list;
            } else {
                for (int i = 0; i < 4; i++)
                    chans.push_back((u8)(70 + 2 * i + (txid[0] & 3)));
            }
            size_t size = format < 2 ? 10 : 11;
            bool scrambled = format != 0;
            Bytes bind(size, 0);
            bind[0] = 0xAA;
            for (int i = 0; i < 4; i++)
                bind[1 + i] = txid[i];
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(air[k].payload, Xn297(kCC, bind, scrambled));
                EXPECT_EQ(air[k].channel, 2);
            }
            Bytes d(size, 0);
            d[0] = 0x55;
            if (format < 2) {
                s32 a = Scale(Ch(ch, 1), 1000, 0), e = Scale(Ch(ch, 2), 1000, 0);
                s32 t = Scale(Ch(ch, 3), 0, 1000), r = Scale(Ch(ch, 4), 0, 1000);
                if (format == 1) a = 1000 - a;
                // Four 10-bit sticks are packed into five bytes, highest bits first, and the casts
                // drop what belongs to the neighbouring byte. In format 1, aileron 1000 gives 0xFA
                // in byte 1, and elevator 750 (0x2EE) puts 0x2E in byte 2 and 0xE in the upper
                // half of byte 3.
                d[1] = (u8)(a >> 2);
                d[2] = (u8)((e >> 4) | (a << 6));
                d[3] = (u8)((t >> 6) | (e << 4));
                d[4] = (u8)((r >> 8) | (t << 2));
                d[5] = (u8)r;
                if (format == 0) {
                    d[6] = d[7] = 0x10;
                    d[8] = 0x43 | 0x80;
                    d[9] = 0x48 | 0x80 | 0x01 | 0x20;
                } else {
                    s32 g = Scale(Ch(ch, 11), 731, 342);
                    d[6] = (u8)(g >> 2);
                    d[7] = (u8)((g << 6) + 0x3E);
                    d[8] = 0x80;
                    d[9] = 0; // the first 50 packets say nothing
                }
            } else {
                s32 v[4] = {Scale(Ch(ch, 1), 1000, 2000), Scale(Ch(ch, 2), 2000, 1000),
                            Scale(Ch(ch, 3), 1000, 2000), Scale(Ch(ch, 4), 2000, 1000)};
                for (int i = 0; i < 4; i++) {
                    d[1 + 2 * i] = (u8)v[i];
                    d[2 + 2 * i] = (u8)(v[i] >> 8);
                }
                // A stick value is at most 2000, so this bit of the high rudder byte is free.
                d[8] |= 0x10;
                d[9] = 0x02;
            }
            Bytes addr = {0x55, txid[0], txid[1], txid[2], txid[3]};
            for (int k = 4; k < 8; k++) {
                EXPECT_EQ(air[k].payload, Xn297(addr, d, scrambled));
                EXPECT_EQ(air[k].channel, chans[k - 4]);
            }
            EXPECT_EQ(air[5].ms - air[4].ms, period);
            EXPECT_EQ(air[4].rf_setup & 0x28, format == 0 ? 0x20 : 0);
            PROTOCOL_DeInit();
        }
    }
}

// Follows byte 9 of format 1 through its start sequence, then through single switch changes. CH5
// starts negative so that the first step is a real change.
TEST_F(Xn297Quads, Q303Cx35CommandByteFollowsTheSwitches) {
    SetChannels({0, 0, 0, 0, -1});
    Model.proto_opts[0] = 1;
    Start(PROTOCOL_Q303, 11, 1);
    // 4 bind packets, then data: 50 quiet, 100 with 0x09, 100 with 0x29.
    std::vector<Air> air = RunAir(4 + 252, 2000000);
    ASSERT_GE(air.size(), 256u);
    EXPECT_EQ(Logical(air[4 + 49].payload)[9], 0x00);
    EXPECT_EQ(Logical(air[4 + 50].payload)[9], 0x09);
    EXPECT_EQ(Logical(air[4 + 149].payload)[9], 0x09);
    EXPECT_EQ(Logical(air[4 + 150].payload)[9], 0x29);
    EXPECT_EQ(Logical(air[4 + 249].payload)[9], 0x29);
    EXPECT_EQ(Logical(air[4 + 251].payload)[9], 0x29); // nothing changed: kept
    // The steps build on one another and must stay in this order. Switching CH10, CH7 or CH6 off
    // leaves the command as it was, and switching CH6 on a second time gives 0x30, the same
    // command with bit 0x20 turned over.
    struct Step {
        int channel;
        s32 value;
        u8 command;
    } steps[] = {{5, 1, 0x0E}, {5, -1, 0x0F}, {10, 1, 0x11}, {10, -1, 0x11}, {8, 1, 0x0C},
                 {7, 1, 0x0B}, {7, -1, 0x0B}, {6, 1, 0x10},  {6, -1, 0x10},  {6, 1, 0x30}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.channel);
        Channels[s.channel - 1] = s.value;
        // Asking for one packet more than there are now makes the check look at what is sent after
        // the switch moved.
        size_t before = Packets().size();
        air = RunAir(before + 1);
        EXPECT_EQ(Logical(air.back().payload)[9], s.command);
    }
}

} // namespace

namespace {

TEST_F(Xn297Quads, EachPacketIsShownOnTheConsoleWithItsChannelAndBytes) {
    SetChannels({});
    Start(PROTOCOL_CX10, 12, 7);
    // Cleared after Start, so only what is printed from here on can match.
    sim::ClearConsole();
    std::vector<Air> air = RunAir(1);
    ASSERT_GE(air.size(), 1u);
    Bytes p = Cx10Packet(0, Cx10For(7, 0).txid, {}, true);
    char line[128];
    int at = snprintf(line, sizeof(line), "chan 0x02, bind 1, data %02x", p[0]);
    for (size_t i = 1; i < p.size(); i++)
        at += snprintf(line + at, sizeof(line) - (size_t)at, " %02x", p[i]);
    // The closing line break makes the match fail if more bytes than expected were printed.
    EXPECT_NE(sim::Console().find(std::string(line) + "\n"), std::string::npos) << sim::Console();

    PROTOCOL_DeInit();
    sim::ClearBusLog();
    Start(PROTOCOL_BAYANG, 11, 7);
    sim::ClearConsole();
    RunAir(1);
    // Bayang's line names the next channel, unlike the CX10 line above.
    EXPECT_NE(sim::Console().find("next chan 0x00, bind 1, data a4 "), std::string::npos);
}

} // namespace
