/*
 * Runs the Hubsan protocol against a simulated A7105 and compares its packets, registers and
 * strobes with frames that the helpers build independently. A typical test sets channels and
 * options, calls Start, queues receiver replies, advances the simulated clock and lets
 * A7105Air::Read turn the bus log into packets. The expected session id and channel rest on
 * SessionId, which must follow the same derivation as the protocol. Format option 0 binds through
 * a handshake first, while 1 and 2 go straight to data. Replies prepared without a limit outlast a
 * single start, so tests that loop withdraw them.
 */
#include "a7105_air.h"
#include "protocol/interface.h"
#include "misc.h"
#include "telemetry.h"

#include <string>

namespace {

const u32 kSeedB = 0x04C11DB7;
const u32 kH107Id = 0x55201041;
const u32 kSecondId = 0xAA201041;
// The channel is picked from this table by session id modulo 12, so order and length matter.
const u8 kAllowed[12] = {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
const u8 kModeRead = A7105_00_MODE | A7105_READ_BIT;
const u8 kFifoRead = A7105_05_FIFO_DATA | A7105_READ_BIT;

// Computes the session id the protocol should draw. The four bytes of a non-zero fixed id are
// mixed in, lowest first, and four rounds with 0 follow. A fixed id of 0 skips the first part, so
// its session id is the same at every start.
u32 SessionId(u32 fixed_id) {
    u32 state = kSeedB;
    if (fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&state, (u8)(fixed_id >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    return state;
}

// Writes the high byte first: 0x55201041 becomes 55 20 10 41. The packet must already hold four
// bytes from position at.
void PutBE(Bytes &p, int at, u32 v) {
    p[at] = v >> 24;
    p[at + 1] = v >> 16;
    p[at + 2] = v >> 8;
    p[at + 3] = v;
}

Bytes H107Bind(u8 code, u8 channel, u32 session) {
    Bytes p(16, 0);
    p[0] = code;
    p[1] = channel;
    PutBE(p, 2, session);
    // The tail fills bytes 6 to 14 and leaves byte 15 to the checksum.
    const u8 tail[9] = {0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xDB, 0x04, 0x26, 0x79};
    for (int i = 0; i < 9; i++)
        p[6 + i] = tail[i];
    return WithSum16(p);
}

// A reply the receiver sends back during the handshake.
Bytes Reply(u8 b1, u32 id) {
    // The second byte tells the replies apart. In the last step 9 confirms the handshake, while 0
    // leaves it waiting.
    Bytes p(16, 0);
    p[0] = 0x02;
    p[1] = b1;
    PutBE(p, 2, id);
    return WithSum16(p);
}

// Fixture with centred channels and a vTX frequency of 5885. Option 0 picks the format (0 H107, 1
// H301, 2 H501), option 1 holds the frequency and option 2 turns telemetry off.
class Hubsan : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_HUBSAN;
        Model.num_channels = 11;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[1] = 5885;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        // The protocol is stopped before the base fixture goes, so that it does not run on into
        // the next test.
        PROTOCOL_DeInit();
        ChipTest::TearDown();
    }
    static void Start(int format, int telemetry_off = 0, u32 fixed_id = 0) {
        // The options and the fixed id must be in the model before PROTOCOL_Init, which draws the
        // session id from them.
        Model.proto_opts[0] = format;
        Model.proto_opts[2] = telemetry_off;
        Model.fixed_id = fixed_id;
        PROTOCOL_Init(0);
    }
    // Every mode read shows an idle chip (a receiver answered) and the FIFO reads replies.
    static void ReceiverAnswers(const std::vector<Bytes> &replies) {
        // A count of -1 keeps this answer in force until it is withdrawn, whereas the queued FIFO
        // replies are used up one per read.
        sim::AnswerCommand(A7105, kModeRead, {0x00}, -1);
        for (const Bytes &r : replies)
            sim::AnswerInTurn(A7105, kFifoRead, r);
    }
    // The H107 handshake answered in full: the radio id becomes `id`, then data.
    static void BindH107(u32 id) {
        ReceiverAnswers({Reply(1, 0), Reply(3, id), Reply(1, id), Reply(9, id)});
        Start(0);
        // The first packet leaves at 10000 and the next three follow 8000 apart. The last reply is
        // read 7500 after the fourth packet, and the first data packet goes out 28000 later.
        sim::Advance(10000 + 3 * 8000 + 7500 + 28000);
    }
};

TEST_F(Hubsan, ChipSetUpTraffic) {
    PROTOCOL_Load(0);
    // Cleared after loading, so that the list below starts with the traffic of PROTOCOL_Init. Each
    // entry is one chip select period, and an address with 0x40 added is a read: 0x42 reads
    // register 0x02.
    sim::ClearBusLog();
    Start(0);
    // clang-format off
    const std::vector<Bytes> expected = {
        {0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0}, {0xA0}, // the stop before a start
        {0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0}, {0xA0}, // reset and check
        {0x06, 0x55, 0x20, 0x10, 0x41},                              // bind radio id
        {0x01, 0x63}, {0x03, 0x0F}, {0x0D, 0x05}, {0x0E, 0x04}, {0x15, 0x2B}, {0x18, 0x62},
        {0x19, 0x80}, {0x1C, 0x0A}, {0x1F, 0x07}, {0x20, 0x17}, {0x29, 0x47}, {0xA0},
        {0x02, 0x01}, {0x42, 0}, {0x42, 0}, {0x62, 0},               // IF calibration
        {0x0F, 0x00}, {0x02, 0x02}, {0x42, 0}, {0x42, 0}, {0x65, 0}, // VCO at channel 0
        {0x0F, 0xA0}, {0x02, 0x02}, {0x42, 0}, {0x42, 0},            // VCO at channel 0xA0
        {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D}, {0xA0},            // transmit, 10 mW
    };
    // clang-format on
    EXPECT_EQ(Periods(A7105), expected);
    EXPECT_TRUE(AllTo(A7105));
    EXPECT_EQ(PROTOCOL_Binding(), PROTO_BIND_FOREVER); // the H107 binds at every start
}

TEST_F(Hubsan, SessionIdAndChannelForThreeIds) {
    for (u32 fixed : {0u, 0x12345678u, 0xCAFEBABEu}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Start(0, 0, fixed);
        // Just long enough for the first bind packet. It is sent on the H107 radio id and carries
        // the session id only as data.
        sim::Advance(10000);
        A7105Air air = A7105Air::Read();
        ASSERT_EQ(air.packets.size(), 1u);
        u32 session = SessionId(fixed);
        u8 channel = kAllowed[session % 12];
        EXPECT_EQ(air.packets[0].channel, channel);
        EXPECT_EQ(air.packets[0].id, kH107Id);
        EXPECT_EQ(air.packets[0].data, H107Bind(1, channel, session));
        PROTOCOL_DeInit();
    }
}

TEST_F(Hubsan, UnansweredBindRepeatsTheFirstStepAndSwitchesIdAfterTwenty) {
    Start(0);
    // Packets leave at 10000, 22000 and so on up to 250000, which makes 21.
    sim::Advance(10000 + 20 * 12000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 21u);
    u32 session = SessionId(0);
    u8 channel = kAllowed[session % 12];
    // Stops at index 18, because the 20th packet, index 19, already uses the second id.
    for (int i = 0; i < 19; i++) {
        EXPECT_EQ(air.packets[i].data, H107Bind(1, channel, session)) << i;
        EXPECT_EQ(air.packets[i].id, kH107Id);
        EXPECT_EQ(air.packets[i].ms - air.packets[0].ms, (u32)i * 12000);
    }
    // The 20th pass goes out on the second id, without the H107 details.
    Bytes second(16, 0);
    second[0] = 1;
    second[1] = channel;
    PutBE(second, 2, session);
    EXPECT_EQ(air.packets[19].id, kSecondId);
    EXPECT_EQ(air.packets[19].data, WithSum16(second));
}

TEST_F(Hubsan, H107HandshakeThenDataOnTheEchoedId) {
    const u32 rx = 0x11223344;
    BindH107(rx);
    A7105Air air = A7105Air::Read();
    u32 session = SessionId(0);
    u8 channel = kAllowed[session % 12];
    ASSERT_EQ(air.packets.size(), 5u);
    const u8 codes[4] = {1, 3, 1, 9};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(air.packets[i].data, H107Bind(codes[i], channel, session)) << i;
    EXPECT_EQ(air.packets[1].id, kH107Id);
    EXPECT_EQ(air.packets[2].id, rx); // from the reply to the second step on
    EXPECT_EQ(air.packets[4].id, rx);
    // Set-up wrote 0x07 to this register, so 0x0F shows the switch to the data phase.
    EXPECT_EQ(air.reg[A7105_1F_CODE_I], 0x0F);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The first data packet announces the vTX frequency (5885 = 0x16FD), sticks centred.
    Bytes vtx = {0x40, 0x16, 0xFD, 0x82, 127,  0,    127,  0,
                 128,  0x0E, 0x64, 0xDB, 0x04, 0x26, 0x79, 0};
    // The frequency takes byte 2, where other packets carry the throttle. Rudder (byte 4) and
    // elevator (byte 6) are sent reversed, so their centre is 255 - 128 = 127, while the aileron
    // in byte 8 gives 128.
    EXPECT_EQ(air.packets[4].data, WithSum16(vtx));
    EXPECT_EQ(air.packets[4].channel, channel);
}

TEST_F(Hubsan, H107DataEdgeValuesAndFifthPacketShifted) {
    // Set before binding, because the first data packets already carry the sticks.
    Channels[0] = 10000;  // aileron: 255
    Channels[1] = 10000;  // elevator: 255 - 255
    Channels[2] = -10000; // throttle: 0
    Channels[3] = -10000; // rudder: 255 - 0
    BindH107(0x01020304);
    sim::Advance(5 * 10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 10u); // four bind, six data
    u8 channel = kAllowed[SessionId(0) % 12];
    Bytes data = {0x20, 0, 0, 0, 255, 0, 0, 0, 255, 0x0E, 0x64, 0xDB, 0x04, 0x26, 0x79, 0};
    EXPECT_EQ(air.packets[5].data, WithSum16(data));
    for (int i = 4; i < 10; i++) {
        EXPECT_EQ(air.packets[i].ms - air.packets[4].ms, (u32)(i - 4) * 10000);
        // Index 8 is the fifth data packet, as four bind packets come first. It alone goes out
        // 0x23 channels higher, and the sixth is back on the normal channel.
        EXPECT_EQ(air.packets[i].channel, i == 8 ? channel + 0x23 : channel) << i;
    }
}

TEST_F(Hubsan, H301StartPhaseVtxAndFlags) {
    Start(1, 0, 0x00C0FFEE);
    A7105Air setup = A7105Air::Read();
    EXPECT_EQ(setup.ids.back(), SessionId(0x00C0FFEE)); // no bind: straight to data
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Channels[4] = Channels[5] = Channels[7] = Channels[9] = 1; // LED, stab, video, RTH
    // A stick is scaled by 128 / 10000 and added to 128: 5000 gives 192, and 9999 gives 127 after
    // truncation, so 255.
    Channels[0] = 5000;                                        // 128 + 64
    Channels[2] = 9999;                                        // 128 + 127
    sim::Advance(10000 + 101 * 10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 102u);
    Bytes vtx = {0x40, 0x16, 0xFD, 0x82, 127, 0, 127, 0, 192, 0x02, 0x18, 0, 0x5C, 0, 0xF6, 0};
    EXPECT_EQ(air.packets[0].data, WithSum16(vtx));
    Bytes start = {0x20, 0, 255, 0, 127, 0, 127, 0, 192, 0x02, 0x18, 0, 0x5C, 0, 0xF6, 0};
    EXPECT_EQ(air.packets[1].data, WithSum16(start));
    // Although four switches are on from the start, byte 9 stays at 0x02 through the start phase.
    EXPECT_EQ(air.packets[98].data, WithSum16(start));
    // The 100th packet brings the vTX frequency again, and from it on the switches count.
    EXPECT_EQ(air.packets[99].data[0], 0x40);
    EXPECT_EQ(air.packets[99].data[9], 0x53);
    EXPECT_EQ(air.packets[100].data, air.packets[101].data);
    Bytes flown = {0x20, 0, 255, 0, 127, 0, 127, 0, 192, 0x53, 0x18, 0, 0x5C, 0, 0xF6, 0};
    EXPECT_EQ(air.packets[101].data, WithSum16(flown));
    // Unlike the H107, this format does not shift its fifth packet, so one channel holds
    // throughout.
    for (const AirPacket &p : air.packets)
        EXPECT_EQ(p.channel, kAllowed[SessionId(0x00C0FFEE) % 12]);
}

TEST_F(Hubsan, H501CentredStartAndSpecialPackets) {
    Channels[8] = 1;  // headless
    Channels[5] = 1;  // altitude hold
    Channels[10] = 1; // GPS hold
    Start(2);
    sim::Advance(10000 + 29 * 10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 30u);
    // The centred sticks and the H501 fillers overwrite part of the vTX announcement.
    Bytes vtx = {0x40, 0x16, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0x06, 0, 0, 0, 0, 0, 0};
    // Of the frequency 0x16FD only the 0x16 in byte 1 remains, as the centred throttle covers byte
    // 2.
    EXPECT_EQ(air.packets[0].data, WithSum16(vtx));
    Bytes start = {0x20, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0x06, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(air.packets[1].data, WithSum16(start));
    Bytes e8(16, 0), e9(16, 0);
    e8[0] = 0xE8;
    e9[0] = 0xE9;
    // Each tenth packet is a special one with an otherwise empty body, alternating between 0xE8
    // and 0xE9. Normal data resumes right after it, as index 20 shows.
    EXPECT_EQ(air.packets[9].data, WithSum16(e8));
    EXPECT_EQ(air.packets[19].data, WithSum16(e9));
    EXPECT_EQ(air.packets[29].data, WithSum16(e8));
    EXPECT_EQ(air.packets[20].data, WithSum16(start));
}

TEST_F(Hubsan, H501FlagsAfterTheStartPhase) {
    Channels[4] = Channels[5] = Channels[6] = Channels[7] = 1;
    Channels[8] = Channels[9] = Channels[10] = 1;
    Start(2);
    sim::Advance(10000 + 102 * 10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 103u);
    // Packet 103 is the fourth of its twenty: the vTX packet, the 100th, restarted the count.
    Bytes flown = {0x20, 0, 128, 0, 127, 0, 127, 0, 128, 0xE7, 0, 0, 0, 0x0B, 0, 0};
    // Once the start phase is over the real sticks return, so bytes 4 and 6 hold the reversed
    // centre 127 in place of the fixed 0x80. The switches are spread over bytes 9 and 13.
    EXPECT_EQ(air.packets[102].data, WithSum16(flown));
}

TEST_F(Hubsan, H107OnTheSecondIdSendsItsOwnLayout) {
    Start(0);
    sim::Advance(10000 + 19 * 12000 - 1); // the 20th first step is next, on the second id
    u32 rx = 0x0A0B0C0D;
    // Queued only now: had these replies come earlier, the handshake would have gone ahead on the
    // first id.
    ReceiverAnswers({Reply(1, 0), Reply(3, rx), Reply(1, rx)});
    for (int i = 0; i < 9; i++) // no confirmation: the counter runs to 9
        sim::AnswerInTurn(A7105, kFifoRead, Reply(0, rx));
    sim::ClearBusLog();
    // The fourth step follows after 3 * 8000 and is repeated nine times, 22500 apart. With the
    // three steps before it that makes 13 handshake packets, and data follows 7500 after the last.
    sim::Advance(1 + 3 * 8000 + 9 * 22500 + 7500);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 14u);
    u32 session = SessionId(0);
    u8 channel = kAllowed[session % 12];
    for (int i = 0; i < 13; i++) {
        Bytes p(16, 0);
        p[0] = i == 0 || i == 2 ? 1 : i == 1 ? 3 : 9;
        p[1] = channel;
        PutBE(p, 2, session);
        if (i >= 1) p[7] = 0x62, p[8] = 0x16;
        // The counter replaces the top byte of the session id. It starts at 0 for index 3 and
        // reaches 9 at index 12, where the handshake ends without a confirmation.
        if (i >= 3) p[2] = (u8)(i - 3); // the handshake counter
        EXPECT_EQ(air.packets[i].data, WithSum16(p)) << i;
    }
    Bytes vtx = {0x40, 0x16, 0x80, 0x64, 0x80, 0x64, 0x80, 0x64,
                 0x80, 0x06, 0x19, 0,    0x5C, 0,    0x49, 0};
    EXPECT_EQ(air.packets[13].data, WithSum16(vtx));
    EXPECT_EQ(air.packets[13].channel, channel);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Hubsan, SilentReceiverAfterThirdStepRestartsTheHandshake) {
    // Answers for the first three steps, then an idle chip whose FIFO never confirms.
    ReceiverAnswers({Reply(1, 0), Reply(3, 0x11223344), Reply(1, 0x11223344)});
    Start(0);
    // The fourth step is sent 50 times, at indexes 3 to 52. The extra 1 makes sure that the
    // restarted first step at index 53 is included.
    sim::Advance(10000 + 3 * 8000 + 50 * 22500 + 1);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 3u + 50u + 1u);
    for (int i = 3; i < 53; i++)
        EXPECT_EQ(air.packets[i].data[0], 9) << i;
    EXPECT_EQ(air.packets[53].data[0], 1); // the first step again
    // The radio had already moved to the receiver's id, so a restart has to put the bind id back.
    EXPECT_EQ(air.packets[53].id, kH107Id);
    EXPECT_EQ(PROTOCOL_Binding(), PROTO_BIND_FOREVER);
}

TEST_F(Hubsan, ManyVtxChangesNeverRestartTheStartPhase) {
    Channels[4] = 1; // H301 LED: byte 9 is 0x10 once flying, 0x02 in the start phase
    Start(1);
    sim::Advance(10000 + 101 * 10000);
    // With the 102 packets before it, this loop brings the total to 262, more than one byte can
    // count. The start phase must stay over even then.
    for (int i = 0; i < 160; i++) {
        Model.proto_opts[1] = i % 2 ? 5885 : 5890;
        sim::Advance(10000);
    }
    sim::ClearBusLog();
    sim::Advance(10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 1u);
    // The last frequency change was announced inside the loop, so this packet is plain data again.
    EXPECT_EQ(air.packets[0].data[0], 0x20);
    EXPECT_EQ(air.packets[0].data[9], 0x10);
}

TEST_F(Hubsan, ReInitStartsAFreshFrame) {
    Start(1);
    sim::Advance(10000 + 3000 + 2000); // two slots into the frame
    sim::ClearBusLog();
    // Called without a stop, in the middle of a frame. A slot position left over from the old run
    // would spoil the 10000 between the two packets.
    PROTOCOL_Init(0);
    sim::Advance(10000 + 10000);
    A7105Air air = A7105Air::Read();
    ASSERT_EQ(air.packets.size(), 2u);
    EXPECT_EQ(air.packets[1].ms - air.packets[0].ms, 10000u);
    EXPECT_EQ(air.packets[0].data[0], 0x40); // and the vTX announcement again
}

TEST_F(Hubsan, TelemetryVoltageAndBadFrames) {
    struct Case {
        u8 type;
        bool good_sum;
        bool stored;
    } cases[] = {{0xE1, true, true}, {0xE7, true, true}, {0xE1, false, false}, {0xE2, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Start(1);
        // The reply is queued only after this packet, so that the listening slot 3000 later is the
        // one to read it.
        sim::Advance(10000); // the first packet is out
        // A known old value with its flag cleared shows whether a rejected frame leaves both
        // alone.
        Telemetry.value[TELEM_ZARN_VOLT1] = 7;
        Telemetry.updated[0] = 0;
        Bytes frame(16, 0);
        frame[0] = c.type;
        frame[13] = 123;
        frame = WithSum16(frame);
        // Flipping one bit of the last byte breaks the checksum without touching the voltage.
        if (!c.good_sum) frame[15] ^= 1;
        ReceiverAnswers({frame});
        sim::Advance(3000);
        EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT1], c.stored ? 123 : 7);
        EXPECT_EQ((Telemetry.updated[0] >> TELEM_ZARN_VOLT1) & 1, c.stored ? 1u : 0u);
        PROTOCOL_DeInit();
        // Withdraws the idle answer, which has no limit and would otherwise still apply during the
        // next start.
        sim::AnswerCommand(A7105, kModeRead, {}, 0);
    }
}

