// Drawing primitives, checked on the simulated screen at the pixels their algorithms fix.

#include "sim_fixture.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_screen.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const u16 kInk = 0xFFFF;
// The low bits of each channel stay zero, which makes full white F8, FC, F8 instead of three times
// FF.
const u32 kInkRgb = 0xF8FCF8; // 0xFFFF as the screen stores it
const u16 kPaper = 0x0000;

using Pixels = std::vector<std::pair<int, int>>;

// Widens a 5-6-5 colour to the 24-bit value read back from the screen, by moving each channel to
// the top of its byte. For example 0x7BEF gives 0x78, 0x7C and 0x78, so 0x787C78.
u32 to_rgb(u16 c) {
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | ((c << 3) & 0xF8);
}

// Scans the whole screen, so a stray pixel far from the shape changes the count too. Pixels of a
// colour other than kInk are not counted.
int count_ink() {
    int n = 0;
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 0; x < LCD_WIDTH; x++)
            if (sim::Pixel(x, y) == kInkRgb) n++;
    return n;
}

// One row of the drawing tables. The listed points pin down the shape, while the count catches
// extra or missing pixels between them.
struct PrimitiveCase {
    const char *name;
    std::function<void()> draw;
    Pixels lit;   // must be drawn
    Pixels unlit; // must not be drawn
    int count;    // pixels drawn on the whole screen, -1 for not checked
};

class LcdGfx : public SimTest {
  protected:
    // The base set-up has to run first, as it prepares the simulator that LCD_Clear() draws on.
    // Black paper is what the tests later read back as 0.
    void SetUp() override {
        SimTest::SetUp();
        LCD_Clear(kPaper);
    }
};

