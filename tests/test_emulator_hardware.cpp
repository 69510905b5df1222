// The emulated hardware behind the desktop window: pixel storage and the drawing cursor, keys
// as sticks, switches and buttons, the mouse as the touch panel, and screenshots.

#include "sim_fixture.h"
#include "buttons.h"
#include "inputs.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/screenshot.h"

#include <fstream>
#include <sstream>

namespace {

class EmulatorHardware : public SimTest {};

// The value is laid out as 0xRRGGBB, so shifting it right by 16 leaves red alone, which the cursor
// tests use to tell pixels apart.
u32 rgb_at(int x, int y) {
    return sim::Pixel(x, y);
}

// The five or six bits of a colour part become the top bits of its byte and the low bits stay zero
// instead of being filled in. That is why white, 0xFFFF, reads back as 0xF8FCF8. 0x8410 has only
// the top bit of each part set and gives 0x80 three times.
TEST_F(EmulatorHardware, ColoursKeepTheirTopBits) {
    const struct {
        unsigned color;
        u32 rgb;
    } cases[] = {{0xF800, 0xF80000}, {0x07E0, 0x00FC00}, {0x001F, 0x0000F8},
                 {0xFFFF, 0xF8FCF8}, {0x0000, 0x000000}, {0x8410, 0x808080}};
    for (const auto &c : cases) {
        LCD_DrawPixelXY(10, 10, c.color);
        EXPECT_EQ(rgb_at(10, 10), c.rgb) << std::hex << c.color;
    }
}

// Both corners belong to the window, so (5,5)-(7,6) holds three by two pixels. The colour c << 11
// puts c into the red bits and reads back as c * 8, so red divided by 8 tells which call drew a
// pixel: 32 at (5,6) is the fourth, the first after the wrap.
TEST_F(EmulatorHardware, CursorWrapsInsideTheWindowBothWays) {
    LCD_DrawStart(5, 5, 7, 6, DRAW_NWSE);
    for (unsigned c = 1; c <= 6; c++)
        LCD_DrawPixel(c << 11); // reds 8, 16, ... 48
    LCD_DrawStop();
    EXPECT_EQ(rgb_at(5, 5) >> 16, 8u);
    EXPECT_EQ(rgb_at(7, 5) >> 16, 24u);
    EXPECT_EQ(rgb_at(5, 6) >> 16, 32u);
    EXPECT_EQ(rgb_at(7, 6) >> 16, 48u);
    // From the south-west corner the cursor still runs left to right but takes the rows upwards,
    // so the first pixel lands at (20,21) and the fourth at (21,20).
    LCD_DrawStart(20, 20, 21, 21, DRAW_SWNE);
    for (unsigned c = 1; c <= 4; c++)
        LCD_DrawPixel(c << 11);
    EXPECT_EQ(rgb_at(20, 21) >> 16, 8u); // bottom row first
    EXPECT_EQ(rgb_at(21, 20) >> 16, 32u);
}

// The window is five columns wide and two of them are visible. In memory laid out row after row, x
// 320 would be the first pixel of the next row, so the black checks at x 0 prove that nothing
// spilled over there.
TEST_F(EmulatorHardware, PixelsOffTheScreenAreDroppedButMoveTheCursor) {
    LCD_DrawStart(318, 0, 322, 1, DRAW_NWSE);
    for (int i = 0; i < 10; i++)
        LCD_DrawPixel(0xFFFF);
    EXPECT_EQ(rgb_at(318, 0), 0xF8FCF8u);
    EXPECT_EQ(rgb_at(319, 0), 0xF8FCF8u);
    EXPECT_EQ(rgb_at(318, 1), 0xF8FCF8u); // wrapped after x 322
    EXPECT_EQ(rgb_at(0, 1), 0u);          // x 320..322 went nowhere
    EXPECT_EQ(rgb_at(0, 2), 0u);
    LCD_DrawPixelXY(320, 5, 0xFFFF);
    LCD_DrawPixelXY(5, 240, 0xFFFF);
    EXPECT_EQ(rgb_at(0, 6), 0u);
    // Dropped pixels are counted too: ten from the loop and two from the single draws beyond the
    // right and bottom edges.
    EXPECT_EQ(sim::PixelsDrawn(), 12u);
}

TEST_F(EmulatorHardware, TwelvePressesOfEStopAtTheEnd) {
    Transmitter.mode = MODE_1; // throttle on the right vertical stick, starting at 0
    EMU_SetStickPositions();
    EXPECT_EQ(CHAN_ReadInput(3), -10000);
    gui.throttle = 5;
    // A press moves the stick by 2000, so ten presses cover the way from -10000 to 10000 and the
    // last two must change nothing. The way back with 'd' is checked alike.
    for (int i = 0; i < 12; i++)
        sim::Key('e');
    EXPECT_EQ(CHAN_ReadInput(3), 10000);
    for (int i = 0; i < 12; i++)
        sim::Key('d');
    EXPECT_EQ(CHAN_ReadInput(3), -10000);
}

TEST_F(EmulatorHardware, StartPositionsFollowTheStickMode) {
    const struct {
        enum Mode mode;
        s32 inputs[4];
    } cases[] = {{MODE_1, {0, 0, -10000, 0}},
                 {MODE_2, {0, -10000, 0, 0}},
                 {MODE_3, {0, 0, -10000, 0}},
                 {MODE_4, {0, -10000, 0, 0}}};
    // The modes run on one emulator state without a reset between them. A stick left at -10000 by
    // one mode must therefore be put back to 0 by the next call, not just the new throttle
    // lowered.
    for (const auto &c : cases) {
        Transmitter.mode = c.mode;
        EMU_SetStickPositions();
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(CHAN_ReadInput(i + 1), c.inputs[i]) << c.mode << " " << i;
    }
}

TEST_F(EmulatorHardware, StickKeys) {
    Transmitter.mode = MODE_2;
    EMU_SetStickPositions();
    // The rows build on each other: 'q' lifts input 2 from its start at -10000, the first 'a'
    // brings it back and the second one meets the stop. Changing their order changes the expected
    // values.
    const struct {
        char key;
        int input;
        s32 after;
    } cases[] = {{'r', 1, 2000},   {'f', 1, 0},    {'q', 2, -8000}, {'a', 2, -10000},
                 {'a', 2, -10000}, {'w', 4, 2000}, {'s', 4, 0}};
    for (const auto &c : cases) {
        sim::Key(c.key);
        EXPECT_EQ(CHAN_ReadInput(c.input), c.after) << c.key;
    }
}

TEST_F(EmulatorHardware, SwitchKeysCycleTheirPositions) {
    EXPECT_EQ(CHAN_ReadInput(INP_RUD_DR0), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_RUD_DR1), -10000);
    sim::Key('x');
    EXPECT_EQ(CHAN_ReadInput(INP_RUD_DR0), -10000);
    EXPECT_EQ(CHAN_ReadInput(INP_RUD_DR1), 10000);
    // Lists the position expected before each press. Seven steps go round the three positions
    // twice and once more to the first, and in every step exactly one of the three inputs may read
    // 10000.
    const int mix[] = {INP_MIX0, INP_MIX1, INP_MIX2, INP_MIX0, INP_MIX1, INP_MIX2, INP_MIX0};
    for (int step = 0; step < 7; step++) {
        for (int p = INP_MIX0; p <= INP_MIX2; p++)
            EXPECT_EQ(CHAN_ReadInput(p), p == mix[step] ? 10000 : -10000) << step;
        sim::Key('b');
    }
    // Only the first input of each switch is named; the check of first + 1 relies on the two
    // positions having neighbouring input numbers.
    const struct {
        char key;
        int first;
    } two_way[] = {{'c', INP_ELE_DR0}, {'v', INP_AIL_DR0}, {'z', INP_GEAR0}};
    for (const auto &t : two_way) {
        sim::Key(t.key);
        EXPECT_EQ(CHAN_ReadInput(t.first), -10000);
        EXPECT_EQ(CHAN_ReadInput(t.first + 1), 10000);
    }
    sim::Key('n');
    EXPECT_EQ(CHAN_ReadInput(INP_FMOD1), 10000);
    EXPECT_EQ(CHAN_ReadInput(19), 0);
}

