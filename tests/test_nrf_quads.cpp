/*
 * Runs the HonTai, FY326, ASSAN and FQ777 protocols on a simulated radio and compares what they
 * send with packets built here from the same id and channel values. A test sets channels and
 * protocol options before starting the protocol, then RunAir advances the clock until enough
 * packets are logged. It returns the log from its beginning, so a packet's index is its place in
 * the whole session. Loops over several ids therefore clear the log before each round and call
 * PROTOCOL_DeInit after it. The helpers before each test recompute ids, hop channels, checksums
 * and framing.
 */
#include "quad_air.h"
#include "misc.h"

using namespace quadair;

namespace {

const u32 kIds[3] = {0, 0x12345678, 0xCAFEBABE};

// Writes every output channel, with 0 for those past the end of the list, so no value from an
// earlier round stays behind. SetChannels({}) centres them all.
void SetChannels(const std::vector<s32> &values) {
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = i < (int)values.size() ? values[i] : 0;
}
// n counts from 1, so On(ch, 6) reads ch[5]. A channel the list lacks is off, and so is one at
// exactly 0.
bool On(const std::vector<s32> &ch, int n) {
    return n <= (int)ch.size() && ch[n - 1] > 0;
}
// Numbered from 1 like On. The value is held to +-10000, so 15000 becomes 10000; a channel the
// list lacks reads as 0.
s32 Ch(const std::vector<s32> &ch, int n) {
    s32 v = n <= (int)ch.size() ? ch[n - 1] : 0;
    return v > 10000 ? 10000 : v < -10000 ? -10000 : v;
}

class NrfQuads : public NrfProtocol {};

// ---- HonTai ----

u16 X25(const Bytes &b, size_t len) {
    // Right-shifting CRC-16: starts at 0xFFFF, uses 0x8408 and inverts the result. Callers append
    // the low byte first. len must not exceed b.size(), because b[i] is not range-checked.
    u16 crc = 0xFFFF;
    for (size_t i = 0; i < len; i++) {
        crc ^= b[i];
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (u16)((crc >> 1) ^ 0x8408) : (u16)(crc >> 1);
    }
    return (u16)~crc;
}

// Maps -10000..10000 onto s..e, which may fall as well as rise. s and e must differ, since r is a
// divisor.
u8 H(s32 ch, int s, int e) {
    int r = e - s;
    // u is a nudge added before the truncating division. For 0..127 it is 157, so 3000 gives 127 *
    // 13157 / 20000 = 83. A falling range gets none, and a range starting below zero gets half a
    // step: 312 for -16..16.
    int u = e >= s ? 20000 / r : 0;
    if (s < 0) u = 10000 / r;
    // A negative result is kept as two's complement: -4000 on -16..16 gives -16 + 10 = -6, stored
    // as 0xFA.
    return (u8)(s + r * (ch + u + 10000) / 20000);
}

TEST_F(NrfQuads, HonTaiBindsWithItsIdThenSendsCrcProtectedDataAtTheTableAddress) {
    // Each row serves one address byte, and a nibble of the id picks the entry. If txid[3] is
    // 0x35, the low nibble 5 takes 0x34 from the first row and the high nibble 3 takes 0x9A from
    // the second.
    const u8 vals[4][16] = {{0x24, 0x26, 0x2A, 0x2C, 0x32, 0x34, 0x36, 0x4A, 0x4C, 0x4E, 0x54, 0x56,
                             0x5A, 0x64, 0x66, 0x6A},
                            {0x92, 0x94, 0x96, 0x9A, 0xA4, 0xA6, 0xAC, 0xB2, 0xB4, 0xB6, 0xCA, 0xCC,
                             0xD2, 0xD4, 0xD6, 0xDA},
                            {0x93, 0x95, 0x99, 0x9B, 0xA5, 0xA9, 0xAB, 0xAD, 0xB3, 0xB5, 0xC9, 0xCB,
                             0xCD, 0xD3, 0xD5, 0xD9},
                            {0x25, 0x29, 0x2B, 0x2D, 0x33, 0x35, 0x49, 0x4B, 0x4D, 0x59, 0x5B, 0x65,
                             0x69, 0x6B, 0x6D, 0x6E}};
    const std::vector<s32> ch = {10000, -10000, 3000, -4000, 1, 1, 1, 1, 1, 1, 1};
    for (int format = 0; format < 3; format++) {
        for (u32 id : kIds) {
            SCOPED_TRACE(format);
            sim::ClearBusLog();
            SetChannels(ch);
            Model.proto_opts[0] = (s16)format;
            Start(PROTOCOL_HONTAI, 11, id);
            EXPECT_EQ(PROTOCOL_Binding(), 3u);
            // 20 bind packets and 4 data packets, enough for the three data channels to wrap round
            // once.
            std::vector<Air> air = RunAir(24);
            ASSERT_GE(air.size(), 24u);
            u32 s = IdState(id);
            Bytes txid = {(u8)(format == 1 ? 0x4B : 0x4C), (u8)(format == 1 ? 0x59 : 0x4B), 0x3A,
                          (u8)(s >> 8), (u8)s};
            Bytes bind = txid;
            // The zero padding comes before the CRC because the CRC covers all 8 bytes; with its
            // two bytes the bind packet is 10 long.
            bind.resize(8, 0);
            u16 crc = X25(bind, 8);
            bind.push_back((u8)crc);
            bind.push_back((u8)(crc >> 8));
            Bytes bind_addr = {0xD2, 0xB5, 0x99, 0xB3, 0x4A};
            Bytes addr = {vals[0][txid[3] & 15], vals[1][txid[3] >> 4], vals[2][txid[4] & 15],
                          vals[3][txid[4] >> 4], 0x24};
            Bytes d(12, 0);
            // Doubling leaves bit 0 free for the flag each format sets below: 3000 gives 83, then
            // 166, then 167.
            d[3] = (u8)(H(Ch(ch, 3), 0, 127) * 2);
            d[4] = H(Ch(ch, 1), 63, 1);
            d[5] = H(Ch(ch, 2), 1, 63);
            d[6] = H(Ch(ch, 4), 63, 1);
            d[7] = H(Ch(ch, 1), -16, 16);
            d[8] = H(Ch(ch, 4), -16, 16);
            d[9] = H(Ch(ch, 2), -16, 16);
            if (format == 0) {
                d[0] = 0x0B;
                d[3] |= 1;
                d[4] |= 0xC0;
                d[5] |= 0xC0;
                d[6] |= 0x80;
            } else if (format == 1) {
                d[0] = 0x02;
                d[3] |= 1;
                d[4] |= 0x80;
                d[5] |= 0xC0;
                d[6] |= 0x80;
                // Replaces the scaled channel 4 value written above, so this has to come after it.
                d[8] = 0xC3;
            } else {
                d[0] = 0x03;
                d[3] |= 1;
                // The masks keep the six stick bits and leave out the flags. Channel 1 at 10000
                // makes d[4] equal to 1, so for this input bit 0x80 of d[5] stays clear.
                bool corner = (d[4] & 0x3F) > 61 && (d[5] & 0x3F) < 3;
                d[4] |= 0xC0;
                d[6] |= 0x40;
                if (corner) d[5] |= 0x80;
            }
            // Taken once the flags are in place, since it covers d[0] to d[9].
            crc = X25(d, 10);
            d[10] = (u8)crc;
            d[11] = (u8)(crc >> 8);
            Bytes chans = format == 1 ? Bytes{0x0A, 0x1E, 0x2D} : Bytes{0x05, 0x19, 0x28};
            for (int k = 0; k < 24; k++) {
                bool b = k < 20;
                // Format 1 has the address in the radio's transmit address and the packet as it
                // is. For the others the address goes into the XN297 frame, so it is compared as
                // part of the payload.
                if (format == 1) {
                    EXPECT_EQ(air[k].payload, b ? bind : d);
                    EXPECT_EQ(air[k].tx_addr, b ? bind_addr : addr);
                } else {
                    EXPECT_EQ(air[k].payload, Xn297(b ? bind_addr : addr, b ? bind : d));
                }
                EXPECT_EQ(air[k].channel, b ? 0 : chans[(k - 20) % 3]);
            }
            // Despite its name, ms counts in the simulated clock's unit, microseconds.
            EXPECT_EQ(air[21].ms - air[20].ms, 150u);
            PROTOCOL_DeInit();
        }
    }
}

// ---- FY326 ----

Bytes Fy326Packet(int format, const Bytes &txid, u8 rxid, const std::vector<s32> &ch, bool bind,
                  bool expert) {
    // p[12] is written nowhere below and stays 0.
    Bytes p(15, 0);
    p[0] = txid[3];
    // A bind packet has the fixed 0x55 in place of the switch bits. With channels 6, 9, 10 and 11
    // on, the byte is 0xC3, or 0xC7 with expert.
    p[1] = bind ? 0x55
                : (u8)((On(ch, 9) ? 0x80 : 0) | (On(ch, 10) ? 0x40 : 0) | (On(ch, 6) ? 2 : 0) |
                       (On(ch, 11) ? 1 : 0) | (expert ? 4 : 0));
    p[2] = (u8)(200 - Scale(Ch(ch, 1), 0, 200));
    p[3] = (u8)Scale(Ch(ch, 2), 0, 200);
    p[4] = (u8)(200 - Scale(Ch(ch, 4), 0, 200));
    p[5] = (u8)Scale(Ch(ch, 3), 0, 200);
    // Format 1 repeats the first three sticks on a 0..255 scale where format 0 has three id bytes.
    if (format == 1) {
        p[6] = (u8)(255 - Scale(Ch(ch, 1), 0, 255));
        p[7] = (u8)Scale(Ch(ch, 2), 0, 255);
        p[8] = (u8)(255 - Scale(Ch(ch, 4), 0, 255));
    } else {
        p[6] = txid[0];
        p[7] = txid[1];
        p[8] = txid[2];
    }
    // Trims follow from the stick bytes already in p[2] to p[4], so those must be filled first:
    // 200 gives 10, 100 gives 0, and 0 gives -10, stored as 0xF6.
    for (int i = 0; i < 3; i++)
        p[9 + i] = (u8)(p[2 + i] / 10 - 10);
    p[13] = rxid;
    p[14] = txid[4];
    return p;
}

Bytes Fy326Ids(u32 id) {
    u32 s = IdState(id);
    Bytes t = {(u8)(s >> 24), (u8)(s >> 16), (u8)(s >> 8), (u8)s};
    // The first four bytes are copied out before this loop, because rand32_r changes s. The fifth
    // id byte is the low byte after four steps.
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    t.push_back((u8)s);
    return t;
}

TEST_F(NrfQuads, Fy326SendsOneBindPacketListensThenHopsFiveChannels) {
    const std::vector<s32> ch = {-10000, 10000, 0, 5000, 0, 1, 0, 0, 1, 1, 1};
    for (u32 id : kIds) {
        for (int expert : {0, 1}) {
            SCOPED_TRACE(id);
            sim::ClearBusLog();
            SetChannels(ch);
            Model.proto_opts[1] = (s16)expert; // "On" is the first name
            Start(PROTOCOL_FY326, 11, id);
            EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
            // One bind packet and six data packets, so the last one shows the five-channel hop
            // starting again.
            std::vector<Air> air = RunAir(7);
            ASSERT_GE(air.size(), 7u);
            EXPECT_EQ(PROTOCOL_Binding(), 0u);
            Bytes t = Fy326Ids(id);
            // Each channel has its own block of 16, so no two can be equal. If t[0] is 0x5C, the
            // first two are 0x0C and 0x15.
            Bytes chans = {(u8)(t[0] & 0x0F), (u8)((t[0] >> 4) | 0x10), (u8)((t[1] & 0x0F) | 0x20),
                           (u8)((t[1] >> 4) | 0x30), (u8)((t[2] >> 4) | 0x40)};
            EXPECT_EQ(air[0].payload, Fy326Packet(0, t, 0xAA, ch, true, expert == 0));
            EXPECT_EQ(air[0].channel, 23);
            EXPECT_EQ(air[0].setup_aw, 1);
            // 0x28 covers both data rate bits of RF_SETUP; 0x20 alone means 250 kbps.
            EXPECT_EQ(air[0].rf_setup & 0x28, 0x20);
            // After binding the first id byte sent is 0xAA, but the hop channels above still come
            // from the original t[0]. Computing them from bound would give the wrong first two.
            Bytes bound = t;
            bound[0] = 0xAA;
            for (int k = 1; k < 7; k++) {
                EXPECT_EQ(air[k].payload, Fy326Packet(0, bound, 0x7E, ch, false, expert == 0));
                EXPECT_EQ(air[k].channel, chans[(k - 1) % 5]);
            }
            // The first data packet comes 3300 after the bind packet; later ones follow every
            // 1500.
            EXPECT_EQ(air[1].ms - air[0].ms, 300u + 1500 + 1500);
            EXPECT_EQ(air[2].ms - air[1].ms, 1500u);
            PROTOCOL_DeInit();
        }
    }
}

TEST_F(NrfQuads, Fy319WaitsForTheReceiverAndAnswersItsPacket255Times) {
    Model.proto_opts[0] = 1;
    SetChannels({});
    Start(PROTOCOL_FY326, 11, 42);
    sim::Advance(5000);
    EXPECT_TRUE(Packets().empty()); // nothing until the receiver calls
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // A call of the wrong length is dropped.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    // Status 0x40 says that a packet has arrived, and this answer gives its length as 14 where 15
    // is needed.
    sim::AnswerCommand(NRF24L01, NRF24L01_60_R_RX_PL_WID, {14});
    sim::Advance(600);
    EXPECT_TRUE(Packets().empty());

    // Byte 13, here 0x5C, is the receiver's id, which the data packets must carry later.
    Bytes call = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 0x5C, 15};
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_60_R_RX_PL_WID, {15});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, call);
    std::vector<Air> air = RunAir(257, 2000000);
    ASSERT_GE(air.size(), 257u);
    Bytes t = Fy326Ids(42);
    u8 c0 = t[0] & 0x7F;
    // The reply is the call with bytes 0 to 5 and 14 overwritten; bytes 6 to 13 go back unchanged.
    Bytes reply = call;
    reply[0] = t[3];
    reply[1] = 0x80;
    reply[2] = reply[3] = reply[4] = reply[5] = c0;
    reply[14] = t[4];
    for (int k = 0; k < 255; k++) {
        SCOPED_TRACE(k);
        // The change is kept for the rest of the loop: replies 0 to 5 have 0x80, replies 6 to 254
        // have 0x40.
        if (k == 6) reply[1] = 0x40;
        EXPECT_EQ(air[k].payload, reply);
        EXPECT_EQ(air[k].channel, 23);
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Data starts right after the 255 replies, on the channel the replies announced in bytes 2 to
    // 5.
    EXPECT_EQ(air[255].payload, Fy326Packet(1, t, 0x5C, {}, false, true));
    EXPECT_EQ(air[255].channel, c0);
    EXPECT_EQ(air[0].setup_aw, 3);
}

