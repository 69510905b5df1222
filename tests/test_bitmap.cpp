// 16-bit bitmap files: windows into opaque, transparent and odd-width images the tests write
// byte by byte, every refusal with its console line, and malformed files.

#include "sim_fixture.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_screen.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const u16 kBackground = 0x07E0; // no test image uses pure green
// kBackground as to_rgb converts it: the six green bits fill the top of their byte, so 0x3F
// becomes 0xFC and not 0xFF.
const u32 kBackgroundRgb = 0x00FC00;

// Moves each RGB565 field to the top of its own byte and leaves the low bits zero, the form in
// which sim::Pixel is compared. Full red 0xF800 becomes 0xF80000.
u32 to_rgb(u16 c) {
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | ((c << 3) & 0xF8);
}

// The two 565 layouts hold the same pixels; they differ in the compression field and in whether
// the masks are filled in. Only ARGB_1555 carries an alpha bit, 0x8000.
enum Layout { PLAIN_565, FIELDS_565, ARGB_1555 };

// An image as the test means it: pixels row by row from the top, in the file's own format.
struct Image {
    int width, height;
    std::vector<u16> px;
    // There is no range check: x must be below width and y below height, and px must hold width *
    // height entries.
    u16 at(int x, int y) const { return px[(size_t)(y * width + x)]; }
};

// Overwrites two bytes in place, low byte first as bitmap files store them. The string must
// already reach past at + 1, since nothing is appended.
void put16(std::string &b, size_t at, u32 v) {
    b[at] = (char)(v & 0xFF);
    b[at + 1] = (char)((v >> 8) & 0xFF);
}

