#include "cc2500_air.h"
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"
#include "telemetry.h"

#include <string.h>

namespace {

// The hop table: (2 - 25 i) mod 235 for the 47 hops, then 0, 29, 3.
u8 Hop(int i) {
    if (i < 47) return (u8)(((2 - 25 * i) % 235 + 235) % 235);
    const u8 tail[3] = {0, 29, 3};
    return tail[i - 47];
}

// The CRC: the bit-reflected table of polynomial 0x8408, used in the unreflected order.
u16 TableEntry(int i) {
    u16 c = (u16)i;
    for (int b = 0; b < 8; b++)
        c = (c & 1) ? (u16)((c >> 1) ^ 0x8408) : (u16)(c >> 1);
    return c;
}
u16 Crc(const Bytes &p, size_t from, size_t to) {
    u16 c = 0;
    for (size_t i = from; i < to; i++)
        c = (u16)((c << 8) ^ TableEntry(((c >> 8) ^ p[i]) & 0xFF));
    return c;
}

// The id: the generator from its fixed start, the serial number and the fixed id fed in.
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
int ChanSkip(u32 id) {
    u32 lfsr = id;
    int skip;
    do
        skip = (int)((rand32_r(&lfsr, 0) & 0xFEFEFEFE) % 47);
    while (skip == 0);
    return skip;
}

// A slot value as the packet carries it: value * 751 / 10000 + 1024, within 1..2046.
u16 Slot(s32 value) {
    s32 v = value * 751 / 10000 + 1024;
    return (u16)(v < 1 ? 1 : v > 2046 ? 2046 : v);
}

// Packs eight 12-bit slot values into bytes 9-20.
void PutSlots(Bytes &p, const u16 *s) {
    for (int pair = 0; pair < 4; pair++) {
        u16 a = s[2 * pair], b = s[2 * pair + 1];
        p[9 + 3 * pair] = a & 0xFF;
        p[10 + 3 * pair] = (u8)(((a >> 8) & 0x0F) | ((b & 0x0F) << 4));
        p[11 + 3 * pair] = (u8)(b >> 4);
    }
}

Bytes DataPacket(u32 id, int skip, int hop, const u16 *slots, u8 fs_flag, u8 seq) {
    Bytes p(30, 0);
    p[0] = 0x1D;
    p[1] = id & 0xFF;
    p[2] = (id >> 8) & 0xFF;
    p[3] = 0x02;
    p[4] = (u8)(((skip % 4) << 6) + hop);
    p[5] = (u8)((skip - skip % 4) / 4);
    p[6] = 0x10;
    p[7] = fs_flag;
    PutSlots(p, slots);
    p[21] = seq;
    u16 c = Crc(p, 3, 28);
    p[28] = c >> 8;
    p[29] = c & 0xFF;
    return p;
}

const u32 kUs = 1; // one protocol time unit (a microsecond) is one virtual millisecond

class FrskyX : public CC2500Test {
  protected:
    void SetUp() override {
        CC2500Test::SetUp();
        Model.protocol = PROTOCOL_FRSKYX;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[1] = 100; // AD2GAIN
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        sim::SetLoopback(false);
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        sim::SetLoopback(false);
        CC2500Test::TearDown();
    }
    // The data packets of one start, with the bind step skipped.
    static std::vector<CC2500Sent> Start(size_t packets) {
        sim::ClearBusLog();
        PROTOCOL_Init(1);
        return RunPackets(packets, 9000 * kUs);
    }
};

TEST(FrskyXTables, TheCrcTableHasTheEntriesItIsKnownBy) {
    EXPECT_EQ(TableEntry(1), 0x1189);
    EXPECT_EQ(TableEntry(16), 0x1081);
    EXPECT_EQ(Hop(1), 212);
    EXPECT_EQ(Hop(46), 27);
}

TEST_F(FrskyX, SaysItsRadioSideIsBuiltAndAnswersTheFixedFacts) {
    EXPECT_EQ(FRSKYX_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(FRSKYX_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(FRSKYX_Cmds(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(FRSKYX_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_FRSKY);
    Model.proto_opts[1] = 0;
    FRSKYX_Cmds(PROTOCMD_GETOPTIONS);
    EXPECT_EQ(Model.proto_opts[1], 100);
}

TEST_F(FrskyX, HopsThroughTheTableWithTheSkipOfItsTransmitterId) {
    std::vector<int> skips;
    for (u32 fixed : {0u, 0x1234u, 0xCAFEBABEu}) {
        SCOPED_TRACE(fixed);
        Model.fixed_id = fixed;
        u32 id = TxId(fixed);
        int skip = ChanSkip(id);
        skips.push_back(skip);
        ASSERT_GE(skip, 1);
        ASSERT_LE(skip, 46);
        std::vector<CC2500Sent> sent = Start(49);
        ASSERT_GE(sent.size(), 49u);
        for (int k = 0; k < 49; k++) {
            int hop = (k * skip) % 47;
            EXPECT_EQ(sent[k].channel, Hop(hop)) << k;
            EXPECT_EQ(sent[k].address, id & 0xFF);
            EXPECT_EQ(sent[k].data[1], id & 0xFF);
            EXPECT_EQ(sent[k].data[2], (id >> 8) & 0xFF);
            EXPECT_EQ(sent[k].data[4], ((skip % 4) << 6) + hop) << k;
            EXPECT_EQ(sent[k].data[5], (skip - skip % 4) / 4);
        }
        PROTOCOL_DeInit();
    }
    // Every channel of the table comes once in 47 packets.
    EXPECT_FALSE(skips[0] == skips[1] && skips[1] == skips[2]);
}

TEST_F(FrskyX, BindsWithFiftyPacketsOnChannelZeroCyclingTheHopTableThenSendsData) {
    u32 id = TxId(0);
    PROTOCOL_Init(1);
    sim::ClearBusLog();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    std::vector<CC2500Sent> sent = RunPackets(51, 9000 * kUs);
    for (int n = 0; n < 50; n++) {
        SCOPED_TRACE(n);
        Bytes p(30, 0);
        p[0] = 0x1D;
        p[1] = 0x03;
        p[2] = 0x01;
        p[3] = id & 0xFF;
        p[4] = (id >> 8) & 0xFF;
        int k = (n % 10) * 5;
        p[5] = (u8)k;
        for (int i = 0; i < 5; i++)
            p[6 + i] = Hop(k + i);
        p[11] = 0x02;
        p[12] = 0x10;
        u16 c = Crc(p, 3, 28);
        p[28] = c >> 8;
        p[29] = c & 0xFF;
        EXPECT_EQ(sent[n].data, p);
        EXPECT_EQ(sent[n].channel, 0);
        EXPECT_EQ(sent[n].address, 0x03);
        EXPECT_EQ(sent[n].power, 0xA9); // 10 mW
    }
    EXPECT_EQ(sent[50].channel, Hop(0));
    EXPECT_EQ(sent[50].address, id & 0xFF);
    EXPECT_EQ(sent[50].data[3], 0x02);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(FrskyX, EightChannelsWithEdgeValuesThenTheUpperHalfRepeatsThemPlus2048) {
    const s32 values[8] = {10000, -10000, -15000, 15000, 0, 5000, -5000, 7};
    const u16 lower[8] = {1775, 273, 1, 2046, 1024, 1399, 649, 1024};
    for (int i = 0; i < 8; i++) {
        Channels[i] = values[i];
        ASSERT_EQ(Slot(values[i]), lower[i]);
    }
    u32 id = TxId(0);
    int skip = ChanSkip(id);
    std::vector<CC2500Sent> sent = Start(4);
    u16 upper[8];
    for (int i = 0; i < 8; i++)
        upper[i] = (u16)(lower[i] + 2048);
    // No telemetry comes back: the received sequence stays at its restart mark 8.
    EXPECT_EQ(sent[0].data, DataPacket(id, skip, 0, lower, 0, 0x08));
    EXPECT_EQ(sent[1].data, DataPacket(id, skip, skip % 47, upper, 0, 0x08));
    EXPECT_EQ(sent[2].data, DataPacket(id, skip, (2 * skip) % 47, lower, 0, 0x08));
}

TEST_F(FrskyX, TwelveChannelsFillTheUpperHalfAndRepeatChannelsFiveToEight) {
    Model.num_channels = 12;
    for (int i = 0; i < 12; i++)
        Channels[i] = -10000 + i * 1800;
    u16 lower[8], upper[8];
    for (int i = 0; i < 8; i++)
        lower[i] = Slot(Channels[i]);
    for (int i = 0; i < 4; i++) {
        upper[i] = (u16)(Slot(Channels[8 + i]) + 2048);
        upper[4 + i] = (u16)(Slot(Channels[4 + i]) + 2048);
    }
    u32 id = TxId(0);
    int skip = ChanSkip(id);
    std::vector<CC2500Sent> sent = Start(2);
    EXPECT_EQ(sent[0].data, DataPacket(id, skip, 0, lower, 0, 0x08));
    EXPECT_EQ(sent[1].data, DataPacket(id, skip, skip % 47, upper, 0, 0x08));
}

// Packet n (from 1) is built with n - 1 earlier packets counted: the first failsafe packet is
// the first of the lower half after 65 packets.
TEST_F(FrskyX, SendsTheFailsafeOfEachChannelInTurnAfterSixtyFivePackets) {
    const struct {
        int option;
        u16 no_failsafe; // a channel without a failsafe value, lower half
    } cases[] = {{0, 2047}, {1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        Model.proto_opts[0] = (s16)c.option;
        Model.limits[0].flags = CH_FAILSAFE_EN;
        Model.limits[0].failsafe = -100;
        Model.limits[2].flags = CH_FAILSAFE_EN;
        Model.limits[2].failsafe = 50;
        for (int i = 0; i < 8; i++)
            Channels[i] = 1000 * i;
        u16 normal[8];
        for (int i = 0; i < 8; i++)
            normal[i] = Slot(Channels[i]);
        u16 fs_value[8];
        for (int i = 0; i < 8; i++)
            fs_value[i] = c.no_failsafe;
        fs_value[0] = 273;  // -100 %
        fs_value[2] = 1399; // +50 %
        u32 id = TxId(0);
        int skip = ChanSkip(id);
        std::vector<CC2500Sent> sent = Start(76);
        for (int n = 1; n <= 76; n++) {
            SCOPED_TRACE(n);
            int offset = (n - 1) % 2 ? 8 : 0;
            u16 slots[8];
            for (int i = 0; i < 8; i++)
                slots[i] = (u16)(normal[i] + (offset ? 2048 : 0));
            u8 flag = 0;
            int fs_chan = n - 67;
            if (fs_chan >= 0 && fs_chan < 8) {
                flag = (u8)(0x10 | (2 * fs_chan));
                slots[fs_chan & 7] = fs_value[fs_chan];
            }
            EXPECT_EQ(sent[n - 1].data,
                      DataPacket(id, skip, ((n - 1) * skip) % 47, slots, flag, 0x08));
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(FrskyX, WithTheReceiversOwnFailsafeNoPacketIsFlagged) {
    Model.proto_opts[0] = 2; // RX
    Model.limits[0].flags = CH_FAILSAFE_EN;
    std::vector<CC2500Sent> sent = Start(140);
    for (size_t n = 0; n < sent.size(); n++)
        EXPECT_EQ(sent[n].data[7], 0) << n;
}

TEST_F(FrskyX, ChipSetUpThenCalibratesEveryHopAndTheBindChannel) {
    sim::ClearBusLog();
    PROTOCOL_Init(1);
    std::vector<Bytes> w = WritesAfterReset();
    const Bytes head[] = {{0x02, 0x06}, {0x00, 0x06}, {0x17, 0x0C}, {0x18, 0x18}, {0x06, 0x1E},
                          {0x07, 0x04}, {0x08, 0x01}, {0x3E, 0xFF}, {0x0B, 0x0A}, {0x0C, 0x00},
                          {0x0D, 0x5C}, {0x0E, 0x76}, {0x0F, 0x27}, {0x10, 0x7B}};
    // After the reset strobe: the mode-off writes of the reset, its check read, then the list.
    size_t start = 0;
    while (start < w.size() && w[start] != head[0])
        start++;
    ASSERT_LT(start + 14, w.size());
    for (size_t i = 0; i < 14; i++)
        EXPECT_EQ(w[start + i], head[i]) << i;
    // Calibrations: channel, then the calibrate strobe, for every hop and then channel 0.
    std::vector<u8> calibrated;
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i].size() == 2 && w[i][0] == CC2500_0A_CHANNR && w[i + 1] == Bytes{CC2500_SCAL})
            calibrated.push_back(w[i][1]);
    ASSERT_EQ(calibrated.size(), 48u);
    for (int i = 0; i < 47; i++)
        EXPECT_EQ(calibrated[i], Hop(i));
    EXPECT_EQ(calibrated[47], 0);
}

// A telemetry frame as the receiver sends it: 17 bytes with the CRC over bytes 3-12.
Bytes TelemetryFrame(u32 id, u8 rx, u8 seq, const Bytes &stream, u8 rssi, u8 lqi) {
    Bytes f(17, 0);
    f[0] = 0x0E;
    f[1] = id & 0xFF;
    f[2] = (id >> 8) & 0xFF;
    f[4] = rx;
    f[5] = (u8)(seq << 4);
    f[6] = (u8)stream.size();
    for (size_t i = 0; i < stream.size() && i < 6; i++)
        f[7 + i] = stream[i];
    u16 c = Crc(f, 3, 13);
    f[13] = c >> 8;
    f[14] = c & 0xFF;
    f[15] = rssi;
    f[16] = lqi;
    return f;
}

// Offers the frames to the receive steps of the next frames, one each.
void Receive(const std::vector<Bytes> &frames) {
    for (const Bytes &f : frames) {
        sim::AnswerCommand(CC2500, CC2500_3B_RXBYTES | 0x80, {(u8)f.size()});
        sim::AnswerCommand(CC2500, 0xFF, f); // burst read of the receive FIFO
        sim::Advance(9000 * kUs);
    }
}

TEST_F(FrskyX, ReceivedFramesSetTheLinkValuesAndCarryASportPacketAcrossFrames) {
    u32 id = TxId(0);
    PROTOCOL_Init(1);
    sim::Advance(10000 * kUs + 8700 * kUs - 500); // just before the first receive step
    Receive({TelemetryFrame(id, 0x2D, 8, {}, 0xC4, 0xA8),
             TelemetryFrame(id, 0x80 | 55, 1, {0x7E, 0x98, 0x10, 0x00, 0x05, 0xE8}, 0x10, 0x40),
             TelemetryFrame(id, 0x33, 2, {0x03, 0x00, 0x00}, 0x00, 0x00)});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 55);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x33 * 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -70);
    // RPM id 0x0500, value 0x000003E8 split over two frames.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 1000);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_RPM));
}

TEST_F(FrskyX, AnOutOfSequenceFrameDropsThePacketItWouldComplete) {
    u32 id = TxId(0);
    PROTOCOL_Init(1);
    sim::Advance(10000 * kUs + 8700 * kUs - 500);
    Receive({TelemetryFrame(id, 0x2D, 8, {}, 0, 0),
             TelemetryFrame(id, 0x2D, 1, {0x7E, 0x98, 0x10, 0x00, 0x05, 0xE8}, 0, 0),
             TelemetryFrame(id, 0x2D, 3, {0x03, 0x00, 0x00}, 0, 0), // 2 was lost
             TelemetryFrame(id, 0x2D, 0, {0x03, 0x00, 0x00}, 0, 0)});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_RPM));
}

TEST_F(FrskyX, TheFirstFrameSetsLqiAndSignalFromTheAppendedBytes) {
    u32 id = TxId(0);
    PROTOCOL_Init(1);
    sim::Advance(10000 * kUs + 8700 * kUs - 500);
    Receive({TelemetryFrame(id, 0x2D, 8, {}, 0xC4, 0xA8)});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 450);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x28);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -60 / 2 - 70);
    // The restart mark: the next packet sends sequence 8 and received 0, then 1 and 0.
    std::vector<CC2500Sent> sent = Air();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data[21], 0x08);
    EXPECT_EQ(sent[1].data[21], 0x80);
    sent = RunPackets(3, 9000 * kUs);
    EXPECT_EQ(sent[2].data[21], 0x10);
}

