#ifndef TESTS_A7105_AIR_H
#define TESTS_A7105_AIR_H

// What an A7105 protocol put on air, read back from the simulated bus: every packet with the
// channel and radio id it went out on, and the registers written on the way.

#include "chip_fixture.h"
#include "protocol/spi/a7105.h"

#include <vector>

struct AirPacket {
    u32 ms;
    u8 channel;
    u32 id;
    u8 power; // A7105_28_TX_TEST when it went out
    Bytes data;
};

// Everything the A7105 was told since the bus log was last cleared.
struct A7105Air {
    std::vector<AirPacket> packets;
    std::vector<u32> ids;      // every radio id written, in order
    std::vector<u8> strobes;   // every strobe, in order
    std::vector<Bytes> writes; // every register write {reg, value}, in order
    u8 reg[0x40] = {};

    static A7105Air Read() {
        A7105Air air;
        Bytes fifo;
        u32 id = 0;
        for (const sim::BusTransaction &t : sim::BusTransactions(A7105)) {
            const Bytes &out = t.out;
            if (out.empty()) continue;
            if (out[0] == A7105_RST_WRPTR && out.size() >= 2 && out[1] == A7105_05_FIFO_DATA) {
                fifo.assign(out.begin() + 2, out.end());
            } else if (out[0] & 0x80) {
                air.strobes.push_back(out[0]);
                if (out[0] == A7105_TX)
                    air.packets.push_back(
                        {t.ms, air.reg[A7105_0F_PLL_I], id, air.reg[A7105_28_TX_TEST], fifo});
            } else if (out[0] == A7105_06_ID_DATA && out.size() == 5) {
                id = (u32)out[1] << 24 | (u32)out[2] << 16 | (u32)out[3] << 8 | out[4];
                air.ids.push_back(id);
            } else if (!(out[0] & A7105_READ_BIT) && out.size() == 2) {
                air.reg[out[0]] = out[1];
                air.writes.push_back(out);
            }
        }
        return air;
    }
};

// Byte 15 such that all 16 bytes sum to 0 modulo 256.
inline Bytes WithSum16(Bytes p) {
    u8 sum = 0;
    for (int i = 0; i < 15; i++)
        sum = (u8)(sum + p[i]);
    p[15] = (u8)(0x100 - sum);
    return p;
}

#endif
