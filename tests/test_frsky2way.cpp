/*
 * Checks the two-way FrSky protocol in both directions on virtual time. For sending, the helpers
 * build the expected packets from the id, the hop rule and the channel values. For receiving, a
 * recorded frame gets the current id and is queued as the chip's answer shortly before the
 * protocol reads it; the outcome shows in Telemetry. Both directions share one cycle of 36000
 * virtual ms, three transmit slots and one receive slot, so the receive tests depend on exact
 * advances.
 */
#include "cc2500_air.h"
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"
#include "telemetry.h"

namespace {

// The packets carry the low 16 bits, low byte first, and that low byte is also the address
// expected on data packets.
u32 TxId(u32 fixed_id) {
    u32 lfsr = FRSKY_TX_ID_SEED;
    u8 serial[12];
    MCU_SerialNumber(serial, 12);
    for (u8 b : serial)
        rand32_r(&lfsr, b);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (u8)(fixed_id >> (8 * i)));
    return rand32_r(&lfsr, 0);
}

// (idx x 30) mod 235, one more for 3, 23 and 47, 0 beyond 47.
u8 Chan(int idx) {
    // The last bind packet of a round asks for entries 45 to 49, so it carries 175, 205, 1, 0 and
    // 0.
    if (idx > 47) return 0;
    // For 47 the product 1410 is a multiple of 235; the extra one keeps it off channel 0, which
    // entry 0 already has.
    return (u8)((idx * 30) % 235 + (idx == 3 || idx == 23 || idx == 47));
}

u16 Value(s32 v) {
    // The division truncates toward zero, so -1 still gives 2250. Nothing is clamped: 15000 gives
    // 3150.
    return (u16)(v * 600 / 10000 + 2250);
}

Bytes DataPacket(u32 id, u8 counter, u8 seq, const u16 *v) {
    Bytes p = {0x11, (u8)id, (u8)(id >> 8), counter, seq, 0x01};
    // Each half is four low bytes, then two bytes of high nibbles with the earlier channel in the
    // lower nibble. Values 2850 (0xB22) and 1650 (0x672) give 22 and 72, and share the nibble byte
    // 6B. Two halves of six bytes after the six header bytes make 18.
    for (int half = 0; half < 2; half++) {
        for (int i = 0; i < 4; i++)
            p.push_back((u8)v[4 * half + i]);
        for (int pair = 0; pair < 2; pair++)
            p.push_back((u8)(((v[4 * half + 2 * pair] >> 8) & 0x0F) |
                             (((v[4 * half + 2 * pair + 1] >> 8) & 0x0F) << 4)));
    }
    return p;
}

// The tests read byte 3 as the first voltage, 4 as the second, 5 as RSSI, 6 as the stream length,
// 8 to 17 as the stream, 18 as the local signal, and 19 as the CRC flag in its top bit with LQI
// below.
const u8 kRecorded[20] = {0x11, 0x5A, 0xDF, 0x45, 0x00, 0x4B, 0x0A, 0x00, 0x10, 0x46,
                          0x00, 0x5E, 0x04, 0x64, 0x00, 0x5E, 0x02, 0x1A, 0x40, 0xAD};

class Frsky2Way : public CC2500Test {
  protected:
    void SetUp() override {
        CC2500Test::SetUp();
        Model.protocol = PROTOCOL_FRSKY2WAY;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[3] = 100; // AD2GAIN
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        // With loopback on, the recorded frame is replayed by itself, which would disturb the
        // tests that queue their own answers.
        sim::SetLoopback(false);
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        sim::SetLoopback(false);
        CC2500Test::TearDown();
    }
};

// Pins the helper to fixed numbers, since the packet tests take their expected channels from it.
TEST(Frsky2WayRule, HopChannelsOfThePart) {
    EXPECT_EQ(Chan(0), 0);
    EXPECT_EQ(Chan(1), 30);
    EXPECT_EQ(Chan(3), 91);
    EXPECT_EQ(Chan(8), 5);
    EXPECT_EQ(Chan(23), 221);
    EXPECT_EQ(Chan(47), 1);
    EXPECT_EQ(Chan(48), 0);
}