TEST_F(LcdGfx, PrimitivesPlaceTheirPixels) {
    // The counts follow from the shapes. A line has one pixel per step of its longer span, so
    // 20,20 to 22,26 gives 7. The 5 x 4 outline has 2 * 5 + 2 * 2 = 14. The disc of radius 2 has
    // rows of 3, 5, 5, 5 and 3, which is 21. The triangle outline has three sides of 5 with three
    // shared corners, so 12. Dashes begin with a gap: with space 2, offsets 0 and 1 stay empty and
    // 2 and 3 are drawn.
    const PrimitiveCase cases[] = {
        {"horizontal line",
         [] { LCD_DrawLine(2, 3, 8, 3, kInk); },
         {{2, 3}, {5, 3}, {8, 3}},
         {{1, 3}, {9, 3}},
         7},
        {"shallow line",
         [] { LCD_DrawLine(10, 10, 14, 12, kInk); },
         {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}},
         {{12, 10}, {14, 11}},
         5},
        {"shallow line drawn backwards",
         [] { LCD_DrawLine(14, 12, 10, 10, kInk); },
         {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}},
         {},
         5},
        {"steep line",
         [] { LCD_DrawLine(20, 20, 22, 26, kInk); },
         {{20, 20}, {20, 21}, {21, 22}, {21, 23}, {21, 24}, {22, 25}, {22, 26}},
         {{21, 21}, {22, 24}},
         7},
        {"equal spans count as shallow",
         [] { LCD_DrawLine(30, 30, 33, 33, kInk); },
         {{30, 30}, {31, 31}, {32, 32}, {33, 33}},
         {},
         4},
        {"single point line", [] { LCD_DrawLine(40, 40, 40, 40, kInk); }, {{40, 40}}, {}, 1},
        {"dashed line with space 1",
         [] { LCD_DrawDashedHLine(40, 5, 6, 1, kInk); },
         {{41, 5}, {43, 5}, {45, 5}},
         {{40, 5}, {42, 5}, {44, 5}, {46, 5}},
         3},
        {"dashed line with space 2",
         [] { LCD_DrawDashedHLine(40, 8, 8, 2, kInk); },
         {{42, 8}, {43, 8}, {46, 8}, {47, 8}},
         {{40, 8}, {41, 8}, {44, 8}, {45, 8}},
         4},
        {"dashed column with space 1",
         [] { LCD_DrawDashedVLine(60, 10, 5, 1, kInk); },
         {{60, 11}, {60, 13}},
         {{60, 10}, {60, 12}, {60, 14}},
         2},
        {"dashed line without spacing is solid",
         [] { LCD_DrawDashedHLine(40, 12, 5, 0, kInk); },
         {{40, 12}, {44, 12}},
         {{45, 12}},
         5},
        {"circle points",
         [] { LCD_DrawCircle(50, 50, 3, kInk); },
         {{50, 53},
          {50, 47},
          {53, 50},
          {47, 50},
          {51, 53},
          {49, 47},
          {53, 51},
          {47, 49},
          {52, 52},
          {48, 48},
          {52, 48},
          {48, 52}},
         {{50, 50}, {53, 53}, {51, 52}},
         16},
        {"filled circle",
         [] { LCD_FillCircle(60, 60, 2, kInk); },
         {{60, 58}, {60, 62}, {58, 60}, {62, 60}, {59, 58}, {61, 62}, {58, 59}, {62, 61}},
         {{58, 58}, {62, 62}, {58, 62}, {62, 58}},
         21},
        {"rectangle outline",
         [] { LCD_DrawRect(200, 100, 5, 4, kInk); },
         {{200, 100}, {204, 100}, {200, 103}, {204, 103}, {200, 101}, {204, 102}},
         {{201, 101}, {203, 102}, {205, 100}, {200, 104}},
         14},
        {"filled rectangle",
         [] { LCD_FillRect(200, 100, 5, 4, kInk); },
         {{200, 100}, {204, 103}, {202, 101}},
         {{205, 100}, {200, 104}},
         20},
        {"rounded rectangle corner",
         [] { LCD_DrawRoundRect(200, 150, 20, 12, 4, kInk); },
         {{203, 150},
          {204, 150},
          {215, 150},
          {202, 151},
          {201, 151},
          {201, 152},
          {200, 153},
          {200, 154},
          {200, 157},
          {219, 154},
          {210, 161}},
         {{200, 150}, {200, 151}, {201, 150}, {219, 150}, {219, 161}, {200, 161}},
         -1},
        {"filled rounded rectangle",
         [] { LCD_FillRoundRect(200, 150, 20, 12, 4, kInk); },
         {{204, 150}, {210, 155}, {200, 154}, {200, 157}, {219, 156}, {201, 151}},
         {{200, 150}, {219, 150}, {200, 161}, {219, 161}, {220, 155}},
         -1},
        {"triangle outline",
         [] { LCD_DrawTriangle(10, 100, 14, 100, 10, 104, kInk); },
         {{10, 100}, {14, 100}, {10, 104}, {12, 102}, {10, 102}},
         {{11, 101}, {13, 103}},
         12},
        // Rows from 100 - k to 100 + k for k = 0..10.
        {"filled triangle, flat bottom",
         [] { LCD_FillTriangle(100, 10, 110, 20, 90, 20, kInk); },
         {{100, 10}, {95, 15}, {105, 15}, {90, 20}, {110, 20}},
         {{99, 10}, {101, 10}, {94, 15}, {106, 15}, {100, 21}},
         121},
        // Upper part to row 32, lower part from row 33; quotients truncate toward zero.
        {"filled triangle rows",
         [] { LCD_FillTriangle(120, 30, 126, 33, 121, 36, kInk); },
         {{120, 30}, {122, 31}, {124, 32}, {126, 33}, {125, 34}, {123, 35}, {121, 36}, {120, 35}},
         {{121, 30}, {123, 31}, {125, 32}, {127, 33}, {126, 34}, {124, 35}, {120, 36}, {122, 36}},
         1 + 3 + 5 + 7 + 6 + 4 + 1},
        {"flat triangle is one row",
         [] { LCD_FillTriangle(130, 40, 136, 40, 133, 40, kInk); },
         {{130, 40}, {136, 40}},
         {{129, 40}, {137, 40}, {133, 41}},
         7},
    };
    for (const PrimitiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The count covers the whole screen, so what the previous case drew has to be gone first.
        LCD_Clear(kPaper);
        c.draw();
        for (auto [x, y] : c.lit)
            EXPECT_EQ(sim::Pixel(x, y), kInkRgb) << x << ", " << y;
        // Compares with black rather than with "not ink", so a pixel of a wrong colour fails as
        // well.
        for (auto [x, y] : c.unlit)
            EXPECT_EQ(sim::Pixel(x, y), 0u) << x << ", " << y;
        if (c.count >= 0) {
            EXPECT_EQ(count_ink(), c.count);
        }
    }
}

