/*
 * Runs the INAV protocol on a simulated NRF24L01 and checks address, binding, hopping and
 * telemetry. The helpers rebuild the address, the packets and the whitening on their own, so that
 * a mistake in the protocol cannot hide in a shared calculation. Start initialises the protocol,
 * RunAir advances it and returns the packets sent, and Ack prepares what the receiver returns. A
 * reply is read in one packet period and decoded in the next, so the telemetry checks wait for
 * two.
 */
#include "quad_air.h"
#include "misc.h"

#include <functional>

using namespace quadair;

namespace {

const u32 kIds[3] = {0, 0x12345678, 0xCAFEBABE};
const Bytes kBindAddr = {0x4B, 0x5C, 0x6D, 0x7E, 0x8F};

// XORs the bytes with a bit stream that depends only on position, so a second pass restores the
// data and the same function serves both directions. From 0x6B the first byte's mask is 0xE6,
// hence 0x00 becomes 0xE6.
Bytes Whiten(Bytes b) {
    u8 coeff = 0x6B;
    for (u8 &x : b)
        for (int bit = 0; bit < 8; bit++) {
            if (coeff & 0x80) {
                coeff ^= 0x11;
                x ^= (u8)(1 << bit);
            }
            coeff = (u8)(coeff << 1);
        }
    return b;
}

Bytes AddressFor(u32 fixed_id) {
    u32 s = IdState(fixed_id);
    Bytes a;
    for (int i = 0; i < 4; i++) {
        a.push_back((u8)s);
        rand32_r(&s, (u8)i);
    }
    // The address is shown in signed 16-bit options, two bytes each. Clearing the top bit of the
    // upper byte keeps both options from going negative.
    a[1] &= 0x7F;
    a[3] &= 0x7F;
    a.push_back(0xD2);
    return a;
}

// Scales a channel, counted from 1, to 0..1000 with 500 as centre; a channel not given counts as
// centred. 3333 gives 166 + 500 = 666, and 1 still gives 500.
u16 Value(const std::vector<s32> &ch, int n) {
    if (n > 12) return 500; // the transmitter has 12 channels
    s32 v = n <= (int)ch.size() ? ch[n - 1] : 0;
    if (v < -10000) return 0;
    if (v > 10000) return 1000;
    return (u16)(v * 500 / 10000 + 500);
}

Bytes DataPacket(const std::vector<s32> &ch) {
    Bytes p(16, 0);
    // Packs four 10-bit values into five bytes: the upper eight bits go to a byte each, the lowest
    // two are gathered in the fifth. 666 becomes 166 with 2 left over.
    auto group = [&](int at, int first) {
        u8 low = 0;
        for (int i = 0; i < 4; i++) {
            u16 v = Value(ch, first + i);
            p[at + i] = (u8)(v >> 2);
            low |= (u8)((v & 3) << (2 * i));
        }
        p[at + 4] = low;
    };
    auto on = [&](int n) { return n <= (int)ch.size() && ch[n - 1] > 0; };
    group(2, 1);
    s32 mode = ch.size() >= 5 ? ch[4] : 0;
    // Channel 5 is a three-way switch: positive gives 2, exactly 0 gives 1 and negative gives 0.
    p[7] = mode > 0 ? 2 : mode == 0 ? 1 : 0;
    // The order is not straight: channel 10 has bit 0x08 and channel 9 has 0x10.
    p[8] =
        (on(6) ? 1 : 0) | (on(7) ? 2 : 0) | (on(8) ? 4 : 0) | (on(10) ? 8 : 0) | (on(9) ? 0x10 : 0);
    group(9, 9);
    // Channels 7 and 8 travel without their lowest two bits, so they move in steps of 4.
    p[14] = (u8)(Value(ch, 7) >> 2);
    p[15] = (u8)(Value(ch, 8) >> 2);
    return p;
}

void SetChannels(const std::vector<s32> &values) {
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = i < (int)values.size() ? values[i] : 0;
}

class Inav : public NrfProtocol {
  protected:
    // The receiver acknowledges the next packet with payload (as it is sent: whitened).
    static void Ack(const Bytes &payload) {
        // A reply takes three answers: the status with its acknowledge bit, the length, then the
        // data. Call this after Start, whose own status read would use up the first one.
        sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x20});
        sim::AnswerCommand(NRF24L01, NRF24L01_60_R_RX_PL_WID, {(u8)payload.size()});
        sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, Whiten(payload));
    }
};