TEST_F(Hubsan, TelemetryOffNeverListens) {
    Start(1, 1);
    sim::ClearBusLog();
    // Ten packets in ten frames show that the timing holds when the listening slots are left out.
    sim::Advance(10 * 10000);
    A7105Air air = A7105Air::Read();
    EXPECT_EQ(air.packets.size(), 10u);
    for (u8 s : air.strobes)
        EXPECT_NE(s, A7105_RX);
}

TEST_F(Hubsan, ChipThatNeverAnswersIsReportedMissing) {
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way);
        PROTOCOL_Load(0);
        sim::ClearBusLog();
        sim::ClearConsole();
        if (way == 0)
            sim::SetChipPresent(A7105, false);
        else // present, but its calibration never ends
            sim::AnswerCommand(A7105, A7105_02_CALC | A7105_READ_BIT, {0x01}, -1);
        // A calibration that does not end must not hang the start, so the three attempts together
        // have to finish within 100 on the simulated clock.
        u32 before = sim::Now();
        Start(0);
        EXPECT_LT(sim::Now() - before, 100u);
        EXPECT_NE(sim::Console().find("Hubsan4 needs the A7105 module, which is missing"),
                  std::string::npos);
        // Time enough for several packets, had the protocol started its timer in spite of the
        // failure.
        sim::Advance(60000);
        A7105Air air = A7105Air::Read();
        EXPECT_TRUE(air.packets.empty());
        int resets = 0;
        for (const Bytes &w : air.writes)
            resets += w == Bytes{0x00, 0x00};
        EXPECT_EQ(resets, 1 + 3); // the stop before every start, then three attempts
        PROTOCOL_DeInit();
        // Both ways are undone on each pass, since the next one needs a chip that answers
        // normally.
        sim::SetChipPresent(A7105, true);
        sim::AnswerCommand(A7105, A7105_02_CALC | A7105_READ_BIT, {}, 0);
    }
}