TEST_F(EmulatorHardware, ShiftLettersHoldTrimButtons) {
    // The result tells whether the key was taken: 1 here, 0 for the '%' at the end of the test.
    EXPECT_EQ(EMU_KeyEvent('A', 'a', 1, 1), 1);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EMU_KeyEvent('Y', 'y', 1, 1);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG) | CHAN_ButtonMask(BUT_TRIM_R_POS));
    EMU_KeyEvent('A', 'a', 1, 0);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_R_POS));
    // This release carries neither a character nor Shift, so only the key code 'y' links it to the
    // button being held. Matching on the shifted character would leave the trim button pressed.
    EMU_KeyEvent(0, 'y', 0, 0); // Shift went up first
    EXPECT_EQ(ScanButtons(), 0u);
    s32 elevator = CHAN_ReadInput(2);
    sim::Key('a'); // without Shift: the stick
    EXPECT_EQ(ScanButtons(), 0u);
    EXPECT_EQ(CHAN_ReadInput(2), elevator); // already at 0: stays
    const struct {
        int key;
        enum Buttons button;
    } navigation[] = {{EMU_KEY_LEFT, BUT_LEFT},   {EMU_KEY_RIGHT, BUT_RIGHT},
                      {EMU_KEY_DOWN, BUT_DOWN},   {EMU_KEY_UP, BUT_UP},
                      {EMU_KEY_ENTER, BUT_ENTER}, {EMU_KEY_ESCAPE, BUT_EXIT}};
    for (const auto &n : navigation) {
        EMU_KeyEvent(n.key, n.key, 0, 1);
        EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(n.button));
        // Without this release the button would stay in the mask and the next comparison would see
        // two buttons.
        EMU_KeyEvent(n.key, n.key, 0, 0);
    }
    EXPECT_EQ(EMU_KeyEvent('%', '%', 0, 1), 0); // other keys do nothing
}

