/*
 * Runs the ESKY150 and ESKY protocols against a simulated nRF24L01 and compares the packets they
 * send with expected ones built here from the id and the channel values. A test fills Model and
 * Channels, starts the protocol with PROTOCOL_Bind or PROTOCOL_Init, and lets NrfRunPackets
 * advance the time and return what went out. The bus log is cleared before a new start within a
 * test, since the packets are checked by their position from that start.
 */
#include "nrf_air.h"
#include "protocol/interface.h"
#include "protocol/toy_nrf24l01.h"

namespace {

class Esky : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.tx_power = TXPOWER_150mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    // The protocol is shut down while the model still selects it; only then is PROTOCOL_NONE
    // loaded, so the next test does not begin with this one in place.
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
};

// Both protocols send their bind packets to this address and their data packets to the id.
const Bytes kBindAddr = {0x73, 0x73, 0x74, 0x63};

// Byte 14 becomes the sum of bytes 0-13 modulo 256. The packet is taken by value and needs at
// least 15 bytes.
Bytes Summed(Bytes p) {
    u8 sum = 0;
    for (int i = 0; i < 14; i++)
        sum += p[i];
    p[14] = sum;
    return p;
}

TEST_F(Esky, Esky150BindsThenAlternatesTwoChannelsFromItsId) {
    Model.protocol = PROTOCOL_ESKY150;
    Model.num_channels = 7;
    const s32 in[7] = {10000, -10000, 0, 15000, 1, 0, 1};
    for (int i = 0; i < 7; i++)
        Channels[i] = in[i];
    for (u32 fixed : {0u, 150u, 0xA5A5A5A5u}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        sim::ClearConsole();
        Model.fixed_id = fixed;
        u32 s = IdState(TOY_SEED_B, fixed, 4);
        Bytes id = {(u8)s, (u8)(s >> 8), (u8)(s >> 16), (u8)(s >> 24)};
        u8 sum = (u8)(id[0] + id[1] + id[2] + id[3]);
        // Both channels come from the same remainder and are always 40 apart: a sum of 80 leaves 6
        // and gives 8 and 48.
        u8 c0 = (u8)(sum % 37 + 2), c1 = (u8)(sum % 37 + 42);
        PROTOCOL_Bind();
        EXPECT_NE(sim::Console().find("ESky2 protocol started\n"), std::string::npos);
        std::vector<NrfPacket> sent = NrfRunPackets(12, 1000);
        ASSERT_GE(sent.size(), 12u);
        Bytes bind = {id[0], id[1], id[2], id[3], c0, c1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(sent[k].payload, Summed(bind)) << k;
            EXPECT_EQ(sent[k].channel, 1);
            EXPECT_EQ(sent[k].tx_addr, kBindAddr);
        }
        // pulses 2000, 1000, 1500, 2000 (clamped); CH5 and CH7 on; the counter from 0
        for (int k = 5; k < 12; k++) {
            SCOPED_TRACE(k);
            // A pulse is 1500 + value / 20, high byte first: 10000 gives 2000, or 0x07D0. In the
            // flags 0x05, bit 0 is CH5 and bit 2 is CH7.
            Bytes data = {id[0], id[1], id[2], id[3], 0x07, 0xD0,        0x03, 0xE8,
                          0x05,  0xDC,  0x07,  0xD0,  0x05, (u8)(k - 5), 0};
            EXPECT_EQ(sent[k].payload, Summed(data));
            EXPECT_EQ(sent[k].channel, (k - 5) % 2 ? c1 : c0);
            EXPECT_EQ(sent[k].tx_addr, id);
            // Address width code 2 stands for four bytes on this chip, the length of the id.
            EXPECT_EQ(sent[k].aw, 2);
            EXPECT_EQ(sent[k].Rate(), 1); // 2 Mbit/s
            EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 4800u);
        }
        PROTOCOL_DeInit();
    }
    // Switches beyond the model's channels count as off; without "Re-bind" no bind.
    Model.num_channels = 5;
    sim::ClearBusLog();
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    std::vector<NrfPacket> sent = NrfRunPackets(1, 1000);
    // CH7 is still set in Channels, yet its bit is gone because the model now has five channels.
    EXPECT_EQ(sent[0].payload[12], 0x01);
}

