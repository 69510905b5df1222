/*
 * Runs the AFHDS2A protocol against a simulated A7105 and checks its packets, hop channels,
 * binding and telemetry. Expected packets are built here: ExpectedIdentity recomputes the
 * transmitter id and hop table, Head lays out the common start of a packet, and the tests fill in
 * the rest. Simulated time drives the protocol, with the first packet at 50000 and another after
 * each kCycle, so a test picks the packet it wants by how far it advances. Receiver answers have
 * to be queued before time moves on to the window that reads them.
 */
#include "a7105_air.h"
#include "protocol/interface.h"
#include "misc.h"
#include "telemetry.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

const u32 kSeedA = 0x2A5F61B3; // the FrSky transmitter id's start
// The same bytes are expected in the console's "Manufacturer id" line, in this order.
const u8 kSerial[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const u8 kModeRead = A7105_00_MODE | A7105_READ_BIT;
const u8 kFifoRead = A7105_05_FIFO_DATA | A7105_READ_BIT;
const int kCycle = 1700 + 2150;

struct Identity {
    Bytes txid;
    Bytes hops;
};

// Repeats the id derivation step by step, and the order matters because each byte mixed in changes
// the later state: serial, fixed id from its low byte up, then four empty steps. A fixed id of 0
// is not mixed in at all.
Identity ExpectedIdentity(u32 fixed_id) {
    u32 s = kSeedA;
    for (u8 b : kSerial)
        rand32_r(&s, b);
    if (fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&s, (u8)(fixed_id >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    Identity id;
    for (int i = 0; i < 4; i++) {
        // The byte is taken before the step, so the first id byte is the low byte of the state as
        // it stood after the mixing.
        id.txid.push_back((u8)s);
        rand32_r(&s, (u8)i);
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    u32 rnd = s;
    int band[4] = {};
    // Draws until 16 channels are accepted. A rejected draw leaves the table size, and with it the
    // shift, as it was, but rnd has moved on, so the next try differs.
    while (id.hops.size() < 16) {
        rnd = rnd * 1664525 + 1013904223;
        u32 v = (rnd >> id.hops.size()) % 168;
        u8 c = (u8)(v + 1);
        // Bands are 1 to 42, 43 to 85, 86 to 128 and 129 to 168. With at most five channels from
        // each, 20 places are open for the 16 needed.
        int b = c <= 42 ? 0 : c <= 85 ? 1 : c <= 128 ? 2 : 3;
        // All channels share one parity, set by the low bit of s: if s is even, v must be even and
        // c = v + 1 is odd. No two hops are therefore direct neighbours.
        if ((v & 1) != (s & 1) || band[b] == 5 ||
            std::find(id.hops.begin(), id.hops.end(), c) != id.hops.end())
            continue;
        band[b]++;
        id.hops.push_back(c);
    }
    return id;
}

// Low byte first: 1500 is 0x05DC and is stored as 0xDC, 0x05.
void Put16(Bytes &p, int at, u16 v) {
    p[at] = v & 0xFF;
    p[at + 1] = v >> 8;
}

// Type in byte 0, transmitter id in 1 to 4, receiver id in 5 to 8. The remaining bytes start as 0,
// and byte 37 stays 0 in the expected packets, since the tests fill no further than byte 36.
Bytes Head(u8 type, const Bytes &txid, const Bytes &rxid) {
    Bytes p(38, 0);
    p[0] = type;
    for (int i = 0; i < 4; i++) {
        p[1 + i] = txid[i];
        p[5 + i] = rxid[i];
    }
    return p;
}

class Afhds2a : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_AFHDS2A;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[1] = 50;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        ChipTest::TearDown();
    }
    // Data from the start, for the receiver of the options.
    static void StartData(s16 rx1, s16 rx2, u32 fixed_id = 0) {
        Model.fixed_id = fixed_id;
        Model.proto_opts[2] = rx1;
        Model.proto_opts[3] = rx2;
        PROTOCOL_Init(0);
    }
    // Clearing the log between start and bind leaves only bind traffic for the test to read.
    static void StartBind() {
        PROTOCOL_Init(0);
        sim::ClearBusLog();
        PROTOCOL_Bind();
    }
    // Advances just far enough for n packets: 17 need 50000 + 16 * 3850 = 111600. The packets come
    // from the bus log, so one that was not cleared would add earlier ones.
    static std::vector<AirPacket> RunPackets(int n) {
        sim::Advance(50000 + (n - 1) * kCycle);
        return A7105Air::Read().packets;
    }
};

TEST_F(Afhds2a, ChipSetUpTraffic) {
    PROTOCOL_Load(0);
    sim::ClearBusLog();
    StartData(0, 0);
    std::vector<Bytes> p = Periods(A7105);
    // The stop and the start reset the chip; then the radio id and the register table.
    ASSERT_GT(p.size(), 11u);
    // A reset takes five periods, as the driver's own test shows, so two of them fill entries 0 to
    // 9 and the id is entry 10.
    EXPECT_EQ(p[10], (Bytes{0x06, 0x54, 0x75, 0xC5, 0x2A}));
    // Indexed by register number; -1 marks a register that the table must skip, such as the FIFO
    // at 0x05.
    const int regs[0x32] = {
        -1,   0x62, 0x00, 0x25, 0x00, -1,   -1,   0x00, 0x00, 0x00, 0x00, 0x01, 0x3C,
        0x05, 0x00, 0x50, 0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F, 0x62, 0x80,
        -1,   -1,   0x2A, 0x32, 0xC3, 0x1F, 0x1E, -1,   0x00, -1,   0x00, 0x00, 0x3B,
        0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F,
    };
    std::vector<Bytes> expected;
    for (int r = 0; r < 0x32; r++)
        if (regs[r] >= 0) expected.push_back({(u8)r, (u8)regs[r]});
    // What follows the table: standby, transmit mode, then the calibrations, each started by a
    // write to 0x02 and followed by reads of it (0x42) before the result is read. {0x28, 0x0D} is
    // the amplifier setting for the power chosen in SetUp.
    const std::vector<Bytes> rest = {
        {0xA0},       {0x0B, 0x33}, {0x0C, 0x31}, {0x02, 0x01}, {0x42, 0},    {0x42, 0},
        {0x62, 0},    {0x24, 0x13}, {0x26, 0x3B}, {0x0F, 0x00}, {0x02, 0x02}, {0x42, 0},
        {0x42, 0},    {0x65, 0},    {0x0F, 0xA0}, {0x02, 0x02}, {0x42, 0},    {0x42, 0},
        {0x65, 0},    {0x25, 0x0A}, {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D}, {0xA0},
        {0x0B, 0x33}, {0x0C, 0x31},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    std::vector<Bytes> got(p.begin() + 11, p.end());
    EXPECT_EQ(got, expected);
    EXPECT_NE(sim::Console().find("Manufacturer id: AABBCCDDEEFF112233445566\r\n"),
              std::string::npos);
}

TEST_F(Afhds2a, TxIdAndHopChannelsForThreeIds) {
    // 0 takes the path without a fixed id, the other two the path that mixes one in.
    for (u32 fixed : {0u, 0x00000001u, 0xDEADBEEFu}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        StartData(0x1234, 0x5678, fixed);
        // One packet more than the table has channels, so that the last one proves the wrap back
        // to the first hop.
        std::vector<AirPacket> sent = RunPackets(17);
        ASSERT_EQ(sent.size(), 17u);
        Identity id = ExpectedIdentity(fixed);
        std::set<u8> distinct(id.hops.begin(), id.hops.end());
        EXPECT_EQ(distinct.size(), 16u);
        for (int k = 0; k < 17; k++) {
            EXPECT_EQ(sent[k].channel, id.hops[k % 16]) << k;
            // The receiver id goes out high byte first, unlike the channel values: 0x1234 is sent
            // as 0x12, 0x34.
            EXPECT_EQ(
                Bytes(sent[k].data.begin() + 1, sent[k].data.begin() + 9),
                (Bytes{id.txid[0], id.txid[1], id.txid[2], id.txid[3], 0x12, 0x34, 0x56, 0x78}));
        }
        EXPECT_EQ(PROTOCOL_CurrentID(), fixed);
        PROTOCOL_DeInit();
    }
}

TEST_F(Afhds2a, SticksSettingsAndFailsafePackets) {
    // Both ends of the normal range, values around the slot limits, rounding near 0, and a ninth
    // value that lies beyond the model's eight channels and must not show up.
    const s32 values[9] = {-10000, 10000, -12536, -12515, 12655, 20000, 0, 1, 30000};
    for (int i = 0; i < 9; i++)
        Channels[i] = values[i];
    Model.proto_opts[0] = 3; // PPM/SBUS
    Model.proto_opts[1] = 330;
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    Model.limits[2].flags = CH_FAILSAFE_EN;
    Model.limits[2].failsafe = 100;
    Model.limits[9].flags = CH_FAILSAFE_EN; // beyond the model's channels
    StartData(-2, 0x0102);
    // Long enough to reach index 1570, where the failsafe packet is expected.
    std::vector<AirPacket> sent = RunPackets(1571);
    ASSERT_EQ(sent.size(), 1571u);
    Identity id = ExpectedIdentity(0);
    const Bytes rx = {0xFF, 0xFE, 0x01, 0x02};

    Bytes sticks = Head(0x58, id.txid, rx);
    // The slots fit 1497 + v * 497 / 10000, cut toward zero and held to 875 to 2125. -12515 gives
    // 876, while -12536 gives 874 and is raised to 875; 20000 gives 2491 and is lowered to 2125.
    // Slots past the eighth stay at 1500.
    const u16 slots[8] = {1000, 1994, 875, 876, 2125, 2125, 1497, 1497};
    for (int ch = 0; ch < 14; ch++)
        Put16(sticks, 9 + 2 * ch, ch < 8 ? slots[ch] : 1500);
    EXPECT_EQ(sent[0].data, sticks);
    EXPECT_EQ(sent[2].data, sticks);

    Bytes settings = Head(0xAA, id.txid, rx);
    for (int i = 9; i < 37; i++)
        settings[i] = 0xFF;
    // 330 is 0x014A, so the servo rate is sent as 0x4A, 0x01.
    settings[11] = 330 & 0xFF;
    settings[12] = 330 >> 8;
    settings[13] = 1;
    settings[14] = 0;
    settings[18] = 0x05;
    settings[19] = 0xDC;
    settings[20] = 0x05;
    settings[21] = 0xDD;
    settings[9] = 0xFD;
    EXPECT_EQ(sent[1].data, settings);    // after packet 0
    EXPECT_EQ(sent[1314].data, settings); // after packet 1313

    Bytes failsafe = Head(0x56, id.txid, rx);
    // 0xFFFF stands for a channel without a failsafe. Channel 0 at -100 becomes 1000 in bytes 9
    // and 10, channel 2 at 100 becomes 2000 in bytes 13 and 14; this scale reaches 2000 where the
    // sticks reach 1994.
    for (int ch = 0; ch < 14; ch++)
        Put16(failsafe, 9 + 2 * ch, 0xFFFF);
    Put16(failsafe, 9, 1000);
    Put16(failsafe, 13, 2000);
    EXPECT_EQ(sent[1570].data, failsafe); // after packet 1569
    // Ordinary packets, two of them right before the special ones, show that those do not come
    // early.
    for (int k : {3, 1313, 1569})
        EXPECT_EQ(sent[k].data[0], 0x58) << k;
}

TEST_F(Afhds2a, BindCyclesUntilTheReceiverAnswersThenStoresItsIdInTheMainLoop) {
    Model.proto_opts[2] = Model.proto_opts[3] = 0;
    StartBind();
    EXPECT_EQ(PROTOCOL_Binding(), PROTO_BIND_FOREVER);
    Identity id = ExpectedIdentity(0);
    sim::Advance(50000 + 3 * kCycle);
    std::vector<AirPacket> sent = A7105Air::Read().packets;
    ASSERT_EQ(sent.size(), 4u);
    for (int k = 0; k < 4; k++) {
        // The fourth packet is back at step 0, which shows that the cycle repeats while no
        // receiver answers. Step 0 sends type 0xBB with 1 in byte 9; steps 1 and 2 send 0xBC with
        // 0 and 1 there.
        int st = k % 3; // BIND1, BIND2, BIND3, BIND1
        Bytes p = Head(st == 0 ? 0xBB : 0xBC, id.txid, {0xFF, 0xFF, 0xFF, 0xFF});
        p[9] = st == 0 ? 1 : (u8)(st - 1);
        for (int i = 0; i < 16; i++)
            p[11 + i] = id.hops[i];
        for (int i = 27; i < 37; i++)
            p[i] = 0xFF;
        if (st != 0) p[27] = 0x01, p[28] = 0x80;
        EXPECT_EQ(sent[k].data, p) << k;
        // Binding alternates between two fixed channels, 140 first, instead of using the hop
        // table.
        EXPECT_EQ(sent[k].channel, k % 2 ? 13 : 140) << k;
    }
    // The receiver answers the next packet: its id, and byte 9 = 1.
    Bytes reply(37, 0);
    reply[0] = 0xBC;
    reply[5] = 0x9A, reply[6] = 0xBC, reply[7] = 0x0D, reply[8] = 0xEF;
    reply[9] = 1;
    sim::AnswerCommand(A7105, kModeRead, {0x1B}, 1);
    sim::AnswerInTurn(A7105, kFifoRead, reply);
    sim::ClearBusLog();
    // Six packets: one more of the old cycle, in whose window the reply is read, four of the last
    // bind step, and the first data packet.
    sim::Advance(6 * kCycle);
    sent = A7105Air::Read().packets;
    ASSERT_EQ(sent.size(), 6u);
    // Four packets of the fourth step carry the receiver's id and no hop table.
    const Bytes rx = {0x9A, 0xBC, 0x0D, 0xEF};
    for (int k = 1; k <= 4; k++) {
        Bytes p = Head(0xBC, id.txid, rx);
        p[9] = 2;
        for (int i = 11; i < 37; i++)
            p[i] = 0xFF;
        p[27] = 0x01;
        p[28] = 0x80;
        EXPECT_EQ(sent[k].data, p) << k;
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(sent[5].data[0], 0x58);
    // Data after binding starts on the second hop channel, whereas a start without binding uses
    // the first.
    EXPECT_EQ(sent[5].channel, id.hops[1]);
    EXPECT_EQ(Bytes(sent[5].data.begin() + 5, sent[5].data.begin() + 9), rx);
    // The model learns the id on the main loop's next question, not in the radio timer.
    EXPECT_EQ(Model.proto_opts[2], 0);
    PROTOCOL_GetTelemetryState();
    // The reply's bytes 0x9A, 0xBC form the first option, high byte first; the cast is needed
    // because the option is signed and 0x9ABC turns negative in it.
    EXPECT_EQ(Model.proto_opts[2], (s16)0x9ABC);
    EXPECT_EQ(Model.proto_opts[3], 0x0DEF);
}

// One receiver answer and what must come of it. The value 7 in volt or rssi means that the reading
// was left as the test had set it.
struct TelemCase {
    const char *what;
    u8 mode;
    Bytes frame; // the first byte read, then the 37-byte packet
    s32 volt, rssi;
    bool settings_next;
};

// Records take four bytes from index 10 of the buffer, so seven of them end exactly at its 38th
// byte. A record given as {1} sets only its type and keeps 0xFF in the rest.
Bytes Frame(std::vector<Bytes> records, u8 first = 0xAA) {
    Bytes f(38, 0xFF); // unused records read as the end of the list
    f[0] = first;
    f[1] = 0xAA;
    for (size_t k = 0; k < records.size(); k++)
        for (size_t i = 0; i < records[k].size(); i++)
            f[1 + 9 + 4 * k + i] = records[k][i];
    return f;
}

TEST_F(Afhds2a, TelemetryRecordsDecodedAndBadFramesIgnored) {
    // Values are low byte first, so 0x34, 0x02 reads as 0x234, and signal strength is stored
    // negated, 80 as -80. A list that opens with type 0xFC is a request: nothing is stored and the
    // next packet carries the settings.
    const TelemCase cases[] = {
        {"voltage and rssi", 0x00, Frame({{0x00, 1, 0x34, 0x02}, {0xFC, 1, 80, 0}}), 0x234, -80,
         false},
        {"unknown types skipped", 0x00, Frame({{0x55, 1, 9, 9}, {0x00, 1, 0xE8, 0x03}}), 1000, 7,
         false},
        {"list ends at 0xFF", 0x00, Frame({{0xFF, 0, 0, 0}, {0x00, 1, 0x11, 0x11}}), 7, 7, false},
        {"last record", 0x00, Frame({{1}, {1}, {1}, {1}, {1}, {1}, {0xFC, 1, 0x7F, 0}}), 7, -0x7F,
         false},
        {"rssi first asks for settings", 0x00, Frame({{0xFC, 1, 80, 0}}), 7, 7, true},
        {"not a telemetry frame", 0x00, Frame({{0x00, 1, 0x34, 0x02}}, 0xAB), 7, 7, false},
        {"reception error", 0x20, Frame({{0x00, 1, 0x34, 0x02}}), 7, 7, false},
    };
    for (const TelemCase &c : cases) {
        SCOPED_TRACE(c.what);
        StartData(0, 0);
        // The settings packet due after packet 0 has gone out by now, so one seen later can only
        // be the reply to a request.
        sim::Advance(50000 + 2 * kCycle); // packets 0 to 2 are out
        Telemetry.value[TELEM_FRSKY_VOLT1] = 7;
        Telemetry.value[TELEM_FRSKY_RSSI] = 7;
        sim::AnswerCommand(A7105, kModeRead, {c.mode}, 1);
        sim::AnswerInTurn(A7105, kFifoRead, c.frame);
        sim::ClearBusLog();
        sim::Advance(2 * kCycle); // packet 3 goes out and the window is read, then packet 4
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], c.volt);
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], c.rssi);
        std::vector<AirPacket> sent = A7105Air::Read().packets;
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].data[0], c.settings_next ? 0xAA : 0x58);
        PROTOCOL_DeInit();
        // Takes this case's frame away again, so that the next case does not read it.
        sim::AnswerCommand(A7105, kFifoRead, {}, 0);
    }
}

