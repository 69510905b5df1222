/*
 * Runs the one-way FrSky transmitter on virtual time and compares the packets seen at the
 * simulated CC2500 with ones built here, byte for byte. The helpers recompute the transmitter id
 * from the serial number and fixed id, and the two checksums. The low 15 bits of that id tie the
 * tests together: they are printed, carried in the packets and turned into the start value of the
 * data checksum. The fixture zeroes the channels, so a test sets its own before PROTOCOL_Init and
 * then collects packets with RunPackets.
 */
#include "cc2500_air.h"
#include "protocol/interface.h"
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "mixer.h"

#include <stdio.h>

namespace {

// The feeding order matters: twelve serial bytes, then fixed_id from its lowest byte up, then a
// last draw with 0. Any other order gives another id and the expected packets stop matching.
u32 TxValue(u32 fixed_id) {
    u32 lfsr = FRSKY_TX_ID_SEED;
    u8 serial[12];
    MCU_SerialNumber(serial, 12);
    for (u8 b : serial)
        rand32_r(&lfsr, b);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (u8)(fixed_id >> (8 * i)));
    return rand32_r(&lfsr, 0);
}

// CRC-8 with polynomial 0x07, most significant bit first, bit by bit.
u8 Crc8(u8 c, const Bytes &p, size_t n) {
    // The caller must supply at least n bytes. The tests pass the 14 bytes present before they
    // append the result, so the checksum does not cover itself.
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int b = 0; b < 8; b++)
            c = (u8)(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

// The start reversed bit by bit, then per byte: XOR it, shift right 8 times, XOR 0x83 when a
// 1 falls out.
u8 Crc8Le(u8 start, const Bytes &p) {
    // For example the start 0x6B (01101011) becomes 0xD6 (11010110) before the first byte goes in.
    u8 c = 0;
    for (int b = 0; b < 8; b++)
        c = (u8)(c | (((start >> b) & 1) << (7 - b)));
    for (u8 byte : p) {
        c ^= byte;
        for (int b = 0; b < 8; b++)
            c = (u8)(c & 1 ? (c >> 1) ^ 0x83 : c >> 1);
    }
    return c;
}

class Frsky1Way : public CC2500Test {
  protected:
    void SetUp() override {
        CC2500Test::SetUp();
        Model.protocol = PROTOCOL_FRSKY1WAY;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_3mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        CC2500Test::TearDown();
    }
};

TEST_F(Frsky1Way, PrintsItsIdAndCrcThenBindsWithTwoHundredPackets) {
    u32 id = TxValue(0) & 0x7FFF;
    // The high id byte goes in first, the reverse of its order in the packets.
    u8 crc = Crc8Le(0x6B, {(u8)(id >> 8), (u8)id});
    PROTOCOL_Init(1);
    sim::ClearConsole();
    sim::ClearBusLog();
    PROTOCOL_Bind();
    char line[32];
    snprintf(line, sizeof(line), "%04x - %02x\n", (unsigned)id, crc);
    EXPECT_EQ(sim::Console(), line);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    std::vector<CC2500Sent> sent = RunPackets(201, 53460);
    for (int n = 0; n < 200; n++) {
        SCOPED_TRACE(n);
        // Packet 13 has k = 15 and lists channels 81, 86, 91, 96 and 101. Ten packets cover all 50
        // hop channels, 6 to 251, then the list starts over.
        int k = (n % 10) * 5;
        Bytes p = {0x0E, 0x03, 0x01, (u8)id, (u8)(id >> 8), (u8)k};
        for (int i = 0; i < 5; i++)
            p.push_back((u8)(k * 5 + 6 + 5 * i));
        p.resize(14, 0);
        p.push_back(Crc8(0x93, p, 14));
        EXPECT_EQ(sent[n].data, p);
        EXPECT_EQ(sent[n].channel, 0);
        if (n) {
            EXPECT_EQ(sent[n].ms - sent[n - 1].ms, 53460u);
        }
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(sent[200].data[5], 0x0F);
}

TEST_F(Frsky1Way, DataInGroupsOfFourOnTheSeededChannelsWithClampedValues) {
    Model.num_channels = 6;
    const s32 ch[8] = {10000, -10000, 15000, -15000, 0, 1234, 10000, 10000};
    for (int i = 0; i < 8; i++)
        Channels[i] = ch[i];
    // value x 1536 / 10000 + 2248, held within 0..4496; beyond the model's channels 2248.
    const u16 wire[8] = {3784, 712, 4496, 0, 2248, 2437, 2248, 2248};
    u32 id = TxValue(0) & 0x7FFF;
    u8 crc = Crc8Le(0x6B, {(u8)(id >> 8), (u8)id});
    PROTOCOL_Init(1);
    std::vector<CC2500Sent> sent = RunPackets(11, 9006);
    u32 seed = 1;
    const u8 groups[5] = {0x0F, 0xF0, 0x0F, 0xF0, 0x00};
    for (int n = 0; n < 11; n++) {
        SCOPED_TRACE(n);
        // The seed advances before it is used: the first packet has 170, index 20, channel 106;
        // the second has 28900, low byte 228, index 28, channel 146.
        seed = seed * 170 % 30323;
        int index = (seed & 0xFF) % 50;
        u8 group = groups[n % 5];
        Bytes p = {0x0E, (u8)id, (u8)(id >> 8), (u8)seed, (u8)(seed >> 8), group};
        // Group 0x00, the fifth of each round, carries the first four values again.
        int first = group == 0xF0 ? 4 : 0;
        for (int i = 0; i < 4; i++) {
            p.push_back((u8)wire[first + i]);
            p.push_back((u8)(wire[first + i] >> 8));
        }
        p.push_back(Crc8(crc, p, 14));
        EXPECT_EQ(sent[n].data, p);
        EXPECT_EQ(sent[n].channel, index * 5 + 6);
        if (n) {
            EXPECT_EQ(sent[n].ms - sent[n - 1].ms, 9006u);
        }
    }
}

TEST_F(Frsky1Way, FrequencyTrimsComeFromTheFirstTwoOptions) {
    Model.proto_opts[0] = 7;
    Model.proto_opts[1] = 3;
    PROTOCOL_Init(1);
    std::vector<CC2500Sent> sent = RunPackets(1, 9006);
    EXPECT_EQ(sent[0].fsctrl0, 7);
    EXPECT_EQ(sent[0].freq0, (u8)(3 - 0x63));
    // Changed without a new PROTOCOL_Init, so the trim must be read again while running: -101 goes
    // out as 0x9B.
    Model.proto_opts[1] = -2;
    sent = RunPackets(2, 9006);
    EXPECT_EQ(sent[1].freq0, (u8)(-2 - 99));
    EXPECT_EQ(FRSKY1WAY_Cmds(PROTOCMD_GETOPTIONS), 0);
    EXPECT_EQ(FRSKY1WAY_Cmds(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
}

} // namespace
