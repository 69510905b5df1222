#ifndef TESTS_NRF_AIR_H
#define TESTS_NRF_AIR_H

// The nRF24L01 packets a protocol wrote, read back from the simulated bus the way the chip
// takes its commands: register writes are followed, and every payload write is one packet with
// the settings it went with.

#include "chip_fixture.h"
#include "protocol/spi/nrf24l01.h"
#include "misc.h"

#include <string>

struct NrfPacket {
    u32 ms;
    u8 channel;
    u8 rf_setup;
    u8 config;
    u8 aw; // SETUP_AW
    u8 en_aa;
    Bytes tx_addr;
    Bytes payload;
    size_t period; // index of the payload write among the chip's transactions
    int Power() const { return (rf_setup >> 1) & 3; }
    // 0 1 Mbit/s, 1 2 Mbit/s, 2 250 kbit/s
    int Rate() const { return (rf_setup & 0x20) ? 2 : (rf_setup & 0x08) ? 1 : 0; }
};

inline std::vector<NrfPacket> NrfAir() {
    std::vector<NrfPacket> sent;
    u8 reg[32] = {};
    reg[NRF24L01_06_RF_SETUP] = 0x0F;
    reg[NRF24L01_03_SETUP_AW] = 3;
    Bytes tx_addr(5, 0xE7);
    std::vector<sim::BusTransaction> periods = sim::BusTransactions(NRF24L01);
    for (size_t i = 0; i < periods.size(); i++) {
        const Bytes &out = periods[i].out;
        if (out.empty()) continue;
        u8 cmd = out[0];
        if ((cmd & 0xE0) == 0x20 && out.size() >= 2) {
            u8 r = cmd & 0x1F;
            if (r == NRF24L01_10_TX_ADDR)
                tx_addr.assign(out.begin() + 1, out.end());
            else
                reg[r] = out[1];
        } else if ((cmd == NRF24L01_A0_TX_PAYLOAD || cmd == NRF24L01_B0_TX_PYLD_NOACK) &&
                   out.size() >= 2) {
            sent.push_back({periods[i].ms, reg[NRF24L01_05_RF_CH], reg[NRF24L01_06_RF_SETUP],
                            reg[NRF24L01_00_CONFIG], reg[NRF24L01_03_SETUP_AW],
                            reg[NRF24L01_01_EN_AA], tx_addr, Bytes(out.begin() + 1, out.end()), i});
        }
    }
    return sent;
}

// The last value written to register r, or -1.
inline int NrfLastWrite(u8 r) {
    int value = -1;
    for (const sim::BusTransaction &t : sim::BusTransactions(NRF24L01))
        if (t.out.size() >= 2 && t.out[0] == (0x20 | r)) value = t.out[1];
    return value;
}

// Runs the clock in steps of step ms until n packets have been written (at most guard steps).
inline std::vector<NrfPacket> NrfRunPackets(size_t n, u32 step, int guard = 100000) {
    std::vector<NrfPacket> sent = NrfAir();
    for (int g = 0; sent.size() < n && g < guard; g++) {
        sim::Advance(step);
        sent = NrfAir();
    }
    return sent;
}

// The id generator as the family uses it: seed, the fixed id's four bytes lowest first (when
// not 0), then zero_steps steps with 0.
inline u32 IdState(u32 seed, u32 fixed_id, int zero_steps) {
    u32 state = seed;
    if (fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&state, (u8)(fixed_id >> (8 * i)));
    for (int i = 0; i < zero_steps; i++)
        rand32_r(&state, 0);
    return state;
}

#endif
