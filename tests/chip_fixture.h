#ifndef TESTS_CHIP_FIXTURE_H
#define TESTS_CHIP_FIXTURE_H

// A simulated transmitter with every transceiver module wired to a pin of its own, and the
// bytes each chip-select period carried.

#include "sim_fixture.h"
#include "protocol/protocol.h"

#include <vector>

using Bytes = std::vector<u8>;

class ChipTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        for (int m = CYRF6936; m <= NRF24L01; m++)
            Transmitter.module_enable[m] = {0xBBBBBBBB, (u16)(1 << (m + 1))};
    }
    // The bytes clocked out in each select period of module (0 stands for a three-wire read).
    static std::vector<Bytes> Periods(int module) {
        std::vector<Bytes> periods;
        for (const sim::BusTransaction &t : sim::BusTransactions(module))
            periods.push_back(t.out);
        return periods;
    }
    // The bytes clocked in during each select period of module.
    static std::vector<Bytes> Answers(int module) {
        std::vector<Bytes> answers;
        for (const sim::BusTransaction &t : sim::BusTransactions(module))
            answers.push_back(t.in);
        return answers;
    }
    // Whether every byte on the bus went to module while it was selected.
    static bool AllTo(int module) {
        for (const sim::BusEvent &e : sim::BusLog())
            if ((e.kind == sim::BUS_XFER || e.kind == sim::BUS_READ3WIRE) && e.module != module)
                return false;
        return true;
    }
};

#endif