void put32(std::string &b, size_t at, u32 v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The file: 14-byte file header, 40-byte information header, four masks, then the rows,
// bottom row first (or top row first, with a negative height), each padded to 4 bytes.
std::string encode(const Image &img, Layout layout, bool top_down = false) {
    // Rounds the row up to a multiple of four bytes: width 5 gives 10 + 3 = 13, masked to 12, so
    // two padding bytes; width 4 gives 11, masked to 8, so none.
    size_t stride = ((size_t)img.width * 2 + 3) & ~(size_t)3;
    // The headers and masks take 14 + 40 + 16 = 70 bytes, and the pixel rows follow at once. The
    // zero fill matters: fields not set below, such as the masks of PLAIN_565, stay 0.
    std::string b(70 + stride * (size_t)img.height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (u32)b.size());
    put32(b, 10, 70);
    put32(b, 14, 40);
    put32(b, 18, (u32)img.width);
    // A top-down height is stored as a negative 32-bit number: 4 rows become 0xFFFFFFFC.
    put32(b, 22, top_down ? (u32)-img.height : (u32)img.height);
    put16(b, 26, 1);
    put16(b, 28, 16);
    // Compression 0 means plain pixels without masks, 3 means that the bit-field masks at offset
    // 54 apply.
    put32(b, 30, layout == PLAIN_565 ? 0 : 3);
    if (layout == ARGB_1555) {
        put32(b, 54, 0x7C00), put32(b, 58, 0x03E0), put32(b, 62, 0x001F), put32(b, 66, 0x8000);
    } else if (layout == FIELDS_565) {
        put32(b, 54, 0xF800), put32(b, 58, 0x07E0), put32(b, 62, 0x001F), put32(b, 66, 0);
    }
    for (int y = 0; y < img.height; y++) {
        // Image row y lies at file row height - 1 - y in a bottom-up file. With 4 rows, the top
        // row starts 3 strides after byte 70 and the bottom row exactly at byte 70.
        size_t row = 70 + stride * (size_t)(top_down ? y : img.height - 1 - y);
        for (int x = 0; x < img.width; x++)
            put16(b, row + 2 * (size_t)x, img.at(x, y));
        // Padding that would show if it were taken for a pixel.
        for (size_t pad = (size_t)img.width * 2; pad < stride; pad++)
            b[row + pad] = (char)0xAA;
    }
    return b;
}

// Distinct RGB565 colours, none of them the background.
Image opaque_image(int w, int h) {
    // Red follows x, green follows y and blue follows both, so a pixel taken from a neighbouring
    // column or row has a different colour. Pixel (1, 2) has red 4, green 12 and blue 6, which is
    // 0x2186.
    Image img{w, h, {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.px.push_back(
                (u16)(((x * 3 + 1) & 31) << 11 | ((y * 5 + 2) & 63) << 5 | ((x + 2 * y + 1) & 31)));
    return img;
}

// Drops the alpha bit and moves red and green up by one; blue stays. 0xFFFF gives 0x7FE0 << 1 =
// 0xFFC0, then 0xFFDF with blue. The lowest green bit is therefore 0, so no converted pixel can
// equal kBackground, which has it set.
u16 argb_to_565(u16 p) {
    return (u16)(((p & 0x7FE0) << 1) | (p & 0x001F));
}

// '.' transparent, otherwise an opaque ARGB1555 colour that depends on the position.
Image transparent_image(const std::vector<std::string> &rows) {
    // The first string sets the width, so there must be at least one and all must be equally long.
    // Strings run from the top row down, whatever order encode later stores them in.
    Image img{(int)rows[0].size(), (int)rows.size(), {}};
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            img.px.push_back(rows[(size_t)y][(size_t)x] == '.'
                                 ? (u16)(0x1234 & 0x7FFF) // colour bits set, still transparent
                                 : (u16)(0x8000 | (u16)((x * 5 + 3) & 31) << 10 |
                                         (u16)((y * 7 + 1) & 31) << 5 | (u16)((x + y + 2) & 31)));
    return img;
}

// A negative w or h stands for the image's full width or height, not for the rest after the
// offset, so the offset on that axis has to be 0. Offsets count from the top left pixel of the
// image, also in bottom-up files.
struct Window {
    s16 w, h;
    u16 x_off, y_off;
};

// Every kind of window of a w x h image: whole, corners, edges and the inside.
std::vector<Window> windows_of(int w, int h) {
    std::vector<Window> out = {{-1, -1, 0, 0},
                               {(s16)w, (s16)h, 0, 0},
                               {1, 1, 0, 0},
                               {1, 1, (u16)(w - 1), (u16)(h - 1)},
                               {-1, 1, 0, 0},
                               {-1, 1, 0, (u16)(h - 1)},
                               {1, -1, (u16)(w - 1), 0}};
    // Cuts one pixel off every side. Below 3 x 3 this would leave an empty window, which draws
    // nothing; at 3 x 3 it is the single middle pixel.
    if (w > 2 && h > 2) out.push_back({(s16)(w - 2), (s16)(h - 2), 1, 1});
    // Two full rows starting at row 1 need at least three rows to stay inside the image.
    if (h > 2) out.push_back({-1, 2, 0, 1});
    return out;
}

class Bitmap : public SimTest {
  protected:
    // The console is cleared after mounting because the tests compare its whole text, and anything
    // printed while mounting would count against them.
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_EQ(FS_Mount(NULL, NULL), 1);
        sim::ClearConsole();
        LCD_Clear(kBackground);
    }

    // Draws the window at (x, y) and checks every pixel of it and the ring around it.
    void expect_window(const char *file, const Image &img, bool transparent, Window win, int x,
                       int y) {
        int w = win.w < 0 ? img.width : win.w, h = win.h < 0 ? img.height : win.h;
        SCOPED_TRACE(::testing::Message()
                     << w << " x " << h << " at (" << win.x_off << ", " << win.y_off << ")");
        // The counter is read after the clear, so that only pixels of the drawing itself are in
        // the difference. The console is not cleared here: the caller must come with an empty one.
        LCD_Clear(kBackground);
        u32 before = sim::PixelsDrawn();
        // A whole image goes through LCD_DrawImageFromFile and every other window through the
        // windowed call, so one list of windows exercises both entry points.
        if (win.w < 0 && win.h < 0 && win.x_off == 0 && win.y_off == 0)
            LCD_DrawImageFromFile((u16)x, (u16)y, file);
        else
            LCD_DrawWindowedImageFromFile((u16)x, (u16)y, file, win.w, win.h, win.x_off, win.y_off);
        EXPECT_EQ(sim::Console(), "");
        u32 opaque = 0;
        // Starting at -1 and ending at w and h includes a one-pixel ring, which must still show
        // the background. This catches a window drawn one column or row too large.
        for (int j = -1; j <= h; j++) {
            for (int i = -1; i <= w; i++) {
                // Pixels off the screen cannot be read back. A window at (0, 0) has no ring above
                // it or to its left.
                if (x + i < 0 || y + j < 0 || x + i >= LCD_WIDTH || y + j >= LCD_HEIGHT) continue;
                u32 want = kBackgroundRgb;
                if (i >= 0 && i < w && j >= 0 && j < h) {
                    u16 p = img.at(win.x_off + i, win.y_off + j);
                    if (!transparent)
                        want = to_rgb(p), opaque++;
                    else if (p & 0x8000)
                        want = to_rgb(argb_to_565(p)), opaque++;
                }
                // A failed ASSERT returns from this helper only; the calling test goes on with its
                // next window.
                ASSERT_EQ(sim::Pixel(x + i, y + j), want) << "pixel " << i << ", " << j;
            }
        }
        // The count finds what the colours cannot: pixels drawn beyond the ring, drawn twice, or
        // transparent ones painted in the background colour.
        EXPECT_EQ(sim::PixelsDrawn() - before, opaque);
    }
};

TEST_F(Bitmap, OpaqueWindowsShowTheirPartOfTheImage) {
    // Odd widths carry two padding bytes per row; every window must step over them.
    const int sizes[][2] = {{5, 4}, {4, 3}, {3, 5}, {1, 2}, {2, 1}, {6, 3}};
    for (auto [w, h] : sizes) {
        Image img = opaque_image(w, h);
        for (Layout layout : {PLAIN_565, FIELDS_565}) {
            SCOPED_TRACE(::testing::Message()
                         << "image " << w << " x " << h << (layout == PLAIN_565 ? " plain" : ""));
            sim::WriteFile("media/img.bmp", encode(img, layout));
            EXPECT_EQ(LCD_ImageIsTransparent("media/img.bmp"), 0);
            for (Window win : windows_of(w, h))
                expect_window("media/img.bmp", img, false, win, 100, 50);
        }
    }
}

TEST_F(Bitmap, TransparentPixelsLeaveTheBackgroundVisible) {
    // Gaps at row ends, in the middle, at row starts, a whole empty row, and opaque rows after
    // rows with gaps: rows are drawn from the bottom up.
    const Image img = transparent_image({
        "OO.O.",
        "OOOOO",
        "OOO..",
        ".OOOO",
        ".....",
        "O.OOO",
        "OOOOO",
    });
    sim::WriteFile("media/icon.bmp", encode(img, ARGB_1555));
    EXPECT_EQ(LCD_ImageIsTransparent("media/icon.bmp"), 1);
    for (Window win : windows_of(img.width, img.height))
        expect_window("media/icon.bmp", img, true, win, 40, 30);
    // Columns 2 to 4 of rows 1 to 4 hold 3, 1, 3 and 0 opaque pixels, so 7 must be drawn. The
    // window starts inside rows with gaps and sits in the corner of the screen.
    expect_window("media/icon.bmp", img, true, {3, 4, 2, 1}, 0, 0);
}

TEST_F(Bitmap, TopDownFilesDrawLikeBottomUpOnes) {
    const Image opaque = opaque_image(5, 4);
    sim::WriteFile("media/down.bmp", encode(opaque, FIELDS_565, true));
    u16 w = 0, h = 0;
    // The height is stored as -4, yet the size reported has to be the positive 4.
    EXPECT_EQ(LCD_ImageDimensions("media/down.bmp", &w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    for (Window win : windows_of(5, 4))
        expect_window("media/down.bmp", opaque, false, win, 7, 9);

    const Image icon = transparent_image({"O..O", "OOOO", ".OO.", "OO.."});
    sim::WriteFile("media/downt.bmp", encode(icon, ARGB_1555, true));
    for (Window win : windows_of(4, 4))
        expect_window("media/downt.bmp", icon, true, win, 7, 9);
}

TEST_F(Bitmap, Argb1555PixelsBecomeRgb565) {
    const struct {
        u16 argb;
        u16 rgb565;
    } cases[] = {
        {0xFC00, 0xF800},                                     // red
        {0x83E0, 0x07C0},                                     // green: its lowest bit stays clear
        {0x801F, 0x001F},                                     // blue
        {0xFFFF, 0xFFDF}, {0x8000, 0x0000}, {0x7FFF, 0x0000}, // transparent: not drawn
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argb);
        Image img{1, 1, {c.argb}};
        sim::WriteFile("media/p.bmp", encode(img, ARGB_1555));
        // Without this clear, a transparent case would find the pixel of the case before it:
        // 0x7FFF would show the black left by 0x8000 and fail.
        LCD_Clear(kBackground);
        LCD_DrawImageFromFile(3, 4, "media/p.bmp");
        EXPECT_EQ(sim::Pixel(3, 4), c.argb & 0x8000 ? to_rgb(c.rgb565) : kBackgroundRgb);
    }
}

TEST_F(Bitmap, ImagesReachingOffTheScreenDrawOnlyTheirVisiblePart) {
    // At (300, 230) on the 320 x 240 screen, 20 of the 40 columns and 10 of the 20 rows are
    // visible.
    const Image img = opaque_image(40, 20);
    sim::WriteFile("media/big.bmp", encode(img, FIELDS_565));
    LCD_DrawImageFromFile(300, 230, "media/big.bmp");
    EXPECT_EQ(sim::Console(), "");
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 20; i++)
            ASSERT_EQ(sim::Pixel(300 + i, 230 + j), to_rgb(img.at(i, j)));
    // Nothing wrapped round to the left edge or the top.
    for (int j = 0; j < 20; j++) {
        // Columns running on past the right edge would appear at the left of the lower rows, and
        // rows running past the bottom would appear at the top right. Both strips must be
        // untouched.
        for (int i = 0; i < 20; i++) {
            ASSERT_EQ(sim::Pixel(i, 220 + j), kBackgroundRgb);
            ASSERT_EQ(sim::Pixel(300 + i, j), kBackgroundRgb);
        }
    }
    // Wholly off the screen: nothing is drawn.
    u32 before = sim::PixelsDrawn();
    LCD_DrawImageFromFile(320, 0, "media/big.bmp");
    LCD_DrawImageFromFile(0, 240, "media/big.bmp");
    // Sums with the position leave the 16-bit range here: 65535 + 40 cut to 16 bits is 39, which
    // would look like a place on the screen.
    LCD_DrawImageFromFile(65535, 65535, "media/big.bmp");
    EXPECT_EQ(sim::PixelsDrawn(), before);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(Bitmap, WindowsWiderThanTheRowBufferAreDrawnAcrossTheScreen) {
    const Image img = opaque_image(600, 2);
    sim::WriteFile("media/wide.bmp", encode(img, FIELDS_565));
    LCD_DrawImageFromFile(0, 0, "media/wide.bmp");
    // The window ends exactly at the image's edge, 100 + 500 = 600, so it is accepted, but only
    // image columns 100 to 419 fit on the screen. The test colours repeat every 32 columns; 100 is
    // no multiple of 32, so a lost offset would show.
    LCD_DrawWindowedImageFromFile(0, 10, "media/wide.bmp", 500, 2, 100, 0);
    EXPECT_EQ(sim::Console(), "");
    for (int x = 0; x < LCD_WIDTH; x++) {
        ASSERT_EQ(sim::Pixel(x, 1), to_rgb(img.at(x, 1)));
        ASSERT_EQ(sim::Pixel(x, 10), to_rgb(img.at(100 + x, 0)));
    }
}

// What a refused file prints; the screen is left as it was.
struct Refusal {
    const char *name;
    std::string bytes; // empty with missing: the file does not exist
    bool missing;
    Window win;
    // The complete console text expected, not a part of it. An empty string means that the call
    // returns without a message.
    const char *console;
};

// Works on its own copy of the file, so calls can be nested and the source string stays usable for
// the next case. A size of 2 writes 16 bits, any other value writes 32.
std::string patched(std::string b, size_t at, u32 v, int size) {
    if (size == 2)
        put16(b, at, v);
    else
        put32(b, at, v);
    return b;
}

TEST_F(Bitmap, RefusedFilesPrintTheirReasonAndDrawNothing) {
    const std::string good = encode(opaque_image(4, 3), FIELDS_565);
    const std::string argb = encode(transparent_image({"OOOO", "OOOO", "OOOO"}), ARGB_1555);
    // The three messages belong to successive checks: a header that is short or lacks the BM
    // signature, then wrong header fields, then wrong colour masks. A case with several faults
    // would therefore show only the first.
    const char *read_issue = "DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n";
    const char *format = "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n";
    const char *second = "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second "
                         "check\n";
    const Window whole = {-1, -1, 0, 0};
    std::string bad_sig = good;
    bad_sig[1] = 'X';
    // The patched offsets follow encode: 18 width, 22 height, 26 planes, 28 bits per pixel, 30
    // compression, 54 red mask, 66 alpha mask. In the out-of-bounds messages, "bounds" is offset
    // plus size: a full-width window of 2 rows from row 2 asks for 4 x 4 of a 4 x 3 image.
    const Refusal cases[] = {
        {"missing file, size not known", "", true, whole,
         "DEBUG: LCD_DrawWindowedImageFromFile: Image not found: media/t.bmp\n"},
        {"empty window opens no file", "", true, {0, 5, 0, 0}, ""},
        {"empty height", good, false, {4, 0, 0, 0}, ""},
        {"wrong signature", bad_sig, false, whole, read_issue},
        {"empty file", std::string(), false, whole, read_issue},
        {"header cut short", good.substr(0, 69), false, whole, read_issue},
        {"only the dimensions", good.substr(0, 26), false, whole, read_issue},
        {"two planes", patched(good, 26, 2, 2), false, whole, format},
        {"24 bits per pixel", patched(good, 28, 24, 2), false, whole, format},
        {"8 bits per pixel", patched(good, 28, 8, 2), false, whole, format},
        {"run-length compression", patched(good, 30, 1, 4), false, whole, format},
        {"negative width", patched(good, 18, 0xFFFFFFFC, 4), false, whole, format},
        {"width beyond 16 bits", patched(good, 18, 70000, 4), false, whole, format},
        {"height beyond 16 bits", patched(good, 22, 0x7FFFFFFF, 4), false, whole, format},
        {"RGB555 masks", patched(good, 54, 0x7C00, 4), false, whole, second},
        {"ARGB masks without the alpha bit", patched(argb, 66, 0x4000, 4), false, whole, second},
        {"window past the right edge",
         good,
         false,
         {5, 3, 0, 0},
         "DEBUG: LCD_DrawWindowedImageFromFile (media/t.bmp): Dimensions asked for are out of "
         "bounds\nsize: (4 x 3) bounds(5 x 3)\n"},
        {"window offset past the bottom",
         good,
         false,
         {-1, 2, 0, 2},
         "DEBUG: LCD_DrawWindowedImageFromFile (media/t.bmp): Dimensions asked for are out of "
         "bounds\nsize: (4 x 3) bounds(4 x 4)\n"},
        {"offset alone past the edge",
         good,
         false,
         {1, 1, 4, 0},
         "DEBUG: LCD_DrawWindowedImageFromFile (media/t.bmp): Dimensions asked for are out of "
         "bounds\nsize: (4 x 3) bounds(5 x 1)\n"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps the bytes of one case from serving a later one marked
        // missing. The empty window relies on this: the file is absent, and the silent console
        // shows that it was never looked for.
        sim::RemoveFile("media/t.bmp");
        if (!c.missing) sim::WriteFile("media/t.bmp", c.bytes);
        sim::ClearConsole();
        u32 before = sim::PixelsDrawn();
        LCD_DrawWindowedImageFromFile(10, 10, "media/t.bmp", c.win.w, c.win.h, c.win.x_off,
                                      c.win.y_off);
        EXPECT_EQ(sim::Console(), c.console);
        EXPECT_EQ(sim::PixelsDrawn(), before);
    }
}

TEST_F(Bitmap, MissingImageOfKnownSizeLeavesABlackBox) {
    // With the size given, a missing file leaves a black area of 6 x 4 at the requested position,
    // and the offsets 2, 2 do not move it. With sizes of -1, as in the refusals above, there is
    // nothing to size the box by and the screen stays as it was.
    LCD_DrawWindowedImageFromFile(20, 30, "media/none.bmp", 6, 4, 2, 2);
    EXPECT_EQ(sim::Console(),
              "DEBUG: LCD_DrawWindowedImageFromFile: Image not found: media/none.bmp\n");
    for (int j = -1; j <= 4; j++)
        for (int i = -1; i <= 6; i++)
            EXPECT_EQ(sim::Pixel(20 + i, 30 + j),
                      i >= 0 && i < 6 && j >= 0 && j < 4 ? 0u : kBackgroundRgb);
}

TEST_F(Bitmap, PixelDataPastTheEndOfTheFileIsNeverRead) {
    const std::string good = encode(opaque_image(4, 4), FIELDS_565);
    // Every header here is valid and every window lies inside the claimed size, so no refusal
    // message is due; drawing just has to end when the data is missing. At 60000 x 60000 the
    // bottom row would start at 70 + 120000 * 59999, beyond 32 bits. The height 0xFFFF0001 is
    // -65535, a top-down image whose first row starts inside the file but is cut off after 32
    // bytes.
    const struct {
        std::string bytes;
        Window win;
    } cases[] = {
        {patched(good, 10, 0x7FFFFFF0, 4), {-1, -1, 0, 0}}, // pixel data far past the end
        {patched(good, 10, 0xFFFFFFFF, 4), {2, 2, 1, 1}},
        // Huge images in a tiny file.
        {patched(patched(good, 18, 60000, 4), 22, 60000, 4), {-1, -1, 0, 0}},
        {patched(patched(good, 18, 60000, 4), 22, 60000, 4), {300, 200, 1000, 1000}},
        {patched(patched(good, 18, 65535, 4), 22, 0xFFFF0001, 4), {-1, -1, 0, 0}},
        {patched(patched(good, 18, 65535, 4), 22, 0xFFFF0001, 4), {300, 200, 60000, 60000}},
    };
    for (const auto &c : cases) {
        sim::WriteFile("media/t.bmp", c.bytes);
        u32 before = sim::PixelsDrawn();
        LCD_DrawWindowedImageFromFile(0, 0, "media/t.bmp", c.win.w, c.win.h, c.win.x_off,
                                      c.win.y_off);
        EXPECT_EQ(sim::Console(), "");
        EXPECT_EQ(sim::PixelsDrawn(), before);
    }
}

TEST_F(Bitmap, ImageCutShortDrawsTheRowsItHas) {
    const Image img = opaque_image(3, 4); // stride 8 bytes
    const std::string full = encode(img, FIELDS_565);
    // Bottom-up: the two bottom rows and half of the third.
    sim::WriteFile("media/cut.bmp", full.substr(0, 70 + 8 * 2 + 4));
    LCD_DrawImageFromFile(10, 10, "media/cut.bmp");
    EXPECT_EQ(sim::Console(), "");
    // The file ends after 90 bytes: image rows 3 and 2 are complete, and row 1 has two of its
    // three pixels. That partial row is not drawn at all, so only y >= 2 shows the image.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(sim::Pixel(10 + x, 10 + y), y >= 2 ? to_rgb(img.at(x, y)) : kBackgroundRgb)
                << x << ", " << y;
    // Every shorter cut is survived: a short header is refused, a short body ends the drawing.
    for (size_t len = 0; len < full.size(); len++) {
        // Only the console is compared in this loop, since rows from earlier rounds remain on the
        // screen. From length 70 on the header is complete and the message must stop.
        sim::WriteFile("media/cut.bmp", full.substr(0, len));
        sim::ClearConsole();
        LCD_DrawImageFromFile(10, 10, "media/cut.bmp");
        EXPECT_EQ(sim::Console(),
                  len < 70 ? "DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n" : "")
            << len;
    }
}

TEST_F(Bitmap, TransparencyAndDimensionsAreReadFromTheHeader) {
    const std::string rgb = encode(opaque_image(7, 5), FIELDS_565);
    const std::string plain = encode(opaque_image(7, 5), PLAIN_565);
    const std::string argb = encode(transparent_image({"O.", "OO"}), ARGB_1555);
    std::string bad = rgb;
    bad[0] = 'X';
    // The size needs only the first 26 bytes, because the height field ends at 22 + 4, while the
    // transparency check also needs the masks further on. A file of 26 bytes therefore reports its
    // size but still prints the transparency message. Sizes are cut to 16 bits: 0x10009 reads as
    // 9.
    const struct {
        const char *name;
        std::string bytes;
        bool missing;
        u8 transparent;
        u8 dims_ok;
        u16 w, h;
        const char *console;
    } cases[] = {
        {"RGB565 bit fields", rgb, false, 0, 1, 7, 5, ""},
        {"no bit fields", plain, false, 0, 1, 7, 5, ""},
        {"ARGB1555", argb, false, 1, 1, 2, 2, ""},
        // ARGB masks count only with bit fields.
        {"masks without bit fields", patched(argb, 30, 0, 4), false, 0, 1, 2, 2, ""},
        {"low 16 bits of the sizes", patched(patched(rgb, 18, 0x10009, 4), 22, 0x20003, 4), false,
         0, 1, 9, 3, ""},
        {"26 bytes are enough for the size", rgb.substr(0, 26), false, 0, 1, 7, 5,
         "DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n"},
        {"25 bytes are not", rgb.substr(0, 25), false, 0, 0, 0, 0,
         "DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n"
         "DEBUG: LCD_ImageDimensions: Buffer read issue?\n"},
        {"wrong signature", bad, false, 0, 0, 0, 0,
         "DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n"
         "DEBUG: LCD_ImageDimensions: Buffer read issue?\n"},
        {"missing file", "", true, 0, 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::RemoveFile("media/t.bmp");
        if (!c.missing) sim::WriteFile("media/t.bmp", c.bytes);
        sim::ClearConsole();
        // Transparency is asked first and the console is compared once after both calls, so the
        // expected text lists that message before the one for the dimensions.
        EXPECT_EQ(LCD_ImageIsTransparent("media/t.bmp"), c.transparent);
        // Starting from 0 lets the failing cases show that no size from a refused header reaches
        // the caller.
        u16 w = 0, h = 0;
        EXPECT_EQ(LCD_ImageDimensions("media/t.bmp", &w, &h), c.dims_ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(sim::Console(), c.console);
    }
}

} // namespace
