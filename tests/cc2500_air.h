#ifndef TESTS_CC2500_AIR_H
#define TESTS_CC2500_AIR_H

// What a CC2500 protocol put on air, read back from the bus log as the chip sees it: register
// writes (single and burst), the transmit FIFO and the transmit strobe.

#include "chip_fixture.h"
#include "protocol/spi/cc2500.h"

#include <vector>

struct CC2500Sent {
    u32 ms;
    u8 channel; // CHANNR
    u8 address; // ADDR
    u8 power;   // PATABLE
    u8 sync1, sync0;
    u8 fscal[3]; // FSCAL3-1
    u8 fsctrl0, freq0;
    Bytes data;
};

class CC2500Test : public ChipTest {
  protected:
    static std::vector<CC2500Sent> Air() {
        std::vector<CC2500Sent> sent;
        u8 reg[0x40] = {};
        Bytes fifo;
        for (const sim::BusTransaction &t : sim::BusTransactions(CC2500)) {
            const Bytes &out = t.out;
            if (out.empty() || (out[0] & 0x80)) continue; // reads
            u8 header = out[0];
            u8 addr = header & 0x3F;
            if (out.size() == 1) {
                if (header == CC2500_STX)
                    sent.push_back(
                        {t.ms,
                         reg[CC2500_0A_CHANNR],
                         reg[CC2500_09_ADDR],
                         reg[CC2500_3E_PATABLE],
                         reg[CC2500_04_SYNC1],
                         reg[CC2500_05_SYNC0],
                         {reg[CC2500_23_FSCAL3], reg[CC2500_24_FSCAL2], reg[CC2500_25_FSCAL1]},
                         reg[CC2500_0C_FSCTRL0],
                         reg[CC2500_0F_FREQ0],
                         fifo});
                continue;
            }
            if (addr == 0x3F) {
                fifo.assign(out.begin() + 1, out.end());
            } else if (header & 0x40) {
                for (size_t i = 1; i < out.size() && addr + i - 1 < 0x40; i++)
                    reg[addr + i - 1] = out[i];
            } else {
                reg[addr] = out[1];
            }
        }
        return sent;
    }

    // Runs in steps of step_ms until n packets have gone on air.
    static std::vector<CC2500Sent> RunPackets(size_t n, u32 step_ms = 1000) {
        std::vector<CC2500Sent> sent = Air();
        for (int guard = 0; sent.size() < n && guard < 100000; guard++) {
            sim::Advance(step_ms);
            sent = Air();
        }
        EXPECT_GE(sent.size(), n);
        return sent;
    }

    // The single register writes after the last reset strobe, in order.
    static std::vector<Bytes> WritesAfterReset() {
        std::vector<Bytes> writes;
        for (const sim::BusTransaction &t : sim::BusTransactions(CC2500)) {
            if (t.out.size() == 1 && t.out[0] == CC2500_SRES) writes.clear();
            writes.push_back(t.out);
        }
        return writes;
    }
};

#endif