TEST_F(FrskyX, FramesOfTheWrongLengthIdOrCrcChangeNothing) {
    u32 id = TxId(0);
    Bytes good = TelemetryFrame(id, 0x2D, 8, {}, 0xC4, 0xA8);
    Bytes bad_crc = good;
    bad_crc[14] ^= 1;
    Bytes bad_id = TelemetryFrame(id ^ 0x100, 0x2D, 8, {}, 0xC4, 0xA8);
    Bytes short_frame(good.begin(), good.end() - 1);
    Bytes long_frame = good;
    long_frame.resize(40, 0x7E); // more than the buffer holds
    Bytes bad_type = good;
    bad_type[0] = 0x0D;
    PROTOCOL_Init(1);
    sim::Advance(10000 * kUs + 8700 * kUs - 500);
    Receive({bad_crc, bad_id, short_frame, long_frame, bad_type});
    for (int i = 1; i < TELEM_FRSKY_LAST; i++)
        EXPECT_EQ(Telemetry.value[i], i == TELEM_FRSKY_MIN_CELL ? 500 : 0) << i;
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
        EXPECT_EQ(Telemetry.updated[i], 0u);
}

TEST_F(FrskyX, OnTheDesktopTheRecordedFramesAreReplayedAndPassTheCheck) {
    sim::SetLoopback(true);
    PROTOCOL_Init(1);
    sim::Advance(10000 * kUs + 8700 * kUs + 100);
    // The first recorded frame: receiver voltage 0x2D, the restart mark.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 450);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x28);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -100);
    sim::Advance(9000 * kUs);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x27); // A7: bit 7 and 0x27
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x48);
    sim::Advance(9000 * kUs);
    // The S.Port packet begun in the second frame ends in the third: vertical speed 0xFFFFFF2D.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VARIO], -211);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x33);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -28 / 2 - 70);
    // And round again from the first.
    sim::Advance(3 * 9000 * kUs);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VARIO], -211);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT1));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_VARIO));
}

} // namespace