TEST_F(LcdGfx, ShapesReachingOffTheScreenDrawOnlyTheirVisiblePixels) {
    // The unlit points lie where clipped pixels would turn up if they wrapped, such as 0,231 for a
    // rectangle leaving the right edge in row 230. The rectangle at 310,230 keeps 10 x 10 = 100
    // pixels, and the column from -3 with length 6 keeps rows 0 to 2. At x = 65534 a width of 5
    // would pass 65535 and come back at column 0 in 16-bit arithmetic. Of the 16 points of the
    // circle around 1,1 only 7 have both coordinates at 0 or above.
    const PrimitiveCase cases[] = {
        {"rectangle over the bottom right corner",
         [] { LCD_FillRect(310, 230, 20, 20, kInk); },
         {{310, 230}, {319, 239}},
         {{0, 231}, {9, 231}, {309, 230}, {310, 0}},
         100},
        {"column starting above the screen",
         [] { LCD_DrawFastVLine(5, -3, 6, kInk); },
         {{5, 0}, {5, 2}},
         {{5, 3}, {5, 239}},
         3},
        {"line running off the right edge",
         [] { LCD_DrawFastHLine(318, 7, 10, kInk); },
         {{318, 7}, {319, 7}},
         {{0, 7}, {0, 8}, {7, 8}},
         2},
        {"rectangle far right",
         [] { LCD_FillRect(65534, 10, 5, 2, kInk); },
         {},
         {{0, 10}, {1, 11}},
         0},
        {"circle around a corner",
         [] { LCD_DrawCircle(1, 1, 3, kInk); },
         {{1, 4}, {4, 1}, {0, 4}, {2, 4}, {4, 0}, {4, 2}, {3, 3}},
         {{0, 239}, {319, 0}, {1, 1}},
         7},
        {"disc around a corner",
         [] { LCD_FillCircle(2, 2, 5, kInk); },
         {{0, 0}, {7, 2}, {2, 7}, {5, 5}},
         {{8, 2}, {2, 8}, {319, 0}, {0, 239}},
         -1},
        // Rows 230..239 of a triangle that goes on below: widths 1,1,3,3,5,5,7,7,9,9.
        {"triangle through the bottom edge",
         [] { LCD_FillTriangle(10, 230, 0, 250, 20, 250, kInk); },
         {{10, 230}, {6, 239}, {14, 239}},
         {{5, 239}, {15, 239}, {10, 0}},
         50},
        {"line leaving the screen",
         [] { LCD_DrawLine(316, 100, 325, 100, kInk); },
         {{316, 100}, {319, 100}},
         {{0, 101}, {5, 100}},
         4},
        {"round rectangle wider than the screen",
         [] { LCD_FillRoundRect(300, 0, 100, 10, 3, kInk); },
         {{303, 0}, {319, 9}, {300, 5}},
         {{0, 1}, {30, 5}, {300, 0}},
         -1},
    };
    for (const PrimitiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(kPaper);
        c.draw();
        for (auto [x, y] : c.lit)
            EXPECT_EQ(sim::Pixel(x, y), kInkRgb) << x << ", " << y;
        for (auto [x, y] : c.unlit)
            EXPECT_EQ(sim::Pixel(x, y), 0u) << x << ", " << y;
        // Shapes with rounded edges give -1 here and are judged by their listed points alone.
        if (c.count >= 0) {
            EXPECT_EQ(count_ink(), c.count);
        }
    }
}

TEST_F(LcdGfx, EmptyAndNegativeSizesDrawNothing) {
    // Covers zero and negative lengths as well as starts just past the screen: column 320 and row
    // 240 are the first ones outside.
    const std::function<void()> draws[] = {
        [] { LCD_DrawFastHLine(10, 10, 0, kInk); },
        [] { LCD_DrawFastVLine(10, 10, 0, kInk); },
        [] { LCD_DrawFastVLine(10, 10, -5, kInk); },
        [] { LCD_DrawDashedHLine(10, 10, -4, 1, kInk); },
        [] { LCD_DrawDashedVLine(10, 10, 0, 2, kInk); },
        [] { LCD_DrawRect(10, 10, 0, 5, kInk); },
        [] { LCD_FillRect(10, 10, 5, 0, kInk); },
        [] { LCD_FillRect(320, 10, 5, 5, kInk); },
        [] { LCD_FillRect(10, 240, 5, 5, kInk); },
    };
    // Read after the clearing in SetUp(), so only the calls below count. The counter also notices
    // writes in the paper colour, which count_ink() would miss.
    u32 before = sim::PixelsDrawn();
    for (const auto &draw : draws)
        draw();
    EXPECT_EQ(sim::PixelsDrawn(), before);
    EXPECT_EQ(count_ink(), 0);
}