TEST_F(Afhds2a, ServoRateForcedIntoRangeWhenOptionsAreFetched) {
    for (s16 hz : {40, 405, 50, 400, 125}) {
        Model.proto_opts[1] = hz;
        EXPECT_NE(AFHDS2A_Cmds(PROTOCMD_GETOPTIONS), 0);
        // A rate out of range becomes 50 rather than the nearer limit: 405 turns into 50, not 400.
        // The limits 50 and 400 themselves are kept.
        EXPECT_EQ(Model.proto_opts[1], hz < 50 || hz > 400 ? 50 : hz);
    }
    EXPECT_EQ(AFHDS2A_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(AFHDS2A_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_FRSKY);
}

TEST_F(Afhds2a, ChipThatNeverAnswersIsReportedMissing) {
    sim::SetChipPresent(A7105, false);
    sim::ClearConsole();
    StartData(0, 0);
    EXPECT_NE(sim::Console().find("AFHDS-2A needs the A7105 module, which is missing"),
              std::string::npos);
    // Twice the time a first packet takes, so the silence is not just a late start.
    sim::Advance(100000);
    EXPECT_TRUE(A7105Air::Read().packets.empty());
}

} // namespace

namespace {

TEST_F(Afhds2a, OnALoopBackBusSensorsAreMadeUp) {
    sim::SetLoopback(true);
    StartData(0, 0);
    sim::Advance(50000);
    // The made-up readings vary, so the test checks ranges: 500 to 515 for the voltage and -71 to
    // -40 for the signal.
    EXPECT_GE(Telemetry.value[TELEM_FRSKY_VOLT1], 500);
    EXPECT_LE(Telemetry.value[TELEM_FRSKY_VOLT1], 515);
    EXPECT_LE(Telemetry.value[TELEM_FRSKY_RSSI], -40);
    EXPECT_GE(Telemetry.value[TELEM_FRSKY_RSSI], -71);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_RSSI));
    sim::SetLoopback(false);
}

} // namespace