#include "page_checks.h"
#include "config/display.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/pages.h"

namespace {
using namespace page_test;

class FrskyXReplay : public ModelPageTest {
  protected:
    // The box of the first main-screen element showing telemetry value idx.
    static Box TelemetryBox(int idx) {
        for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++) {
            struct elem *e = &Model.pagecfg2.elem[i];
            u16 x, y, w, h;
            if (e->src == idx + 4 && GetWidgetLoc(e, &x, &y, &w, &h)) return {x, y, w, h};
        }
        ADD_FAILURE() << "no box for " << idx;
        return {0, 0, 0, 0};
    }
    // The monitor entry whose value text is text shows it (drawing it over itself changes
    // nothing).
    static bool MonitorShows(const std::string &text) {
        struct telemtest_obj &g = gui_objs.u.telemtest;
        for (int n = 0; n < TELEM_LAYOUT_MAX && OBJ_IS_USED(&g.value[n].header); n++)
            if (text == g.value_str[n]) return LabelShows(g.value[n], text);
        return false;
    }
};

// Shipped model 1 on the desktop's bare bus: the recorded frames come in as received ones.
TEST_F(FrskyXReplay, ReplayedFramesReachTheMainScreenAndTheTelemetryMonitor) {
    sim::SetLoopback(true);
    BootToMain("current_model=1\nsplash_delay=1\n");
    ASSERT_EQ(Model.protocol, PROTOCOL_FRSKYX);
    // The first receive step comes 18.7 s after the start, then one every 9 s.
    sim::Advance(50000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 450);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 39);
    EXPECT_TRUE(ShowsText(TelemetryBox(TELEM_FRSKY_VOLT1), Display.font[FONT_SMALLBOX], "4.50V"));
    EXPECT_TRUE(ShowsText(TelemetryBox(TELEM_FRSKY_RSSI), Display.font[FONT_SMALLBOX], "39d"));
    Shot("frskyx replay/main screen");

    Open(PAGEID_TELEMMON);
    sim::Advance(500);
    EXPECT_TRUE(MonitorShows("4.50V"));  // receiver voltage
    EXPECT_TRUE(MonitorShows("39d"));    // RSSI
    EXPECT_TRUE(MonitorShows("-2.11m")); // vertical speed, from the S.Port packet
    Shot("frskyx replay/telemetry monitor");
}

} // namespace