// ---- ASSAN ----

struct AssanIds {
    Bytes id;
    u8 h0, h1;
};
// Derives the id bytes and both hop channels. r.id holds the lowest byte first, so packets read it
// backwards to send the highest first.
AssanIds AssanFor(u32 fixed_id) {
    u32 s = IdState(fixed_id);
    AssanIds r;
    u8 sum = 0;
    for (int i = 0; i < 4; i++) {
        r.id.push_back((u8)(s >> (8 * i)));
        sum = (u8)(sum + r.id.back());
    }
    // Gives an even number from 4 to 52, raised by one where bit 1 is set. A sum of 30 leaves 5,
    // so 14, which becomes 15.
    r.h0 = (u8)((sum % 25) * 2 + 4);
    if (r.h0 & 2) r.h0++;
    for (;;) {
        rand32_r(&s, 0);
        // Draws until the second channel fits. It lies from 5 below to 3 above twice h0, but never
        // on twice h0 and never at or below h0: for h0 = 15 that is 25 to 33 without 30.
        u8 f = (u8)(r.h0 * 2 + s % 9 - 5);
        if (f <= 118 && f > r.h0 && f != r.h0 * 2) {
            r.h1 = f;
            break;
        }
    }
    return r;
}

TEST_F(NrfQuads, AssanStartedPlainlyGoesStraightToDataOnItsTwoChannels) {
    const std::vector<s32> ch = {10000, -10000, 0, 5000, 15000, -15000, 1, -1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        u32 start = sim::Now();
        Start(PROTOCOL_ASSAN, 8, id);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        std::vector<Air> air = RunAir(6);
        ASSERT_GE(air.size(), 6u);
        AssanIds ids = AssanFor(id);
        Bytes d(20, 0);
        for (int n = 0; n < 8; n++) {
            // Uses the raw channel, not Ch: 10000 gives 1994 * 8 = 15952, and 15000 goes on to
            // 2242 * 8 = 17936. The division truncates, so 1 and -1 both give the centre, 1497 *
            // 8.
            u16 v = (u16)((ch[n] * 497 / 10000 + 1497) * 8); // not held at +-100 %
            d[2 * n] = (u8)(v >> 8);
            d[2 * n + 1] = (u8)v;
        }
        for (int i = 0; i < 4; i++)
            d[16 + i] = ids.id[3 - i];
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(air[k].payload, d);
            // Two packets per channel: h0, h0, h1, h1, h0, h0.
            EXPECT_EQ(air[k].channel, (k / 2) % 2 ? ids.h1 : ids.h0);
            EXPECT_EQ(air[k].rf_setup & 0x28, 0x20);
            EXPECT_EQ(air[k].setup_aw, 2);
        }
        EXPECT_EQ(air[0].ms - start, 50000u + 2000);
        EXPECT_EQ(air[1].ms - air[0].ms, 5000u);
        // The step from the second to the third packet includes the channel change, which costs
        // another 2000.
        EXPECT_EQ(air[2].ms - air[1].ms, 5000u + 2000);
        PROTOCOL_DeInit();
    }
}

