// Sticks put between the key steps (by the mouse or a gamepad) and the keys taking over again.

#include "sim_fixture.h"
#include "inputs.h"
#include "target/common/emu/hardware.h"

namespace {

class FineSticks : public SimTest {};

TEST_F(FineSticks, AnyValueIsHeldAndClamped) {
    const struct {
        s32 set, reads;
    } cases[] = {{100, 100}, {-3700, -3700}, {10000, 10000}, {12000, 10000}, {-10001, -10000}};
    for (const auto &c : cases) {
        EMU_SetStick(1, c.set);
        EXPECT_EQ(CHAN_ReadInput(1), c.reads) << c.set;
        EXPECT_EQ(CHAN_ReadRawInput(1), c.reads) << c.set;
    }
    EMU_SetStick(5, 3000); // not a stick: no effect on the switch behind input 5
    EXPECT_EQ(CHAN_ReadInput(5), 10000);
}

// Key positions are -100, -80, ... +100 %; from between two of them a key goes to the next one
// in its direction, from one of them to the one beyond.
TEST_F(FineSticks, AKeyStepsToTheNextKeyPosition) {
    Transmitter.mode = MODE_2;
    EMU_SetStickPositions();
    const struct {
        s32 from;
        char key;
        s32 after;
    } cases[] = {
        {1300, 'e', 2000},    {1300, 'd', 0},        {2000, 'e', 4000},  {2000, 'd', 0},
        {-9900, 'd', -10000}, {-10000, 'd', -10000}, {9999, 'e', 10000}, {10000, 'e', 10000},
        {-100, 'e', 0},       {100, 'd', 0},
    };
    for (const auto &c : cases) {
        EMU_SetStick(3, c.from);
        sim::Key(c.key);
        EXPECT_EQ(CHAN_ReadInput(3), c.after) << c.from << " " << c.key;
    }
}

TEST_F(FineSticks, StartPositionsAndHeldInputsWin) {
    Transmitter.mode = MODE_2;
    EMU_SetStick(2, 4321);
    EMU_SetStickPositions();
    EXPECT_EQ(CHAN_ReadInput(2), -10000);
    EMU_SetInput(4, 777); // a script's hold stays above the mouse and the gamepad
    EMU_SetStick(4, -5000);
    EXPECT_EQ(CHAN_ReadInput(4), 777);
    EMU_FreeInput(4);
    EXPECT_EQ(CHAN_ReadInput(4), -5000);
}

TEST_F(FineSticks, TouchAtScreenPointsIsClampedThenCalibrated) {
    EMU_TouchAt(100, 50);
    EXPECT_EQ(SPITouch_GetCoords().x, 100);
    EXPECT_EQ(SPITouch_GetCoords().y, 50);
    EMU_TouchAt(400, -3);
    EXPECT_EQ(SPITouch_GetCoords().x, 319);
    EXPECT_EQ(SPITouch_GetCoords().y, 0);
    SPITouch_Calibrate(32768, 65536, 10, 0);
    EMU_TouchAt(100, 50);
    EXPECT_EQ(SPITouch_GetCoords().x, 60);
    EMU_MouseRelease();
}

} // namespace
