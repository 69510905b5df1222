#ifndef TOOLS_IMAGES_MANIFEST_H
#define TOOLS_IMAGES_MANIFEST_H

// Every picture we ship, with the size the pages that draw it rely on. A picture is a grid of
// tiles: the states of a button stacked downward, the icons of a strip side by side.

struct PictureSize {
    const char *path; // inside the file-system root
    int width, height;
    bool transparent; // ARGB1555 with transparent pixels, else RGB565
    int tile_w, tile_h;
};

#define TOGGLE0_ICONS 27
#define TOGGLE1_ICONS 30
#define TOGGLE2_ICONS 16
#define TOGGLE3_ICONS 12

static const PictureSize kPictures[] = {
    {"media/backgrnd.bmp", 320, 240, false, 320, 240},
    {"media/splash.bmp", 256, 140, true, 256, 140},
    {"media/noicon.bmp", 96, 96, true, 96, 96},
    {"modelico/heli.bmp", 96, 96, true, 96, 96},
    {"modelico/plane.bmp", 96, 96, true, 96, 96},
    {"modelico/multi.bmp", 96, 96, true, 96, 96},
    // Buttons: the normal look above the pressed one.
    {"media/btn_menu.bmp", 280, 48, true, 280, 24},
    {"media/btn96_24.bmp", 96, 48, true, 96, 24},
    {"media/btn48_24.bmp", 48, 48, true, 48, 24},
    {"media/btn96_16.bmp", 96, 32, true, 96, 16},
    {"media/btn64_16.bmp", 64, 32, true, 64, 16},
    {"media/btn48_16.bmp", 48, 32, true, 48, 16},
    {"media/btn32_16.bmp", 32, 32, true, 32, 16},
    // Value selector middles: plain, and pressable.
    {"media/spin192.bmp", 192, 16, true, 192, 16},
    {"media/spin96.bmp", 96, 16, true, 96, 16},
    {"media/spin64.bmp", 64, 16, true, 64, 16},
    {"media/spin32.bmp", 32, 16, true, 32, 16},
    {"media/spinp96.bmp", 96, 16, true, 96, 16},
    {"media/spinp64.bmp", 64, 16, true, 64, 16},
    {"media/spinp32.bmp", 32, 16, true, 32, 16},
    // Up, down, right, left; pressed below.
    {"media/arrows16.bmp", 64, 32, true, 16, 16},
    // Header icons: normal above pressed.
    {"media/exit.bmp", 32, 62, true, 32, 31},
    {"media/options.bmp", 32, 62, true, 32, 31},
    {"media/prevpage.bmp", 32, 62, true, 32, 31},
    {"media/nextpage.bmp", 32, 62, true, 32, 31},
    {"media/chansico.bmp", 32, 62, true, 32, 31},
    {"media/modelico.bmp", 32, 62, true, 32, 31},
    {"media/orderico.bmp", 32, 62, true, 32, 31},
    {"media/lay_add.bmp", 32, 62, true, 32, 31},
    {"media/lay_cfg.bmp", 32, 62, true, 32, 31},
    {"media/bat.bmp", 48, 22, true, 48, 22},
    // One 48 x 24 picture per transmit power level 0..7.
    {"media/txpower.bmp", 384, 24, true, 48, 24},
    // Toggle icons, 32 x 31 each; icon 0 of the first strip is "no icon".
    {"media/toggle0.bmp", 32 * TOGGLE0_ICONS, 31, true, 32, 31},
    {"media/toggle1.bmp", 32 * TOGGLE1_ICONS, 31, true, 32, 31},
    {"media/toggle2.bmp", 32 * TOGGLE2_ICONS, 31, true, 32, 31},
    {"media/toggle3.bmp", 32 * TOGGLE3_ICONS, 31, true, 32, 31},
};

#endif