TEST_F(NrfQuads, AssanBindListensOnChannel3AndAnswersAfterTheLongWaits) {
    SetChannels({});
    Model.protocol = PROTOCOL_ASSAN;
    Model.num_channels = 8;
    Model.fixed_id = 5;
    // Init and Bind are called directly here, so the model fields have to be set first.
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    sim::Advance(60000);
    EXPECT_TRUE(Packets().empty());
    // A call whose byte 19 is not 19 is ignored.
    Bytes call(20, 0);
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, call);
    sim::Advance(2000);
    call[19] = 19;
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x40});
    sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, call);
    u32 heard = sim::Now() + 1000; // the next 1000 us poll
    sim::Advance(1000);
    sim::Advance(27u * 10000 - 1);
    EXPECT_TRUE(Packets().empty());
    // The time limit ends before a 21st answer could be due, so exactly 20 are expected.
    std::vector<Air> air = RunAir(20, 20u * 22520 + 1000);
    ASSERT_EQ(air.size(), 20u);
    EXPECT_LE(air[0].ms - heard, 27u * 10000 + 1000);
    EXPECT_GE(air[0].ms - heard, 27u * 10000 - 1000);
    AssanIds ids = AssanFor(5);
    // Parentheses make this 20 bytes of value 5; byte 15 and the id are then written over them.
    Bytes answer(20, 5);
    answer[15] = 0x99;
    for (int i = 0; i < 4; i++)
        answer[16 + i] = ids.id[3 - i];
    for (int k = 0; k < 20; k++) {
        // Only the last of the 20 answers has 0x13 in byte 15.
        if (k == 19) answer[15] = 0x13;
        EXPECT_EQ(air[k].payload, answer);
        EXPECT_EQ(air[k].channel, 3);
        EXPECT_EQ(air[k].rf_setup & 0x28, 0);
    }
    EXPECT_EQ(air[1].ms - air[0].ms, 22520u);
    // Stops 100 short of the second long wait: still no new packet, and binding is still reported.
    sim::Advance(217u * 10000 - 100);
    EXPECT_EQ(Packets().size(), 20u);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // The log still holds the 20 answers, so asking for 21 waits for the first data packet,
    // air[20].
    air = RunAir(21, 20000);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    ASSERT_GE(air.size(), 21u);
    EXPECT_EQ(air[20].channel, ids.h0);
    EXPECT_EQ(air[20].rf_setup & 0x28, 0x20);
}