TEST_F(EmulatorHardware, PowerKeys) {
    EXPECT_EQ(PWR_CheckPowerSwitch(), 0);
    sim::Key('\'');
    EXPECT_NE(PWR_CheckPowerSwitch(), 0);
    // Cleared so that the second check depends on the backslash key alone and not on the request
    // left by the first key.
    gui.powerdown = 0;
    sim::Key('\\');
    EXPECT_NE(PWR_CheckPowerSwitch(), 0);
}

// The screen starts 22 rows below the top of the window, so mouse y 22 is touch y 0, and anything
// above it is clamped to 0.
TEST_F(EmulatorHardware, MouseIsTheTouchPanel) {
    EMU_MouseAt(100, 22);
    EXPECT_EQ(SPITouch_IRQ(), 1);
    EXPECT_EQ(SPITouch_GetCoords().x, 100);
    EXPECT_EQ(SPITouch_GetCoords().y, 0);
    EMU_MouseAt(500, 300); // on the value panel: clamped to the screen's edge
    EXPECT_EQ(SPITouch_GetCoords().x, 319);
    EXPECT_EQ(SPITouch_GetCoords().y, 239);
    EMU_MouseAt(-5, 0);
    EXPECT_EQ(SPITouch_GetCoords().x, 0);
    EXPECT_EQ(SPITouch_GetCoords().y, 0);
    EMU_MouseRelease();
    EXPECT_EQ(SPITouch_IRQ(), 0);
    // The scales are in units of 1/65536, followed by the offsets: x is 100 * 0.5 + 10 = 60 and y
    // is 50 * 1 + 0 = 50.
    SPITouch_Calibrate(32768, 65536, 10, 0);
    EMU_MouseAt(100, 22 + 50);
    EXPECT_EQ(SPITouch_GetCoords().x, 60);
    EXPECT_EQ(SPITouch_GetCoords().y, 50);
    // Here x is 1 * -1 + 319 = 318 and y is 1 - 3 = -2. Clamping comes before calibration, so the
    // negative result is kept, and the cast reads it as signed.
    SPITouch_Calibrate(-65536, 65536, 319, -3); // truncation toward zero, negative scales
    EMU_MouseAt(1, 22 + 1);
    EXPECT_EQ(SPITouch_GetCoords().x, 318);
    EXPECT_EQ((s16)SPITouch_GetCoords().y, -2);
}

TEST_F(EmulatorHardware, FirstWatchdogFeedSetsTheSticksOnce) {
    Transmitter.mode = MODE_2;
    // This flag makes the next feed set the start positions. If the second feed set them again,
    // the step made with 'q' would be lost and input 2 would read -10000.
    gui.init = 1;
    CLOCK_ResetWatchdog();
    EXPECT_EQ(CHAN_ReadInput(2), -10000);
    EXPECT_EQ(CHAN_ReadInput(1), 0);
    sim::Key('q');
    CLOCK_ResetWatchdog();
    EXPECT_EQ(CHAN_ReadInput(2), -8000);
}

TEST_F(EmulatorHardware, ScreenshotIsANumberedBitmap) {
    std::string root = sim::MakeFileSystem();
    LCD_DrawPixelXY(0, 0, 0xF800);     // top left red
    LCD_DrawPixelXY(319, 239, 0x001F); // bottom right blue
    char path[512];
    ASSERT_EQ(EMU_SaveScreenshot(root.c_str(), gui.image, path, sizeof(path)), 1);
    EXPECT_EQ(std::string(path), root + "/screenshot001.bmp");
    ASSERT_EQ(EMU_SaveScreenshot(root.c_str(), gui.image, path, sizeof(path)), 1);
    EXPECT_EQ(std::string(path), root + "/screenshot002.bmp");
    std::ifstream in(root + "/screenshot001.bmp", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string bmp = bytes.str();
    // A row takes 320 * 3 = 960 bytes, already a multiple of four, so no padding is added behind
    // the 54 bytes of headers.
    ASSERT_EQ(bmp.size(), 54u + 320 * 3 * 240);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Rows are stored from the bottom, pixels as blue, green, red.
    const size_t last_row = 54;
    EXPECT_EQ((u8)bmp[last_row + 319 * 3], 0xF8);
    EXPECT_EQ((u8)bmp[last_row + 319 * 3 + 2], 0x00);
    // The top row of the screen is the last one in the file, 239 rows behind the headers; red is
    // the third byte of its first pixel.
    const size_t first_row = 54 + 239 * 320 * 3;
    EXPECT_EQ((u8)bmp[first_row + 2], 0xF8);
    EXPECT_EQ((u8)bmp[first_row], 0x00);
    EXPECT_EQ(EMU_SaveScreenshot("/nonexistent-dir", gui.image, path, sizeof(path)), 0);
}

} // namespace
