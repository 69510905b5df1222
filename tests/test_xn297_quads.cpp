#include "nrf_air.h"
#include "misc.h"

#include <functional>

using namespace nrfair;

namespace {

const u32 kIds[3] = {0, 0x12345678, 0xCAFEBABE};
const Bytes kCC = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
const Bytes kPreamble = {0x55, 0x0F, 0x71, 0x0C, 0x00};

void SetChannels(const std::vector<s32> &values) {
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = i < (int)values.size() ? values[i] : 0;
}

bool On(const std::vector<s32> &ch, int n) {
    return n <= (int)ch.size() && ch[n - 1] > 0;
}
s32 Ch(const std::vector<s32> &ch, int n) {
    s32 v = n <= (int)ch.size() ? ch[n - 1] : 0;
    return v > 10000 ? 10000 : v < -10000 ? -10000 : v;
}

// ---- CX10 ----

struct Cx10Ids {
    Bytes txid;
    Bytes channels;
};
Cx10Ids Cx10For(u32 fixed_id, int format) {
    u32 s = IdState(fixed_id);
    Cx10Ids r;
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

Bytes Cx10Packet(int format, const Bytes &txid, const std::vector<s32> &ch, bool bind) {
    int size = format == 1 ? 19 : (format == 3 || format == 7) ? 21 : 15;
    int o = format == 1 ? 9 : 5;
    Bytes p(size, 0);
    p[0] = bind ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++)
        p[1 + i] = txid[i];
    auto v = [&](int n) { return Ch(ch, n) * 500 / 10000 + 1500; };
    s32 a = v(1), e = 3000 - v(2), t = v(3), r = 3000 - v(4);
    if (format == 2 || format == 3 || format == 7 || format == 4 || format == 5) a = 3000 - a;
    if (format == 3 || format == 7) r = 3000 - r;
    if (format == 4 || format == 5 || format == 6) e = 3000 - e;
    s32 vals[4] = {a, e, t, r};
    for (int i = 0; i < 4; i++) {
        p[o + 2 * i] = (u8)vals[i];
        p[o + 2 * i + 1] = (u8)(vals[i] >> 8);
    }
    if (On(ch, 6)) p[o + 7] |= 0x10;
    p[o + 8] = Ch(ch, 5) >= 5000 ? 2 : Ch(ch, 5) > 0 ? 1 : 0;
    switch (format) {
    case 1:
        if (!On(ch, 7)) p[17] |= 0x10;
        if (On(ch, 8)) p[17] |= 0x08;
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

class Xn297Quads : public NrfProtocol {};

TEST_F(Xn297Quads, Cx10GreenBindsOnChannel2ThenHopsTheIdsFourChannels) {
    const std::vector<s32> ch = {10000, -10000, 5000, 0, 6000, 1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Start(PROTOCOL_CX10, 12, id);
        EXPECT_EQ(PROTOCOL_Binding(), 1316u * 436 / 100000); // 5 ms
        std::vector<Air> air = RunAir(10);
        ASSERT_GE(air.size(), 10u);
        Cx10Ids ids = Cx10For(id, 0);
        for (size_t k = 0; k < 10; k++) {
            SCOPED_TRACE(k);
            bool bind = k < 4;
            Bytes logical = Cx10Packet(0, ids.txid, ch, bind);
            EXPECT_EQ(Logical(air[k].payload), logical);
            EXPECT_EQ(air[k].payload, Xn297(kCC, logical));
            EXPECT_EQ(air[k].channel, bind ? 2 : ids.channels[(k - 4) % 4]);
            EXPECT_EQ(air[k].tx_addr, kPreamble);
            EXPECT_EQ(air[k].config & 0x0B, 0x02); // powered transmitter, chip CRC off
        }
        EXPECT_EQ(air[1].ms - air[0].ms, 1316u);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Xn297Quads, Cx10GreenCentredAndEdgeSticks) {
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
    const std::vector<std::vector<s32>> switches = {
        {3000, -2000, 100, -100, 1, 6000, 1, 1, 1, 1, 1, 1},
        {3000, -2000, 100, -100, -1, 4000, -1, -1, -1, -1, -1, -1},
        {0, 0, 0, 0, 5000, 1, 1, -1, 1, -1, 1, -1},
    };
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
    for (size_t i = 0; i < answer.size(); i++)
        fifo.push_back((u8)(Reverse(answer[i]) ^ kScramble[5 + i]));
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, fifo);
    size_t before = RunAir(0).size();
    sim::Advance(20000);
    air = Packets();
    ASSERT_GT(air.size(), before + 1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Bytes data = Logical(air.back().payload);
    Bytes expected = Cx10Packet(1, ids.txid, ch, false);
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
        u8 t0 = (u8)((t & 0x3F) | 0x80);
        if (t0 == 0xAA) t0 = 0xAB;
        Bytes txid = {t0, (u8)(t >> 8)};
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
        std::vector<Air> air = RunAir(21);
        ASSERT_GE(air.size(), 21u);
        u32 id = 5, t = Crc(&id, 4);
        u8 t0 = (u8)((t & 0x3F) | 0x80);
        if (t0 == 0xAA) t0 = 0xAB;
        Bytes logical = Cg023Packet(c.format, c.dyn, {t0, (u8)(t >> 8)}, c.as, false);
        EXPECT_EQ(Logical(air[20].payload), logical);
        if (c.format == 1) {
            EXPECT_EQ(air[20].ms - air[19].ms, 4100u);
        }
        PROTOCOL_DeInit();
    }
}

// ---- H8-3D ----

TEST_F(Xn297Quads, H83dChannelsFromTheIdAndItsRudderDeadbandAndStickCommands) {
    const Bytes addr = {0xC4, 0x57, 0x09, 0x65, 0x21};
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
                Bytes d = bind;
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
    EXPECT_EQ(f[2], 0x00 ^ kScramble[0]);
    EXPECT_EQ(f[3], 0x34 ^ kScramble[1]);
    EXPECT_EQ(f[4], 0x12 ^ kScramble[2]);
    EXPECT_EQ(f[5], 0x01 ^ kScramble[3]);
}

} // namespace
