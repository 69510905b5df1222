// The pictures, font and theme the GUI tests share, and their ways of pressing and touching.

#include "test_gui_fixture.h"

#include <string.h>

namespace gui_test {

namespace {

// Stores the low 16 bits of v, low byte first. It overwrites in place, so b must already reach at
// + 2 bytes; Bmp sizes its string up front for this.
void put16(std::string &b, size_t at, u32 v) {
    b[at] = (char)(v & 0xFF);
    b[at + 1] = (char)((v >> 8) & 0xFF);
}

void put32(std::string &b, size_t at, u32 v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Red and the upper five green bits move down one place, the lowest green bit is lost and the
// alpha bit is set: 0x07C0 becomes 0x83E0.
u16 to_argb(u16 c) {
    return (u16)(0x8000 | ((c >> 1) & 0x7FE0) | (c & 0x1F));
}

u16 background_pixel(int x, int y, void *) {
    return background(x, y);
}

struct Tiles {
    int tile_w, tile_h, states;
    const u16 *colors;
};

const u16 kTransparent = 0x0001; // marks a pixel left out of an ARGB1555 picture

u16 tile_pixel(int x, int y, void *data) {
    const Tiles *t = (const Tiles *)data;
    // Both remainders are zero at the top-left corner of a tile, so each state of each column gets
    // its own transparent pixel.
    if (x % t->tile_w == 0 && y % t->tile_h == 0) return kTransparent;
    // Colours are stored column by column, the states of a column side by side. With 16 x 16 tiles
    // and 2 states, pixel (40, 20) is in column 2, state 1, and takes entry 2 * 2 + 1 = 5.
    return t->colors[(x / t->tile_w) * t->states + y / t->tile_h];
}

void write_picture(const char *path, int tiles, int tile_w, int tile_h, const u16 *colors) {
    sim::WriteFile(path, StatePicture(tiles, tile_w, tile_h, 2, colors));
}

} // namespace

u32 rgb(u16 c) {
    // The low bits of each channel stay zero, so 0xFFFF gives 0xF8FCF8. The pixel checks compare
    // for equality with exactly this form.
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | ((c << 3) & 0xF8);
}

u16 background(int x, int y) {
    // Integer division spreads x over red 0 to 31 and y over green 0 to 63. At (160, 120) that is
    // red 15 and green 31, which gives 0x7BEA.
    return (u16)((x * 31 / 319) << 11 | (y * 63 / 239) << 5 | kBgBlue);
}

bool IsBackground(int x, int y) {
    return sim::Pixel(x, y) == rgb(background(x, y));
}

int Count(int x, int y, int w, int h, u16 color) {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (sim::Pixel(i, j) == rgb(color)) n++;
    return n;
}

bool All(int x, int y, int w, int h, u16 color) {
    return Count(x, y, w, h, color) == w * h;
}

bool AllBackground(int x, int y, int w, int h) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (!IsBackground(i, j)) return false;
    return true;
}

std::string Row(int x, int y, int w, u16 color) {
    std::string s;
    for (int i = x; i < x + w; i++)
        s += sim::Pixel(i, y) == rgb(color) ? '#' : '.';
    return s;
}

std::string Bmp(int w, int h, bool argb, u16 (*color)(int x, int y, void *data), void *data) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 3 needs 6 bytes and takes 8.
    size_t stride = ((size_t)w * 2 + 3) & ~(size_t)3;
    std::string b(70 + stride * (size_t)h, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (u32)b.size());
    put32(b, 10, 70);
    put32(b, 14, 40);
    put32(b, 18, (u32)w);
    put32(b, 22, (u32)h);
    put16(b, 26, 1);
    put16(b, 28, 16);
    put32(b, 30, 3);
    if (argb) {
        put32(b, 54, 0x7C00), put32(b, 58, 0x03E0), put32(b, 62, 0x001F), put32(b, 66, 0x8000);
    } else {
        put32(b, 54, 0xF800), put32(b, 58, 0x07E0), put32(b, 62, 0x001F), put32(b, 66, 0);
    }
    for (int y = 0; y < h; y++) {
        // With a positive height a BMP stores its bottom row first, so y = 0 goes to the end of
        // the data.
        size_t row = 70 + stride * (size_t)(h - 1 - y);
        for (int x = 0; x < w; x++) {
            u16 c = color(x, y, data);
            // The transparent mark counts only in ARGB pictures, where it becomes 0 with the alpha
            // bit clear. In an RGB565 picture it is an ordinary colour.
            u16 p = !argb ? c : c == kTransparent ? 0 : to_argb(c);
            put16(b, row + 2 * (size_t)x, p);
        }
    }
    return b;
}

std::string StatePicture(int tiles, int tile_w, int tile_h, int states, const u16 *colors) {
    Tiles t{tile_w, tile_h, states, colors};
    return Bmp(tiles * tile_w, states * tile_h, true, tile_pixel, &t);
}

std::string BlockFont() {
    // Height 8, one byte per column, the range ' '..'~'.
    const int first = ' ', last = '~', count = last - first + 1;
    std::string f(1, (char)kFontH);
    auto put = [&f](u32 v, int n) {
        for (int i = 0; i < n; i++)
            f += (char)(v >> (8 * i));
    };
    put(first, 2);
    put(last, 2);
    put(0, 4);
    // The table has one offset more than there are characters. With 9 bytes written so far and 95
    // characters, the glyphs start at 9 + 3 * 96 = 297, and the extra offset, 582, is the end of
    // the last glyph.
    u32 offset = (u32)(f.size() + 3 * (count + 1));
    for (int c = 0; c <= count; c++)
        put(offset + (u32)(c * kCharW), 3);
    for (int c = first; c <= last; c++)
        f.append((size_t)kCharW, c == ' ' ? '\0' : '\xFF');
    return f;
}

