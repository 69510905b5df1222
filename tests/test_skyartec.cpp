/*
 * Checks the SKYARTEC protocol on the simulated CC2500: register set-up, packet contents, radio
 * addressing and the length of binding. Id derives the expected transmitter id, and BindPacket and
 * DataPacket build the expected bytes from it. Model.fixed_id and Channels are globals that the
 * protocol reads, so they are set before PROTOCOL_Init, and clearing the bus log before a start
 * makes the recorded packets begin with that start.
 */
#include "cc2500_air.h"
#include "protocol/interface.h"
#include "protocol/testrf_cc2500_regs.h"
#include "config/model.h"
#include "mixer.h"

namespace {

const u32 kSeedB = 0x4C11DB7u; // the default generator's start value

// The id: seed B with the fixed id, or the chip's part number (0x80) and version (0x03)
// mixed in; a zero byte takes seed B's byte.
u32 Id(u32 fixed) {
    u32 v = kSeedB;
    if (fixed) {
        v ^= fixed + (fixed << 16);
    } else {
        u32 p = 0x80, ver = 0x03;
        v ^= p << 24 ^ ver << 16 ^ ((((ver << 4) & 0xFFF) | (p >> 4)) << 8) ^
             ((((p << 4) & 0xFFF) | (ver >> 4)) << 8);
    }
    // Without a fixed id the mix gives 0x84CA25B7, and fixed id 0x1234 gives 0x16F50F83. For
    // 0x04000000 the shifted copy drops out of the 32 bits and the top byte cancels to zero, so it
    // becomes 0x04 again.
    for (int s = 0; s < 32; s += 8)
        if (((v >> s) & 0xFF) == 0) v |= kSeedB & (0xFFu << s);
    return v;
}

Bytes BindPacket(u32 id) {
    Bytes p = {11, 0x7D,           1, 1, (u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id, 0,
               0,  (u8)(id >> 16), 0};
    // The byte id >> 16 stands at 5 and at 10 and cancels out of this XOR; id 0x84CA25B7 gives
    // 0x17.
    for (int i = 3; i <= 10; i++)
        p[11] ^= p[i];
    return p;
}

Bytes DataPacket(u32 id, const s32 *ch) {
    Bytes p(20, 0);
    p[0] = 19;
    p[1] = (u8)(id >> 16);
    p[2] = 1;
    for (int k = 0; k < 7; k++) {
        // 0 gives 640 and -3333 gives 640 - 213 = 427, sent as 0x01 0xAB; 15000 would give 1600
        // and is held at 1280.
        s32 v = ch[k] * 640 / 10000 + 640;
        v = v < 0 ? 0 : v > 1280 ? 1280 : v;
        p[3 + 2 * k] = (u8)(v >> 8);
        p[4 + 2 * k] = (u8)v;
    }
    // The three check bytes cover different spans: the first XOR takes all seven channels, the
    // second leaves out the seventh, and the sum takes just the high bytes of the first six,
    // modulo 256.
    for (int i = 3; i <= 16; i++)
        p[17] ^= p[i];
    for (int i = 3; i <= 14; i++)
        p[18] ^= p[i];
    for (int i : {3, 5, 7, 9, 11, 13})
        p[19] = (u8)(p[19] + p[i]);
    return p;
}

class Skyartec : public CC2500Test {
  protected:
    void SetUp() override {
        CC2500Test::SetUp();
        Model.protocol = PROTOCOL_SKYARTEC;
        Model.num_channels = 7;
        Model.tx_power = TXPOWER_100mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        CC2500Test::TearDown();
    }
};

TEST_F(Skyartec, SetsUpWithTheRfTestRegistersAndInterleavesBindPacketsWithData) {
    const s32 ch[7] = {10000, -10000, 15000, -15000, 0, 5000, -3333};
    for (int i = 0; i < 7; i++)
        Channels[i] = ch[i];
    u32 id = Id(0);
    sim::ClearBusLog();
    PROTOCOL_Init(1);
    std::vector<Bytes> w = WritesAfterReset();
    size_t at = 0;
    while (at < w.size() &&
           w[at] != (Bytes{TESTRF_CC2500_Regs[0].reg, TESTRF_CC2500_Regs[0].value}))
        at++;
    ASSERT_LT(at + TESTRF_CC2500_REG_COUNT, w.size());
    for (size_t i = 0; i < TESTRF_CC2500_REG_COUNT; i++)
        EXPECT_EQ(w[at + i], (Bytes{TESTRF_CC2500_Regs[i].reg, TESTRF_CC2500_Regs[i].value}));

    // Steps every 3 ms from 10 ms on: even steps send, step 0 the bind packet.
    std::vector<CC2500Sent> sent = RunPackets(13, 3000);
    for (size_t k = 0; k < 13; k++) {
        SCOPED_TRACE(k);
        bool bind = k % 6 == 0;
        EXPECT_EQ(sent[k].data, bind ? BindPacket(id) : DataPacket(id, ch));
        // Data packets draw sync word, address and channel from the id: 0x84CA25B7 gives sync B7
        // 25, address CA and channel 0x84.
        EXPECT_EQ(sent[k].sync1, bind ? 0x7D : (u8)id);
        EXPECT_EQ(sent[k].sync0, bind ? 0x7D : (u8)(id >> 8));
        EXPECT_EQ(sent[k].address, bind ? 0x7D : (u8)(id >> 16));
        EXPECT_EQ(sent[k].channel, bind ? 0x7D : (u8)(id >> 24));
        if (k) {
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 6000u);
        }
    }
}

TEST_F(Skyartec, FixedIdAndAZeroTopByteTakingSeedBsByte) {
    for (u32 fixed : {0x1234u, 0x04000000u}) {
        SCOPED_TRACE(fixed);
        Model.fixed_id = fixed;
        u32 id = Id(fixed);
        if (fixed == 0x04000000u) {
            EXPECT_EQ(id >> 24, kSeedB >> 24);
        }
        sim::ClearBusLog();
        PROTOCOL_Init(1);
        std::vector<CC2500Sent> sent = RunPackets(2, 3000);
        EXPECT_EQ(sent[0].data, BindPacket(id));
        EXPECT_EQ(sent[1].channel, id >> 24);
        PROTOCOL_DeInit();
    }
}

TEST_F(Skyartec, TellsTheManagerItBindsAndTheBindButtonStartsItAgain) {
    EXPECT_EQ(SKYARTEC_Cmds(PROTOCMD_CHECK_AUTOBIND), 0); // the model page offers Bind
    PROTOCOL_Init(1);
    u32 full = PROTOCOL_Binding();
    // The remaining time is in milliseconds: 10000 cycles of twelve 3000 us steps are 360000 ms.
    EXPECT_EQ(full, 10000u * 12 * 3000 / 1000); // one bind packet per 36 ms cycle
    sim::Advance(100000);
    EXPECT_LT(PROTOCOL_Binding(), full);
    EXPECT_GT(PROTOCOL_Binding(), 0u);
    sim::ClearBusLog();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), full);
    std::vector<CC2500Sent> sent = RunPackets(1, 3000);
    EXPECT_EQ(sent[0].data, BindPacket(Id(0)));
}

} // namespace