TEST_F(Inav, DrawsItsAddressAtEveryStartShowsItInTheOptionsAndBindsThenHops) {
    // Covers both ends, values beyond them, values that do not divide evenly, and 1 and -1, which
    // move a switch but not a scaled value.
    const std::vector<s32> ch = {10000, -10000, 12000, -12000, 0, 1, 1, -1, 3333, -3333, 1, -1};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        sim::ClearBusLog();
        SetChannels(ch);
        Model.proto_opts[0] = 0;
        Start(PROTOCOL_INAV, 12, id);
        EXPECT_EQ(PROTOCOL_Binding(), 17u);
        EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
        Bytes a = AddressFor(id);
        EXPECT_EQ(Model.proto_opts[1], a[0] | a[1] << 8);
        EXPECT_EQ(Model.proto_opts[2], a[2] | a[3] << 8);
        std::vector<Air> air = RunAir(10);
        ASSERT_GE(air.size(), 10u);
        Bytes bind(16, 0);
        bind[0] = 0xAD;
        bind[1] = 0xC9;
        for (int i = 0; i < 5; i++)
            bind[2 + i] = a[i];
        bind[7] = 4;
        bind[8] = 16;
        bind[9] = 16;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(air[k].payload, Whiten(bind));
            EXPECT_EQ(air[k].channel, 0x4C);
            EXPECT_EQ(air[k].tx_addr, kBindAddr);
            // These two bits select the data rate, and 0x20 alone means 250 kbit/s.
            EXPECT_EQ(air[k].rf_setup & 0x28, 0x20);
        }
        for (int k = 4; k < 10; k++) {
            EXPECT_EQ(air[k].payload, Whiten(DataPacket(ch)));
            // The low three bits of the address choose a start from 16 to 23, and the four
            // channels lie 12 apart. With low bits of 5 they are 21, 33, 45 and 57.
            EXPECT_EQ(air[k].channel, (u8)(((a[0] & 7) | 0x10) + 12 * ((k - 4) % 4)));
            EXPECT_EQ(air[k].tx_addr, a);
        }
        EXPECT_EQ(air[1].ms - air[0].ms, 4000u);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Inav, RestartingWithTheSameIdLeavesTheModelUnchanged) {
    Start(PROTOCOL_INAV, 12, 0x12345678);
    // A start writes the address into the model options, so the checksum over the whole model
    // shows whether a restart with the same id changes it.
    u32 crc = Crc(&Model, sizeof(Model));
    s16 addr1 = Model.proto_opts[1];
    PROTOCOL_Init(1);
    EXPECT_EQ(Crc(&Model, sizeof(Model)), crc);
    Model.fixed_id = 0x12345679;
    PROTOCOL_Init(1);
    EXPECT_NE(Model.proto_opts[1], addr1);
}

TEST_F(Inav, AnAcknowledgedBindPacketEndsBindingAtOnce) {
    Start(PROTOCOL_INAV, 12, 1); // its set-up reads the status itself
    Ack({'S', 0x34, 0x12, 0xDC, 0xFE, 0, 77});
    std::vector<Air> air = RunAir(1);
    ASSERT_GE(air.size(), 1u);
    // The reply is seen before the first bind packet goes out, so the very first packet already
    // carries data.
    EXPECT_EQ(air[0].payload, Whiten(DataPacket({})));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x1234);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_AMPS1], 0xFEDC);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_AIRSPEED], 77);
    // Nothing sent yet: no frame-loss figure, and no division by zero.
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_FRAMELOSS));
}

Bytes Le32(s32 v) {
    return {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)((u32)v >> 24)};
}

// Builds a complete frame of 1 + 4 + 4 + 1 + 4 + 1 = 15 bytes. ShortGps drops the last one to get
// a frame that must be ignored.
Bytes GpsFrame(s32 lat, s32 lon, u8 speed, s32 alt, u8 sats) {
    Bytes f = {'G'};
    for (u8 b : Le32(lat))
        f.push_back(b);
    for (u8 b : Le32(lon))
        f.push_back(b);
    f.push_back(speed);
    for (u8 b : Le32(alt))
        f.push_back(b);
    f.push_back(sats);
    return f;
}

Bytes ShortGps() {
    Bytes f = GpsFrame(1, 1, 1, 1, 1);
    f.pop_back();
    return f;
}

