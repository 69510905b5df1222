#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

struct Ids {
    Bytes addr;
    Bytes hops;
};

// Seed A, the fixed id, five zero steps; each address byte is the state's low byte followed by
// a step fed with its index; four zero steps more seed the channel generator, whose 20 draws
// x = x * 1103515245 + 12345 give 10 + (x >> 16) % 70.
Ids Expected(u32 fixed_id) {
    u32 s = IdState(TOY_SEED_A, fixed_id, 5);
    Ids r;
    for (int i = 0; i < 5; i++) {
        r.addr.push_back(s & 0xFF);
        rand32_r(&s, (u8)i);
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    for (int i = 0; i < 20; i++) {
        s = s * 1103515245u + 12345u;
        r.hops.push_back((u8)(10 + (s >> 16) % 70));
    }
    return r;
}

Bytes BindPacket(const Ids &ids, int k) {
    Bytes p(10, 0);
    if (k == 0) {
        p = {0xFF,        0xAA,        0x55,        ids.addr[0], ids.addr[1],
             ids.addr[2], ids.addr[3], ids.addr[4], 0,           0};
        return p;
    }
    int sum = 0;
    for (u8 b : ids.addr)
        sum += b;
    p[0] = sum & 0xFF;
    p[1] = sum >> 8;
    p[2] = (u8)(k - 1);
    int first = (k - 1) * 7, count = k == 3 ? 6 : 7;
    for (int i = 0; i < count; i++)
        p[3 + i] = ids.hops[first + i];
    return p;
}

// 50..950 (CH3 inverted, CH7 0 or 3), low bytes first, the high two bits four to a byte.
Bytes DataPacket(const int (&v)[8]) {
    Bytes p(10, 0);
    for (int i = 0; i < 8; i++) {
        p[i] = v[i] & 0xFF;
        p[8 + i / 4] |= (u8)((v[i] >> 8) << (2 * (i % 4)));
    }
    return p;
}

const Bytes kBindAddr = {0x12, 0x23, 0x23, 0x45, 0x78};

class HiSky : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.protocol = PROTOCOL_HiSky;
        Model.num_channels = 7;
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

TEST_F(HiSky, BindsThenHopsOverTwentyChannels) {
    for (u32 fixed : {0u, 42u, 0xCAFEF00Du}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        sim::ClearConsole();
        Model.fixed_id = fixed;
        const s32 in[7] = {10000, -10000, 10000, 5000, -15000, 0, 1};
        for (int i = 0; i < 7; i++)
            Channels[i] = in[i];
        if (fixed == 42)
            PROTOCOL_Bind();
        else
            PROTOCOL_Init(0); // fixed id 0 binds by itself; a fixed id does not
        Ids ids = Expected(fixed);
        bool binds = fixed != 0xCAFEF00Du;
        EXPECT_EQ(PROTOCOL_Binding() != 0, binds);
        // 950, 50, 50 (CH3 inverted), 725, 50, 500, 3, and 500 beyond the model's 7 channels
        const int v[8] = {950, 50, 50, 725, 50, 500, 3, 500};
        std::vector<NrfPacket> sent = NrfRunPackets(binds ? 30 : 25, 100);
        size_t k = 0;
        for (int frame = 0; frame < 25; frame++) {
            SCOPED_TRACE(frame);
            if (binds && frame < 5) {
                EXPECT_EQ(sent[k].payload, BindPacket(ids, frame % 4));
                EXPECT_EQ(sent[k].tx_addr, kBindAddr);
                EXPECT_EQ(sent[k].channel, 81);
                k++;
            }
            EXPECT_EQ(sent[k].payload, DataPacket(v));
            EXPECT_EQ(sent[k].tx_addr, ids.addr);
            EXPECT_EQ(sent[k].channel, ids.hops[frame % 20]);
            EXPECT_EQ(sent[k].Rate(), 0);
            if (k > 0 && frame > 0) {
                EXPECT_EQ(sent[k].ms - sent[k - 1 - (binds && frame < 5)].ms, 900u);
            }
            k++;
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        EXPECT_NE(sim::Console().find("Effective id: "), std::string::npos);
        // Each frame's packet is shown on the console, a line per channel and the two bytes
        // of high bits.
        Bytes data = DataPacket(v);
        std::string lines;
        for (int i = 0; i < 8; i++)
            lines += "ch[" + std::to_string(i) + "]=" + std::to_string(v[i]) + ",  payload[" +
                     std::to_string(i) + "]=" + std::to_string(data[i]) + "\n";
        lines += "payload[8]=" + std::to_string(data[8]) +
                 "\npayload[9]=" + std::to_string(data[9]) + "\n";
        EXPECT_NE(sim::Console().find(lines), std::string::npos);
        PROTOCOL_DeInit();
    }
}

TEST_F(HiSky, Hk310SendsThreeComplementedChannelsAndAFailsafeEveryTwentieth) {
    Model.fixed_id = 7;
    Model.proto_opts[0] = 1;
    Channels[0] = 10000; // 950 * 4 / 3 = 1266 = 0x04F2, complemented 0xFB0D
    Channels[1] = 0;     // 500 * 4 / 3 = 666 = 0x029A -> 0xFD65
    Channels[2] = 10000; // inverted: 50 * 4 / 3 = 66 = 0x0042 -> 0xFFBD
    PROTOCOL_Init(0);
    std::vector<NrfPacket> sent = NrfRunPackets(40, 100);
    ASSERT_GE(sent.size(), 40u);
    Bytes data = {0x0D, 0xFB, 0x65, 0xFD, 0xBD, 0xFF, 0x55, 0x67, 0, 0};
    for (int k = 0; k < 40; k++) {
        SCOPED_TRACE(k);
        Bytes expect = data;
        if (k == 19 || k == 39) {
            expect[6] = 0xAA;
            expect[7] = k == 19 ? 0x5A : 0x5B;
        }
        EXPECT_EQ(sent[k].payload, expect);
        EXPECT_EQ(sent[k].Rate(), 2); // 250 kbit/s
    }
}

TEST_F(HiSky, Answers) {
    EXPECT_EQ(HiSky_Cmds(PROTOCMD_NUMCHAN), 7);
    EXPECT_EQ(HiSky_Cmds(PROTOCMD_DEFAULT_NUMCHAN), 6);
    EXPECT_EQ(HiSky_Cmds(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(HiSky_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(HiSky_Cmds(PROTOCMD_RESET), 1);
}

} // namespace
