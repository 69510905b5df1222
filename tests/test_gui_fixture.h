#ifndef TESTS_TEST_GUI_FIXTURE_H
#define TESTS_TEST_GUI_FIXTURE_H

// The GUI tests run on a file system of hand-made pictures and one block font, with a theme of
// plain colours, so that every pixel on the screen tells who drew it:
//   - the background bitmap is a gradient whose blue is always kBgBlue, a blue no widget
//     colour has;
//   - every character of the font "t8" is a solid 3 x 8 block (a blank one for the space) and
//     advances 4 pixels, so a text of n characters covers 4n - 1 columns;
//   - each state of a picture has a colour of its own, its top-left pixel transparent.
// Buttons and touches go through the real scanners (BUTTON_Handler, TOUCH_Handler).

#include "sim_fixture.h"
#include "buttons.h"
#include "main.h"
#include "config/display.h"
#include "gui/gui.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_string.h"

#include <string>
#include <vector>

namespace gui_test {

const u32 LEFT = CHAN_ButtonMask(BUT_LEFT);
const u32 RIGHT = CHAN_ButtonMask(BUT_RIGHT);
const u32 UP = CHAN_ButtonMask(BUT_UP);
const u32 DOWN = CHAN_ButtonMask(BUT_DOWN);
const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);
const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);

const int kBgBlue = 10;
const int kCharW = 3;       // glyph columns
const int kCharAdvance = 4; // with the spacing pixel
const int kFontH = 8;

// Theme colours (RGB565), none with the background's blue.
const u16 kText = 0xFFFF;
const u16 kFill = 0x0010;
const u16 kOutline = 0x8010;
const u16 kSelect = 0xF800;
const u16 kButtonText = 0x0000;
const u16 kTextselText = 0xFFE0;
const u16 kTitleFill = 0x001F;
const u16 kTitleText = 0xFFE0;
const u16 kBodyFill = 0x4208;
const u16 kBodyText = 0xFFFF;
const u16 kListBg = 0x0210;
const u16 kListFg = 0x8000;
const u16 kListBgSelect = 0xC618;
const u16 kListFgSelect = 0x0004;
const u16 kScrollTrack = 0x2104;
const u16 kScrollThumb = 0xC618;
const u16 kBarBg = 0x2104;
const u16 kBarPos = 0x07E0;
const u16 kBarNeg = 0xF800;
const u16 kBarZero = 0x8410;
const u16 kBarOutline = 0xFFFF;
const u16 kTrimBg = 0x1082;
const u16 kTrimPos = 0x0400;
const u16 kTrimNeg = 0x8000;
const u16 kTrimZero = 0x0018;
const u16 kTrimOutline = 0xC618;
const u16 kGraphBg = 0x0000;
const u16 kGraphFg = 0x07E0;
const u16 kGraphGrid = 0x4208;
const u16 kGraphAxis = 0xC618;
const u16 kGraphPoint = 0xF800;
const u16 kGraphOutline = 0xFFFF;
const u16 kKbFill = 0x1082;
const u16 kKey1Bg = 0x4208, kKey1Fg = 0xFFFF;
const u16 kKey2Bg = 0x0210, kKey2Fg = 0xFFE0;
const u16 kKey3Bg = 0x07E0, kKey3Fg = 0x0000;
const u16 kPaint = 0x8418; // what a test paints the screen with to see what is drawn next

// Picture colours: state 0 and state 1 of each picture (green bit 0 clear, so they survive
// the ARGB1555 files unchanged).
const u16 kButton0 = 0x07C0, kButton1 = 0xF81F;
const u16 kSpin = 0x001F, kSpinPress = 0x07DF;
// Arrows: up, down, right, left; normal and pressed.
const u16 kArrow[4][2] = {{0xFFC0, 0x7800}, {0xF000, 0x03C0}, {0x781F, 0xF81E}, {0x041F, 0xFC1F}};

u32 rgb(u16 c);
u16 background(int x, int y);
bool IsBackground(int x, int y);
// The number of pixels of color in the rectangle.
int Count(int x, int y, int w, int h, u16 color);
bool All(int x, int y, int w, int h, u16 color);
bool AllBackground(int x, int y, int w, int h);
// The columns of the row that have color, as a string of '#' and '.'.
std::string Row(int x, int y, int w, u16 color);

std::string Bmp(int w, int h, bool argb, u16 (*color)(int x, int y, void *data), void *data);
// A picture of tiles tile_w x tile_h; tile (column i, state s) has color colors[i][s].
std::string StatePicture(int tiles, int tile_w, int tile_h, int states, const u16 *colors);
std::string BlockFont();

class GuiTest : public SimTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    void Paint(u16 color = kPaint);
    void Refresh() { GUI_RefreshScreen(); }
    void Press(u32 buttons);
    void HoldButtons(u32 buttons, u32 ms);
    void Tap(int x, int y);
    void TouchDown(int x, int y);
    void TouchUp();
    void HoldTouch(int x, int y, u32 ms);

    u8 font = 0;
    u8 narrow = 0;
};

} // namespace gui_test

#endif
