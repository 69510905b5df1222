/*
 * Runs the CFlie protocol against a simulated nRF24L01 and checks the packets it sends, from the
 * channel search through telemetry set-up to flight. Tests set Model and Channels, start the
 * protocol and let NrfRunPackets run it to a given number of packets. That number is a running
 * total since the bus log was last cleared, so tests raise it step by step and index the whole
 * list. Chip answers are queued before the run whose step should find them.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "telemetry.h"

#include <string.h>

namespace {

const Bytes kAddr = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};

Bytes Float(float f) {
    u8 b[4];
    // Copies the bytes in the host's own order, which must be little-endian to match the packets.
    memcpy(b, &f, 4);
    return Bytes(b, b + 4);
}

// Header 0x30, roll, pitch, yaw as floats of the 16.16 values, thrust little-endian.
Bytes Commander(s32 roll, s32 pitch, s32 yaw, u16 thrust) {
    Bytes p = {0x30};
    for (s32 v : {roll, pitch, yaw}) {
        // Turns 16.16 fixed point into a plain number: -3276800 / 65536 gives -50.0.
        Bytes f = Float((float)v / 65536.0f);
        p.insert(p.end(), f.begin(), f.end());
    }
    // Low byte first. With the header and three floats this makes 15 bytes, the length other tests
    // use to recognise a commander packet.
    p.push_back(thrust & 0xFF);
    p.push_back(thrust >> 8);
    return p;
}

class CFlie : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_CFlie;
        Model.num_channels = 5;
        Model.tx_power = TXPOWER_150mW;
        // Centred sticks and CH5 at 0, so tests that set no channels expect Commander(0, 0, 0,
        // 35535).
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        memset(&Telemetry, 0, sizeof(Telemetry));
    }
    void TearDown() override {
        // The protocol is stopped while it is still the selected one; only then is the model
        // switched to none.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
    // The next step finds the last packet acknowledged, with reply as its payload.
    static void Reply(const Bytes &reply) {
        sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x6E}, 2); // TX_DS and RX_DR
        // The width is taken from the reply itself, so a test can also announce a payload longer
        // than the chip's 32 bytes.
        sim::AnswerCommand(NRF24L01, NRF24L01_60_R_RX_PL_WID, {(u8)reply.size()});
        sim::AnswerCommand(NRF24L01, NRF24L01_61_RX_PAYLOAD, reply);
    }
};

TEST_F(CFlie, SearchesEveryChannelAndRateUntilAcknowledged) {
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // Three full sweeps of channels 0 to 126, then two packets more to see the search start over
    // at the first rate.
    std::vector<NrfPacket> sent = NrfRunPackets(127 * 3 + 2, 1000);
    ASSERT_GE(sent.size(), 383u);
    const int rates[4] = {0, 1, 2, 0}; // 1M, 2M, 250k, 1M again
    for (size_t k = 0; k < 383; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].payload, Bytes{0xFF});
        EXPECT_EQ(sent[k].channel, k % 127);
        EXPECT_EQ(sent[k].Rate(), rates[k / 127]);
        EXPECT_EQ(sent[k].tx_addr, kAddr);
    }
    // An acknowledgement ends the search: commander packets on that channel, 10000 apart.
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x2E});
    // Packet 382 was the last one sent, on channel 382 % 127 = 1. The acknowledgement counts for
    // that channel, so the commander packets stay there.
    sent = NrfRunPackets(385, 1000);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(sent[383].channel, 1);
    // Thrust at centre stick is 0 * 3 - 30001, which is 35535 in 16 bits.
    EXPECT_EQ(sent[383].payload, Commander(0, 0, 0, 35535));
    EXPECT_EQ(sent[384].channel, 1);
    EXPECT_EQ(sent[384].ms - sent[383].ms, 10000u);
}

TEST_F(CFlie, FixedIdNamesChannelAndRate) {
    struct Case {
        u32 id;
        u8 channel;
        int rate; // 0 1M, 1 2M, 2 250k
    } cases[] = {{180, 80, 0}, {5, 5, 2}, {242, 42, 1}};
    // The last two digits of the id are the channel and the hundreds choose the rate: 242 is
    // channel 42 at 2M, 180 is channel 80 at 1M, and 5 has no hundreds and means 250k.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        sim::ClearBusLog();
        Model.fixed_id = c.id;
        PROTOCOL_Init(0);
        // With the channel known there is nothing to search, so binding is over at once.
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        std::vector<NrfPacket> sent = NrfRunPackets(2, 1000);
        EXPECT_EQ(sent[0].channel, c.channel);
        EXPECT_EQ(sent[0].Rate(), c.rate);
        EXPECT_EQ(sent[0].payload.size(), 15u);
        PROTOCOL_DeInit();
    }
    EXPECT_NE(sim::Console().find("CFlie_Cmds 0\n"), std::string::npos);
}

TEST_F(CFlie, CommanderValuesAndXMode) {
    Model.fixed_id = 110;
    // Channels beyond 10000 count as 10000: CH4 at -20000 gives yaw 10000 * 65536 / 25 = 26214400,
    // and CH3 at 20000 gives full thrust. CH5 below 0 selects X mode, where 181 / 256 is about
    // 0.707, the factor for turning both axes by 45 degrees.
    struct Case {
        s32 ch[5];
        Bytes expect;
    } cases[] = {
        // roll = -CH1 * 65536 / 200, pitch = -CH2 * 65536 / 200, yaw = -CH4 * 65536 / 25,
        // thrust = CH3 * 3 - 30001 in 16 bits, 0 at 5999 and below
        {{10000, -5000, 10000, 2500, 0}, Commander(-3276800, 1638400, -6553600, 65535)},
        {{0, 0, -10000, 0, 0}, Commander(0, 0, 0, 0)},
        {{0, 0, -9846, 0, 0}, Commander(0, 0, 0, 0)},    // 5997
        {{0, 0, -9845, 0, 0}, Commander(0, 0, 0, 6000)}, // 6000
        {{0, 0, 20000, -20000, 0}, Commander(0, 0, 26214400, 65535)},
        // X mode: (roll - pitch) * 181 / 256 and (roll + pitch) * 181 / 256
        {{10000, 0, 0, 0, -1}, Commander(-3276800 * 181 / 256, -3276800 * 181 / 256, 0, 35535)},
        {{0, 10000, 0, 0, -1}, Commander(3276800 * 181 / 256, -3276800 * 181 / 256, 0, 35535)},
    };
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(1, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ch[0]);
        for (int i = 0; i < 5; i++)
            Channels[i] = c.ch[i];
        // The new channel values are in place before exactly one more packet is run, so the last
        // packet is the one built from them.
        sent = NrfRunPackets(sent.size() + 1, 1000);
        EXPECT_EQ(sent.back().payload, c.expect);
    }
}

TEST_F(CFlie, TelemetrySetsUpALogBlockAndReadsTheBatteries) {
    Model.fixed_id = 140;
    Model.proto_opts[0] = 1;
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    auto run = [](size_t n) { return NrfRunPackets(n, 1000); };
    std::vector<NrfPacket> sent = run(1);
    EXPECT_EQ(sent[0].payload, (Bytes{0x50, 0x01})); // table of contents: how many
    // Announces three entries, which the protocol then asks for one at a time, by index from 0.
    Reply({0x50, 0x01, 3});
    sent = run(2);
    EXPECT_EQ(sent[1].payload, (Bytes{0x50, 0x00, 0}));
    Reply({0x50, 0x00, 0, 2, 'p', 'm', 0, 'v', 'b', 'a', 't', 'M', 'V', 0});
    sent = run(3);
    EXPECT_EQ(sent[2].payload, (Bytes{0x50, 0x00, 1}));
    Reply({0x50, 0x00, 1, 2, 'r', 'a', 'd', 'i', 'o', 0, 'r', 's', 's', 'i', 0});
    sent = run(4);
    EXPECT_EQ(sent[3].payload, (Bytes{0x50, 0x00, 2}));
    Reply({0x50, 0x00, 2, 2, 'p', 'm', 0, 'e', 'x', 't', 'V', 'b', 'a', 't', 'M', 'V', 0});
    sent = run(5);
    // Entry 1, the radio signal strength, is left out. The other two follow as pairs of type and
    // id, both of type 2.
    EXPECT_EQ(sent[4].payload, (Bytes{0x51, 0x00, 1, 2, 0, 2, 2})); // block 1: ids 0 and 2
    Reply({0x51, 0x00, 1, 0});
    sent = run(6);
    EXPECT_EQ(sent[5].payload, (Bytes{0x51, 0x03, 1, 50})); // start at period 50
    Reply({0x51, 0x03, 1, 0});
    sent = run(7);
    EXPECT_EQ(sent[6].payload.size(), 15u); // flying
    EXPECT_EQ(sent[6].payload[0], 0x30);
    // 3700 mV and 11100 mV
    Reply({0x52, 1, 0, 0, 0, 0x74, 0x0E, 0x5C, 0x2B});
    sent = run(8);
    // Values arrive low byte first in the order the block was set up: 0x0E74 is 3700 and is stored
    // as 370. The first goes to VOLT2, the second, 0x2B5C or 11100, to VOLT1.
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 370);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 1110);
    // Short, foreign or over-long replies change nothing.
    for (const Bytes &bad : {Bytes{0x52, 1, 0, 0, 0, 0x10, 0x27, 0x10},
                             Bytes{0x52, 2, 0, 0, 0, 0x10, 0x27, 0x10, 0x27},
                             Bytes{0x30, 1, 0, 0, 0, 0x10, 0x27, 0x10, 0x27}, Bytes(33, 0x52)}) {
        // In turn one byte short, for block 2, with a commander header, and 33 bytes long. The
        // first three carry 0x2710, or 10000, so accepting one would show up as a changed voltage.
        Reply(bad);
        sent = run(sent.size() + 1);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 370);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 1110);
    }
    // Lost packets from the chip add up: without acknowledgements the counter climbs.
    EXPECT_GT(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 0);
}

TEST_F(CFlie, ALogSetUpWithoutAnswersEndsInFlight) {
    Model.fixed_id = 140;
    Model.proto_opts[0] = 1;
    PROTOCOL_Init(0);
    // The first request is sent 50 times without an answer, then the protocol gives up on
    // telemetry and flies, so a silent log cannot hold back the commander packets.
    std::vector<NrfPacket> sent = NrfRunPackets(52, 1000);
    for (int k = 0; k < 50; k++)
        EXPECT_EQ(sent[k].payload, (Bytes{0x50, 0x01})) << k;
    EXPECT_EQ(sent[50].payload.size(), 15u);
    // A table-of-contents item without its terminators is passed over.
    sim::ClearBusLog();
    PROTOCOL_Init(0);
    sent = NrfRunPackets(1, 1000);
    Reply({0x50, 0x01, 1});
    sent = NrfRunPackets(2, 1000);
    // The final 0 after the name is missing, so the entry cannot be matched even though its text
    // is otherwise that of the battery.
    Reply({0x50, 0x00, 0, 2, 'p', 'm', 0, 'v', 'b', 'a', 't', 'M', 'V'});
    sent = NrfRunPackets(3, 1000);
    EXPECT_EQ(sent[2].payload.size(), 15u); // the only item did not count: fly without
}

TEST_F(CFlie, DeinitPowersDownAndResetIsNotAnswered) {
    EXPECT_EQ(CFlie_Cmds(PROTOCMD_RESET), 0);
    // Leaves only the writes made by the deinit, so the last CONFIG value must come from it. In
    // 0x00 the power-up bit is clear.
    sim::ClearBusLog();
    EXPECT_EQ(CFlie_Cmds(PROTOCMD_DEINIT), 0);
    EXPECT_EQ(NrfLastWrite(NRF24L01_00_CONFIG), 0x00);
    EXPECT_EQ(CFlie_Cmds(PROTOCMD_TELEMETRYTYPE), TELEM_DSM);
}

} // namespace