void GuiTest::SetUp() {
    SimTest::SetUp();
    BUTTON_Init();
    GUI_Init();
    FONT_Reset();
    sim::MakeFileSystem();
    sim::WriteFile("media/t8.fon", BlockFont());
    sim::WriteFile("media/n8.fon", BlockFont());
    sim::WriteFile(GUI_BACKGROUND_FILE, Bmp(LCD_WIDTH, LCD_HEIGHT, false, background_pixel, NULL));
    const u16 button[] = {kButton0, kButton1};
    for (const char *path :
         {"media/btn_menu.bmp", "media/btn96_24.bmp", "media/btn48_24.bmp", "media/btn96_16.bmp",
          "media/btn64_16.bmp", "media/btn48_16.bmp", "media/btn32_16.bmp"}) {
        // Sizes are taken from image_map, so the pictures follow that table. If several entries
        // share a file, the last one written stays.
        for (int i = 0; i < FILE_NUM_IMAGES; i++) {
            if (strcmp(image_map[i].file, path) == 0)
                write_picture(path, 1, image_map[i].width, image_map[i].height, button);
        }
    }
    const u16 spin[] = {kSpin, kSpin};
    const u16 spin_press[] = {kSpinPress, kSpinPress};
    // Relies on the spin images having consecutive numbers, with the pressed ones from
    // FILE_SPINPRESS96 on.
    for (int i = FILE_SPIN192; i <= FILE_SPINPRESS32; i++)
        sim::WriteFile(image_map[i].file,
                       StatePicture(1, image_map[i].width, image_map[i].height, 1,
                                    i >= FILE_SPINPRESS96 ? spin_press : spin));
    write_picture("media/arrows16.bmp", 4, 16, 16, &kArrow[0][0]);
    sim::WriteFile("media/sound.ini", "[key_pressing]\nc1=10\n[max_len]\na2=20\n");
    // The pictures and fonts are written before the mount, and the fonts are looked up by name
    // after it.
    ASSERT_EQ(FS_Mount(NULL, NULL), 1);

    memset(&Display, 0, sizeof(Display));
    font = FONT_GetFromString("t8");
    narrow = FONT_GetFromString("n8");
    for (struct LabelDesc &d : Display.font)
        d = {font, LABEL_NO_BOX, kText, kFill, kFill};
    Display.font[FONT_NARROW].font = narrow;
    Display.font[FONT_BUTTON].font_color = kButtonText;
    Display.font[FONT_TEXTSEL].font_color = kTextselText;
    Display.font[FONT_DIALOGTITLE] = {font, LABEL_FILL, kTitleText, kTitleFill, kTitleFill};
    Display.font[FONT_DIALOGBODY] = {font, LABEL_FILL, kBodyText, kBodyFill, kBodyFill};
    Display.select_color = kSelect;
    Display.select_width = 1;
    Display.listbox = {font, kListBg, kListFg, kListBgSelect, kListFgSelect, 0, 0};
    Display.scrollbar = {kScrollTrack, kScrollThumb};
    Display.bargraph = {kBarBg, kBarPos, kBarNeg, kBarZero, kBarOutline};
    Display.trim = {kTrimBg, kTrimPos, kTrimNeg, kTrimZero, kTrimOutline};
    Display.xygraph = {kGraphBg, kGraphFg, kGraphGrid, kGraphAxis, kGraphPoint, kGraphOutline};
    Display.keyboard = {kKbFill, kKey1Fg, kKey1Bg, kKey2Fg, kKey2Bg, kKey3Fg, kKey3Bg, font};
    Transmitter.volume = 10;
    LCD_SetFont(font);
    GUI_RemoveAllObjects(); // as a page change does: the first refresh paints the screen
    GUI_HandleButtons(1);
    sim::ClearConsole();
}

// Both scanners run once with nothing touched or pressed, so a test that stops in the middle of a
// hold still ends with idle inputs. The base class is torn down last, the reverse of SetUp.
void GuiTest::TearDown() {
    BUTTON_Init();
    GUI_Init();
    sim::Release();
    TOUCH_Handler();
    sim::SetButtons(0);
    BUTTON_Handler();
    BUTTON_Init();
    FONT_Reset();
    SimTest::TearDown();
}

void GuiTest::Paint(u16 color) {
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, color);
}

void GuiTest::Press(u32 buttons) {
    HoldButtons(buttons, 1);
    HoldButtons(0, 1);
}

// Scans once per simulated millisecond and returns with the buttons still down. A caller lets go
// with HoldButtons(0, 1), as Press does, so that the scanner sees the release.
void GuiTest::HoldButtons(u32 buttons, u32 ms) {
    sim::SetButtons(buttons);
    for (u32 i = 0; i < ms; i++) {
        BUTTON_Handler();
        sim::Advance(1);
    }
}

void GuiTest::Tap(int x, int y) {
    TouchDown(x, y);
    TouchUp();
}

void GuiTest::TouchDown(int x, int y) {
    sim::Touch(x, y);
    TOUCH_Handler();
    sim::Advance(1);
}

void GuiTest::TouchUp() {
    sim::Release();
    TOUCH_Handler();
    sim::Advance(1);
}

// Leaves the screen touched, so a TouchUp has to follow for the release to be seen. Two calls in a
// row at one point make one longer hold.
void GuiTest::HoldTouch(int x, int y, u32 ms) {
    sim::Touch(x, y);
    for (u32 i = 0; i < ms; i++) {
        TOUCH_Handler();
        sim::Advance(1);
    }
}

} // namespace gui_test
