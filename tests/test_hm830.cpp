/*
 * Plays the receiver for the HM830 protocol: acknowledgements are faked through the radio's status
 * register and the packets that follow are checked. Until one is acknowledged the protocol offers
 * its id; afterwards it sends stick data and changes channel when an acknowledgement is missing.
 * NrfRunPackets takes a running total, so later calls return the earlier packets too.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

Bytes AddrOf(u32 fixed) {
    u32 s = IdState(TOY_SEED_B, fixed, 4);
    // The state's top byte is dropped; the last two address bytes are the same for every id.
    return {(u8)s, (u8)(s >> 8), (u8)(s >> 16), 0xEE, 0xC2};
}

// Bytes 0-5, then 0xA5 XOR all of them.
Bytes Checked(Bytes p) {
    // Makes room for the checksum, which overwrites a seventh byte if the caller gave one.
    p.resize(7);
    u8 x = 0xA5;
    for (int i = 0; i < 6; i++)
        x ^= p[i];
    p[6] = x;
    return p;
}

const Bytes kChans = {8, 53, 18, 63, 28, 73, 38};
const Bytes kBindAddr = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const u8 kAck = 0x2E; // TX_DS

class Hm830 : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_HM830;
        Model.num_channels = 5;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

TEST_F(Hm830, OffersTheIdUntilAcknowledgedThenFollowsTheAcks) {
    for (u32 fixed : {0u, 11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        Channels[0] = 10000;  // throttle 100
        Channels[1] = -6000;  // aileron 4, negative
        Channels[2] = 1;      // on
        Channels[3] = -10000; // trim 31, negative
        Channels[4] = 0;      // off
        PROTOCOL_Init(0);
        EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
        Bytes addr = AddrOf(fixed);
        // Nothing answers: the id goes out on every channel, bind address first.
        std::vector<NrfPacket> sent = NrfRunPackets(16, 1000);
        Bytes bind = addr;
        bind.push_back(0);
        bind = Checked(bind);
        for (int k = 0; k < 16; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].payload, bind);
            // Each channel carries two packets, so k = 14 is back on 8.
            EXPECT_EQ(sent[k].channel, kChans[(k / 2) % 7]);
            EXPECT_EQ(sent[k].tx_addr, k % 2 ? addr : kBindAddr);
            EXPECT_EQ(sent[k].en_aa, 1);
            if (k > 0) {
                EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 20000u);
            }
        }
        // Packet 17 (on 53, bind address) is acknowledged, and so are the next two data
        // packets; then the acknowledgements stop.
        sent = NrfRunPackets(17, 1000);
        sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {kAck}, 3);
        sent = NrfRunPackets(22, 1000);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // 6000 / 1250 gives 4, 0x20 marks a negative value and 0x40 the third channel being on.
        // The checksum comes to 0x9A.
        Bytes data = Checked({100, 0x20 | 4 | 0x40, 0, 0, 0x20 | 31, 0, 0});
        // An acknowledged packet keeps the channel: 17 and 18 are answered, so 19 is still on 53.
        // It gets no answer, and the hops go on to 18 and 63.
        const u8 chans[5] = {53, 53, 53, 18, 63};
        for (int k = 17; k < 22; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].tx_addr, addr);
            EXPECT_EQ(sent[k].channel, chans[k - 17]);
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Hm830, StickBytesAtTheEdges) {
    // trim feeds Channels[3] and ch3 Channels[2]. Divisions truncate toward zero, so a throttle of
    // -1 still gives 50 and -9999 a trim of 30.
    struct Case {
        s32 thr, ail, trim;
        s32 ch3, ch5;
        Bytes expect;
    } cases[] = {
        {-10000, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {0, 1249, 322, -1, 1, {50, 0x80, 0, 0, 0, 0}}, // 1249 / 1250 = 0, 322 * 31 / 10000 = 0
        {0, 1250, 323, 0, 0, {50, 1, 0, 0, 1, 0}},
        {0, 20000, 20000, 0, 0, {50, 7, 0, 0, 31, 0}}, // clamped
        {-1, -9999, -9999, 0, 0, {50, 0x20 | 7, 0, 0, 0x20 | 30, 0}},
    };
    PROTOCOL_Init(0);
    // This first packet still offers the id; the first case's acknowledgement ends the binding, so
    // the next packet carries that case's sticks.
    std::vector<NrfPacket> sent = NrfRunPackets(1, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thr);
        Channels[0] = c.thr;
        Channels[1] = c.ail;
        Channels[2] = c.ch3;
        Channels[3] = c.trim;
        Channels[4] = c.ch5;
        sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {kAck}, 1);
        sent = NrfRunPackets(sent.size() + 1, 1000);
        EXPECT_EQ(sent.back().payload, Checked(c.expect));
    }
}

} // namespace