// ---- FQ777 ----

const u8 kSsvXor[30] = {0x16, 0x01, 0x25, 0x86, 0x0B, 0x23, 0x9E, 0x70, 0x2F, 0xE2,
                        0x0D, 0x93, 0x92, 0x6E, 0x7A, 0x50, 0x4A, 0xC9, 0xDC, 0x30,
                        0x4C, 0xF5, 0x39, 0x23, 0x02, 0xF4, 0x69, 0xC1, 0x90, 0xAD};

// Left-shifting CRC-16 with 0x1021. The start value is a parameter so that one call can carry on
// from another, as Ssv does with header and payload.
u16 Crc1021(u16 crc, const Bytes &b) {
    for (u8 x : b) {
        crc ^= (u16)(x << 8);
        for (int k = 0; k < 8; k++)
            crc = (u16)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Builds the frame as the radio sends it: 9 control bits, the payload, then the CRC, so everything
// after the control field sits one bit to the right. An 8-byte payload takes 9 + 64 + 16 = 89
// bits, or 12 bytes. p must have 1 to 28 bytes, as the XOR table has 30 entries and the CRC uses
// two.
Bytes Ssv(const Bytes &a, int pid, const Bytes &p) {
    int len = (int)p.size();
    u16 control = (u16)(len << 3 | pid << 1);
    Bytes header = {(u8)(a[4] >> 7),
                    (u8)(a[4] << 1 | a[3] >> 7),
                    (u8)(a[3] << 1 | a[2] >> 7),
                    (u8)(a[2] << 1 | a[1] >> 7),
                    (u8)(a[1] << 1 | a[0] >> 7),
                    (u8)(a[0] << 1 | ((len >> 4) & 3)),
                    (u8)control};
    // The CRC is taken over the plain payload, before the XOR below, and also covers the address,
    // which is not part of the returned bytes.
    u16 crc = Crc1021(Crc1021(0x3C18, header), p);
    Bytes w = p;
    for (int i = 0; i < len; i++)
        w[i] ^= kSsvXor[i];
    // The XOR sequence runs on from the payload into the CRC, high byte first.
    u8 hi = (u8)((crc >> 8) ^ kSsvXor[len]), lo = (u8)((crc & 0xFF) ^ kSsvXor[len + 1]);
    crc = (u16)(hi << 8 | lo);
    Bytes out = {(u8)(control >> 1), (u8)(control << 7 | w[0] >> 1)};
    for (int i = 0; i + 1 < len; i++)
        out.push_back((u8)(w[i] << 7 | w[i + 1] >> 1));
    out.push_back((u8)(w[len - 1] << 7 | ((crc >> 9) & 0x7F)));
    out.push_back((u8)(crc >> 1));
    out.push_back((u8)(crc << 7));
    return out;
}

TEST_F(NrfQuads, Fq777FramesEveryPayloadThreeTimesOnFourChannels) {
    const Bytes chans = {0x4D, 0x43, 0x27, 0x07};
    const Bytes bind_addr = {0xE7, 0xE7, 0xE7, 0xE7, 0x67};
    const std::vector<s32> ch = {10000, -10000, 5000, -5000, 0, 1, 0, 0, 1, 1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Start(PROTOCOL_FQ777, 10, id);
        EXPECT_EQ(PROTOCOL_Binding(), 40u);
        std::vector<Air> air = RunAir(3 * 24);
        ASSERT_GE(air.size(), 72u);
        u32 s = IdState(id);
        Bytes addr = {(u8)(s >> 8), (u8)s, 0x00, 0xE7, 0x67};
        Bytes bind = {0x20, 0x15, 0x05, 0x06, addr[0], addr[1], addr[2], Sum(addr, 0, 3)};
        for (int k = 0; k < 24; k++) {
            Bytes frame;
            if (k < 20) {
                // The packet number for the frame and the channel both follow k % 4 and run on
                // from binding into data without a restart.
                frame = Ssv(bind_addr, k % 4, bind);
            } else {
                Bytes d = {(u8)Scale(Ch(ch, 3), 0, 100),
                           (u8)Scale(Ch(ch, 4), 100, 0),
                           (u8)Scale(Ch(ch, 2), 0, 100),
                           (u8)Scale(Ch(ch, 1), 100, 0),
                           0x60,
                           (u8)((0xC1 | 0x04) & ~0x40),
                           0,
                           0};
                // Summed last, over the seven bytes before it.
                d[7] = Sum(d, 0, 7);
                frame = Ssv(addr, k % 4, d);
            }
            for (int r = 0; r < 3; r++) {
                EXPECT_EQ(air[3 * k + r].payload, frame);
                EXPECT_EQ(air[3 * k + r].channel, chans[k % 4]);
                // Only the power-up bit is set: the radio's own CRC is off, as the frame brings
                // its own.
                EXPECT_EQ(air[3 * k + r].config, 0x02);
            }
        }
        EXPECT_EQ(air[3].ms - air[0].ms, 2000u);
        PROTOCOL_DeInit();
    }
}

TEST_F(NrfQuads, Fq777TrimByteFollowsThePacketCount) {
    SetChannels({});
    Start(PROTOCOL_FQ777, 10, 1);
    // 150 data packets run past one full cycle of 144, so the return to the first trim value is
    // tested too.
    std::vector<Air> air = RunAir(3 * (20 + 150), 1000000);
    ASSERT_GE(air.size(), 3u * 170);
    u32 s = IdState(1);
    Bytes addr = {(u8)(s >> 8), (u8)s, 0x00, 0xE7, 0x67};
    for (int m = 0; m < 150; m++) {
        // Packets 0 to 35 and 72 to 108 of a cycle have 0x60, 36 to 71 have 0x20, and 109 to 143
        // have 0xA0.
        u8 trim = (m % 144 >= 36 && m % 144 <= 71) ? 0x20 : (m % 144 >= 109) ? 0xA0 : 0x60;
        Bytes d = {50, 50, 50, 50, trim, 0x41, 0, 0};
        d[7] = Sum(d, 0, 7);
        EXPECT_EQ(air[3 * (20 + m)].payload, Ssv(addr, (20 + m) % 4, d)) << m;
    }
}

} // namespace
