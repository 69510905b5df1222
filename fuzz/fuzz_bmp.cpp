// Bitmap files of any bytes: reading and drawing them never crashes, reads past a buffer or
// hangs, and a window never paints outside itself. The first six input bytes choose where and
// which window is drawn, the rest is the file.

#include "target/sim/sim.h"
#include "target/common/emu/hardware.h"
#include "screen/320x240x16/lcd_gfx.h"

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

const u8 kUntouched = 0x55;
bool ready = false;

// Whether every pixel outside the rectangle still holds the untouched pattern.
bool untouched_outside(int x0, int y0, int x1, int y1) {
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
            const u8 *p = &gui.image[(y * LCD_WIDTH + x) * 3];
            if (p[0] != kUntouched || p[1] != kUntouched || p[2] != kUntouched) return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        ready = true;
    }
    u8 p[6] = {0};
    size_t n = size < sizeof(p) ? size : sizeof(p);
    memcpy(p, data, n);
    sim::WriteFile("media/fuzz.bmp", std::string((const char *)data + n, size - n));
    sim::ClearConsole();

    u16 w = 0, h = 0;
    LCD_ImageDimensions("media/fuzz.bmp", &w, &h);
    LCD_ImageIsTransparent("media/fuzz.bmp");

    // Positions reach past the screen; sizes are negative (the image's own) or up to 508.
    int x = p[0] * 2, y = p[1];
    s16 win_w = (s16)((s8)p[2] * 4), win_h = (s16)((s8)p[3] * 2);
    u16 x_off = (u16)(p[4] * 8), y_off = (u16)(p[5] * 4);
    memset(gui.image, kUntouched, sizeof(gui.image));
    u32 before = sim::PixelsDrawn();
    LCD_DrawWindowedImageFromFile((u16)x, (u16)y, "media/fuzz.bmp", win_w, win_h, x_off, y_off);
    u32 drawn = sim::PixelsDrawn() - before;
    if (drawn > (u32)(LCD_WIDTH * LCD_HEIGHT)) abort();
    if (win_w > 0 && win_h > 0) {
        if (drawn > (u32)win_w * (u32)win_h) abort();
        if (!untouched_outside(x, y, x + win_w - 1, y + win_h - 1)) abort();
    }
    return 0;
}