TEST_F(Hubsan, Answers) {
    // Cleared because asking for the options has to fill in the default frequency where none is
    // set.
    Model.proto_opts[1] = 0;
    EXPECT_EQ(HUBSAN_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(HUBSAN_Cmds(PROTOCMD_NUMCHAN), 11);
    EXPECT_NE(HUBSAN_Cmds(PROTOCMD_GETOPTIONS), 0);
    EXPECT_EQ(Model.proto_opts[1], 5885);
    Model.proto_opts[0] = 1;
    EXPECT_EQ(HUBSAN_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    Model.proto_opts[2] = 1;
    EXPECT_EQ(HUBSAN_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_OFF);
    EXPECT_EQ(HUBSAN_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_ZARN);
}

} // namespace

namespace {

TEST_F(Hubsan, OnALoopBackBusABatteryReportIsMadeUpOnceAFrame) {
    sim::SetLoopback(true);
    Start(1);
    sim::Advance(10000 + 3000 + 5 * 1000); // the last slot of the first frame
    // One slot before the end of the frame nothing has been reported. The next 1000 brings the
    // made-up voltage, somewhere from 38 to 41.
    EXPECT_EQ(Telemetry.value[TELEM_ZARN_VOLT1], 0);
    sim::Advance(1000);
    EXPECT_GE(Telemetry.value[TELEM_ZARN_VOLT1], 38);
    EXPECT_LE(Telemetry.value[TELEM_ZARN_VOLT1], 41);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ZARN_VOLT1));
    sim::SetLoopback(false);
}

} // namespace