TEST_F(LcdGfx, FilledShapesAreStreamedAndKeepTheirColour) {
    // A mid grey whose two bytes differ, 0x7B and 0xEF, so swapped bytes would show as another
    // colour.
    const u16 color = 0x7BEF;
    LCD_FillRect(20, 30, 7, 3, color);
    EXPECT_EQ(sim::Pixel(20, 30), to_rgb(color));
    // The last pixel inside is 20 + 7 - 1 = 26 and 30 + 3 - 1 = 32; column 27 is the first
    // outside.
    EXPECT_EQ(sim::Pixel(26, 32), to_rgb(color));
    EXPECT_EQ(sim::Pixel(27, 32), 0u);
    LCD_Clear(0xF800);
    // Samples the screen instead of reading each pixel: 7 rows by 8 columns, 56 points in all.
    for (int y = 0; y < LCD_HEIGHT; y += 37)
        for (int x = 0; x < LCD_WIDTH; x += 41)
            EXPECT_EQ(sim::Pixel(x, y), 0xF80000u);
}

TEST_F(LcdGfx, RunLengthBytesFillTheCallersWindowRowByRow) {
    // Three white, two black, an empty run, three white: 4-pixel rows wrap after the fourth.
    const u8 runs[] = {0x83, 0x02, 0x80, 0x83};
    // The top bit of a run byte selects this colour or black, the low seven bits hold the length.
    // So 0x83 is three pixels in colour, 0x02 two black ones and 0x80 none.
    const u16 color = 0x07E0;
    // A blue background separates black pixels that were drawn from pixels that were left alone.
    LCD_Clear(0x001F);
    // Both corners belong to the window, so it is 4 wide and 2 high and takes exactly the 3 + 2 +
    // 0 + 3 = 8 pixels of the runs. The decoder sets no window itself, so this call must come
    // first.
    LCD_DrawStart(10, 10, 13, 11, DRAW_NWSE);
    u32 before = sim::PixelsDrawn();
    LCD_DrawRLE(runs, sizeof(runs), color);
    LCD_DrawStop();
    EXPECT_EQ(sim::PixelsDrawn() - before, 8u);
    // The second run is split by the row end: one black pixel closes the first row and the other
    // opens the second.
    const char *rows[] = {"GGGB", "BGGG"};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(sim::Pixel(10 + x, 10 + y), rows[y][x] == 'G' ? to_rgb(color) : 0u)
                << x << ", " << y;
    // The pixel right of the window keeps the background, so the runs wrapped at the window's edge
    // and not beyond it.
    EXPECT_EQ(sim::Pixel(14, 10), to_rgb(0x001F));
    // A length of zero bytes draws nothing.
    before = sim::PixelsDrawn();
    LCD_DrawRLE(runs, 0, color);
    EXPECT_EQ(sim::PixelsDrawn(), before);
}

TEST_F(LcdGfx, UsbLogoIsCentredWhiteOnBlackAndCoversItsWholeArea) {
    const u32 blue = to_rgb(0x001F);
    // The logo consists of black and white, so blue left inside its area reveals a gap and
    // anything else outside reveals an overrun.
    LCD_Clear(0x001F);
    u32 before = sim::PixelsDrawn();
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    // The number of writes equals the area, 40200. Together with the scan below, which accepts no
    // blue inside, this means that each pixel of the area is written once.
    EXPECT_EQ(sim::PixelsDrawn() - before, 300u * 134u);
    // (320 - 300) / 2 = 10, (240 - 134) / 2 = 53.
    int white_left = 0, white_right = 0, other = 0;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++) {
            u32 p = sim::Pixel(x, y);
            // The upper bounds are exclusive: 10 + 300 = 310 and 53 + 134 = 187.
            bool inside = x >= 10 && x < 310 && y >= 53 && y < 187;
            if (!inside) {
                if (p != blue) other++;
            } else if (p == kInkRgb) {
                (x < 160 ? white_left : white_right)++;
            } else if (p != 0) {
                // Inside, only white and black are accepted, so remaining background counts as an
                // error here.
                other++;
            }
        }
    }
    EXPECT_EQ(other, 0);
    // Requiring white in both halves rules out an empty picture and one whose symbol sits on one
    // side only.
    EXPECT_GT(white_left, 500);
    EXPECT_GT(white_right, 500);
    // Its frame is black: the symbol does not touch the edges.
    for (int x = 10; x < 310; x++) {
        // Rows 53 and 186 are the first and last of the logo. White there would point to picture
        // data shifted by a row or cut off.
        EXPECT_EQ(sim::Pixel(x, 53), 0u);
        EXPECT_EQ(sim::Pixel(x, 186), 0u);
    }
}

} // namespace