TEST_F(Inav, TelemetryFramesAreDecodedAndShortOnesChangeNothing) {
    Start(PROTOCOL_INAV, 12, 1);
    sim::AnswerCommand(NRF24L01, NRF24L01_08_OBSERVE_TX, {0x10}, -1); // one lost each time
    RunAir(5);                                                        // 4 bind, 1 data
    // At the fifth packet's turn 1 of 4 sent is lost, which gives 75. One packet later it is 2 of
    // 5, which gives 60.
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 100 - 1 * 100 / 4);
    sim::Advance(4000);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 100 - 2 * 100 / 5);

    // The order matters: the frames that are too short are checked against values left by the
    // complete ones before them.
    struct Case {
        Bytes frame;
        std::function<void()> check;
    } cases[] = {
        {GpsFrame(12345678, -98765432, 200, -123456, 0xFF),
         [] {
             // Positions are multiplied by 3.6 and cut towards zero: 12345678 gives 44444440.8,
             // stored as 44444440. Speed is multiplied by 1000 and altitude by 10.
             EXPECT_EQ(Telemetry.gps.latitude, 44444440);
             EXPECT_EQ(Telemetry.gps.longitude, -355555555);
             EXPECT_EQ(Telemetry.gps.velocity, 200000u);
             EXPECT_EQ(Telemetry.gps.altitude, -1234560);
             EXPECT_EQ(Telemetry.gps.satcount, 63);
             EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_LAT));
             EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_ALT));
         }},
        // Beyond what 32 bits hold: held at the ends instead of wrapping.
        {GpsFrame(INT32_MAX, INT32_MIN, 0, INT32_MAX, 0),
         [] {
             EXPECT_EQ(Telemetry.gps.latitude, INT32_MAX);
             EXPECT_EQ(Telemetry.gps.longitude, INT32_MIN);
             EXPECT_EQ(Telemetry.gps.altitude, INT32_MAX);
         }},
        {{'A', 0xD4, 0xFE, 0xC2, 0x01, 0xF6, 0xFF},
         [] {
             // The values are signed 16-bit numbers, low byte first: D4 FE is 0xFED4, which is
             // -300.
             EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], -300);
             EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESR], 450);
             EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], -10);
             EXPECT_EQ(Telemetry.gps.heading, (u16)-10);
         }},
        {{'S', 0x10, 0x00, 0x20, 0x00, 0, 5},
         [] {
             EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x10);
             EXPECT_EQ(Telemetry.value[TELEM_DSM_AMPS1], 0x20);
             EXPECT_EQ(Telemetry.value[TELEM_DSM_AIRSPEED], 5);
         }},
        // Too short for their kind: nothing changes.
        {{'S', 0x99, 0x99, 0x99, 0x99, 0x99},
         [] { EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x10); }},
        {ShortGps(), [] { EXPECT_EQ(Telemetry.gps.latitude, INT32_MAX); }},
        {{'A'}, [] { EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], -300); }},
        {{}, [] { EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESR], 450); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame.size());
        Ack(c.frame);
        sim::Advance(2 * 4000); // read with one packet, decoded at the next
        c.check();
    }
    // An acknowledgement payload said to be longer than 32 bytes is flushed unread.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x20});
    sim::AnswerCommand(NRF24L01, NRF24L01_60_R_RX_PL_WID, {33});
    // Cleared so that payload reads from the earlier cases are not counted.
    sim::ClearBusLog();
    sim::Advance(2 * 4000);
    bool read = false, flushed = false;
    for (const Bytes &p : Periods(NRF24L01)) {
        if (p[0] == NRF24L01_61_RX_PAYLOAD) read = true;
        if (p[0] == NRF24L01_E2_FLUSH_RX) flushed = true;
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x10);
}

TEST_F(Inav, TelemetryOptionSwitchesTheReturnLink) {
    Model.protocol = PROTOCOL_INAV;
    PROTOCOL_Load(0);
    Model.proto_opts[0] = 0;
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    Model.proto_opts[0] = 1;
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_OFF);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 12);
    // Option 0 is still 1 here, so the protocol starts with its return link off.
    Start(PROTOCOL_INAV, 12, 1);
    RunAir(5);
    // The same frame that was decoded with telemetry on, now sent after binding has ended.
    Ack({'S', 0x10, 0x00, 0x20, 0x00, 0, 5});
    sim::Advance(2 * 4000);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0); // off: not decoded
}

} // namespace