TEST_F(Frsky2Way, BindsWithTenPacketsOnChannelZeroThenSendsThreeDataPacketsPerCycle) {
    u32 id = TxId(0);
    PROTOCOL_Init(1);
    sim::ClearBusLog();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    std::vector<CC2500Sent> sent = RunPackets(10 + 3 * 20, 9000);
    for (int n = 0; n < 10; n++) {
        int k = (n % 10) * 5;
        Bytes p = {0x11, 0x03, 0x01, (u8)id, (u8)(id >> 8), (u8)k};
        for (int i = 0; i < 5; i++)
            p.push_back(Chan(k + i));
        p.resize(17, 0);
        p.push_back(0x01);
        EXPECT_EQ(sent[n].data, p) << n;
        EXPECT_EQ(sent[n].channel, 0);
        EXPECT_EQ(sent[n].address, 0x03);
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Then the counter runs from 1, skipping the receive slot's count every fourth step.
    const u16 centre[8] = {2250, 2250, 2250, 2250, 2250, 2250, 2250, 2250};
    int counter = 1;
    for (int n = 10; n < 70; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(sent[n].data, DataPacket(id, (u8)counter, 8, centre));
        EXPECT_EQ(sent[n].channel, Chan(counter % 47));
        EXPECT_EQ(sent[n].address, id & 0xFF);
        // Slots: 9 ms, 7.5 ms, then receive 1.3 + 9.2 ms.
        if (n > 11) { // the first one waits for the chip reset after binding
            u32 gap = sent[n].ms - sent[n - 1].ms;
            EXPECT_EQ(gap, counter % 4 == 0 ? 7500u + 1300 + 9200 : 9000u) << counter;
        }
        // The counter runs 1, 2, 4, 5, 6, 8 and so on, and 186 wraps to 0. As 188 is 4 x 47, the
        // slot pattern and the hop channel restart together.
        counter = (counter + (counter % 4 == 2 ? 2 : 1)) % 188;
    }
}

TEST_F(Frsky2Way, ChannelValuesWithEdgesAndUnusedChannelsAtTheCentre) {
    Model.num_channels = 6;
    const s32 ch[6] = {10000, -10000, 15000, -15000, 1234, -1};
    for (int i = 0; i < 6; i++)
        Channels[i] = ch[i];
    Channels[6] = Channels[7] = 10000; // beyond the model's channels
    u16 v[8];
    for (int i = 0; i < 6; i++)
        v[i] = Value(ch[i]);
    v[6] = v[7] = 2250;
    EXPECT_EQ(v[0], 2850);
    EXPECT_EQ(v[3], 1350);
    PROTOCOL_Init(1);
    std::vector<CC2500Sent> sent = RunPackets(1, 9000);
    EXPECT_EQ(sent[0].data, DataPacket(TxId(0), 1, 8, v));
    // Channels 7 and 8 at 2250 (0x8CA): low bytes CA, high nibbles 8 and 8.
    EXPECT_EQ(sent[0].data[14], 0xCA);
    EXPECT_EQ(sent[0].data[15], 0xCA);
    EXPECT_EQ(sent[0].data[17], 0x88);
}

Bytes Frame(u32 id, const u8 *rec, size_t n) {
    // Works on a copy, so the shared record stays intact. The record needs at least three bytes,
    // and without the current id the frame would be dropped.
    Bytes f(rec, rec + n);
    f[1] = (u8)id;
    f[2] = (u8)(id >> 8);
    return f;
}

TEST_F(Frsky2Way, ReceivedFramesSetVoltagesSignalAndHubValues) {
    u32 id = TxId(0);
    Bytes f = Frame(id, kRecorded, 20);
    // The recorded byte is 0, which could not be told from a voltage that was never set.
    f[4] = 10; // second voltage
    PROTOCOL_Init(1);
    // The first receive read is in the transmit step after the first receive window.
    sim::Advance(10000 + 9000 + 7500 + 1300 + 9200 - 500);
    // The byte count is answered first, then the FIFO read. Both are queued 500 before the read
    // that falls at 37000, together with the third data packet.
    sim::AnswerCommand(CC2500, CC2500_3B_RXBYTES | 0x80, {20});
    sim::AnswerCommand(CC2500, 0xFF, f);
    sim::Advance(1000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x45 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT2], 10 * 132 * 100 / 1000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x4B);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x2D);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], 0x40 / 2 - 70);
    // The stream 10 46 00 5E 04 64 00 5E 02 1A after a restart: fuel 0x64, then a part item.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 100);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 0);
}

TEST_F(Frsky2Way, FramesFailingLengthCrcFlagOrIdChangeNothing) {
    u32 id = TxId(0);
    Bytes good = Frame(id, kRecorded, 20);
    Bytes no_crc = good;
    // Clears only the CRC flag: 0xAD becomes 0x2D.
    no_crc[19] &= 0x7F;
    Bytes bad_id = Frame(id ^ 1, kRecorded, 20);
    Bytes bad_len = good;
    bad_len[0] = 0x12;
    Bytes long_stream = good;
    long_stream[6] = 11; // more stream bytes than the frame holds
    PROTOCOL_Init(1);
    sim::Advance(10000 + 9000 + 7500 + 1300 + 9200 - 500);
    for (const Bytes &f : {no_crc, bad_id, bad_len}) {
        sim::AnswerCommand(CC2500, CC2500_3B_RXBYTES | 0x80, {(u8)f.size()});
        sim::AnswerCommand(CC2500, 0xFF, f);
        // One full cycle, so each queued answer meets one receive read and the next iteration
        // again starts 500 before a read.
        sim::Advance(36000);
    }
    for (u8 count : {0, 40, 200}) {
        sim::AnswerCommand(CC2500, CC2500_3B_RXBYTES | 0x80, {count});
        sim::Advance(36000);
    }
    for (int i = 1; i < TELEM_FRSKY_LAST; i++)
        EXPECT_EQ(Telemetry.value[i], 0) << i;
    // This frame is accepted, which also shows that the answers do reach the decoder at this
    // timing and the zeros above are real rejections.
    sim::AnswerCommand(CC2500, CC2500_3B_RXBYTES | 0x80, {20});
    sim::AnswerCommand(CC2500, 0xFF, long_stream);
    sim::Advance(36000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x4B); // the frame, not its stream
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 0);
}

TEST_F(Frsky2Way, OnTheDesktopTheRecordedFrameIsReplayed) {
    sim::SetLoopback(true);
    PROTOCOL_Init(1);
    sim::Advance(10000 + 9000 + 7500 + 1300 + 9200 + 100);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x4B);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 100);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_FUEL));
    EXPECT_EQ(FRSKY2WAY_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_ON);
    // The state follows the option at the time of the call, without restarting the protocol.
    Model.proto_opts[0] = 1;
    EXPECT_EQ(FRSKY2WAY_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_OFF);
}

} // namespace
