#ifndef TESTS_QUAD_AIR_H
#define TESTS_QUAD_AIR_H

// What a protocol on the nRF24L01 put on air, read back from the bus: every payload written,
// with the register values it went out with; and the XN297 frame a logical payload makes, built
// here from the XN297 rules, so that a test can compare bus bytes with an independent encoder.

#include "chip_fixture.h"
#include "protocol/interface.h"
#include "protocol/toyquad_nrf24l01.h"
#include "protocol/spi/nrf24l01.h"
#include "telemetry.h"

#include <string>
#include <vector>

namespace quadair {

struct Air {
    u32 ms;
    u8 channel;
    u8 setup_aw;
    u8 config;
    u8 rf_setup;
    Bytes tx_addr;
    Bytes payload;
};

inline std::vector<Air> Packets() {
    std::vector<Air> sent;
    u8 reg[32] = {};
    Bytes tx_addr(5, 0xE7);
    for (const sim::BusTransaction &t : sim::BusTransactions(NRF24L01)) {
        const Bytes &out = t.out;
        if (out.empty()) continue;
        if ((out[0] & 0xE0) == 0x20 && out.size() >= 2) {
            u8 r = out[0] & 0x1F;
            reg[r] = out[1];
            if (r == NRF24L01_10_TX_ADDR) tx_addr.assign(out.begin() + 1, out.end());
        } else if (out[0] == NRF24L01_A0_TX_PAYLOAD) {
            sent.push_back({t.ms, reg[NRF24L01_05_RF_CH], reg[NRF24L01_03_SETUP_AW],
                            reg[NRF24L01_00_CONFIG], reg[NRF24L01_06_RF_SETUP], tx_addr,
                            Bytes(out.begin() + 1, out.end())});
        }
    }
    return sent;
}

// Runs the protocol until at least n payloads went out (at most limit_ms of time).
inline std::vector<Air> RunAir(size_t n, u32 limit_ms = 200000) {
    std::vector<Air> sent = Packets();
    for (u32 spent = 0; sent.size() < n && spent < limit_ms; spent += 100) {
        sim::Advance(100);
        sent = Packets();
    }
    return sent;
}

inline const u8 kScramble[35] = {0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D,
                                 0xAE, 0x8C, 0x88, 0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62,
                                 0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC, 0x1B, 0x5D, 0x19,
                                 0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F};
inline const u16 kXorScrambled[28] = {0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E,
                                      0x18E6, 0x6B24, 0xE7AB, 0x3828, 0x814B, 0xD461, 0xF494,
                                      0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920, 0x8B5F,
                                      0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988};
inline const u16 kXorPlain[28] = {0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2,
                                  0xE0EB, 0x0821, 0xBE07, 0x5F1A, 0xAF15, 0x4F0A, 0xAD24,
                                  0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36, 0x129D,
                                  0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E};

inline u8 Reverse(u8 b) {
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i)) r |= (u8)(0x80 >> i);
    return r;
}

// The on-air frame of a logical payload behind a 5-byte XN297 address, CRC on.
inline Bytes Xn297(const Bytes &addr, const Bytes &logical, bool scrambled = true) {
    Bytes f;
    for (int i = 0; i < 5; i++)
        f.push_back((u8)(addr[4 - i] ^ (scrambled ? kScramble[i] : 0)));
    for (size_t i = 0; i < logical.size(); i++)
        f.push_back((u8)(Reverse(logical[i]) ^ (scrambled ? kScramble[5 + i] : 0)));
    u16 crc = 0xB5D2;
    for (u8 b : f) {
        crc ^= (u16)(b << 8);
        for (int k = 0; k < 8; k++)
            crc = (u16)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc ^= (scrambled ? kXorScrambled : kXorPlain)[2 + logical.size()];
    f.push_back((u8)(crc >> 8));
    f.push_back((u8)crc);
    return f;
}

// The logical payload of a 5-byte-address frame (CRC not checked).
inline Bytes Logical(const Bytes &frame, bool scrambled = true) {
    Bytes p;
    for (size_t i = 5; i + 2 < frame.size(); i++)
        p.push_back(Reverse((u8)(frame[i] ^ (scrambled ? kScramble[i] : 0))));
    return p;
}

// The id generator state after the fixed id's bytes (when set) and four empty steps.
inline u32 IdState(u32 fixed_id) {
    u32 s = TOYQ_SEED;
    if (fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&s, (u8)(fixed_id >> (8 * i)));
    for (int i = 0; i < 4; i++)
        rand32_r(&s, 0);
    return s;
}

inline s32 Scale(s32 v, s32 a, s32 b) {
    if (v > 10000) v = 10000;
    if (v < -10000) v = -10000;
    return a + (b - a) * (v + 10000) / 20000;
}

inline u8 Sum(const Bytes &b, size_t from, size_t to) {
    u8 s = 0;
    for (size_t i = from; i < to; i++)
        s = (u8)(s + b[i]);
    return s;
}

class NrfProtocol : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
    }
    void TearDown() override {
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        ChipTest::TearDown();
    }
    void Start(enum Protocols p, int num_channels, u32 fixed_id = 0) {
        Model.protocol = p;
        Model.num_channels = (u8)num_channels;
        Model.fixed_id = fixed_id;
        PROTOCOL_Init(1);
    }
};

} // namespace quadair

#endif
