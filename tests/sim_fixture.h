#ifndef TESTS_SIM_FIXTURE_H
#define TESTS_SIM_FIXTURE_H

// Every test starts on a fresh simulated transmitter with cleared records.

#include "target/sim/sim.h"
#include "buttons.h"
#include "gui/gui.h"
#include "config/model.h"
#include "mixer.h"

#include <gtest/gtest.h>
#include <string.h>

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::Reset();
        BUTTON_Init(); // no handler or object of an earlier test is left behind
        GUI_Init();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
    }
    void TearDown() override { sim::Reset(); }
};

#endif