TEST_F(Esky, EskyIdFromTheFixedIdOrTheChecksums) {
    Model.protocol = PROTOCOL_ESKY;
    Model.num_channels = 6;
    const s32 in[6] = {10000, -10000, 0, 5000, -20000, 2};
    for (u32 fixed : {0u, 1u, 0x00012345u}) {
        SCOPED_TRACE(fixed);
        sim::ClearBusLog();
        Model.fixed_id = fixed;
        for (int i = 0; i < 6; i++)
            Channels[i] = in[i];
        // The checksums cover Model with its fixed_id, so this must follow the assignment above.
        // Their remainder is below 999999 and fits into the three id bytes used.
        u32 id32 =
            fixed ? (fixed + (fixed << 16)) ^ TOY_SEED_B
                  : (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % 999999;
        Bytes id = {(u8)id32, (u8)(id32 >> 8), (u8)(id32 >> 16), 0xBB};
        // The first channel lies in 10-39 and the second 37 above it, in 47-76.
        u8 c0 = (u8)(10 + id[0] % 30), c1 = (u8)(c0 + 37);
        PROTOCOL_Init(0);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        std::vector<NrfPacket> sent = NrfRunPackets(12, 1000);
        ASSERT_GE(sent.size(), 12u);
        for (int k = 0; k < 12; k++) {
            SCOPED_TRACE(k);
            // 2000, 1000, 1500, 1750, 1000, 1500, then the slot
            Bytes data = {0x07, 0xD0, 0x03, 0xE8, 0x05, 0xDC,       0x06,
                          0xD6, 0x03, 0xE8, 0x05, 0xDC, (u8)(k % 6)};
            EXPECT_EQ(sent[k].payload, data);
            EXPECT_EQ(sent[k].channel, k % 2 ? c1 : c0);
            EXPECT_EQ(sent[k].tx_addr, id);
            if (k > 0) {
                EXPECT_EQ(sent[k].ms - sent[k - 1].ms, 3333u);
            }
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Esky, EskyBindsWithAThousandPacketsAndWaitsForAnUnsentOne) {
    Model.protocol = PROTOCOL_ESKY;
    Model.num_channels = 6;
    Model.fixed_id = 9;
    u32 id32 = (9 + (9u << 16)) ^ TOY_SEED_B;
    u8 c0 = (u8)(10 + (id32 & 0xFF) % 30);
    PROTOCOL_Bind();
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    std::vector<NrfPacket> sent = NrfRunPackets(2, 1000);
    // The id and both hop channels are followed by zeros up to the 13 bytes of a data packet.
    Bytes bind = {
        (u8)id32, (u8)(id32 >> 8), (u8)(id32 >> 16), 0xBB, c0, (u8)(c0 + 37), 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0].payload, bind);
    EXPECT_EQ(sent[0].channel, 50);
    EXPECT_EQ(sent[0].tx_addr, kBindAddr);
    sim::ClearConsole();
    sim::AnswerCommand(NRF24L01, NRF24L01_07_STATUS, {0x0E}); // neither sent nor given up
    sent = NrfRunPackets(3, 1000);
    // The usual 3333 plus one extra wait of 100.
    EXPECT_EQ(sent[2].ms - sent[1].ms, 3433u);
    EXPECT_NE(sim::Console().find("Packet not sent yet\n"), std::string::npos);
    sent = NrfRunPackets(1001, 4000);
    ASSERT_GE(sent.size(), 1001u);
    // Packets are counted from the first bind packet, so index 999 is the thousandth and index
    // 1000 the first with data.
    EXPECT_EQ(sent[999].channel, 50);
    EXPECT_EQ(sent[1000].channel, c0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // No DEINIT or RESET answer: the module probe passes over it.
    EXPECT_EQ(ESKY_Cmds(PROTOCMD_RESET), 0);
    EXPECT_EQ(ESKY_Cmds(PROTOCMD_DEINIT), 0);
}

} // namespace
