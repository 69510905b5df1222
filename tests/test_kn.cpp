/*
 * Checks the KN protocol in its WL Toys and Feilun forms on a simulated nRF24L01. Expected derives
 * the id, the address and the four hop channels from the serial number, and the tests compare them
 * with the packets that NrfRunPackets collects. A bind sends five packets on a fixed channel and
 * address, after which data packets stay five at a time on each hop. Ids must be computed after
 * the settings are in place and before the packets are compared.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "target.h"

namespace {

struct Ids {
    Bytes id, addr, hops;
};

// The id is the first four serial-number bytes; the address adds 0x4B. WLToys: four draws of
// the generator seeded with the id (lowest byte first) give 10 + value % 64; Feilun: the id
// byte sum's low six bits, +32, the same, +32.
Ids Expected(bool feilun) {
    Ids r;
    r.id.resize(4);
    MCU_SerialNumber(r.id.data(), 4);
    r.addr = r.id;
    r.addr.push_back(0x4B);
    if (feilun) {
        // The sum is kept to 0..63, so the second channel of the pair reaches 95 at most.
        u8 sum = (u8)((r.id[0] + r.id[1] + r.id[2] + r.id[3]) & 0x3F);
        r.hops = {sum, (u8)(sum + 32), sum, (u8)(sum + 32)};
    } else {
        // The cast matters for the top byte: 0x80 or more shifted by 24 would not fit a signed
        // int.
        u32 s = r.id[0] | r.id[1] << 8 | r.id[2] << 16 | (u32)r.id[3] << 24;
        for (int i = 0; i < 4; i++)
            r.hops.push_back((u8)(10 + rand32_r(&s, 0) % 64));
    }
    return r;
}

class Kn : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_KN;
        Model.num_channels = 11;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        // Unloads the protocol so that the next test does not start with KN still active.
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

TEST_F(Kn, BindsThenSendsFivePacketsPerHopForThreeSerials) {
    const s32 in[8] = {10000, -10000, 0, 5000, 1, 1, 1, 1};
    for (int i = 0; i < 8; i++)
        Channels[i] = in[i];
    for (u32 txid : {0u, 1u, 0x89ABCDEFu}) {
        SCOPED_TRACE(txid);
        sim::ClearBusLog();
        sim::ClearConsole();
        Transmitter.txid = txid;
        Ids ids = Expected(false);
        PROTOCOL_Bind();
        // Five bind packets, then 25 data packets: all four hops and the first one again.
        std::vector<NrfPacket> sent = NrfRunPackets(5 + 25, 100);
        ASSERT_GE(sent.size(), 30u);
        Bytes bind = {'K',         'N',         ids.id[0],   ids.id[1],
                      ids.id[2],   ids.id[3],   ids.hops[0], ids.hops[1],
                      ids.hops[2], ids.hops[3], 0,           0,
                      0,           0,           0,           0};
        // The bind packet tells the receiver all it needs later: the id in bytes 2 to 5 and the
        // hop channels in bytes 6 to 9.
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(sent[k].payload, bind) << k;
            EXPECT_EQ(sent[k].channel, 83) << k;
            EXPECT_EQ(sent[k].tx_addr, (Bytes{0x4B, 0x4E, 0x44, 0x5A, 0x4B}));
        }
        // 10-bit big-endian: 1023, 0, 511, 767; all four switches; trims centred
        for (int k = 5; k < 30; k++) {
            SCOPED_TRACE(k);
            int n = k - 5;
            // Byte 13 holds the packet's place on its hop in the high half and the hop number in
            // the low half: n = 7 is the third packet on the second hop, 0x21. A stick value is (v
            // + 10000) * 1023 / 20000 with the fraction dropped, so 5000 gives 767, or 02 FF.
            Bytes data = {0x03, 0xFF, 0x00, 0x00, 0x01, 0xFF, 0x02,
                          0xFF, 0x47, 100,  100,  100,  0,    (u8)((n % 5) << 4 | (n / 5) % 4),
                          0,    0};
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].channel, ids.hops[(n / 5) % 4]);
            EXPECT_EQ(sent[k].tx_addr, ids.addr);
            EXPECT_EQ(sent[k].Rate(), 2); // "1Mbps" No
            // For k = 5 this also checks the step from the last bind packet to the first data
            // packet.
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 2000u);
        }
        char line[64];
        snprintf(line, sizeof(line), "TX ID %02X %02X %02X %02X\nFQ ch %02u %02u %02u %02u\n",
                 ids.id[0], ids.id[1], ids.id[2], ids.id[3], ids.hops[0], ids.hops[1], ids.hops[2],
                 ids.hops[3]);
        EXPECT_NE(sim::Console().find(std::string("KN protocol: WL Toys\n") + line),
                  std::string::npos);
        PROTOCOL_DeInit();
    }
}

TEST_F(Kn, FeilunOneMegabitAndDynamicTrims) {
    Model.proto_opts[1] = 1; // 1 Mbit/s
    Model.proto_opts[2] = 1; // Feilun
    Model.proto_opts[3] = 1; // DynTrim
    Channels[1] = 10000;     // trim 200
    Channels[2] = -10000;    // trim 0
    Channels[3] = 1;         // (10001 * 200) / 20000 = 100
    Ids ids = Expected(true);
    PROTOCOL_Init(0); // no bind without "Re-bind"
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    std::vector<NrfPacket> sent = NrfRunPackets(20, 100);
    for (int k = 0; k < 20; k++) {
        SCOPED_TRACE(k);
        // Bytes 9 to 11 are the trims, which here follow channels 2 to 4 instead of staying at
        // 100. Channel 4 has the value 1, which still rounds down to the middle, 01 FF.
        Bytes data = {0x01, 0xFF, 0x03, 0xFF, 0x00, 0x00, 0x01,
                      0xFF, 0x00, 200,  0,    100,  0,    (u8)((k % 5) << 4 | (k / 5) % 4),
                      0,    0};
        EXPECT_EQ(sent[k].payload, data);
        EXPECT_EQ(sent[k].channel, ids.hops[(k / 5) % 4]);
        EXPECT_EQ(sent[k].Rate(), 0);
        if (k > 0) {
            // The 1 Mbit/s option shortens the packet period from 2000 to 1200.
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 1200u);
        }
    }
    EXPECT_NE(sim::Console().find("KN protocol: Feilun\n"), std::string::npos);
    // Re-bind "Yes" binds at start.
    Model.proto_opts[0] = 1;
    PROTOCOL_Init(0);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
}

} // namespace
