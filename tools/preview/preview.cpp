// Draws preview screens of the shipped theme and pictures through the firmware, on the
// simulated host, and saves them as screenshots: every text style, then every picture.
//   tavrin-preview START_DIR OUT_DIR
// START_DIR holds filesystem/zarn8 (the build directory after staging).

#include "config/display.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_screen.h"
#include "screen/320x240x16/lcd_string.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/screenshot.h"
#include "target/sim/sim.h"
#include "../images/manifest.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

static const char *const style_names[NUM_LABEL_STYLES] = {
    "default",    "modelname",   "title",       "bigbox",     "smallbox",  "battery",
    "batt_alarm", "tiny",        "micro",       "bold",       "narrow",    "small",
    "bigboxneg",  "smallboxneg", "dialogtitle", "dialogbody", "normalbox", "normalboxneg",
    "section",    "textsel",     "button",
};

static void save(const std::string &out_dir) {
    char path[1024];
    if (EMU_SaveScreenshot(out_dir.c_str(), gui.image, path, sizeof(path)))
        fprintf(stderr, "%s\n", path);
}

static void text_styles(void) {
    LCD_DrawImageFromFile(0, 0, "media/backgrnd.bmp");
    for (int i = 0; i < NUM_LABEL_STYLES; i++) {
        const struct LabelDesc *d = &Display.font[i];
        int x = i < 11 ? 2 : 162;
        int y = 2 + (i % 11) * 21;
        if (d->style != LABEL_NO_BOX && d->style != LABEL_TRANSPARENT)
            LCD_FillRect((u16)x, (u16)y, 156, 20, d->fill_color);
        if (d->style == LABEL_BOX || d->style == LABEL_CENTER)
            LCD_DrawRect((u16)x, (u16)y, 156, 20, d->outline_color);
        LCD_SetFont(d->font);
        LCD_SetFontColor(d->font_color);
        std::string text = std::string(style_names[i]) + " 12.5 Äé";
        LCD_PrintStringXY((unsigned)x + 3, (unsigned)y + 2, text.c_str());
    }
}

// Places pictures left to right, top to bottom; returns the index of the first one that did
// not fit.
static size_t picture_page(size_t first) {
    LCD_Clear(0x2104);
    int x = 2, y = 2, row_h = 0;
    size_t i = first;
    for (; i < sizeof(kPictures) / sizeof(kPictures[0]); i++) {
        const PictureSize &p = kPictures[i];
        int w = p.width > 316 ? 316 : p.width;
        int h = p.height > 236 ? 236 : p.height;
        if (x + w > 318) {
            x = 2;
            y += row_h + 4;
            row_h = 0;
        }
        if (y + h > 238) break;
        LCD_DrawWindowedImageFromFile((u16)x, (u16)y, p.path, (s16)w, (s16)h, 0, 0);
        x += w + 4;
        if (h > row_h) row_h = h;
    }
    return i;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s START_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    char start[4096], out[4096];
    if (!realpath(argv[1], start) || !realpath(argv[2], out)) {
        fprintf(stderr, "no such directory\n");
        return 1;
    }
    std::string out_dir = out;
    sim::Reset(); // starts in an empty directory of its own
    if (chdir(start) != 0 || !FS_Mount(NULL, NULL)) {
        fprintf(stderr, "no file system in %s\n", argv[1]);
        return 1;
    }
    CONFIG_ReadDisplay();
    text_styles();
    save(out_dir);
    size_t next = 0;
    const size_t count = sizeof(kPictures) / sizeof(kPictures[0]);
    while (next < count) {
        size_t after = picture_page(next);
        if (after == next) after++; // a picture larger than a page was cut to it
        save(out_dir);
        next = after;
    }
    fprintf(stderr, "%s", sim::Console().c_str());
    return 0;
}
