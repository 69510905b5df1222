/*
 * Runs two nRF24L01 toy protocols, H377 and BlueFly, on the simulated radio and checks the packets
 * they send. A round clears the bus log, sets a fixed id, starts the protocol and collects packets
 * with NrfRunPackets. One index then walks through them, because bind and data packets alternate
 * in the first five frames of a round that binds. Model and Channels are globals, so the fixture
 * sets them before each test.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

class TickProtocol : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.num_channels = 6;
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        // The protocol is stopped while Model.protocol still names it; only then is PROTOCOL_NONE
        // loaded in its place.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

// The nine H377 ids with their bind bytes and first channels.
const u8 kH377Addr[9][5] = {
    {0x5A, 0x3C, 0x91, 0x0E, 0x27}, {0x6B, 0x4D, 0xA2, 0x1F, 0x38}, {0x7C, 0x5E, 0xB3, 0x20, 0x49},
    {0x8D, 0x6F, 0xC4, 0x31, 0x5A}, {0x9E, 0x70, 0xD5, 0x42, 0x6B}, {0xAF, 0x81, 0xE6, 0x53, 0x7C},
    {0xB0, 0x92, 0xF7, 0x64, 0x8D}, {0xC1, 0xA3, 0x08, 0x75, 0x9E}, {0xD2, 0xB4, 0x19, 0x86, 0xAF},
};
const u8 kH377First[9] = {5, 7, 9, 11, 13, 15, 17, 19, 21};

Bytes H377Bind(int n) {
    Bytes p(kH377Addr[n], kH377Addr[n] + 5);
    // For n = 4 these are 0x15, 0x26, 0x37 and 0x48, and the last byte is 5.
    for (int i = 0; i < 4; i++)
        p.push_back((u8)(0x11 + n + 0x11 * i));
    p.push_back((u8)(n + 1));
    return p;
}

// Eight slots of 50..950 (500 beyond the model's channels), the high two bits four to a byte.
Bytes TenBytes(const int (&v)[8]) {
    Bytes p(10, 0);
    for (int i = 0; i < 8; i++) {
        p[i] = v[i] & 0xFF;
        // 950 is 0x3B6, so 0xB6 fills its own byte and 3 goes into the shared one. The high bits
        // of 950, 50, 950, 725 are 3, 0, 3, 2 and make byte 8 0xB3.
        p[8 + i / 4] |= (u8)((v[i] >> 8) << (2 * (i % 4)));
    }
    return p;
}

TEST_F(TickProtocol, H377PicksItsIdByTheFixedIdAndHopsThreeApart) {
    Model.protocol = PROTOCOL_H377;
    u32 drawn = IdState(TOY_SEED_B, 0, 4) % 9;
    // A fixed id picks entry id % 9, so 13 gives 4 and 104 gives 5; id 0 uses the drawn state
    // instead. 104 and 108 bind on a plain Init although they are fixed ids, 13 and 109 do not.
    struct Case {
        u32 fixed;
        int index;
        bool binds;
    } cases[] = {
        {0, (int)drawn, true}, {13, 4, false}, {104, 5, true}, {108, 0, true}, {109, 1, false}};
    const s32 in[6] = {10000, -10000, 20000, 5000, 0, -1};
    for (int i = 0; i < 6; i++)
        Channels[i] = in[i];
    // v * 450 / 10000 + 500, held within 50..950: 20000 ends at 950, 5000 gives 725, and -1
    // truncates to 0 and stays at 500.
    const int v[8] = {950, 50, 950, 725, 500, 500, 500, 500};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        sim::ClearBusLog();
        sim::ClearConsole();
        Model.fixed_id = c.fixed;
        PROTOCOL_Init(0);
        EXPECT_EQ(PROTOCOL_Binding() != 0, c.binds);
        // 25 frames run past the 20 hops, so the wrap is seen too; binding adds one packet to each
        // of the first five frames.
        std::vector<NrfPacket> sent = NrfRunPackets(c.binds ? 30 : 25, 100);
        size_t k = 0;
        for (int frame = 0; frame < 25; frame++) {
            SCOPED_TRACE(frame);
            if (c.binds && frame < 5) {
                EXPECT_EQ(sent[k].payload, H377Bind(c.index));
                EXPECT_EQ(sent[k].tx_addr, (Bytes{0x32, 0xAA, 0x45, 0x45, 0x78}));
                EXPECT_EQ(sent[k].channel, 80);
                k++;
            }
            EXPECT_EQ(sent[k].payload, TenBytes(v));
            EXPECT_EQ(sent[k].tx_addr, Bytes(kH377Addr[c.index], kH377Addr[c.index] + 5));
            // Index 0 starts on 5, reaches 62 in frame 19 and is back on 5 in frame 20.
            EXPECT_EQ(sent[k].channel, kH377First[c.index] + 3 * (frame % 20));
            k++;
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // Equal positions mean that the first H377 line is the id line. They would also be equal
        // if neither text were there, which the next check rules out.
        EXPECT_EQ(sim::Console().find("=>H377 : "), sim::Console().find("=>H377 : id"));
        EXPECT_NE(sim::Console().find("=>H377 : id"), std::string::npos);
        PROTOCOL_DeInit();
    }
    EXPECT_EQ(H377_Cmds(PROTOCMD_RADIO_BUILT), 1);
    EXPECT_EQ(H377_Cmds(PROTOCMD_NUMCHAN), 6);
}

struct BlueFlyIds {
    Bytes addr;
    u8 first;
};
// As HiSky's address; the four zero steps after it give the first channel 10 + state % 42.
BlueFlyIds BlueFlyExpected(u32 fixed) {
    u32 s = IdState(TOY_SEED_A, fixed, 5);
    BlueFlyIds r;
    for (int i = 0; i < 5; i++) {
        r.addr.push_back(s & 0xFF);
        rand32_r(&s, (u8)i);
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    // Gives 10..51, so the last of the fifteen hops, 28 higher, is at most 79 and stays below bind
    // channel 81.
    r.first = (u8)(10 + s % 42);
    return r;
}

TEST_F(TickProtocol, BlueFlySendsSixBigEndianChannelsOverFifteenHops) {
    Model.protocol = PROTOCOL_BLUEFLY;
    const s32 in[6] = {10000, -10000, 0, 5000, -20000, 3};
    for (int i = 0; i < 6; i++)
        Channels[i] = in[i];
    // v * 500 / 10000 + 500: 1000, 0, 500, 750, 0 (clamped), 500
    const Bytes data = {0x03, 0xE8, 0x00, 0x00, 0x01, 0xF4, 0x02, 0xEE, 0x00, 0x00, 0x01, 0xF4};
    for (u32 fixed : {0u, 5u, 0x80000001u}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        if (fixed == 5)
            PROTOCOL_Bind();
        else
            PROTOCOL_Init(0);
        bool binds = fixed != 0x80000001u;
        BlueFlyIds ids = BlueFlyExpected(fixed);
        Bytes bind = ids.addr;
        bind.push_back(ids.first);
        // Six zero bytes bring the bind packet to the length of a data packet.
        bind.resize(12);
        std::vector<NrfPacket> sent = NrfRunPackets(binds ? 21 : 16, 100);
        size_t k = 0;
        for (int frame = 0; frame < 16; frame++) {
            SCOPED_TRACE(frame);
            if (binds && frame < 5) {
                EXPECT_EQ(sent[k].payload, bind);
                EXPECT_EQ(sent[k].tx_addr, (Bytes{0x32, 0xAA, 0x45, 0x45, 0x78}));
                EXPECT_EQ(sent[k].channel, 81);
                k++;
            }
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].tx_addr, ids.addr);
            EXPECT_EQ(sent[k].channel, ids.first + 2 * (frame % 15));
            EXPECT_EQ(sent[k].Rate(), 2);
            // Data packets keep a distance of 600 whether or not a bind packet lies between them.
            // While binding, the packet just before is this frame's bind packet, so the previous
            // data packet is two back.
            if (frame > 0) {
                EXPECT_EQ(sent[k].ms - sent[k - 1 - (binds && frame < 5)].ms, 600u);
            }
            k++;
        }
        PROTOCOL_DeInit();
    }
    EXPECT_EQ(BlueFly_Cmds(PROTOCMD_RADIO_BUILT), 1);
}

} // namespace
